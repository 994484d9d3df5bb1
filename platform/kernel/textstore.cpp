/*
 * Keeps a tree of keys with typed values and converts it to and from a line-based UTF-8 text. load
 * reads a file and hands it to parse, which takes one line at a time: a "[path]" line selects a
 * key, and the value and time lines after it belong to that key. save writes what serialize
 * builds, walking the tree from the root with parents before children. The writing helpers and the
 * parsing ones mirror each other, so a change to one form needs the same change on the other side.
 * serializeKeepingText reuses lines stored in the keys, which setValue and removeValue mark as
 * stale.
 */
#include "platform/kernel/textstore.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/kernel/persist.h"

namespace qz {
namespace {

// The high and low halves of a UTF-16 surrogate pair. A half without its partner has no UTF-8
// form.
bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendHex4(std::string& out, char16_t c, const char* prefix) {
    // Room for a prefix of up to 7 characters, four digits and the NUL. A 16-bit unit never needs
    // more than four digits, and the readers take exactly four.
    char buf[12];
    std::snprintf(buf, sizeof buf, "%s%04X", prefix, static_cast<unsigned>(c));
    out += buf;
}

// Appends `s` as UTF-8, writing units `mustEscape` selects (and lone
// surrogates) with `escape`.
template <typename Pred, typename Esc>
void AppendEscaped(std::string& out, std::u16string_view s, Pred mustEscape, Esc escape) {
    // The pair test comes before the escape test, so mustEscape cannot pick out half of a valid
    // pair. The predicates used here select only ASCII units.
    size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        // ASCII is its own UTF-8: no conversion for each unit of the common text.
        if (c < 0x80 && !mustEscape(c)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Both halves go to the converter together, since only the pair stands for a character.
        if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
            out += ToUtf8(s.substr(i, 2));
            i += 2;
            continue;
        }
        // Lone halves are escaped by number, so the output stays valid UTF-8 and the same unit
        // comes back on reading.
        if (IsHigh(c) || IsLow(c) || mustEscape(c)) {
            escape(out, c);
        } else {
            out += ToUtf8(s.substr(i, 1));
        }
        ++i;
    }
}

// Undone by Parser::quoted. Line breaks must be escaped because the reader splits the text into
// lines before it looks at quotes.
std::string QuoteText(std::u16string_view s) {
    std::string out = "\"";
    AppendEscaped(
        out, s, [](char16_t c) { return c < 0x20 || c == 0x7F || c == u'"' || c == u'\\'; },
        [](std::string& o, char16_t c) {
            switch (c) {
                case u'"':
                    o += "\\\"";
                    break;
                case u'\\':
                    o += "\\\\";
                    break;
                case u'\n':
                    o += "\\n";
                    break;
                case u'\r':
                    o += "\\r";
                    break;
                case u'\t':
                    o += "\\t";
                    break;
                case 0:
                    // Exactly one digit, and the reader takes just one, so a NUL followed by '1'
                    // written as \01 reads back as those two units.
                    o += "\\0";
                    break;
                default:
                    AppendHex4(o, c, "\\u");
            }
        });
    out += '"';
    return out;
}

// One key name as it stands in a path line. The backslash separates names, the brackets frame the
// path and '%' starts an escape, so these are written by number: a name a\b becomes a%005Cb and is
// not taken for two keys.
std::string KeyComponent(std::u16string_view s) {
    std::string out;
    AppendEscaped(
        out, s,
        [](char16_t c) {
            return c < 0x20 || c == 0x7F || c == u'%' || c == u'[' || c == u']' || c == u'\\';
        },
        [](std::string& o, char16_t c) { AppendHex4(o, c, "%"); });
    return out;
}

std::u16string Units(const std::vector<BYTE>& d) {
    // Low byte first. An odd last byte would be dropped, so ValueData checks for an even size
    // before it calls this.
    std::u16string u(d.size() / 2, u'\0');
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = static_cast<char16_t>(d[2 * i] | (d[2 * i + 1] << 8));
    return u;
}

std::string HexBytes(const std::vector<BYTE>& d) {
    std::string out;
    // Two digits and a comma for each byte; 0A FF gives "0a,ff" and no bytes give an empty text.
    out.reserve(d.size() * 3);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < d.size(); ++i) {
        if (i) out += ',';
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

// A readable form is used only when ParseValueData can rebuild the same bytes from it. Data that
// does not fit its type falls through to the hex form with the type number: REG_SZ with 41 00 00
// 00 is sz:"A", but 41 00 alone has no NUL and becomes hex(1):41,00.
std::string ValueData(const StoreValue& v) {
    const auto& d = v.data;
    char buf[40];
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && d.size() >= 2 && d.size() % 2 == 0) {
        std::u16string u = Units(d);
        if (u.back() == 0) {
            // Only one NUL is taken off, as the reader puts one back. Further NULs stay in the
            // text as \0.
            u.pop_back();
            return std::string(v.type == REG_SZ ? "sz:" : "expand_sz:") + QuoteText(u);
        }
    }
    // Four bytes are the two NULs of an empty list, the shortest data accepted here.
    if (v.type == REG_MULTI_SZ && d.size() >= 4 && d.size() % 2 == 0) {
        std::u16string u = Units(d);
        if (u[u.size() - 1] == 0 && u[u.size() - 2] == 0) {
            // Only the two NULs: the reader turns an empty list back into the same four bytes.
            if (u.size() == 2) return "multi_sz:";
            // For A\0B\0\0 the body is A\0B\0, which gives "A","B". It ends in a NUL, so the
            // search below finds one for each item.
            std::u16string_view body(u.data(), u.size() - 1);  // items, each with its NUL
            std::string out = "multi_sz:";
            bool ok = true;
            size_t start = 0;
            bool first = true;
            while (start < body.size()) {
                size_t end = body.find(u'\0', start);
                if (end == start) {
                    // A\0\0\0 ends up here: its second item is empty, and the whole value is then
                    // written as hex(7).
                    ok = false;  // an empty item would end the list early
                    break;
                }
                if (!first) out += ',';
                first = false;
                out += QuoteText(body.substr(start, end - start));
                start = end + 1;
            }
            if (ok) return out;
        }
    }
    if (v.type == REG_DWORD && d.size() == 4) {
        // The low byte comes first, so 78 56 34 12 is written as dword:12345678. The top byte is
        // widened to unsigned before the shift, which keeps it out of the sign bit of an int.
        std::snprintf(
            buf, sizeof buf, "dword:%08x",
            static_cast<unsigned>(d[0] | (d[1] << 8) | (d[2] << 16) | (uint32_t(d[3]) << 24)));
        return buf;
    }
    if (v.type == REG_QWORD && d.size() == 8) {
        uint64_t q = 0;
        // Starts from the last byte, which is the highest, and shifts it up as the lower ones
        // follow.
        for (int i = 7; i >= 0; --i) q = (q << 8) | d[static_cast<size_t>(i)];
        std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(q));
        return buf;
    }
    if (v.type == REG_BINARY) return "hex:" + HexBytes(d);
    // Takes other types and data of the wrong size or shape, such as a REG_DWORD of three bytes,
    // which becomes hex(4): and the bytes. The type is in hex as well.
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    return buf + HexBytes(d);
}

