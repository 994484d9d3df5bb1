/*
 * Turns the text of a VERSIONINFO statement into one flat block of bytes and answers version
 * queries from that block. BuildVersionBlock runs VersionParser over the tokens of VersionLexer,
 * and Serialize lays out the VersionData it fills. GetFileVersionInfoSizeW and GetFileVersionInfoW
 * each load the module and build the block anew, the first to report its size and the second to
 * copy it out. VerQueryValueW needs no module: it reads the caller's copy and returns pointers
 * into it, so that copy must outlive the answers. A change to the layout has to be made in both
 * Serialize and VerQueryValueW.
 */
#include "platform/modules/version_info.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/modules/module.h"
#include "platform/modules/resource.h"

namespace qz {
namespace {

constexpr DWORD kBlockMagic = 0x4956'5A51;  // "QZVI"
// Bounds the recursion of VersionParser::Block. The outermost block has depth 0, so depths 0 to 8
// are accepted and a deeper one fails the whole parse.
constexpr size_t kMaxNesting = 8;

// The tokens of a VERSIONINFO statement: words, numbers, strings and the
// punctuation ',', '|', '{', '}'.
struct VersionToken {
    // End is the default and marks the end of the text; Next reports it with true, not as an
    // error.
    enum Kind { End, Word, Number, Text, Punct } kind = End;
    std::string text;
    DWORD number = 0;
};

// Hands out one token per call to Next. It keeps a view, so the text must outlive the lexer.
class VersionLexer {
  public:
    explicit VersionLexer(std::string_view s) : s_(s) {}

    // False on a malformed token (an unterminated string or comment).
    bool Next(VersionToken& token) {
        // Clears what the previous token left, so text is empty for a Number and number is 0 for
        // the other kinds.
        token = VersionToken{};
        SkipBlanks();
        if (bad_) return false;
        if (i_ >= s_.size()) return true;
        const char c = s_[i_];
        if (c == '"') return ReadText(token);
        if (IsDigit(c)) return ReadNumber(token);
        // Digits were handled above, so a word may contain them but can't start with one.
        if (IsWordChar(c)) {
            const size_t start = i_;
            while (i_ < s_.size() && (IsWordChar(s_[i_]) || IsDigit(s_[i_]))) ++i_;
            token.kind = VersionToken::Word;
            token.text = std::string(s_.substr(start, i_ - start));
            return true;
        }
        // Any other character becomes a token of its own, and it is left to the parser to refuse
        // those that don't fit.
        token.kind = VersionToken::Punct;
        token.text = std::string(1, c);
        ++i_;
        return true;
    }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    // Loops because blanks and comments may follow each other in any order. A line comment stops
    // before its line break, which the next round skips.
    void SkipBlanks() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i_;
            } else if (s_.substr(i_, 2) == "//") {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (s_.substr(i_, 2) == "/*") {
                const size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    // The position stays at the comment, so later calls to Next fail as well.
                    bad_ = true;
                    return;
                }
                i_ = end + 2;
            } else {
                return;
            }
        }
    }
    bool ReadNumber(VersionToken& token) {
        uint64_t value = 0;
        if (s_.substr(i_, 2) == "0x" || s_.substr(i_, 2) == "0X") {
            i_ += 2;
            size_t digits = 0;
            while (i_ < s_.size()) {
                const char c = s_[i_];
                int d = IsDigit(c)               ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
                if (d < 0) break;
                value = (value << 4) | static_cast<uint64_t>(d);
                // Eight digits fill 32 bits. Digits are counted, not the value, so a ninth is
                // refused even if the leading ones are zeros.
                if (++digits > 8) return false;
                ++i_;
            }
            if (digits == 0) return false;
        } else {
            while (i_ < s_.size() && IsDigit(s_[i_])) {
                value = value * 10 + static_cast<uint64_t>(s_[i_] - '0');
                // Checked after every digit, so the 64-bit value can't overflow however long the
                // number is: 4294967295 passes and 4294967296 fails at its last digit.
                if (value > 0xFFFF'FFFFull) return false;
                ++i_;
            }
        }
        // Accepts the suffix of a long constant such as 0x3fL, which doesn't change the value.
        if (i_ < s_.size() && (s_[i_] == 'L' || s_[i_] == 'l')) ++i_;
        token.kind = VersionToken::Number;
        token.number = static_cast<DWORD>(value);
        return true;
    }
    bool ReadText(VersionToken& token) {
        ++i_;
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') {
                // A doubled quote is one quote in the text; a single one ends the string.
                if (i_ < s_.size() && s_[i_] == '"') {
                    out += '"';
                    ++i_;
                    continue;
                }
                token.kind = VersionToken::Text;
                token.text = std::move(out);
                return true;
            }
            // An escaped quote gives a quote without closing the string. A backslash that ends the
            // whole text has nothing to escape and falls through to the failure below.
            if (c == '\\' && i_ < s_.size()) {
                const char e = s_[i_++];
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
                continue;
            }
            out += c;
        }
        return false;
    }

    std::string_view s_;
    size_t i_ = 0;
    bool bad_ = false;
};

