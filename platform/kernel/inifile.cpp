/*
 * Turns the bytes of an INI file into sections and entries, lets callers look up and edit them,
 * and writes them back as text. Parse decodes the bytes first and then splits lines; comments and
 * blank lines stay as entries without a key, so they survive a round trip in their place. Lookups
 * go through an index that holds the first section of each name, and every change to section
 * positions has to keep that index in step. Writing builds one UTF-16 text and converts it to the
 * wanted encoding.
 */
#include "platform/kernel/inifile.h"

#include "platform/base/text.h"

namespace qz {
namespace {

// U+FEFF counts as blank: a byte-order mark inside a line is not content.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0xFEFF;
}

// The result is a view into the caller's text, so that text must outlive it.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The converted text is thrown away; only the converter's verdict is wanted.
bool ValidUtf8(std::string_view s) {
    bool ok = false;
    FromCodePage(s, CP_UTF8, &ok);
    return ok;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The order of the tests decides: byte-order marks first, then plain ASCII, and only then the
// caller's `unmarked` choice, which thus matters just for unmarked bytes beyond ASCII.
std::u16string DecodeFile(std::string_view bytes, IniFile::Encoding unmarked,
                          IniFile::Encoding& encoding) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        encoding = IniFile::Encoding::Utf16Le;
        std::u16string out;
        out.reserve(bytes.size() / 2);
        // Starts after the mark and takes two bytes a unit, low byte first: 41 00 is 'A'. An odd
        // byte at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return out;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        encoding = IniFile::Encoding::Utf16Le;
        std::u16string out;
        out.reserve(bytes.size() / 2);
        // High byte first here: 00 41 is 'A'.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                static_cast<unsigned char>(bytes[i + 1])));
        return out;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = IniFile::Encoding::Utf8Bom;
        bytes.remove_prefix(3);
        // A file with the mark but invalid UTF-8 falls back to the ANSI code page, yet its
        // encoding is still reported as Utf8Bom.
        if (ValidUtf8(bytes)) return ToUtf16(bytes);
        return FromCodePage(bytes, CP_ACP);
    }
    // Reported as Ansi even when the caller asked for Utf8, since the bytes read the same either
    // way.
    if (IsAscii(bytes)) {
        encoding = IniFile::Encoding::Ansi;
        return ToUtf16(bytes);
    }
    if (unmarked == IniFile::Encoding::Utf8 && ValidUtf8(bytes)) {
        encoding = IniFile::Encoding::Utf8;
        return ToUtf16(bytes);
    }
    encoding = IniFile::Encoding::Ansi;
    return FromCodePage(bytes, CP_ACP);
}

}  // namespace

IniFile IniFile::Parse(std::string_view bytes, Encoding unmarked) {
    IniFile ini;
    std::u16string text = DecodeFile(bytes, unmarked, ini.encoding_);
    // Byte-order marks left in the text (a file saved twice with one) are not content.
    size_t marks = 0;
    while (marks < text.size() && text[marks] == 0xFEFF) ++marks;
    text.erase(0, marks);
    // The section for lines before any header comes first, so the loop below can count on
    // sections_.back(). It is not entered in the index.
    ini.sections_.push_back(Section{u"", {}, false});
    std::u16string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find_first_of(u"\r\n");
        std::u16string_view line = rest.substr(0, end);
        if (end == std::u16string_view::npos) {
            rest = {};
        } else {
            // "\r\n" counts as one line end, and a lone '\r' or '\n' counts as one too.
            rest.remove_prefix(
                end +
                ((rest[end] == u'\r' && end + 1 < rest.size() && rest[end + 1] == u'\n') ? 2 : 1));
        }
        std::u16string_view t = Trim(line);
        if (!t.empty() && t.front() == u'[') {
            // Text after the ']' is dropped, and a header without one takes the rest of the line:
            // "[ Fonts ] x" and "[Fonts" both name Fonts.
            size_t close = t.find(u']');
            std::u16string_view name =
                Trim(close == std::u16string_view::npos ? t.substr(1) : t.substr(1, close - 1));
            ini.AddSection(name);
            continue;
        }
        Section& cur = ini.sections_.back();
        size_t eq = t.find(u'=');
        // A ';' line is a comment even if it holds '=', and "=x" has no key. Both are kept whole,
        // with an empty key.
        if (t.empty() || t.front() == u';' || eq == std::u16string_view::npos || eq == 0) {
            cur.entries.push_back(Entry{u"", std::u16string(t)});
            continue;
        }
        // Split at the first '=' only: "a = b=c" gives key "a" and value "b=c".
        cur.entries.push_back(
            Entry{std::u16string(Trim(t.substr(0, eq))), std::u16string(Trim(t.substr(eq + 1)))});
    }
    return ini;
}

