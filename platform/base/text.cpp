/*
 * Converts text between UTF-16 and byte code pages, and builds the Windows conversion and string
 * calls on top of that. UTF-8 and 1252 have routines of their own; other pages go through iconv
 * descriptors that Converters caches per thread. Decode and Encode pick the route once
 * ResolveCodePage has turned placeholder pages such as CP_ACP into real ones. The qz helpers and
 * the two Windows conversion calls share these routes and differ in how they report failure. The
 * ANSI page is read through an atomic function pointer that can be replaced at run time. Case
 * mapping is one unit to one unit, and CompareNoCase rests on it.
 */
#include "platform/base/text.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace qz {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Strict UTF-8 decoding: overlong forms, encoded surrogates and values above
// U+10FFFF are invalid; each maximal invalid subpart becomes one U+FFFD.
std::u16string DecodeUtf8(std::string_view in, bool* bad) {
    std::u16string out;
    // One unit per byte is room enough: sequences of one to three bytes give one unit, four bytes
    // give two, and a replacement uses up at least one byte.
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0;
        // These bound the second byte only; later bytes take the full 0x80-0xBF. Narrowing them by
        // lead byte rejects bad values before a code point is built.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
            // After E0 a second byte below A0 would be overlong, and after ED one above 9F would
            // encode a surrogate (ED A0 80 would be U+D800).
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
            // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            // Bytes 80-C1 and F5-FF land here: continuation bytes without a lead, leads that could
            // only be overlong, and leads beyond U+10FFFF.
            out.push_back(kReplacement);
            if (bad) *bad = true;
            ++i;
            continue;
        }
        size_t j = 1;
        bool ok = true;
        for (; j < static_cast<size_t>(len); ++j) {
            if (i + j >= n) {
                ok = false;
                break;
            }
            const auto b = static_cast<unsigned char>(in[i + j]);
            const unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (b < l || b > h) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            if (bad) *bad = true;
            // j counts the lead and the accepted continuation bytes, so the byte that failed is
            // looked at again as a possible lead: E2 82 41 gives U+FFFD and then 'A'. j is at
            // least 1, which keeps the outer loop moving.
            i += j;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; the top ten bits, 0x3D, give D83D and the low ten,
            // 0x200, give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

// Writes one code point in its shortest form without checking it. Callers must pass no surrogate
// and nothing above U+10FFFF; EncodeUtf8 keeps to this by replacing lone surrogates first.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Lone surrogates become U+FFFD.
std::string EncodeUtf8(std::u16string_view in, bool* bad) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        if (IsHigh(c) && i + 1 < in.size() && IsLow(in[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(in[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            AppendUtf8(out, kReplacement);
            if (bad) *bad = true;
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// Windows-1252, 0x80-0x9F. The five bytes the page leaves undefined map to the
// C1 control of the same value, as Windows maps them.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Every byte has a mapping, so there is no error flag to set. Outside 0x80-0x9F the byte value is
// already the Unicode value.
std::u16string Decode1252(std::string_view in) {
    std::u16string out(in.size(), u'\0');
    for (size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        out[i] = (b >= 0x80 && b <= 0x9F) ? k1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

// Returns the byte as 0 to 255, or -1 when the page lacks the character. The table is searched by
// value and the index gives the byte: U+0152 is at index 12, hence 0x8C. U+0080 gives -1, because
// byte 0x80 is the euro sign.
int Encode1252Char(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (size_t i = 0; i < k1252High.size(); ++i)
        if (k1252High[i] == c) return static_cast<int>(0x80 + i);
    return -1;
}

// Windows' "best fit" for 1252: a letter with a mark the page lacks becomes the bare letter,
// full-width ASCII its ASCII twin, and a few dashes and spaces the plain one. Zero for none.
char BestFit1252(char16_t c) {
    // U+0100..U+017F, Latin Extended-A; '\0' where there is no single bare letter (ligatures,
    // kra, the letters 1252 holds itself).
    static constexpr char kLatinA[] =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi\0\0Jj"
        "Kk\0LlLlLlLlLlNnNnNn\0\0\0OoOoOo\0\0RrRrRrSsSsSs\0\0TtTtTtUuUuUuUuUuUu"
        "WwYy\0ZzZz\0\0\0";
    // The table is indexed directly by c - 0x100, so one entry too many or too few would shift all
    // that follow. The extra 1 is the literal's closing NUL.
    static_assert(sizeof kLatinA == 0x80 + 1);
    // U+0142 is index 0x42, which holds 'l'. A '\0' entry such as U+0132 comes out the same as no
    // match.
    if (c >= 0x100 && c <= 0x17F) return kLatinA[c - 0x100];
    // Full-width forms keep ASCII order starting from '!': U+FF21 is 0x20 past U+FF01, which gives
    // 0x41, 'A'.
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFF01 + 0x21);
    if ((c >= 0x2000 && c <= 0x200A) || c == 0x3000) return ' ';
    if (c == 0x2010 || c == 0x2011 || c == 0x2212) return '-';
    if (c == 0x2032) return '\'';
    if (c == 0x2033) return '"';
    return 0;
}

// Each UTF-16 unit on its own, as Windows converts to a single-byte page: a surrogate pair that
// cannot be mapped becomes two default characters.
std::string Encode1252(std::u16string_view in, std::string_view defaultChar, bool bestFit,
                       bool* usedDefault) {
    std::string out;
    out.reserve(in.size());
    for (char16_t c : in) {
        int b = Encode1252Char(c);
        if (b < 0 && bestFit) {
            // A best fit counts as a mapped byte and leaves *usedDefault alone. Zero can mean
            // "none" because U+0000 has already been encoded by Encode1252Char.
            if (char fit = BestFit1252(c)) b = static_cast<unsigned char>(fit);
        }
        if (b >= 0) {
            out.push_back(static_cast<char>(b));
        } else {
            out.append(defaultChar);
            if (usedDefault) *usedDefault = true;
        }
    }
    return out;
}

// iconv descriptors are per thread (iconv_t keeps conversion state).
struct IconvPair {
    // iconv_open reports failure as this value, so it marks a side that is not open and must not
    // be closed. The struct owns both descriptors; keep it behind its unique_ptr, since a copy
    // would close them a second time.
    iconv_t toUtf16 = reinterpret_cast<iconv_t>(-1);
    iconv_t fromUtf16 = reinterpret_cast<iconv_t>(-1);
    ~IconvPair() {
        if (toUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf16);
        if (fromUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf16);
    }
};

// Lists the pages that are not looked up by plain number; the rest become "CP" and the number, as
// in "CP932". Whether iconv knows the name is found out in Converters.
std::string IconvName(UINT cp) {
    switch (cp) {
        case CP_UTF7:
            return "UTF-7";
        case 20127:
            return "ASCII";
        case 28591:
            return "ISO-8859-1";
        case 28592:
            return "ISO-8859-2";
        case 28595:
            return "ISO-8859-5";
        case 20932:
            return "EUC-JP";
        case 51932:
            return "EUC-JP";
        case 51949:
            return "EUC-KR";
        case 50220:
            return "ISO-2022-JP";
        case 54936:
            return "GB18030";
        case 1200:
            return "UTF-16LE";
        default:
            return "CP" + std::to_string(cp);
    }
}

// Returns this thread's descriptors for a page, opened on first use, or null when iconv lacks
// either direction. The map owns them and drops no entry, so the pointer lasts until the thread
// ends and must not be handed to another thread.
IconvPair* Converters(UINT cp) {
    thread_local std::map<UINT, std::unique_ptr<IconvPair>> cache;
    auto it = cache.find(cp);
    if (it != cache.end()) return it->second.get();
    auto pair = std::make_unique<IconvPair>();
    std::string name = IconvName(cp);
    // iconv_open takes the target first. Naming the byte order keeps a byte order mark out of the
    // output and matches the low-byte-first packing in DecodeIconv and EncodeIconv.
    pair->toUtf16 = iconv_open("UTF-16LE", name.c_str());
    pair->fromUtf16 = iconv_open(name.c_str(), "UTF-16LE");
    IconvPair* result = nullptr;
    if (pair->toUtf16 != reinterpret_cast<iconv_t>(-1) &&
        pair->fromUtf16 != reinterpret_cast<iconv_t>(-1))
        result = pair.get();
    // A failure is stored as a null entry, so an unknown page is not opened again on later calls.
    // If only one side opened, pair still owns it and closes it on return. Moving the unique_ptr
    // leaves the object where it is, so result stays valid.
    cache.emplace(cp, result ? std::move(pair) : nullptr);
    return result;
}

// Works in rounds: iconv converts as far as it can, the units are collected, and then the loop
// ends, goes on with an emptied buffer, or steps over a byte that failed.
std::u16string DecodeIconv(iconv_t cd, std::string_view in, bool* bad) {
    // The descriptor is reused between calls, so a shift state left by an earlier text would
    // otherwise affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::u16string out;
    std::string buf(in.size() * 4 + 16, '\0');
    // iconv's parameter is not const, but it only advances the pointer and does not write to the
    // input.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        const size_t produced = buf.size() - dstLeft;
        // Units produced before an error are collected first, so the replacement lands after the
        // good text. Bytes are joined low first whatever the host's own order.
        for (size_t k = 0; k + 1 < produced; k += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[k]) |
                                                (static_cast<unsigned char>(buf[k + 1]) << 8)));
        if (r != static_cast<size_t>(-1)) break;
        // iconv has already moved src and srcLeft past what it converted, so the next round
        // carries on from there.
        if (errno == E2BIG) continue;
        // Invalid or incomplete sequence: one replacement, skip one byte.
        out.push_back(kReplacement);
        if (bad) *bad = true;
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string EncodeIconv(iconv_t cd, std::u16string_view in, std::string_view defaultChar,
                        bool* usedDefault) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Written out low byte first to match the UTF-16LE descriptor on any host: U+3042 becomes 42
    // 30.
    std::string le(in.size() * 2, '\0');
    for (size_t i = 0; i < in.size(); ++i) {
        le[2 * i] = static_cast<char>(in[i] & 0xFF);
        le[2 * i + 1] = static_cast<char>(in[i] >> 8);
    }
    std::string out;
    // The 16 spare bytes leave room even for empty input, when the loop is skipped and only the
    // final flush can write.
    std::string buf(in.size() * 6 + 16, '\0');
    char* src = le.data();
    size_t srcLeft = le.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), buf.size() - dstLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // iconv stops with src at the character it could not convert, so the default goes in its
        // place. These bytes are appended unconverted and must already be in the target page.
        out.append(defaultChar);
        if (usedDefault) *usedDefault = true;
        // Skip the unit, or the whole pair when it is a valid surrogate pair.
        size_t skip = 2;
        if (srcLeft >= 4) {
            char16_t a = static_cast<char16_t>(static_cast<unsigned char>(src[0]) |
                                               (static_cast<unsigned char>(src[1]) << 8));
            char16_t b = static_cast<char16_t>(static_cast<unsigned char>(src[2]) |
                                               (static_cast<unsigned char>(src[3]) << 8));
            if (IsHigh(a) && IsLow(b)) skip = 4;
        }
        if (skip > srcLeft) skip = srcLeft;
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush shift states (ISO-2022).
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    return out;
}

// Converts with a known page; false when the page is unknown.
bool Decode(std::string_view in, UINT cp, std::u16string& out, bool* bad) {
    // Resolving first lets an ANSI page of 1252 or UTF-8 take the built-in route instead of iconv.
    cp = ResolveCodePage(cp);
    if (cp == CP_UTF8) {
        out = DecodeUtf8(in, bad);
        return true;
    }
    if (cp == 1252) {
        out = Decode1252(in);
        return true;
    }
    IconvPair* pair = Converters(cp);
    if (!pair) return false;
    out = DecodeIconv(pair->toUtf16, in, bad);
    return true;
}

// The counterpart of Decode. For UTF-8, *usedDefault reports a lone surrogate that became U+FFFD,
// and defaultChar plays no part; bestFit matters to 1252 alone.
bool Encode(std::u16string_view in, UINT cp, std::string_view defaultChar, bool bestFit,
            std::string& out, bool* usedDefault) {
    cp = ResolveCodePage(cp);
    if (cp == CP_UTF8) {
        out = EncodeUtf8(in, usedDefault);
        return true;
    }
    if (cp == 1252) {
        out = Encode1252(in, defaultChar, bestFit, usedDefault);
        return true;
    }
    IconvPair* pair = Converters(cp);
    if (!pair) return false;
    out = EncodeIconv(pair->fromUtf16, in, defaultChar, usedDefault);
    return true;
}

// Simple case mapping for the scripts our texts use: Latin-1, Latin
// Extended-A, Greek, Cyrillic and the full-width Latin letters.
char16_t UpperOf(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    // Latin-1 small letters sit 32 above their capitals. 0xF7 is the division sign in the middle
    // of the range, and the capital of 0xFF lies outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 32);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Dotless i shares the capital I, which LowerOf turns into a dotted i, so the two mappings
        // are not inverses of each other.
        if (c == 0x131) return u'I';
        if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // Pairs in this block mostly have the capital on the even value (U+0100, U+0101). In these
        // two runs it is odd: U+013A goes down to U+0139.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c & 1) ? c : char16_t(c - 1);
        return (c & 1) ? char16_t(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 32);
    // Final sigma shares its capital with U+03C3, so the two compare equal without case.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    // This Cyrillic run lies 80 above its capitals, not 32: U+0451 goes to U+0401.
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 32);
    return c;
}

// Mirrors UpperOf range by range, so a range added to one normally belongs in the other too.
// U+03A2 is left out because it is an unassigned slot opposite final sigma.
char16_t LowerOf(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return u'i';
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c & 1) ? char16_t(c + 1) : c;
        return (c & 1) ? c : char16_t(c + 1);
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return char16_t(c + 32);
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
    return c;
}

UINT DefaultAnsiCodePage() {
    return 1252;
}

// Constant-initialized, so a source registered by another file's static initializer is not
// overwritten afterwards. It is never null, because its one writer, SetAnsiCodePageSource, turns
// null into the default; ResolveCodePage calls it without a check.
std::atomic<UINT (*)()> g_ansiCodePageSource{&DefaultAnsiCodePage};

}  // namespace

void SetAnsiCodePageSource(UINT (*source)()) {
    g_ansiCodePageSource.store(source ? source : &DefaultAnsiCodePage);
}

// The source is asked on each call, so a changed ANSI page applies from the next conversion. Its
// answer is not resolved again and should be a real page, not another placeholder.
UINT ResolveCodePage(UINT cp) {
    if (cp == CP_ACP || cp == CP_THREAD_ACP) return g_ansiCodePageSource.load()();
    if (cp == CP_OEMCP) return 437;
    if (cp == CP_MACCP) return 10000;
    return cp;
}

std::u16string ToUtf16(std::string_view utf8) {
    return DecodeUtf8(utf8, nullptr);
}

std::string ToUtf8(std::u16string_view utf16) {
    return EncodeUtf8(utf16, nullptr);
}

std::u16string FromCodePage(std::string_view bytes, UINT cp, bool* ok) {
    std::u16string out;
    bool bad = false;
    if (!Decode(bytes, cp, out, &bad)) {
        if (ok) *ok = false;
        return {};
    }
    if (ok) *ok = !bad;
    return out;
}

// A best fit does not count as a loss: U+0100 to 1252 gives "A" with *ok true, while U+4E00 gives
// "?" with *ok false.
std::string ToCodePage(std::u16string_view text, UINT cp, bool* ok) {
    std::string out;
    bool used = false;
    if (!Encode(text, cp, "?", true, out, &used)) {
        if (ok) *ok = false;
        return {};
    }
    if (ok) *ok = !used;
    return out;
}

size_t WStrLen(const WCHAR* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

std::u16string_view WView(const WCHAR* s) {
    return s ? std::u16string_view(s, WStrLen(s)) : u"";
}

char16_t ToUpper(char16_t c) {
    return UpperOf(c);
}
char16_t ToLower(char16_t c) {
    return LowerOf(c);
}

std::u16string ToUpper(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) c = UpperOf(c);
    return r;
}

std::u16string ToLower(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) c = LowerOf(c);
    return r;
}