// The line that keeps a key's last-write time.
constexpr char kWrittenPrefix[] = ";@written=";

// The key's own lines: its path, values and time (none for a root without values).
void AppendKeyLines(const StoreKey& key, const std::string& path, bool isRoot, std::string& out) {
    // A root with values is written as "[]", which ParseKeyPath reads as no components and so as
    // the root again.
    if (isRoot && key.values().empty()) return;
    out += "\n[";
    out += path;
    out += "]\n";
    for (const StoreValue& v : key.values()) {
        // The value without a name is written as a bare @. A value really named "@" is quoted, so
        // the two stay apart.
        out += v.name.empty() ? std::string("@") : QuoteText(v.name);
        out += '=';
        out += ValueData(v);
        out += '\n';
    }
    // Zero stands for no time and writes no line. The line must follow this key's header, because
    // the reader gives the time to the key it is in.
    if (key.written() != 0) {
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%s%016llX\n", kWrittenPrefix,
                      static_cast<unsigned long long>(key.written()));
        out += stamp;
    }
}

std::string ChildPath(const std::string& path, bool isRoot, const StoreKey& child) {
    // Names directly under the root get no leading backslash: child B of path A gives A\B, child A
    // of the root just A.
    return isRoot ? KeyComponent(child.name()) : path + "\\" + KeyComponent(child.name());
}

