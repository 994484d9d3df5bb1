#include "tools/qzprint/pclxl_listing.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace qzprint {

namespace {

constexpr std::string_view kEnter = "@PJL ENTER LANGUAGE=PCLXL";
constexpr std::string_view kExit = "\x1B%-12345X";

// The operators of the format, by their byte.
const char* OperatorName(uint8_t tag) {
    switch (tag) {
        case 0x41:
            return "BeginSession";
        case 0x42:
            return "EndSession";
        case 0x43:
            return "BeginPage";
        case 0x44:
            return "EndPage";
        case 0x46:
            return "VendorUnique";
        case 0x47:
            return "Comment";
        case 0x48:
            return "OpenDataSource";
        case 0x49:
            return "CloseDataSource";
        case 0x4A:
            return "EchoComment";
        case 0x4B:
            return "Query";
        case 0x4C:
            return "Diagnostic3";
        case 0x4F:
            return "BeginFontHeader";
        case 0x50:
            return "ReadFontHeader";
        case 0x51:
            return "EndFontHeader";
        case 0x52:
            return "BeginChar";
        case 0x53:
            return "ReadChar";
        case 0x54:
            return "EndChar";
        case 0x55:
            return "RemoveFont";
        case 0x56:
            return "SetCharAttributes";
        case 0x57:
            return "SetDefaultGS";
        case 0x58:
            return "SetColorTreatment";
        case 0x5B:
            return "BeginStream";
        case 0x5C:
            return "ReadStream";
        case 0x5D:
            return "EndStream";
        case 0x5E:
            return "ExecStream";
        case 0x5F:
            return "RemoveStream";
        case 0x60:
            return "PopGS";
        case 0x61:
            return "PushGS";
        case 0x62:
            return "SetClipReplace";
        case 0x63:
            return "SetBrushSource";
        case 0x64:
            return "SetCharAngle";
        case 0x65:
            return "SetCharScale";
        case 0x66:
            return "SetCharShear";
        case 0x67:
            return "SetClipIntersect";
        case 0x68:
            return "SetClipRectangle";
        case 0x69:
            return "SetClipToPage";
        case 0x6A:
            return "SetColorSpace";
        case 0x6B:
            return "SetCursor";
        case 0x6C:
            return "SetCursorRel";
        case 0x6D:
            return "SetHalftoneMethod";
        case 0x6E:
            return "SetFillMode";
        case 0x6F:
            return "SetFont";
        case 0x70:
            return "SetLineDash";
        case 0x71:
            return "SetLineCap";
        case 0x72:
            return "SetLineJoin";
        case 0x73:
            return "SetMiterLimit";
        case 0x74:
            return "SetPageDefaultCTM";
        case 0x75:
            return "SetPageOrigin";
        case 0x76:
            return "SetPageRotation";
        case 0x77:
            return "SetPageScale";
        case 0x78:
            return "SetPatternTxMode";
        case 0x79:
            return "SetPenSource";
        case 0x7A:
            return "SetPenWidth";
        case 0x7B:
            return "SetROP";
        case 0x7C:
            return "SetSourceTxMode";
        case 0x7D:
            return "SetCharBoldValue";
        case 0x7E:
            return "SetNeutralAxis";
        case 0x7F:
            return "SetClipMode";
        case 0x80:
            return "SetPathToClip";
        case 0x81:
            return "SetCharSubMode";
        case 0x82:
            return "BeginUserDefinedLineCap";
        case 0x83:
            return "EndUserDefinedLineCap";
        case 0x84:
            return "CloseSubPath";
        case 0x85:
            return "NewPath";
        case 0x86:
            return "PaintPath";
        case 0x91:
            return "ArcPath";
        case 0x92:
            return "SetColorTrapping";
        case 0x93:
            return "BezierPath";
        case 0x94:
            return "SetAdaptiveHalftoning";
        case 0x95:
            return "BezierRelPath";
        case 0x96:
            return "Chord";
        case 0x97:
            return "ChordPath";
        case 0x98:
            return "Ellipse";
        case 0x99:
            return "EllipsePath";
        case 0x9B:
            return "LinePath";
        case 0x9C:
            return "Pie";
        case 0x9D:
            return "PiePath";
        case 0x9E:
            return "Rectangle";
        case 0x9F:
            return "RectanglePath";
        case 0xA0:
            return "RoundRectangle";
        case 0xA1:
            return "RoundRectanglePath";
        case 0xA8:
            return "Text";
        case 0xA9:
            return "TextPath";
        case 0xB0:
            return "BeginImage";
        case 0xB1:
            return "ReadImage";
        case 0xB2:
            return "EndImage";
        case 0xB3:
            return "BeginRastPattern";
        case 0xB4:
            return "ReadRastPattern";
        case 0xB5:
            return "EndRastPattern";
        case 0xB6:
            return "BeginScan";
        case 0xB8:
            return "EndScan";
        case 0xB9:
            return "ScanLineRel";
        case 0xBA:
            return "PassThrough";
        default:
            return nullptr;
    }
}

// The page attributes the listing names (the others by number).
const char* AttributeName(unsigned id) {
    switch (id) {
        case 36:
            return "MediaDestination";
        case 37:
            return "MediaSize";
        case 38:
            return "MediaSource";
        case 39:
            return "MediaType";
        case 40:
            return "Orientation";
        case 47:
            return "CustomMediaSize";
        case 48:
            return "CustomMediaSizeUnits";
        case 49:
            return "PageCopies";
        case 52:
            return "SimplexPageMode";
        case 53:
            return "DuplexPageMode";
        case 54:
            return "DuplexPageSide";
        default:
            return nullptr;
    }
}

const char* OrientationName(uint32_t v) {
    static const char* const kNames[] = {"portrait", "landscape", "reversePortrait",
                                         "reverseLandscape"};
    return v < 4 ? kNames[v] : nullptr;
}

const char* MediaSizeName(uint32_t v) {
    static const char* const kNames[] = {"Letter", "Legal", "A4",     "Executive",
                                         "Ledger", "A3",    "COM10",  "Monarch",
                                         "C5",     "DL",    "JIS B4", "JIS B5"};
    if (v < sizeof kNames / sizeof kNames[0]) return kNames[v];
    if (v == 16) return "A5";
    if (v == 17) return "A6";
    return nullptr;
}

const char* MediaSourceName(uint32_t v) {
    static const char* const kNames[] = {"default",       "auto",           "manual feed",
                                         "multipurpose",  "upper cassette", "lower cassette",
                                         "envelope tray", "third cassette"};
    return v < sizeof kNames / sizeof kNames[0] ? kNames[v] : nullptr;
}

std::string Hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
    return text;
}