struct VersionData {
    VS_FIXEDFILEINFO fixed{};
    // Numbers of the Translation value in script order; the parser accepts only an even count.
    std::vector<WORD> translations;
    // The name is lower-case too, as VerQueryValueW lowers its whole query before comparing.
    std::map<std::u16string, std::u16string> strings;  // "<table>\<name>" (lower-case table)
};

std::u16string LowerAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// Recursive descent with one token of lookahead in tok_. On success a method leaves tok_ on the
// first token after the part it read, and a false result anywhere abandons the whole statement.
class VersionParser {
  public:
    explicit VersionParser(std::string_view text) : lexer_(text) {}

    std::optional<VersionData> Parse() {
        data_.fixed.dwSignature = VS_FFI_SIGNATURE;
        data_.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
        // The statement's name and keyword.
        if (!Advance() || tok_.kind == VersionToken::End || !Advance()) return std::nullopt;
        if (tok_.kind != VersionToken::Word || tok_.text != "VERSIONINFO") return std::nullopt;
        if (!Advance()) return std::nullopt;
        // Header lines are a keyword and its numbers, in any order, up to the opening of the outer
        // block.
        while (!IsBegin()) {
            if (tok_.kind != VersionToken::Word) return std::nullopt;
            const std::string keyword = tok_.text;
            std::vector<DWORD> values;
            if (!Advance() || !ReadNumbers(values)) return std::nullopt;
            if (!Header(keyword, values)) return std::nullopt;
        }
        if (!Block(0, u"")) return std::nullopt;
        // Moves the member out, so a parser is good for one Parse.
        return std::move(data_);
    }