void SerializeKey(const StoreKey& key, const std::string& path, bool isRoot, std::string& out) {
    // A key without values still gets its header line, so it is there again after reading.
    AppendKeyLines(key, path, isRoot, out);
    for (const auto& [name, child] : key.children())
        SerializeKey(*child, ChildPath(path, isRoot, *child), false, out);
}

// ---- parsing ----

// Appends UTF-8 text as UTF-16: ASCII unit by unit, anything else through
// the converter.
void AppendUtf16(std::u16string& out, std::string_view utf8) {
    // Only the leading ASCII run is copied directly; from the first other byte on, the whole rest
    // goes through the converter, so no UTF-8 sequence is split.
    size_t ascii = 0;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    out.append(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii < utf8.size()) out += ToUtf16(utf8.substr(ascii));
}

// A cursor over one line. The methods return false on malformed text and may leave pos anywhere by
// then, so callers give up on the line and do not try another form.
struct Parser {
    std::string_view line;
    size_t pos = 0;

    bool eof() const { return pos >= line.size(); }
    // Gives NUL at the end, so a comparison with an expected character fails there without a
    // separate end test.
    char peek() const { return eof() ? '\0' : line[pos]; }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(char16_t& out) {
        // Needs pos no greater than the line's length, or the unsigned difference would wrap. On
        // failure pos and out stay as they were.
        if (line.size() - pos < 4) return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            int d = HexDigit(line[pos + static_cast<size_t>(i)]);
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        pos += 4;
        out = static_cast<char16_t>(v);
        return true;
    }

    // A quoted text at pos.
    bool quoted(std::u16string& out) {
        // On success pos is just past the closing quote, where a list may go on with a comma.
        if (peek() != '"') return false;
        ++pos;
        out.clear();
        size_t runStart = pos;
        // Plain text is converted in whole runs between escapes, which is faster and never cuts a
        // UTF-8 sequence apart.
        auto flush = [&] {
            if (pos > runStart) AppendUtf16(out, line.substr(runStart, pos - runStart));
        };
        while (!eof()) {
            const char c = line[pos];
            if (c == '"') {
                flush();
                ++pos;
                return true;
            }
            if (c != '\\') {
                ++pos;
                continue;
            }
            // The text before the escape must go out first, or the two would change places.
            flush();
            ++pos;
            if (eof()) return false;
            const char e = line[pos++];
            switch (e) {
                case '"':
                    out += u'"';
                    break;
                case '\\':
                    out += u'\\';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case '0':
                    out += u'\0';
                    break;
                case 'u': {
                    char16_t u;
                    // One unit at a time, so a surrogate half that AppendEscaped wrote alone comes
                    // back alone.
                    if (!hex4(u)) return false;
                    out += u;
                    break;
                }
                default:
                    return false;
            }
            // The next run starts after the escape, so that its own characters are not copied as
            // text.
            runStart = pos;
        }
        // The line ended without a closing quote.
        return false;
    }

    bool hexList(std::vector<BYTE>& out) {
        out.clear();
        // No bytes at all is valid: "hex:" is an empty binary value.
        if (eof()) return true;
        // n bytes take 3n - 1 characters, so adding 1 and dividing by 3 gives n.
        out.reserve((line.size() - pos + 1) / 3);
        for (;;) {
            if (line.size() - pos < 2) return false;
            int a = HexDigit(line[pos]), b = HexDigit(line[pos + 1]);
            if (a < 0 || b < 0) return false;
            out.push_back(static_cast<BYTE>(a * 16 + b));
            pos += 2;
            if (eof()) return true;
            if (line[pos] != ',') return false;
            // After a comma the loop asks for two more digits, so a trailing comma is refused.
            ++pos;
        }
    }

    bool hexNumber(uint64_t& out, size_t digits) {
        // The number must fill the rest of the line exactly; short numbers and trailing text are
        // both refused. More than 16 digits would not fit in out.
        if (line.size() - pos != digits) return false;
        out = 0;
        for (size_t i = 0; i < digits; ++i) {
            int d = HexDigit(line[pos + i]);
            if (d < 0) return false;
            out = (out << 4) | static_cast<unsigned>(d);
        }
        pos += digits;
        return true;
    }
};

