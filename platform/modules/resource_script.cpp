/*
 * Turns the text of a resource script into a ResourceScript: a table of strings by id and a table
 * of resources keyed by type and name. Parse first brings the input to UTF-8, then runs a parser
 * whose lexer works one token ahead and handles #define lines as it skips blanks. Each statement
 * adds to the result. Finish then packs the strings into blocks of sixteen, so it has to come
 * after every statement has been read. Any error throws ResourceScriptError with a line number,
 * and no partial script is returned.
 */
#include "platform/modules/resource_script.h"

#include <cstring>
#include <limits>

namespace qz {

// The line is put in front of the message, so what() alone is enough for a log, and is also kept
// as a number.
ResourceScriptError::ResourceScriptError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

namespace {

constexpr size_t kMaxStringUnits = 65535;  // a string-table entry has a 16-bit length

enum class Tok { End, Number, Ident, String, Punct };

struct Token {
    Tok kind = Tok::End;
    std::string text;      // identifier or punctuation; raw spelling otherwise
    uint32_t number = 0;   // Number
    std::u16string units;  // String
    int line = 1;
    size_t begin = 0;  // offset of the token in the script
    size_t end = 0;    // offset just past it
};

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '.';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Changes a to z only and ignores the locale, so keywords and names compare the same on every
// machine.
std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Widens each char as it stands, which is right for ASCII only. The caller passes identifiers, and
// the lexer builds those from ASCII letters, digits, '_' and '.'.
std::u16string AsciiToUnits(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// Converts UTF-16LE bytes (after a BOM) to UTF-8, so one lexer serves both.
std::string Utf16LeToUtf8(std::string_view bytes) {
    // The caller has already removed the two BOM bytes, so an odd count means that the last unit
    // is cut in half.
    if (bytes.size() % 2 != 0) throw ResourceScriptError(1, "UTF-16 file of odd length");
    std::string out;
    size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                     (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    };
    int line = 1;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra ++i steps over the second half, which would otherwise be
            // refused as unpaired.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            throw ResourceScriptError(line, "unpaired surrogate in UTF-16 file");
        }
        // Lines are counted here only for this function's own errors; the lexer counts again on
        // the converted text.
        if (cp == '\n') ++line;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Decodes one UTF-8 sequence at `pos` (strict: no overlong forms, no
// surrogates, nothing above U+10FFFF); returns false on a bad sequence.
bool DecodeUtf8(std::string_view s, size_t& pos, uint32_t& cp) {
    // Needs pos < s.size(), because the first byte is read unchecked. pos moves only when the
    // whole sequence is good.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t b0 = byte(pos);
    size_t len;
    uint32_t min;
    if (b0 < 0x80) {
        cp = b0;
        ++pos;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // The length is checked before the loop reads the following bytes, so a sequence cut off by
    // the end of the input is refused and not read past.
    if (s.size() - pos < len) return false;
    for (size_t i = 1; i < len; ++i) {
        uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min is the smallest value that needs this many bytes. C0 80 decodes to 0, which is below
    // 0x80, so this longer spelling of NUL is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += len;
    return true;
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Splits the twenty bits left after the subtraction: 0x1F600 becomes 0xF600, whose upper
        // ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

}  // namespace

// A recursive-descent parser over one token, cur_, which is the next token not yet consumed. Each
// statement method starts with cur_ on its own first token and leaves it on the token after the
// statement; a new one must do the same or ParseAll loses its place. The parser holds only a view,
// so the text must outlive it, and one object serves one script.
class ResourceScriptParser {
  public:
    explicit ResourceScriptParser(std::string_view text) : s_(text) {}

    void ParseAll() {
        // Loads the first token; until then cur_ is a default End token and the loop would stop at
        // once.
        Advance();
        while (cur_.kind != Tok::End) Statement();
    }

    ResourceScript Finish() {
        // Must run before the move below, since it reads the strings from out_ and writes the
        // blocks back into it.
        BuildStringBlocks();
        out_.defines_ = defines_;
        return std::move(out_);
    }

  private:
    // Being marked noreturn lets callers such as NameOf end in a Fail without a return value.
    [[noreturn]] void Fail(int line, const std::string& message) {
        throw ResourceScriptError(line, message);
    }

    // --- lexer -------------------------------------------------------------

    void SkipBlanksAndComments() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                // Only a newline sets this and only a token clears it, so a '#' with blanks before
                // it still starts a directive, while one after a token on the same line becomes
                // punctuation.
                atLineStart_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                // Remembered because line_ moves on inside the comment; an unterminated one is
                // reported where it opens, not at the end of the file.
                int startLine = line_;
                pos_ += 2;
                while (true) {
                    if (pos_ + 1 >= s_.size()) Fail(startLine, "unterminated comment");
                    if (s_[pos_] == '*' && s_[pos_ + 1] == '/') break;
                    // Newlines inside the comment must be counted too, or every later error would
                    // name too small a line.
                    if (s_[pos_] == '\n') ++line_;
                    ++pos_;
                }
                pos_ += 2;
            } else if (c == '#' && atLineStart_) {
                // Directives are handled here, between tokens, so the parser never sees them and a
                // #define is in force for the very next token.
                Directive();
            } else {
                return;
            }
        }
    }

    std::string_view RestOfLine() {
        // Stops at the newline without consuming it, so that SkipBlanksAndComments counts the line
        // and marks the start of the next one.
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        std::string_view line = s_.substr(start, pos_ - start);
        size_t cut = line.find("//");
        if (cut != std::string_view::npos) line = line.substr(0, cut);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        return line;
    }

    static std::string_view Trim(std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        return v;
    }

    void Directive() {
        ++pos_;  // '#'
        size_t start = pos_;
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
        start = pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        std::string word(s_.substr(start, pos_ - start));
        std::string_view rest = Trim(RestOfLine());
        if (word == "if" || word == "ifdef" || word == "ifndef" || word == "elif" ||
            word == "else" || word == "endif") {
            // Passing over a conditional would read the lines of both its branches, so the script
            // is refused instead.
            Fail(line_, "conditional directive #" + word + " is not supported");
        }
        if (word != "define") return;
        size_t n = 0;
        while (n < rest.size() && IsIdentChar(rest[n])) ++n;
        if (n == 0 || !IsIdentStart(rest[0])) Fail(line_, "#define without a name");
        std::string name(rest.substr(0, n));
        std::string_view value = Trim(rest.substr(n));
        // Removes one pair of parentheses, so "(100)" is read as 100. An expression such as
        // "(1+2)" is still not a number and is not recorded.
        if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
            value = Trim(value.substr(1, value.size() - 2));
        // Only numeric definitions matter to a resource script; others are kept out.
        uint32_t number;
        if (ParseNumber(value, number)) {
            // A name defined as another name takes that name's value at this point: after "#define
            // A 5" and "#define B A", B is 5 and stays 5 if A is defined again later.
            defines_[name] = number;
        } else if (auto it = defines_.find(std::string(value)); it != defines_.end()) {
            defines_[name] = it->second;
        }
    }

    // Reads a whole unsigned number, decimal or 0x hexadecimal, with any L or U suffix letters. A
    // leading zero does not mean octal: "010" is 10. A sign, an empty text or a bare "0x" gives
    // false.
    static bool ParseNumber(std::string_view v, uint32_t& out) {
        while (!v.empty() &&
               (v.back() == 'L' || v.back() == 'l' || v.back() == 'U' || v.back() == 'u'))
            v.remove_suffix(1);
        if (v.empty()) return false;
        uint64_t value = 0;
        if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
            for (char c : v.substr(2)) {
                int h = HexValue(c);
                if (h < 0) return false;
                value = value * 16 + static_cast<unsigned>(h);
                // Tested after each digit, so the 64-bit value cannot wrap however many digits
                // follow: it is at most 0xFFFFFFFF before the next multiplication.
                if (value > std::numeric_limits<uint32_t>::max()) return false;
            }
        } else {
            for (char c : v) {
                if (!IsDigit(c)) return false;
                value = value * 10 + static_cast<unsigned>(c - '0');
                if (value > std::numeric_limits<uint32_t>::max()) return false;
            }
        }
        out = static_cast<uint32_t>(value);
        return true;
    }

    // Replaces cur_ with the next token. At the end of the input it gives End again on each call,
    // so loops that wait for a closing word must test for End themselves.
    void Advance() {
        SkipBlanksAndComments();
        Token t;
        t.line = line_;
        // Taken before an L prefix is skipped, so that begin and end enclose the token as it is
        // spelled in the script.
        t.begin = pos_;
        atLineStart_ = false;
        if (pos_ >= s_.size()) {
            t.kind = Tok::End;
        } else if (char c = s_[pos_]; c == '"' || ((c == 'L' || c == 'l') && pos_ + 1 < s_.size() &&
                                                   s_[pos_ + 1] == '"')) {
            // The L prefix is dropped: both kinds of string are decoded to the same UTF-16 units.
            // This test has to come before the identifier branch, which would take the L as a
            // name.
            if (c != '"') ++pos_;
            t.kind = Tok::String;
            t.units = StringLiteral();
        } else if (IsDigit(c)) {
            size_t start = pos_;
            while (pos_ < s_.size() && (IsIdentChar(s_[pos_]))) ++pos_;
            t.kind = Tok::Number;
            t.text = s_.substr(start, pos_ - start);
            // The token takes in letters and dots as well, so "12abc" is refused as one bad number
            // and not split into 12 and a name.
            if (!ParseNumber(t.text, t.number)) Fail(line_, "bad number '" + t.text + "'");
        } else if (IsIdentStart(c)) {
            size_t start = pos_;
            while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
            t.kind = Tok::Ident;
            t.text = s_.substr(start, pos_ - start);
        } else if (static_cast<uint8_t>(c) >= 0x80) {
            Fail(line_, "unexpected non-ASCII text outside a string");
        } else {
            t.kind = Tok::Punct;
            t.text = std::string(1, c);
            ++pos_;
        }
        t.end = pos_;
        cur_ = std::move(t);
    }

    std::u16string StringLiteral() {
        int startLine = line_;
        ++pos_;  // opening quote
        std::u16string out;
        while (true) {
            // A string may not run over a line end, so a missing quote is reported on its own line
            // and does not swallow the statements after it.
            if (pos_ >= s_.size() || s_[pos_] == '\n') Fail(startLine, "unterminated string");
            char c = s_[pos_];
            if (c == '"') {
                // Looks one character ahead before ending the string: "a""b" is one string of
                // three units, a, a quote and b.
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {  // "" is a quote
                    out += u'"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\\') {
                Escape(out);
            } else {
                uint32_t cp;
                if (!DecodeUtf8(s_, pos_, cp)) Fail(line_, "invalid UTF-8 in string");
                AppendCodePoint(out, cp);
            }
            // Checked after each character, so an overlong string is refused early and never grows
            // far past the limit.
            if (out.size() > kMaxStringUnits) Fail(startLine, "string longer than 65535 units");
        }
        return out;
    }

    // Called with pos_ on the backslash; appends the result to out and leaves pos_ after the
    // characters used.
    void Escape(std::u16string& out) {
        ++pos_;  // backslash
        if (pos_ >= s_.size() || s_[pos_] == '\n') Fail(line_, "unterminated string");
        char c = s_[pos_++];
        switch (c) {
            case 'n':
                out += u'\n';
                return;
            case 't':
                out += u'\t';
                return;
            case 'r':
                out += u'\r';
                return;
            case 'a':
                out += u'\a';
                return;
            case '\\':
                out += u'\\';
                return;
            case '"':
                out += u'"';
                return;
            case 'x':
            case 'X': {
                uint32_t v = 0;
                int digits = 0;
                // At most four digits are taken, so the value fits one unit: \x00412 gives U+0041
                // and then the ordinary character 2.
                while (digits < 4 && pos_ < s_.size() && HexValue(s_[pos_]) >= 0) {
                    v = v * 16 + static_cast<uint32_t>(HexValue(s_[pos_++]));
                    ++digits;
                }
                if (digits == 0) Fail(line_, "\\x without hexadecimal digits");
                out += static_cast<char16_t>(v);
                return;
            }
            default:
                if (c >= '0' && c <= '7') {
                    // One to three octal digits: \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A.
                    // The largest, \777, is 511 and fits one unit.
                    uint32_t v = static_cast<uint32_t>(c - '0');
                    for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7';
                         ++i)
                        v = v * 8 + static_cast<uint32_t>(s_[pos_++] - '0');
                    out += static_cast<char16_t>(v);
                    return;
                }
                // Unknown escapes keep their backslash, as the resource compiler does.
                out += u'\\';
                // Steps back so that StringLiteral reads the character again through DecodeUtf8;
                // it may be the first byte of a longer sequence, which cannot be copied as a
                // single unit.
                --pos_;
                return;
        }
    }

    // --- parser ------------------------------------------------------------

    bool IsBegin() const {
        // Braces and words are interchangeable, and the words match in any letter case. Inside
        // quotes they are String tokens and so never open or close a block.
        return (cur_.kind == Tok::Punct && cur_.text == "{") ||
               (cur_.kind == Tok::Ident && UpperAscii(cur_.text) == "BEGIN");
    }
    bool IsEnd() const {
        return (cur_.kind == Tok::Punct && cur_.text == "}") ||
               (cur_.kind == Tok::Ident && UpperAscii(cur_.text) == "END");
    }
    bool IsComma() const { return cur_.kind == Tok::Punct && cur_.text == ","; }

    // Strings and the end of the file get fixed words because Advance leaves the text of those
    // tokens empty.
    std::string Describe(const Token& t) const {
        switch (t.kind) {
            case Tok::End:
                return "end of file";
            case Tok::String:
                return "a string";
            default:
                return "'" + t.text + "'";
        }
    }

    // An integer id: a number or a #define'd name.
    std::optional<uint32_t> NumericValue(const Token& t) const {
        if (t.kind == Tok::Number) return t.number;
        if (t.kind == Tok::Ident) {
            // Names are looked up in the exact letter case of their #define, unlike keywords, and
            // only those defined earlier in the script are found.
            auto it = defines_.find(t.text);
            if (it != defines_.end()) return it->second;
        }
        return std::nullopt;
    }

    void Statement() {
        if (cur_.kind == Tok::Ident) {
            std::string word = UpperAscii(cur_.text);
            if (word == "STRINGTABLE") return StringTable();
            if (word == "LANGUAGE") return Language();
        }
        // Anything else has to start a resource, including an identifier that is not a keyword,
        // which is then taken as its name.
        Resource();
    }

    // Checks the form "LANGUAGE a, b" and drops both values. Resources are keyed by type and name
    // alone, so the same pair under two languages counts as a duplicate.
    void Language() {
        Advance();
        for (int i = 0; i < 2; ++i) {
            if (cur_.kind != Tok::Number && cur_.kind != Tok::Ident)
                Fail(cur_.line, "LANGUAGE needs two values");
            Advance();
            if (i == 0) {
                if (!IsComma()) Fail(cur_.line, "LANGUAGE needs two values");
                Advance();
            }
        }
    }

    void StringTable() {
        int line = cur_.line;
        Advance();
        while (!IsBegin()) {  // options: LANGUAGE, CHARACTERISTICS, VERSION, memory flags
            if (cur_.kind == Tok::End) Fail(line, "STRINGTABLE without BEGIN");
            // Text here means that BEGIN was left out; without this test the loop would skip
            // entries until some later BEGIN.
            if (cur_.kind == Tok::String) Fail(cur_.line, "unexpected string before BEGIN");
            Advance();
        }
        Advance();
        while (!IsEnd()) {
            if (cur_.kind == Tok::End) Fail(line, "STRINGTABLE without END");
            // Copied because Advance overwrites cur_, and the id's line is still needed for the
            // errors below.
            Token idTok = cur_;
            std::optional<uint32_t> id = NumericValue(idTok);
            if (!id) Fail(idTok.line, "string id expected, found " + Describe(idTok));
            // A string lives in the RT_STRING resource (id >> 4) + 1, itself a
            // 16-bit resource id: the ids up to 0xFFFEF have a block.
            if (*id > kMaxStringId)
                Fail(idTok.line, "string id " + std::to_string(*id) + " above " +
                                     std::to_string(kMaxStringId) + " (no 16-bit block holds it)");
            Advance();
            if (IsComma()) Advance();
            if (cur_.kind != Tok::String)
                Fail(cur_.line, "text expected after string id " + std::to_string(*id));
            std::u16string text;
            while (cur_.kind == Tok::String) {  // adjacent strings join
                text += cur_.units;
                // Each piece was checked by the lexer, but the sum was not: two pieces of 40000
                // units pass alone and fail here. BuildStringBlocks relies on this limit when it
                // stores the length in 16 bits.
                if (text.size() > kMaxStringUnits)
                    Fail(cur_.line, "string longer than 65535 units");
                Advance();
            }
            auto [it, inserted] = out_.strings_.emplace(*id, std::move(text));
            // emplace keeps the first text, so a repeated id is noticed, even in another
            // STRINGTABLE, and not silently replaced.
            if (!inserted) Fail(idTok.line, "string id " + std::to_string(*id) + " defined twice");
            stringLines_[*id] = idTok.line;
        }
        Advance();
    }

    // Numbers win over names: with "#define IDI_APP 101", IDI_APP becomes id 101, and without it
    // the name "IDI_APP". Names are stored in upper case because IdFromArgument in resource.cpp
    // raises the looked-up name the same way; the two must stay in step.
    ResourceId NameOf(const Token& t) {
        if (std::optional<uint32_t> v = NumericValue(t)) {
            if (*v > 0xFFFF) Fail(t.line, "resource id " + std::to_string(*v) + " above 65535");
            return ResourceId::Number(static_cast<uint16_t>(*v));
        }
        if (t.kind == Tok::Ident) return ResourceId{0, AsciiToUnits(UpperAscii(t.text))};
        if (t.kind == Tok::String && !t.units.empty()) {
            std::u16string up = t.units;
            for (char16_t& c : up)
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
            return ResourceId{0, up};
        }
        Fail(t.line, "resource name expected, found " + Describe(t));
    }

    // Expects the word in upper case. ICON maps to the group type because that is what programs
    // ask for; Resource adds the plain icon type itself.
    static std::optional<uint16_t> KnownType(const std::string& word) {
        static const std::map<std::string, uint16_t> types = {
            {"CURSOR", kRtCursor},
            {"BITMAP", kRtBitmap},
            {"ICON", kRtGroupIcon},
            {"MENU", kRtMenu},
            {"MENUEX", kRtMenu},
            {"DIALOG", kRtDialog},
            {"DIALOGEX", kRtDialog},
            {"FONT", kRtFont},
            {"ACCELERATORS", kRtAccelerator},
            {"RCDATA", kRtRcData},
            {"MESSAGETABLE", kRtMessageTable},
            {"VERSIONINFO", kRtVersion},
            {"HTML", kRtHtml},
        };
        auto it = types.find(word);
        if (it == types.end()) return std::nullopt;
        return it->second;
    }

    static bool IsMemoryOption(const std::string& word) {
        return word == "DISCARDABLE" || word == "PRELOAD" || word == "LOADONCALL" ||
               word == "MOVEABLE" || word == "FIXED" || word == "PURE" || word == "IMPURE" ||
               word == "SHARED" || word == "NONSHARED";
    }

    // Reads "name type [options]" followed by either a file name or a block. A file is only noted
    // by name here, with data left empty; a block is stored as its own text.
    void Resource() {
        Token nameTok = cur_;
        if (nameTok.kind == Tok::Punct) Fail(nameTok.line, "unexpected " + Describe(nameTok));
        ResourceId name = NameOf(nameTok);
        Advance();
        Token typeTok = cur_;
        ResourceId type;
        if (typeTok.kind == Tok::Ident) {
            std::string word = UpperAscii(typeTok.text);
            // Built-in types are tried before NameOf, so a #define that happens to be called
            // BITMAP cannot change what a BITMAP statement means.
            if (std::optional<uint16_t> known = KnownType(word))
                type = ResourceId::Number(*known);
            else
                type = NameOf(typeTok);
        } else if (typeTok.kind == Tok::Number) {
            type = NameOf(typeTok);
        } else {
            Fail(typeTok.line, "resource type expected after the name, found " + Describe(typeTok));
        }
        Advance();
        while (cur_.kind == Tok::Ident && IsMemoryOption(UpperAscii(cur_.text))) Advance();

        ScriptResource res;
        res.line = nameTok.line;
        if (cur_.kind == Tok::String) {
            if (cur_.units.empty()) Fail(cur_.line, "empty file name");
            res.file = FileNameText(cur_);
            Advance();
        } else {
            // Header lines (STYLE, CAPTION, FONT, ...) up to the block, then the
            // balanced block; the whole statement is kept as its text.
            while (!IsBegin()) {
                if (cur_.kind == Tok::End) Fail(nameTok.line, "resource without BEGIN");
                Advance();
            }
            // cur_ is on the opening BEGIN, so the first pass makes depth 1. For BEGIN BEGIN END
            // END it goes 1, 2, 1, 0 and the loop ends on the last END, which lets menus hold
            // nested popups.
            int depth = 0;
            size_t endOffset = 0;
            while (true) {
                if (cur_.kind == Tok::End) Fail(nameTok.line, "resource block without END");
                if (IsBegin()) ++depth;
                if (IsEnd() && --depth == 0) {
                    // Saved before Advance, which replaces cur_ with the token after the block.
                    endOffset = cur_.end;
                    Advance();
                    break;
                }
                Advance();
            }
            // Runs from the name through the closing END, with comments and line breaks as
            // written. For a UTF-16 script this is the converted UTF-8 text. The bytes are copied,
            // as the view ends with the parse.
            std::string_view raw = s_.substr(nameTok.begin, endOffset - nameTok.begin);
            res.data.assign(raw.begin(), raw.end());
        }
        auto key = std::make_pair(type, name);
        if (out_.resources_.count(key))
            Fail(nameTok.line, "resource '" + nameTok.text + "' defined twice");
        if (type == ResourceId::Number(kRtGroupIcon)) {  // an icon answers both types
            auto iconKey = std::make_pair(ResourceId::Number(kRtIcon), name);
            // Inserts a copy, so res is still whole for the move into its main key below.
            out_.resources_.emplace(iconKey, res);
        }
        out_.resources_.emplace(key, std::move(res));
    }

    std::string FileNameText(const Token& t) {
        std::string out;
        for (char16_t u : t.units) {
            // NUL is refused too, since it would cut the path short when handed to a system call.
            if (u == 0 || u >= 0x80) Fail(t.line, "file names must be ASCII");
            out += static_cast<char>(u);
        }
        return out;
    }

    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
    bool atLineStart_ = true;
    Token cur_;
    std::map<std::string, uint32_t> defines_;
    // Line of each string id, kept beside the strings so that a block can be given a source line.
    std::map<uint32_t, int> stringLines_;
    ResourceScript out_;

    // Lays the strings out as a module holds them: blocks of 16 ids, block n
    // holding ids (n - 1) * 16 to n * 16 - 1, each entry a length and its units.
    void BuildStringBlocks() {
        // Collected apart and added to the resources at the end, one entry for each block that has
        // at least one string.
        std::map<uint16_t, ScriptResource> blocks;
        for (const auto& [id, text] : out_.strings_) {
            (void)text;
            // Id 37 gives 37 / 16 + 1 = 3, the block of ids 32 to 47. The cast loses nothing,
            // because StringTable refuses ids above kMaxStringId.
            uint16_t block = static_cast<uint16_t>(id / 16 + 1);
            // The first id met in a block fills all sixteen entries at once, so the others in that
            // block have nothing left to do.
            if (blocks.count(block)) continue;
            ScriptResource& res = blocks[block];
            res.line = stringLines_[id];
            for (uint32_t i = 0; i < 16; ++i) {
                auto it = out_.strings_.find((uint32_t{block} - 1) * 16 + i);
                const std::u16string* entry = it == out_.strings_.end() ? nullptr : &it->second;
                // An id without a string still writes a zero length, since a reader finds entry n
                // only by stepping over those before it. A block holding just "Hi" takes 16 * 2 +
                // 4 = 36 bytes.
                uint16_t len = entry ? static_cast<uint16_t>(entry->size()) : 0;
                res.data.push_back(static_cast<BYTE>(len & 0xFF));
                res.data.push_back(static_cast<BYTE>(len >> 8));
                for (uint16_t k = 0; k < len; ++k) {
                    // Low byte first, whatever the machine's own order; ReadOnlyStringTable reads
                    // the lengths back in the same order.
                    res.data.push_back(static_cast<BYTE>((*entry)[k] & 0xFF));
                    res.data.push_back(static_cast<BYTE>((*entry)[k] >> 8));
                }
            }
        }
        for (auto& [block, res] : blocks)
            out_.resources_[{ResourceId::Number(kRtString), ResourceId::Number(block)}] =
                std::move(res);
    }
};

ResourceScript ResourceScript::Parse(std::string_view text) {
    // Declared outside the branch because text, and through it the parser, points into it until
    // Finish returns.
    std::string converted;
    if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFF &&
        static_cast<uint8_t>(text[1]) == 0xFE) {
        converted = Utf16LeToUtf8(text.substr(2));
        text = converted;
    } else if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        // The mark has to go, as the lexer refuses non-ASCII bytes outside strings.
        text.remove_prefix(3);
    }
    ResourceScriptParser parser(text);
    parser.ParseAll();
    return parser.Finish();
}

std::optional<uint32_t> StringIdOfLoadId(uint32_t loadId) {
    // Cut to 16 bits on purpose, so large ids wrap round: 0x100005 gives 0x10001, cut to block 1,
    // and thus string 5. Ids 0xFFFF0 to 0xFFFFF give block 0, which holds no strings.
    const uint16_t block = static_cast<uint16_t>((loadId >> 4) + 1);
    if (block == 0) return std::nullopt;
    return (uint32_t{block} - 1) * 16 + (loadId & 15);
}

const std::u16string* ResourceScript::FindString(uint32_t id) const {
    auto it = strings_.find(id);
    // An empty string counts as missing, because in a packed block both are the same zero length.
    if (it == strings_.end() || it->second.empty()) return nullptr;
    return &it->second;
}

// Both parts must match exactly, with names already in upper case. FindResourceExW hands out the
// returned address as its handle and Resolve compares addresses, so entries must not move or be
// replaced once a script is in use.
const ScriptResource* ResourceScript::Find(const ResourceId& type, const ResourceId& name) const {
    auto it = resources_.find({type, name});
    return it == resources_.end() ? nullptr : &it->second;
}

}  // namespace qz
