/*
 * Rewrites outside text for listings and JSON, byte by byte and without shared state.
 * Utf8SequenceAt decides what is valid UTF-8; Escaped walks the text with it, copies multi-byte
 * sequences whole and gives each remaining byte to a callback. Printable and JsonString differ
 * only in that callback and in the quotes. OneLine and CleanDisplayName look for ASCII marks
 * alone, so bytes of longer sequences pass through them unchanged.
 */
#include "tools/common/text_out.h"

#include <cstdio>

namespace qztools {
namespace {

std::string Hex(unsigned char c, const char* format) {
    char text[8];
    std::snprintf(text, sizeof text, format, c);
    return text;
}

}  // namespace

size_t Utf8SequenceAt(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned min = 0, code = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, bytes from 0x80 to 0xBF only continue a
    // sequence, and 0xF5 upwards would pass U+10FFFF; all of these end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // `at` is below the size here, so the subtraction cannot wrap.
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // `min` catches the overlong forms the lead byte does not show: E0 80 AF decodes to 0x2F,
    // below 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

namespace {

// `text` with its valid UTF-8 sequences kept and every single byte (ASCII or
// not part of valid UTF-8) given to `byte`, with whether it is valid ASCII.
template <class Byte>
std::string Escaped(std::string_view text, Byte byte) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceAt(text, i);
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // Only one byte is consumed even when a longer sequence failed, so the bytes after a bad
        // lead are judged afresh and valid text behind it is kept.
        out += byte(static_cast<unsigned char>(text[i]), length == 1);
        ++i;
    }
    return out;
}

}  // namespace

std::string Printable(std::string_view text) {
    return Escaped(text, [](unsigned char c, bool ascii) -> std::string {
        if (c == '\r') return "\\r";
        if (c == '\n') return "\\n";
        if (c == '\t') return "\\t";
        if (c < 0x20 || c == 0x7F || !ascii) return Hex(c, "\\x%02X");
        return std::string(1, static_cast<char>(c));
    });
}

bool IsPrintable(std::string_view text) {
    // Each escape is longer than the byte it replaces, so equal texts mean nothing was escaped.
    return Printable(text) == text;
}

std::string JsonString(std::string_view text) {
    return "\"" +
           Escaped(text,
                   [](unsigned char c, bool ascii) -> std::string {
                       if (!ascii) return Hex(c, "\\u00%02X");  // not UTF-8: its Latin-1 character
                       if (c == '"' || c == '\\') return std::string{'\\', static_cast<char>(c)};
                       if (c == '\n') return "\\n";
                       if (c == '\r') return "\\r";
                       if (c == '\t') return "\\t";
                       if (c < 0x20 || c == 0x7F) return Hex(c, "\\u%04X");
                       return std::string(1, static_cast<char>(c));
                   }) +
           "\"";
}

std::string OneLine(std::string_view text) {
    std::string out;
    bool joining = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            joining = true;
            continue;
        }
        if (joining && (c == ' ' || c == '\t')) continue;
        // The space is written only when another character follows, so line ends at the start or
        // the end of the text leave nothing behind.
        if (joining && !out.empty()) out += ' ';
        joining = false;
        out += c;
    }
    return out;
}

std::string MaskedSecret(std::string_view value) {
    // Only emptiness is looked at, so not even the length shows.
    return value.empty() ? std::string("(not set)") : std::string("(set, not shown)");
}

std::string CleanDisplayName(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '&') {
            // "&&" is an ampersand; a lone "&" marks the next letter.
            if (i + 1 < name.size() && name[i + 1] == '&') out += name[++i];
            continue;
        }
        // "(&&)" is left to the rule for "&&" above and becomes "(&)".
        if (c == '(' && i + 3 < name.size() && name[i + 1] == '&' && name[i + 3] == ')' &&
            name[i + 2] != '&') {
            i += 3;  // "(&B)": the mnemonic after the name
            continue;
        }
        if (c == '%') {
            // "%%" is a percent sign; "%s", "%d", "%ld"... are filled in by the page.
            size_t at = i + 1;
            if (at < name.size() && name[at] == '%') {
                out += '%';
                i = at;
                continue;
            }
            // "%ld" is dropped as a whole. A percent sign with no known letter behind it falls
            // through and stays, as in "50% grey".
            if (at < name.size() && name[at] == 'l') ++at;
            if (at < name.size() &&
                std::string_view("sdiuxX").find(name[at]) != std::string_view::npos) {
                i = at;
                continue;
            }
        }
        out += c;
    }
    // Brackets the marks left empty go, then the spaces close up.
    for (size_t at; (at = out.find("()")) != std::string::npos;) out.erase(at, 2);
    // Runs after the brackets are gone: "Favorite Files (%s)" is "Favorite Files ()" first, then
    // ends in a space that is trimmed below.
    std::string closed;
    for (const char c : out) {
        if (c == ' ' && (closed.empty() || closed.back() == ' ')) continue;
        closed += c;
    }
    while (!closed.empty() && closed.back() == ' ') closed.pop_back();
    return closed;
}

}  // namespace qztools