// Splits at bare backslashes and decodes the %XXXX escapes: A\b%005Cc gives the two names A and
// b\c. Empty parts are skipped, so a doubled or trailing backslash changes nothing, and an empty
// text gives no names, meaning the root.
bool ParseKeyPath(std::string_view text, std::vector<std::u16string>& comps) {
    comps.clear();
    std::u16string cur;
    size_t i = 0, runStart = 0;
    auto flush = [&](size_t end) {
        if (end > runStart) cur += ToUtf16(text.substr(runStart, end - runStart));
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            flush(i);
            if (!cur.empty()) comps.push_back(std::move(cur));
            cur.clear();
            runStart = ++i;
        } else if (c == '%') {
            flush(i);
            // Borrows the cursor only for its four-digit reader; p.pos then tells where the path
            // goes on.
            Parser p{text, i + 1};
            char16_t u;
            if (!p.hex4(u)) return false;
            cur += u;
            i = p.pos;
            runStart = i;
        } else if (c == '[' || c == ']') {
            // KeyComponent escapes brackets, so a bare one means the line is damaged.
            return false;
        } else {
            ++i;
        }
    }
    flush(i);
    // The last name has no backslash behind it to finish it.
    if (!cur.empty()) comps.push_back(std::move(cur));
    return true;
}

bool ParseValueData(Parser& p, DWORD& type, std::vector<BYTE>& data) {
    // The first colon ends the tag; colons inside the quoted text come later and do no harm.
    const size_t colon = p.line.find(':', p.pos);
    if (colon == std::string_view::npos) return false;
    const std::string_view tag = p.line.substr(p.pos, colon - p.pos);
    p.pos = colon + 1;
    data.clear();
    auto putUnits = [&](std::u16string_view u) {
        data.reserve(data.size() + 2 * u.size());
        for (char16_t c : u) {
            data.push_back(static_cast<BYTE>(c & 0xFF));
            data.push_back(static_cast<BYTE>(c >> 8));
        }
    };
    if (tag == "sz" || tag == "expand_sz") {
        type = tag == "sz" ? REG_SZ : REG_EXPAND_SZ;
        std::u16string s;
        // Nothing may follow the closing quote.
        if (!p.quoted(s) || !p.eof()) return false;
        s += u'\0';
        putUnits(s);
        return true;
    }
    if (tag == "multi_sz") {
        type = REG_MULTI_SZ;
        std::u16string all;
        while (!p.eof()) {
            std::u16string s;
            // An empty item would end the list early and a NUL inside one would split it, so
            // neither could keep its meaning in the stored bytes.
            if (!p.quoted(s) || s.empty() || s.find(u'\0') != std::u16string::npos) return false;
            all += s;
            all += u'\0';
            if (p.eof()) break;
            if (p.peek() != ',') return false;
            ++p.pos;
            // A comma promises another item.
            if (p.eof()) return false;
        }
        // An empty list still gets two NULs, while "A" gives A\0 and one more NUL.
        if (all.empty()) all += u'\0';
        all += u'\0';
        putUnits(all);
        return true;
    }
    if (tag == "dword" || tag == "qword") {
        uint64_t v;
        const size_t bytes = tag == "dword" ? 4 : 8;
        if (!p.hexNumber(v, bytes * 2)) return false;
        type = tag == "dword" ? REG_DWORD : REG_QWORD;
        // Low byte first, the order in which ValueData reads them.
        for (size_t i = 0; i < bytes; ++i) data.push_back(static_cast<BYTE>(v >> (8 * i)));
        return true;
    }
    if (tag == "hex") {
        type = REG_BINARY;
        return p.hexList(data);
    }
    // The four characters of "hex(", the closing bracket and one to eight digits: 6 to 13
    // characters, so the type fits in 32 bits.
    if (tag.size() > 5 && tag.substr(0, 4) == "hex(" && tag.back() == ')' && tag.size() <= 13) {
        uint64_t v = 0;
        for (char c : tag.substr(4, tag.size() - 5)) {
            int d = Parser::HexDigit(c);
            if (d < 0) return false;
            v = (v << 4) | static_cast<unsigned>(d);
        }
        if (v > 0xFFFFFFFFu) return false;
        type = static_cast<DWORD>(v);
        return p.hexList(data);
    }
    return false;
}

}  // namespace

// Null when there is no such child. The parent owns the child, so the pointer is good only until
// the child or a key above it is removed.
StoreKey* StoreKey::child(std::u16string_view name) {
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second.get();
}