  private:
    bool Advance() { return lexer_.Next(tok_); }
    bool IsBegin() const {
        return (tok_.kind == VersionToken::Word && tok_.text == "BEGIN") ||
               (tok_.kind == VersionToken::Punct && tok_.text == "{");
    }
    bool IsEnd() const {
        return (tok_.kind == VersionToken::Word && tok_.text == "END") ||
               (tok_.kind == VersionToken::Punct && tok_.text == "}");
    }
    // Numbers separated by ',' (a '|' joins flags); words (flag names) count 0.
    bool ReadNumbers(std::vector<DWORD>& values) {
        // With "1 | 2, 4" the '|' keeps 1 in current, 2 makes it 3, the comma stores 3, and then 4
        // is stored. An empty list is no error.
        DWORD current = 0;
        bool have = false;
        for (;;) {
            if (tok_.kind == VersionToken::Number) {
                current |= tok_.number;
                // Keywords must not pass for flag names: in "FILEFLAGS FILEOS 4" the first list is
                // empty and FILEOS starts the next line.
                have = true;
            } else if (tok_.kind == VersionToken::Word && !IsBegin() && !IsHeaderWord(tok_.text) &&
                       tok_.text != "BLOCK" && tok_.text != "VALUE" && !IsEnd()) {
                have = true;
            } else {
                break;
            }
            if (!Advance()) return false;
            if (tok_.kind == VersionToken::Punct && tok_.text == "|") {
                if (!Advance()) return false;
                continue;
            }
            values.push_back(current);
            current = 0;
            have = false;
            if (tok_.kind == VersionToken::Punct && tok_.text == ",") {
                if (!Advance()) return false;
                continue;
            }
            break;
        }
        // Reached with have set when nothing usable follows a '|': "3 | BEGIN" still yields 3.
        if (have) values.push_back(current);
        return true;
    }
    // Keep in step with Header: a keyword left out here would be taken for a flag name after a
    // comma, a '|' or an empty list.
    static bool IsHeaderWord(const std::string& word) {
        return word == "FILEVERSION" || word == "PRODUCTVERSION" || word == "FILEFLAGSMASK" ||
               word == "FILEFLAGS" || word == "FILEOS" || word == "FILETYPE" ||
               word == "FILESUBTYPE";
    }
    bool Header(const std::string& keyword, const std::vector<DWORD>& values) {
        // Packs up to four 16-bit parts into two DWORDs, with missing parts as 0: 1,2,3,4 gives
        // 0x00010002 and 0x00030004, and 10,0 gives 0x000A0000 and 0.
        auto pairOf = [&](DWORD& ms, DWORD& ls) {
            if (values.size() > 4) return false;
            DWORD v[4] = {};
            for (size_t i = 0; i < values.size(); ++i) {
                // A larger part would spill into its neighbour's half.
                if (values[i] > 0xFFFF) return false;
                v[i] = values[i];
            }
            ms = (v[0] << 16) | v[1];
            ls = (v[2] << 16) | v[3];
            return true;
        };
        // The single-value fields take the first number, or 0 from an empty list. An unknown
        // keyword fails the parse.
        const DWORD first = values.empty() ? 0 : values[0];
        VS_FIXEDFILEINFO& f = data_.fixed;
        if (keyword == "FILEVERSION") return pairOf(f.dwFileVersionMS, f.dwFileVersionLS);
        if (keyword == "PRODUCTVERSION") return pairOf(f.dwProductVersionMS, f.dwProductVersionLS);
        if (keyword == "FILEFLAGSMASK")
            f.dwFileFlagsMask = first;
        else if (keyword == "FILEFLAGS")
            f.dwFileFlags = first;
        else if (keyword == "FILEOS")
            f.dwFileOS = first;
        else if (keyword == "FILETYPE")
            f.dwFileType = first;
        else if (keyword == "FILESUBTYPE")
            f.dwFileSubtype = first;
        else
            return false;
        return true;
    }
    // BEGIN ... END with BLOCK and VALUE lines; `path` names the enclosing blocks.
    bool Block(size_t depth, const std::u16string& path) {
        if (depth > kMaxNesting || !IsBegin() || !Advance()) return false;
        while (!IsEnd()) {
            // Also catches the end of the text, so a missing END fails here instead of looping
            // forever.
            if (tok_.kind != VersionToken::Word) return false;
            // Copied because the next Advance overwrites tok_.
            const std::string keyword = tok_.text;
            if (!Advance() || tok_.kind != VersionToken::Text) return false;
            const std::u16string name = ToUtf16(tok_.text);
            if (!Advance()) return false;
            if (keyword == "BLOCK") {
                // The path grows by one part per level, for example "\StringFileInfo\040904b0".
                // The inner call has already stepped past its END.
                if (!Block(depth + 1, path + u"\\" + name)) return false;
                continue;
            }
            if (keyword != "VALUE") return false;
            if (!(tok_.kind == VersionToken::Punct && tok_.text == ",")) return false;
            if (!Advance()) return false;
            if (tok_.kind == VersionToken::Text) {
                std::u16string text = ToUtf16(tok_.text);
                if (!Advance()) return false;
                while (tok_.kind == VersionToken::Text) {  // "a" "b" joined
                    text += ToUtf16(tok_.text);
                    if (!Advance()) return false;
                }
                StoreString(path, name, text);
                continue;
            }
            // Numeric values are read in any block, which moves tok_ past them, but just the
            // Translation numbers are kept.
            std::vector<DWORD> numbers;
            if (!ReadNumbers(numbers)) return false;
            if (LowerAscii(path) == u"\\varfileinfo" && name == u"Translation") {
                for (DWORD n : numbers) {
                    if (n > 0xFFFF) return false;
                    data_.translations.push_back(static_cast<WORD>(n));
                }
                // The numbers form pairs of language and code page. The even count also makes
                // their bytes a multiple of 4, which keeps the strings aligned in Serialize.
                if (data_.translations.size() % 2 != 0) return false;
            }
        }
        // Steps past END. After the outermost block this may reach the end of the text, which
        // still counts as success.
        return Advance();
    }
    void StoreString(const std::u16string& path, const std::u16string& name,
                     const std::u16string& text) {
        // "\StringFileInfo\<table>": the table's strings by table and name.
        constexpr std::u16string_view prefix = u"\\stringfileinfo\\";
        const std::u16string lower = LowerAscii(path);
        // The path must be longer than the prefix, so the table name is not empty. Strings of
        // other blocks are dropped without failing the parse.
        if (lower.size() <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0) return;
        const std::u16string table = lower.substr(prefix.size());
        // A further backslash means a block nested inside the table, whose strings are not kept
        // either.
        if (table.find(u'\\') != std::u16string::npos) return;
        // "CompanyName" in table 040904B0 is stored as "040904b0\companyname". A repeated name
        // replaces the earlier value.
        data_.strings[table + u"\\" + LowerAscii(name)] = text;
    }