std::string IniFile::Serialize() const {
    return ToUtf8(Text());
}

std::string IniFile::SerializeAs(Encoding encoding, bool* lossless) const {
    // The Unicode encodings leave this true; only the conversion to the code page is handed the
    // pointer.
    if (lossless) *lossless = true;
    const std::u16string text = Text();
    switch (encoding) {
        case Encoding::Utf8:
            return ToUtf8(text);
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + ToUtf8(text);
        case Encoding::Utf16Le: {
            std::string out = "\xFF\xFE";
            out.reserve(2 + 2 * text.size());
            for (char16_t c : text) {
                out.push_back(static_cast<char>(c & 0xFF));
                out.push_back(static_cast<char>(c >> 8));
            }
            return out;
        }
        case Encoding::Ansi:
            break;
    }
    return ToCodePage(text, CP_ACP, lossless);
}

std::u16string IniFile::Text() const {
    std::u16string out;
    for (const Section& s : sections_) {
        if (s.header) {
            out += u'[';
            out += s.name;
            out += u"]\r\n";
        }
        for (const Entry& e : s.entries) {
            if (e.key.empty()) {
                out += e.value;
            } else {
                out += e.key;
                out += u'=';
                out += e.value;
            }
            out += u"\r\n";
        }
    }
    return out;
}

// Appends even if the name exists. try_emplace then leaves the index at the earlier section, so a
// repeated header is kept in the file but not reached by find. The returned reference holds until
// sections_ changes again.
IniFile::Section& IniFile::AddSection(std::u16string_view section) {
    sections_.push_back(Section{std::u16string(section), {}, true});
    index_.try_emplace(std::u16string(section), sections_.size() - 1);
    return sections_.back();
}

// Needed after an erase, which shifts the positions of later sections. Going front to back keeps
// the first of equal names.
void IniFile::Reindex() {
    index_.clear();
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].header) index_.try_emplace(sections_[i].name, i);
}

// The pointer goes into sections_, so adding or removing a section can invalidate it. The lines
// before the first header cannot be reached this way.
IniFile::Section* IniFile::find(std::u16string_view section) {
    const auto it = index_.find(section);
    return it == index_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::find(std::u16string_view section) const {
    return const_cast<IniFile*>(this)->find(section);
}

std::optional<std::u16string> IniFile::get(std::u16string_view section,
                                           std::u16string_view key) const {
    const Section* s = find(section);
    if (!s) return std::nullopt;
    // The first of several equal keys wins; set changes that same one and leaves the later ones.
    for (const Entry& e : s->entries)
        if (!e.key.empty() && EqualsNoCase(e.key, key)) return e.value;
    return std::nullopt;
}

void IniFile::set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    Section* s = find(section);
    if (!s) s = &AddSection(section);
    for (Entry& e : s->entries) {
        if (!e.key.empty() && EqualsNoCase(e.key, key)) {
            e.value = value;
            return;
        }
    }
    // New keys go after the last key=value line, before trailing blank lines.
    size_t pos = s->entries.size();
    while (pos > 0 && s->entries[pos - 1].key.empty() && s->entries[pos - 1].value.empty()) --pos;
    // Only blank lines are stepped over: after "a=1" and two blank lines the key goes to position
    // 1, but a trailing comment stays in front of it.
    s->entries.insert(s->entries.begin() + static_cast<std::ptrdiff_t>(pos),
                      Entry{std::u16string(key), std::u16string(value)});
}

bool IniFile::removeKey(std::u16string_view section, std::u16string_view key) {
    Section* s = find(section);
    if (!s) return false;
    bool removed = false;
    // Removes every match, not just the first. After an erase the next entry has moved to i, so i
    // stays.
    for (size_t i = 0; i < s->entries.size();) {
        if (!s->entries[i].key.empty() && EqualsNoCase(s->entries[i].key, key)) {
            s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// Also removes repeated sections of the name, which find would not reach; otherwise the next one
// would come to light after the removal.
bool IniFile::removeSection(std::u16string_view section) {
    bool removed = false;
    for (size_t i = 0; i < sections_.size();) {
        if (sections_[i].header && EqualsNoCase(sections_[i].name, section)) {
            sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed) Reindex();
    return removed;
}

// Touches only the first section of that name and keeps its header as spelled.
void IniFile::replaceSection(std::u16string_view section, std::vector<Entry> entries) {
    Section* s = find(section);
    if (!s) s = &AddSection(section);
    s->entries = std::move(entries);
}

}  // namespace qz