const StoreKey* StoreKey::child(std::u16string_view name) const {
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second.get();
}

StoreKey& StoreKey::createChild(std::u16string_view name) {
    auto it = children_.find(name);
    // An existing child is returned with its values and its first spelling, so creating a key
    // twice does no harm.
    if (it != children_.end()) return *it->second;
    auto key = std::make_unique<StoreKey>(std::u16string(name));
    // Taken before the pointer is moved into the map; the key itself stays where it is on the
    // heap. The parent's kept text need not be dropped, as it holds only the parent's own lines.
    StoreKey& ref = *key;
    children_.emplace(std::u16string(name), std::move(key));
    return ref;
}

bool StoreKey::removeChild(std::u16string_view name) {
    auto it = children_.find(name);
    if (it == children_.end()) return false;
    // The child's whole subtree goes with it.
    children_.erase(it);
    return true;
}

const StoreValue* StoreKey::value(std::u16string_view name) const {
    // Names match without case. The result points into the list of values, so it should not be
    // held across a change to them.
    for (const StoreValue& v : values_)
        if (EqualsNoCase(v.name, name)) return &v;
    return nullptr;
}

void StoreKey::setValue(std::u16string_view name, DWORD type, std::span<const BYTE> data) {
    // A known name keeps its place and its first spelling; only type and data change. Both paths
    // must clear textKept_, or serializeKept would go on writing the old lines.
    for (StoreValue& v : values_) {
        if (EqualsNoCase(v.name, name)) {
            v.type = type;
            v.data.assign(data.begin(), data.end());
            textKept_ = false;
            return;
        }
    }
    values_.push_back(StoreValue{std::u16string(name), type, {data.begin(), data.end()}});
    textKept_ = false;
}

bool StoreKey::removeValue(std::u16string_view name) {
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (EqualsNoCase(it->name, name)) {
            values_.erase(it);
            textKept_ = false;
            return true;
        }
    }
    return false;
}

namespace {

template <typename Fn>
void ForEachComponent(std::u16string_view path, Fn fn) {
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find(u'\\', i);
        if (j == std::u16string_view::npos) j = path.size();
        if (j > i && !fn(path.substr(i, j - i))) return;
        i = j + 1;
    }
}

}  // namespace

StoreKey* TextStore::find(std::u16string_view path) {
    // An empty path is the root itself. At the first missing name the callback stops the walk,
    // which keeps the null cur from being used for the next one.
    StoreKey* cur = &root_;
    ForEachComponent(path, [&](std::u16string_view c) {
        cur = cur->child(c);
        return cur != nullptr;
    });
    return cur;
}

const StoreKey* TextStore::find(std::u16string_view path) const {
    // The lookup changes nothing, so casting const away here is only to share the code.
    return const_cast<TextStore*>(this)->find(path);
}

StoreKey& TextStore::create(std::u16string_view path) {
    // Makes the missing keys along the way and leaves those that exist as they are.
    StoreKey* cur = &root_;
    ForEachComponent(path, [&](std::u16string_view c) {
        cur = &cur->createChild(c);
        return true;
    });
    return *cur;
}

bool TextStore::remove(std::u16string_view path) {
    const size_t cut = path.find_last_not_of(u'\\');
    if (cut == std::u16string_view::npos) return false;  // the root stays
    path = path.substr(0, cut + 1);
    const size_t sep = path.rfind(u'\\');
    StoreKey* parent = sep == std::u16string_view::npos ? &root_ : find(path.substr(0, sep));
    if (!parent) return false;
    return parent->removeChild(sep == std::u16string_view::npos ? path : path.substr(sep + 1));
}

// Builds all lines anew and neither uses nor changes what the keys keep. The first line starts
// with ';', so parse skips it.
std::string TextStore::serialize() const {
    std::string out = "; qzdriver key store, UTF-8 text\n";
    SerializeKey(root_, "", true, out);
    return out;
}

