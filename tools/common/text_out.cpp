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
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceAt(text, i);
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F || length == 0)
            out += Hex(c, "\\x%02X");
        else
            out += static_cast<char>(c);
        ++i;
    }
    return out;
}

bool IsPrintable(std::string_view text) {
    return Printable(text) == text;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceAt(text, i);
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        ++i;
        if (length == 0) {
            // Not UTF-8: the byte as its Latin-1 character.
            out += Hex(c, "\\u00%02X");
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += Hex(c, "\\u%04X");
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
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
        if (joining && !out.empty()) out += ' ';
        joining = false;
        out += c;
    }
    return out;
}

std::string MaskedSecret(std::string_view value) {
    return value.empty() ? std::string("(not set)") : std::string("(set, not shown)");
}

}  // namespace qztools