// The bytes before `end` as lines, control characters but the line ends
// shown as <ESC> and the like.
void AppendLines(const std::vector<uint8_t>& spool, size_t from, size_t end, std::string& out) {
    std::string line;
    for (size_t i = from; i < end; ++i) {
        const uint8_t c = spool[i];
        if (c == '\n') {
            out += "  " + line + "\n";
            line.clear();
        } else if (c == '\r') {
            continue;
        } else if (c == 0x1B) {
            line += "<ESC>";
        } else if (c < 0x20 || c >= 0x7F) {
            line += "<" + Hex(c) + ">";
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) out += "  " + line + "\n";
}

// One value as read: the numbers of its elements (at most a few kept) and,
// for a byte array, its bytes as text.
struct Value {
    bool real = false;
    bool array = false;
    size_t count = 0;
    double numbers[4] = {0, 0, 0, 0};
    std::string text;
};

class StreamReader {
  public:
    StreamReader(const std::vector<uint8_t>& spool, size_t at, bool littleEndian)
        : spool_(spool), at_(at), little_(littleEndian) {}

    size_t At() const { return at_; }
    void Seek(size_t at) { at_ = at; }
    bool Left(size_t n) const { return n <= spool_.size() - at_; }

    bool Number(size_t width, bool isSigned, bool real, double& out) {
        if (!Left(width)) return false;
        uint32_t bits = 0;
        for (size_t i = 0; i < width; ++i) {
            const uint32_t b = spool_[at_ + i];
            bits |= little_ ? b << (8 * i) : b << (8 * (width - 1 - i));
        }
        at_ += width;
        if (real) {
            float f;
            std::memcpy(&f, &bits, sizeof f);
            out = f;
        } else if (isSigned) {
            out = width == 2 ? static_cast<int16_t>(bits) : static_cast<int32_t>(bits);
        } else {
            out = bits;
        }
        return true;
    }

    // The value whose tag was just read; false with `error` set.
    bool ReadValue(uint8_t tag, Value& v, std::string& error) {
        const size_t tagAt = at_ - 1;
        const unsigned kind = tag & 0x07;  // ubyte, uint16, uint32, sint16, sint32, real32
        if (kind > 5) return Fail("an unknown data type " + Hex(tag), tagAt, error);
        static const size_t kWidths[] = {1, 2, 4, 2, 4, 4};
        const size_t width = kWidths[kind];
        const bool isSigned = kind == 3 || kind == 4, real = kind == 5;
        v = Value{};
        v.real = real;
        size_t elements = 1;
        switch (tag & 0xF8) {
            case 0xC0:
                break;
            case 0xC8: {
                // An array: its length as a ubyte or uint16 value, then its elements.
                v.array = true;
                if (!Left(1)) return Fail("a cut-off array length", tagAt, error);
                const uint8_t lengthTag = spool_[at_++];
                double length = 0;
                if (lengthTag != 0xC0 && lengthTag != 0xC1)
                    return Fail("an array length of type " + Hex(lengthTag), at_ - 1, error);
                if (!Number(lengthTag == 0xC0 ? 1 : 2, false, false, length))
                    return Fail("a cut-off array length", tagAt, error);
                elements = static_cast<size_t>(length);
                break;
            }
            case 0xD0:
                elements = 2;
                break;
            case 0xE0:
                elements = 4;
                break;
            default:
                return Fail("an unknown data type " + Hex(tag), tagAt, error);
        }
        if (elements > (spool_.size() - at_) / width)
            return Fail("a cut-off value of " + std::to_string(elements) + " element(s)", tagAt,
                        error);
        v.count = elements;
        for (size_t i = 0; i < elements; ++i) {
            double n = 0;
            Number(width, isSigned, real, n);
            if (i < 4) v.numbers[i] = n;
            if (v.array && width == 1 && i < 64) {
                const unsigned c = static_cast<unsigned>(n);
                v.text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                                : "<" + Hex(c) + ">";
            }
        }
        return true;
    }

    static bool Fail(const std::string& what, size_t at, std::string& error) {
        error = what + " at byte " + std::to_string(at);
        return false;
    }

  private:
    const std::vector<uint8_t>& spool_;
    size_t at_;
    bool little_;
};

std::string NumberText(double v, bool real) {
    char text[32];
    if (real)
        std::snprintf(text, sizeof text, "%g", v);
    else
        std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

std::string ValueText(const Value& v) {
    if (v.array && !v.real && !v.text.empty() && v.count <= 64) return "\"" + v.text + "\"";
    if (v.count == 1 && !v.array) return NumberText(v.numbers[0], v.real);
    std::string text = "(";
    for (size_t i = 0; i < v.count && i < 4; ++i)
        text += (i ? " " : "") + NumberText(v.numbers[i], v.real);
    if (v.count > 4) text += " ...";
    return text + ")";
}

// A BeginPage attribute: its name and value, an enumeration with its meaning.
std::string PageAttributeText(unsigned id, const Value& v) {
    const char* name = AttributeName(id);
    std::string text = name ? name : "Attribute" + std::to_string(id);
    text += "=" + ValueText(v);
    if (v.count == 1 && !v.array && !v.real && v.numbers[0] >= 0) {
        const uint32_t n = static_cast<uint32_t>(v.numbers[0]);
        const char* meaning = id == 40   ? OrientationName(n)
                              : id == 37 ? MediaSizeName(n)
                              : id == 38 ? MediaSourceName(n)
                                         : nullptr;
        if (meaning) text += std::string(" (") + meaning + ")";
    }
    return text;
}

}  // namespace

size_t PclXlStreamStart(const std::vector<uint8_t>& spool) {
    const std::string_view all(reinterpret_cast<const char*>(spool.data()), spool.size());
    for (size_t at = all.find(kEnter); at != std::string_view::npos;
         at = all.find(kEnter, at + 1)) {
        // At a line's start, and the whole line.
        if (at != 0 && all[at - 1] != '\n' && all[at - 1] != 'X') continue;
        size_t end = at + kEnter.size();
        while (end < all.size() && (all[end] == ' ' || all[end] == '\t')) ++end;
        if (end < all.size() && all[end] == '\r') ++end;
        if (end < all.size() && all[end] == '\n') return end + 1;
    }
    return std::string::npos;
}

std::string ListPclXlJob(const std::vector<uint8_t>& spool, std::string* error) {
    std::string out, failure;
    const size_t start = PclXlStreamStart(spool);
    out += "Job header\n";
    AppendLines(spool, 0, start == std::string::npos ? spool.size() : start, out);
    out += "Job (PCL XL)\n";
    size_t trailer = spool.size();
    const auto finish = [&] {
        out += "Job trailer\n";
        AppendLines(spool, trailer, spool.size(), out);
        if (error) *error = failure;
        return out;
    };
    if (start == std::string::npos) {
        failure = "no \"" + std::string(kEnter) + "\" line";
        return finish();
    }
    // The stream header: a binding byte, " HP-PCL XL;", class and revision,
    // an optional comment, the end of the line.
    const std::string_view rest(reinterpret_cast<const char*>(spool.data()) + start,
                                spool.size() - start);
    const size_t lineEnd = rest.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd > 256 || rest.size() < 11 ||
        rest.substr(1, 10) != " HP-PCL XL") {
        failure = "no PCL XL stream header at byte " + std::to_string(start);
        trailer = start;
        return finish();
    }
    const char binding = rest[0];
    if (binding != '(' && binding != ')') {
        failure = std::string("a stream bound as ") +
                  (binding == '\'' ? "text" : "an unknown binding " + Hex(binding)) +
                  ", not binary, at byte " + std::to_string(start);
        trailer = start;
        return finish();
    }
    std::string header(rest.substr(0, lineEnd));
    if (!header.empty() && header.back() == '\r') header.pop_back();
    out += "  Stream " + header + " (" + (binding == ')' ? "low" : "high") + " byte first)\n";

    StreamReader r(spool, start + lineEnd + 1, binding == ')');
    Value pending;
    bool havePending = false;
    size_t pendingAt = 0;
    unsigned attributes = 0;
    std::string pageAttributes;
    int page = 0;
    bool inPage = false, inSession = false, ended = false, dataAllowed = false;
    while (failure.empty()) {
        if (!r.Left(1)) {
            failure = std::string(inPage ? "the stream ends inside page " + std::to_string(page)
                                  : inSession ? "the stream ends before EndSession"
                                              : "the stream ends without its universal exit") +
                      " at byte " + std::to_string(r.At());
            break;
        }
        const size_t tagAt = r.At();
        const uint8_t tag = spool[tagAt];
        if (tag == 0x1B) {
            const std::string_view here(reinterpret_cast<const char*>(spool.data()) + tagAt,
                                        spool.size() - tagAt);
            if (here.substr(0, kExit.size()) != kExit) {
                StreamReader::Fail("an escape that is no universal exit", tagAt, failure);
            } else if (!ended || havePending || attributes) {
                StreamReader::Fail("the stream's universal exit before EndSession", tagAt, failure);
            } else {
                trailer = tagAt;
            }
            break;
        }
        r.Seek(tagAt + 1);
        switch (tag) {
            case 0x00:
            case 0x09:
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            case 0x20:
                continue;  // white space
            case 0xF8:
            case 0xF9: {
                double id = 0;
                if (!r.Number(tag == 0xF8 ? 1 : 2, false, false, id)) {
                    StreamReader::Fail("a cut-off attribute", tagAt, failure);
                    break;
                }
                if (!havePending) {
                    StreamReader::Fail("an attribute without a value", tagAt, failure);
                    break;
                }
                ++attributes;
                pageAttributes += " " + PageAttributeText(static_cast<unsigned>(id), pending);
                havePending = false;
                dataAllowed = false;
                continue;
            }
            case 0xFA:
            case 0xFB: {
                double length = 0;
                if (!r.Number(tag == 0xFA ? 4 : 1, false, false, length)) {
                    StreamReader::Fail("a cut-off data length", tagAt, failure);
                    break;
                }
                if (!dataAllowed) {
                    StreamReader::Fail("data that follows no operator", tagAt, failure);
                    break;
                }
                const size_t bytes = static_cast<size_t>(length);
                if (!r.Left(bytes)) {
                    StreamReader::Fail("cut-off data of " + std::to_string(bytes) + " byte(s)",
                                       tagAt, failure);
                    break;
                }
                out += "    data " + std::to_string(bytes) + " byte(s)\n";
                r.Seek(r.At() + bytes);
                continue;
            }
            default:
                break;
        }
        if (!failure.empty()) break;
        if (tag >= 0xC0 && tag < 0xF0) {
            if (havePending) {
                StreamReader::Fail("a value without its attribute", pendingAt, failure);
                break;
            }
            if (!r.ReadValue(tag, pending, failure)) break;
            havePending = true;
            pendingAt = tagAt;
            dataAllowed = false;
            continue;
        }
        const char* name = OperatorName(tag);
        if (!name) {
            StreamReader::Fail("an unknown tag " + Hex(tag), tagAt, failure);
            break;
        }
        if (havePending) {
            StreamReader::Fail("a value without its attribute", pendingAt, failure);
            break;
        }
        const std::string counted =
            " [" + std::to_string(attributes) + " attribute" + (attributes == 1 ? "" : "s") + "]";
        if (tag == 0x41) {
            if (inSession) {
                StreamReader::Fail("a second BeginSession", tagAt, failure);
                break;
            }
            inSession = true;
            ended = false;
        } else if (!inSession) {
            StreamReader::Fail(std::string(name) + " outside a session", tagAt, failure);
            break;
        }
        if (tag == 0x43) {
            if (inPage) {
                StreamReader::Fail("BeginPage inside page " + std::to_string(page), tagAt, failure);
                break;
            }
            inPage = true;
            out += "Page " + std::to_string(++page) + "\n";
            out += "  BeginPage" + pageAttributes + "\n";
        } else if (tag == 0x44) {
            if (!inPage) {
                StreamReader::Fail("EndPage outside a page", tagAt, failure);
                break;
            }
            inPage = false;
            out += "  EndPage" + counted + "\n";
        } else if (tag == 0x42) {
            if (inPage) {
                StreamReader::Fail("EndSession inside page " + std::to_string(page), tagAt,
                                   failure);
                break;
            }
            inSession = false;
            ended = true;
            out += "  EndSession" + counted + "\n";
        } else {
            out += std::string("  ") + name + counted + "\n";
        }
        attributes = 0;
        pageAttributes.clear();
        dataAllowed = true;
    }
    if (!failure.empty()) trailer = spool.size();
    return finish();
}

}  // namespace qzprint