// Orders by upper-cased unit values, then shorter first, so "abcd" follows "ABC". Maps keyed with
// NoCaseLess depend on this order, so a change in UpperOf also changes which keys they treat as
// equal.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = UpperOf(a[i]), y = UpperOf(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool CopyToBuffer(std::u16string_view text, WCHAR* buffer, size_t cch) {
    if (!buffer || cch == 0) return false;
    // The NUL needs a unit of its own: four letters need a cch of 5.
    if (text.size() + 1 > cch) {
        buffer[0] = 0;
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return true;
}

}  // namespace qz

using qz::ResolveCodePage;

namespace {

// Hands a conversion's result (at most 0x7FFFFFFF units) to the caller: its length alone for a
// zero-sized buffer, ERROR_INSUFFICIENT_BUFFER when it does not fit.
template <class Char>
int PutConverted(std::basic_string_view<Char> out, Char* buffer, int capacity) {
    // Callers have already refused a negative capacity and a null buffer with a nonzero one. No
    // NUL is added here; the output ends in one only if the input did.
    if (capacity == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(out.begin(), out.end(), buffer);
    return static_cast<int>(out.size());
}

// UTF-8 (and UTF-7) take no flag but MB_ERR_INVALID_CHARS; the other pages any of the four,
// but not both precomposed and composite.
bool MultiByteFlagsValid(UINT cp, DWORD flags) {
    if (cp == CP_UTF8 || cp == CP_UTF7) return (flags & ~MB_ERR_INVALID_CHARS) == 0;
    if (flags & ~(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS))
        return false;
    return (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) != (MB_PRECOMPOSED | MB_COMPOSITE);
}

// UTF-8 takes no flag but WC_ERR_INVALID_CHARS, which no other page takes.
bool WideCharFlagsValid(UINT cp, DWORD flags) {
    if (cp == CP_UTF8) return (flags & ~WC_ERR_INVALID_CHARS) == 0;
    if (cp == CP_UTF7) return flags == 0;
    return (flags & ~(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                      WC_NO_BEST_FIT_CHARS)) == 0;
}

}  // namespace

// The first check to fail decides the error code. The whole text is converted before the buffer is
// considered, so a size query does the full work and returns the exact length.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (!lpWideCharStr && cchWideChar != 0) ||
        (lpWideCharStr &&
         static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Flags are judged by the resolved page, so CP_ACP follows the rules of the page it stands
    // for.
    if (!MultiByteFlagsValid(ResolveCodePage(CodePage), dwFlags)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const size_t len =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string out;
    bool bad = false;
    if (!qz::Decode({lpMultiByteStr, len}, CodePage, out, &bad)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (bad && (dwFlags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The template argument is spelled out because a string does not deduce as a string view. The
    // view is read before out goes away.
    return PutConverted<char16_t>(out, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (!lpMultiByteStr && cbMultiByte != 0) ||
        (lpMultiByteStr &&
         static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Passing the resolved page on means the checks and the conversion agree even if the ANSI
    // source changes in between.
    const UINT cp = ResolveCodePage(CodePage);
    if (cp == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!WideCharFlagsValid(cp, dwFlags)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const size_t len =
        cchWideChar == -1 ? qz::WStrLen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    // At most two bytes are taken, enough for one double-byte character.
    const std::string defaultChar =
        (lpDefaultChar && *lpDefaultChar)
            ? std::string(lpDefaultChar, std::min<size_t>(std::strlen(lpDefaultChar), 2))
            : std::string(1, '?');
    std::string out;
    bool used = false;
    if (!qz::Encode({lpWideCharStr, len}, cp, defaultChar, !(dwFlags & WC_NO_BEST_FIT_CHARS), out,
                    &used)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cp == CP_UTF8 && used && (dwFlags & WC_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (out.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Written before the buffer size is checked, so size queries and too-small buffers report it
    // too. The earlier failures leave it untouched.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
    return PutConverted<char>(out, lpMultiByteStr, cbMultiByte);
}

UINT WINAPI GetACP() {
    return qz::ResolveCodePage(CP_ACP);
}
UINT WINAPI GetOEMCP() {
    return 437;
}

// Placeholder values are refused here although the conversions accept them. Other pages are tried
// by opening them, which also leaves them in this thread's cache.
BOOL WINAPI IsValidCodePage(UINT CodePage) {
    if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == CP_MACCP ||
        CodePage == CP_THREAD_ACP)
        return FALSE;
    if (CodePage == CP_UTF8 || CodePage == 1252) return TRUE;
    return qz::Converters(CodePage) ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    switch (qz::ResolveCodePage(CodePage)) {
        case 932:
            // The gap between the ranges holds 932's single-byte half-width katakana: B1 alone is
            // U+FF71.
            return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
        case 936:
        case 949:
        case 950:
            return TestChar >= 0x81 && TestChar <= 0xFE;
        default:
            return FALSE;
    }
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
    return IsDBCSLeadByteEx(CP_ACP, TestChar);
}

int WINAPI lstrlenW(LPCWSTR lpString) {
    return static_cast<int>(qz::WStrLen(lpString));
}
int WINAPI lstrlenA(LPCSTR lpString) {
    return lpString ? static_cast<int>(std::strlen(lpString)) : 0;
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    // The copy stops at iMaxLength - 1 units to keep one for the NUL: a length of 4 turns "abcdef"
    // into "abc". With a null source i stays 0 and the result is empty.
    if (!lpString1 || iMaxLength <= 0) return lpString1;
    int i = 0;
    if (lpString2)
        for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

// The length is measured before anything is written and memmove allows overlap, which is why the
// NUL is placed by count. The caller must provide room for n + 1 units.
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1) return nullptr;
    size_t n = qz::WStrLen(lpString2);
    if (n) std::memmove(lpString1, lpString2, n * sizeof(WCHAR));
    lpString1[n] = 0;
    return lpString1;
}

// Appending a text to itself works, because lstrcpyW measures the source before its NUL is
// overwritten: "abc" becomes "abcabc".
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1) return nullptr;
    lstrcpyW(lpString1 + qz::WStrLen(lpString1), lpString2);
    return lpString1;
}

// Compares plain unit values, without locale rules, and reduces the result to -1, 0 or 1.
int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    auto a = qz::WView(lpString1), b = qz::WView(lpString2);
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    return qz::CompareNoCase(qz::WView(lpString1), qz::WView(lpString2));
}
