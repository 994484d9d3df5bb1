/*
 * Turns the text of a driver package's manifest into a checked DriverManifest in two passes. The
 * first sorts lines into a map of sections and keys, keeping each value's line number; the second
 * looks up the known keys, decodes them and checks names and file paths. Section order therefore
 * does not matter, a repeated key keeps its last value, and keys nobody asks for are ignored
 * undecoded. Problems leave as a SpoolerError thrown by Fail, with the line number where one is
 * known.
 */
#include "platform/spooler/manifest.h"

#include <map>

#include "platform/base/text.h"
#include "platform/spooler/winspool.h"

namespace qz {
namespace {

std::string_view Trim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\r'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.remove_suffix(1);
    return v;
}

// Changes only ASCII letters, so the result does not depend on the locale and other UTF-8 bytes
// pass through.
std::string Lower(std::string_view v) {
    std::string out(v);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

[[noreturn]] void Fail(int line, const std::string& message) {
    throw SpoolerError(line > 0 ? "driver.ini line " + std::to_string(line) + ": " + message
                                : "driver.ini: " + message);
}

// Decodes strictly: a manifest with broken UTF-8 is refused, not guessed at.
std::u16string Decode(std::string_view text, int line) {
    std::u16string out = ToUtf16(text);
    // Bytes that are not valid UTF-8 do not survive the trip to UTF-16 and back, so the comparison
    // finds them.
    if (ToUtf8(out) != text) Fail(line, "text is not valid UTF-8");
    return out;
}

// Checks each part between separators of either kind: "inc\b.dqds" passes, "inc\..\b" fails on its
// middle part, and "a..b" is an ordinary name. Refusing ':' also rules out drive letters.
bool IsSafeRelativeFile(std::u16string_view name) {
    if (name.empty() || name.size() > 260) return false;
    if (name[0] == u'\\' || name[0] == u'/') return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|')
            return false;
    size_t start = 0;
    // The bound includes the end, so a name ending in a separator gives a last empty part and is
    // refused.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = name.size();
        std::u16string_view part = name.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return name.back() != u'\\' && name.back() != u'/';
}

std::u16string Backslashes(std::u16string s) {
    for (char16_t& c : s)
        if (c == u'/') c = u'\\';
    return s;
}

}  // namespace

bool IsValidPrintName(std::u16string_view name) {
    // The length counts UTF-16 code units, so a character outside the basic plane counts twice.
    if (name.empty() || name.size() > 220) return false;
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7F || c == u'\\' || c == u',') return false;
    return true;
}

DriverManifest ParseDriverManifest(std::string_view text) {
    // Left in place, the mark would hide the '[' of a section name on the first line.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // section -> key -> (value, line)
    std::map<std::string, std::map<std::string, std::pair<std::string, int>>> sections;
    std::string section;
    int line = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view raw = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++line;
        if (raw.find('\0') != std::string_view::npos) Fail(line, "NUL character");
        std::string_view l = Trim(raw);
        if (l.empty() || l[0] == ';' || l[0] == '#') continue;
        if (l[0] == '[') {
            size_t close = l.find(']');
            if (close == std::string_view::npos) Fail(line, "section name without ']'");
            // Text after the bracket is ignored. "[]" yields an empty name, so keys below it are
            // refused as outside a section.
            section = Lower(Trim(l.substr(1, close - 1)));
            continue;
        }
        size_t eq = l.find('=');
        if (eq == std::string_view::npos) Fail(line, "expected key=value");
        if (section.empty()) Fail(line, "key outside a section");
        std::string key = Lower(Trim(l.substr(0, eq)));
        std::string_view value = l.substr(eq + 1);
        for (size_t i = 0; i < value.size(); ++i) {
            // "a;b" stays whole, "a ;b" becomes "a", and a value that starts with ';' is empty.
            if (value[i] == ';' && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')) {
                value = value.substr(0, i);
                break;
            }
        }
        sections[section][key] = {std::string(Trim(value)), line};
    }

    auto get = [&](const char* sec, const char* key) -> std::u16string {
        auto s = sections.find(sec);
        if (s == sections.end()) return {};
        auto k = s->second.find(key);
        if (k == s->second.end()) return {};
        return Decode(k->second.first, k->second.second);
    };
    // Gives 0 for a missing key, which makes Fail leave the line number out.
    auto lineOf = [&](const char* sec, const char* key) {
        auto s = sections.find(sec);
        if (s == sections.end()) return 0;
        auto k = s->second.find(key);
        return k == s->second.end() ? 0 : k->second.second;
    };

    DriverManifest m;
    if (!sections.count("driver")) Fail(0, "no [Driver] section");
    m.driverName = get("driver", "name");
    if (m.driverName.empty()) Fail(lineOf("driver", "name"), "[Driver] Name is missing or empty");
    if (!IsValidPrintName(m.driverName))
        Fail(lineOf("driver", "name"),
             "driver name must be 1-220 characters without '\\', ',' or control characters");

    std::u16string list = get("driver", "dependentfiles");
    size_t start = 0;
    // Blank items are dropped, so "a.dqd, ,b.dqds" gives two files; a list of commas alone gives
    // none and fails below.
    while (start <= list.size()) {
        size_t comma = list.find(u',', start);
        if (comma == std::u16string::npos) comma = list.size();
        std::u16string item = list.substr(start, comma - start);
        while (!item.empty() && (item.front() == u' ' || item.front() == u'\t')) item.erase(0, 1);
        while (!item.empty() && (item.back() == u' ' || item.back() == u'\t')) item.pop_back();
        if (!item.empty()) {
            if (!IsSafeRelativeFile(item))
                Fail(lineOf("driver", "dependentfiles"),
                     "dependent file '" + ToUtf8(item) + "' is not a file inside the package");
            m.dependentFiles.push_back(Backslashes(item));
        }
        start = comma + 1;
    }
    if (m.dependentFiles.empty())
        Fail(lineOf("driver", "dependentfiles"), "[Driver] DependentFiles is missing or empty");

    struct Optional {
        const char* key;
        std::u16string* out;
    };
    for (const Optional& o :
         {Optional{"configfile", &m.configFile}, Optional{"driverpath", &m.driverPath},
          Optional{"datafile", &m.dataFile}, Optional{"helpfile", &m.helpFile}}) {
        *o.out = get("driver", o.key);
        // An absent file stays empty and skips the check, because IsSafeRelativeFile refuses an
        // empty name.
        if (!o.out->empty() && !IsSafeRelativeFile(*o.out))
            Fail(lineOf("driver", o.key),
                 "'" + ToUtf8(*o.out) + "' is not a file inside the package");
        *o.out = Backslashes(*o.out);
    }
    m.monitorName = get("driver", "monitorname");
    m.defaultDataType = get("driver", "defaultdatatype");
    m.printerName = get("printer", "name");
    // An absent printer name is allowed; one that is given follows the same rule as the driver
    // name.
    if (!m.printerName.empty() && !IsValidPrintName(m.printerName))
        Fail(lineOf("printer", "name"),
             "printer name must be 1-220 characters without '\\', ',' or control characters");
    m.port = get("printer", "port");
    m.comment = get("printer", "comment");
    m.location = get("printer", "location");
    return m;
}

}  // namespace qz