    VersionLexer lexer_;
    VersionToken tok_;
    VersionData data_;
};

// Writes the low byte first; GetDword is its inverse.
void PutDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}
void PutUnits(std::vector<BYTE>& out, std::u16string_view units) {
    for (char16_t c : units) {
        out.push_back(static_cast<BYTE>(c));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}
DWORD GetDword(const BYTE* p) {
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// Layout: magic, size, fixed info (52), translation bytes n, n bytes, string
// count, then per string: key units k, value units v (with terminator),
// k + v units, padded to 4 bytes.
std::vector<BYTE> Serialize(const VersionData& data) {
    std::vector<BYTE> out;
    PutDword(out, kBlockMagic);
    // Holds the place of the total size, which is filled in at the end.
    PutDword(out, 0);
    const BYTE* fixed = reinterpret_cast<const BYTE*>(&data.fixed);
    out.insert(out.end(), fixed, fixed + sizeof data.fixed);
    PutDword(out, static_cast<DWORD>(data.translations.size() * 2));
    for (WORD w : data.translations) {
        out.push_back(static_cast<BYTE>(w));
        out.push_back(static_cast<BYTE>(w >> 8));
    }
    PutDword(out, static_cast<DWORD>(data.strings.size()));
    for (const auto& [key, value] : data.strings) {
        PutDword(out, static_cast<DWORD>(key.size()));
        // Counts the terminator, so the length VerQueryValueW reports includes it.
        PutDword(out, static_cast<DWORD>(value.size() + 1));
        PutUnits(out, key);
        PutUnits(out, value);
        // The length is given because a view made from the literal alone would stop at the NUL and
        // be empty.
        PutUnits(out, std::u16string_view(u"\0", 1));
        while (out.size() % 4 != 0) out.push_back(0);
    }
    // Taken after the last padding, so it covers the whole block. A key of 20 units and a value of
    // 3 take 46 bytes and 2 of padding.
    const DWORD size = static_cast<DWORD>(out.size());
    std::memcpy(out.data() + 4, &size, 4);
    return out;
}

// Returns an empty vector on failure, with the last error set for the caller to pass on.
std::vector<BYTE> ReadModuleVersionBlock(LPCWSTR file) {
    if (!file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return {};
    std::vector<BYTE> block;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION)) {
        const DWORD size = SizeofResource(module, found);
        const void* text = LockResource(LoadResource(module, found));
        if (text && size > 0)
            block = BuildVersionBlock(std::string_view(static_cast<const char*>(text), size));
    }
    // The statement's text belongs to the module, so the block has to be built before this call.
    FreeLibrary(module);
    // One error covers a missing resource, one without data and a statement that doesn't parse. It
    // is set after FreeLibrary so that call can't replace it.
    if (block.empty()) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return block;
}

}  // namespace