// SerializeKey, taking each key's path and lines from what `key` keeps, and keeping them.
void TextStore::serializeKept(StoreKey& key, bool isRoot, std::string& out) {
    // The key's path must already be set, because its header line is built from it; for a child
    // the loop below sees to that before the call.
    if (!key.textKept_) {
        key.text_.clear();
        AppendKeyLines(key, key.pathText_, isRoot, key.text_);
        key.textKept_ = true;
    }
    out += key.text_;
    // The children are visited even when this key's lines were kept, because a change in a child
    // does not mark its parents.
    for (const auto& [name, child] : key.children_) {
        // The path has a flag of its own, so a changed value rebuilds the key's lines but not its
        // path.
        if (!child->pathKept_) {
            child->pathText_ = ChildPath(key.pathText_, isRoot, *child);
            child->pathKept_ = true;
        }
        serializeKept(*child, false, out);
    }
}

// Not const, since it fills in the kept text as it goes. Its first line has to stay the same as in
// serialize.
std::string TextStore::serializeKeepingText() {
    std::string out = "; qzdriver key store, UTF-8 text\n";
    serializeKept(root_, true, out);
    return out;
}

// Stops at the first bad line with its number in error, and returns no half-read store. Value
// lines before any key line belong to the root.
std::optional<TextStore> TextStore::parse(std::string_view text, std::string* error) {
    TextStore store;
    StoreKey* cur = &store.root_;
    size_t lineNo = 0;
    auto fail = [&](const char* what) -> std::optional<TextStore> {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        ++lineNo;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Accepts files whose lines end in CRLF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Must come before the comment test, as this line starts with ';' too. A time that is not
        // a whole hex number, or is too large, is passed over like a comment.
        if (line.substr(0, std::strlen(kWrittenPrefix)) == kWrittenPrefix) {
            uint64_t written = 0;
            const std::string_view digits = line.substr(std::strlen(kWrittenPrefix));
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), written, 16);
            if (ec == std::errc() && end == digits.data() + digits.size()) cur->setWritten(written);
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // A lone "[" fails here as well, so the line has at least two characters when both
            // brackets are cut off.
            if (line.back() != ']') return fail("key line without ']'");
            std::vector<std::u16string> comps;
            if (!ParseKeyPath(line.substr(1, line.size() - 2), comps)) return fail("bad key path");
            // SerializeKey recurses once for each level, so this also bounds the recursion for a
            // store read from text.
            if (comps.size() > kMaxDepth) return fail("key path too deep");
            // Paths are always complete, so each one starts at the root. Parents not listed before
            // are created, and a path given twice goes on filling the same key.
            cur = &store.root_;
            for (const auto& c : comps) cur = &cur->createChild(c);
            continue;
        }
        Parser p{line};
        std::u16string name;
        if (p.peek() == '@') {
            ++p.pos;
        } else if (!p.quoted(name)) {
            return fail("bad value name");
        }
        if (p.peek() != '=') return fail("'=' expected");
        ++p.pos;
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!ParseValueData(p, type, data)) return fail("bad value data");
        // A name that appears twice in a key keeps the later data.
        cur->setValue(name, type, data);
    }
    return store;
}

std::optional<TextStore> TextStore::load(const std::filesystem::path& path, std::string* error) {
    // Read first: whether the file is there is asked only when it cannot be read.
    auto text = ReadWholeFile(path);
    if (!text) {
        std::error_code ec;
        // A file that does not exist is an empty store, as on first use. One that is there but
        // unreadable is an error, so the caller cannot mistake it for empty and save over it.
        if (!std::filesystem::exists(path, ec)) return TextStore{};
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return parse(*text, error);
}

bool TextStore::save(const std::filesystem::path& path) const {
    return WriteFileAtomically(path, serialize());
}

std::vector<BYTE> StringValueBytes(std::u16string_view text) {
    // The text and one NUL, low byte first: "A" gives 41 00 00 00 and an empty text 00 00. This is
    // the shape ValueData writes as sz.
    std::vector<BYTE> out;
    out.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<BYTE> MultiStringValueBytes(std::span<const std::u16string> texts) {
    std::vector<BYTE> out;
    for (const auto& t : texts) {
        auto b = StringValueBytes(t);
        out.insert(out.end(), b.begin(), b.end());
    }
    // No texts give four zero bytes, the same empty list that parsing "multi_sz:" yields;
    // otherwise each text brings its own NUL and only the final one is added.
    if (texts.empty()) out.insert(out.end(), {0, 0});
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<BYTE> DwordValueBytes(DWORD value) {
    // Low byte first on any machine: 0x12345678 gives 78 56 34 12.
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

}  // namespace qz