// An empty result means the statement was malformed. The block owns its bytes, so the statement
// needs to last just for the call.
std::vector<BYTE> BuildVersionBlock(std::string_view statement) {
    std::optional<VersionData> data = VersionParser(statement).Parse();
    if (!data) return {};
    return Serialize(*data);
}

}  // namespace qz

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    // A failed read gives an empty block and so the size 0.
    return static_cast<DWORD>(qz::ReadModuleVersionBlock(lptstrFilename).size());
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (!lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<BYTE> block = qz::ReadModuleVersionBlock(lptstrFilename);
    if (block.empty()) return FALSE;
    // A short buffer is left untouched; the text is not cut to fit.
    if (dwLen < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpData, block.data(), block.size());
    return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (!pBlock || !lpSubBlock || !lplpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* base = static_cast<const BYTE*>(pBlock);
    if (qz::GetDword(base) != qz::kBlockMagic) return FALSE;
    // The caller passes no length, so the size stored by Serialize bounds the reads below.
    const DWORD size = qz::GetDword(base + 4);
    constexpr DWORD kFixedAt = 8;
    constexpr DWORD kTranslationsAt = kFixedAt + sizeof(VS_FIXEDFILEINFO);
    // The fixed info is 52 bytes, so the translation count sits at 60. Together with the string
    // count, the smallest block has 68 bytes.
    if (size < kTranslationsAt + 8) return FALSE;
    // The length is in bytes for the fixed info and the translations, but in UTF-16 units for
    // strings.
    auto answer = [&](DWORD offset, UINT length) {
        *lplpBuffer = const_cast<BYTE*>(base + offset);
        if (puLen) *puLen = length;
        return TRUE;
    };
    const std::u16string query = qz::LowerAscii(reinterpret_cast<const char16_t*>(lpSubBlock));
    if (query == u"\\" || query.empty()) return answer(kFixedAt, sizeof(VS_FIXEDFILEINFO));
    const DWORD translationBytes = qz::GetDword(base + kTranslationsAt);
    // The test above guarantees that this subtraction can't wrap; the 8 bytes are the two counts.
    if (translationBytes > size - kTranslationsAt - 8) return FALSE;
    if (query == u"\\varfileinfo\\translation")
        return translationBytes ? answer(kTranslationsAt + 4, translationBytes) : FALSE;
    constexpr std::u16string_view prefix = u"\\stringfileinfo\\";
    if (query.compare(0, prefix.size(), prefix) != 0) return FALSE;
    // What remains is "<table>\<name>", the form in which StoreString built the keys.
    const std::u16string key = query.substr(prefix.size());
    DWORD at = kTranslationsAt + 4 + translationBytes;
    const DWORD count = qz::GetDword(base + at);
    at += 4;
    for (DWORD i = 0; i < count; ++i) {
        // Here at never exceeds size, thanks to the checks on this and the previous round, so the
        // subtraction can't wrap.
        if (size - at < 8) return FALSE;
        const DWORD keyUnits = qz::GetDword(base + at);
        const DWORD valueUnits = qz::GetDword(base + at + 4);
        at += 8;
        // Compares in units by halving the space left, since doubling a huge count could overflow.
        // The first test keeps the subtraction in the second from wrapping.
        if (keyUnits > (size - at) / 2 || valueUnits > (size - at) / 2 - keyUnits) return FALSE;
        std::u16string name(keyUnits, u'\0');
        std::memcpy(name.data(), base + at, keyUnits * 2);
        if (name == key) return answer(at + keyUnits * 2, valueUnits);
        at += (keyUnits + valueUnits) * 2;
        // Skips the padding, counted from the start of the block as in Serialize: a string that
        // ends at 122 is followed by one at 124.
        at = (at + 3) & ~DWORD{3};
        if (at > size) return FALSE;
    }
    return FALSE;
}
