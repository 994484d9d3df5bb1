/*
 * Builds glyph sets, finds module resources and maps character sets to code pages. A glyph set is
 * made in one pass: code bytes become wide characters, these are sorted, and each unbroken stretch
 * becomes a run whose handles lie in the same heap block. EngFreeMem releases that block, so both
 * sides must stay on the C heap. The other two calls are plain lookups without shared mutable
 * state.
 */
#include "platform/gdi/fontobj.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/modules/resource.h"

namespace {

// No charset and no code page occurs twice in the table, so TranslateCharsetInfo can search by
// either column and stop at the first match.
struct CharsetRow {
    UINT charset;
    UINT codePage;
};
// The character sets and the ANSI code page of each.
constexpr CharsetRow kCharsets[] = {
    {0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
    {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
};

}  // namespace

FD_GLYPHSET* EngComputeGlyphSet(INT codePage, INT first, INT count) {
    // The codes must be single bytes: first 200 with count 100 would reach 300 and is refused.
    if (count <= 0 || first < 0 || first + count > 256) return nullptr;
    const UINT page = qz::ResolveCodePage(codePage == 0 ? CP_ACP : static_cast<UINT>(codePage));
    // Each code byte as a wide character of the page; bytes without one are left out.
    std::vector<std::pair<WCHAR, HGLYPH>> glyphs;
    for (INT code = first; code < first + count; ++code) {
        const char byte = static_cast<char>(code);
        bool ok = true;
        const std::u16string wide = qz::FromCodePage(std::string_view(&byte, 1), page, &ok);
        if (wide.empty() && !ok) {
            if (code == first) return nullptr;  // an unknown page
            continue;
        }
        // Only a byte that converts alone to exactly one UTF-16 unit gets a glyph.
        if (wide.size() == 1 && ok) glyphs.emplace_back(wide[0], static_cast<HGLYPH>(code));
    }
    if (glyphs.empty()) return nullptr;
    // Byte order is not character order: in page 1252 byte 0x80 is 0x20AC and must move behind
    // 0xFF before runs can be counted.
    std::sort(glyphs.begin(), glyphs.end());
    ULONG runs = 0;
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (i == 0 || glyphs[i].first != glyphs[i - 1].first + 1) ++runs;
    // The handles follow the last run. With 8-byte pointers, 2 runs and 3 glyphs give 16 + 2 * 16
    // = 48 for the head and 60 bytes in all.
    const size_t head = offsetof(FD_GLYPHSET, awcrun) + runs * sizeof(WCRUN);
    const size_t bytes = head + glyphs.size() * sizeof(HGLYPH);
    auto* set = static_cast<FD_GLYPHSET*>(std::calloc(1, bytes));
    if (!set) return nullptr;
    set->cjThis = static_cast<ULONG>(bytes);
    set->flAccel = 0;
    set->cGlyphsSupported = static_cast<ULONG>(glyphs.size());
    set->cRuns = runs;
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + head);
    WCRUN* run = nullptr;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (i == 0 || glyphs[i].first != glyphs[i - 1].first + 1) {
            // This test must match the counting loop's, or the runs would overflow into the
            // handles.
            run = run ? run + 1 : set->awcrun;
            run->wcLow = glyphs[i].first;
            run->cGlyphs = 0;
            // Points into the set's own block, so a bytewise copy of the set would still refer to
            // the original.
            run->phg = handles + i;
        }
        ++run->cGlyphs;
        handles[i] = glyphs[i].second;
    }
    return set;
}

LPVOID EngFindResource(HANDLE module, int name, int type, PULONG size) {
    if (size) *size = 0;
    // Ids must fit 16 bits, since MAKEINTRESOURCEW carries them in the low word of a pointer.
    if (!module || name < 0 || name > 0xFFFF || type < 0 || type > 0xFFFF) return nullptr;
    HMODULE m = static_cast<HMODULE>(module);
    HRSRC found = FindResourceW(m, MAKEINTRESOURCEW(name), MAKEINTRESOURCEW(type));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(m, found);
    void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes && size) *size = SizeofResource(m, found);
    return bytes;
}

void EngFreeMem(LPVOID block) {
    std::free(block);
}

BOOL TranslateCharsetInfo(DWORD* source, CHARSETINFO* info, DWORD flags) {
    if (!info) return FALSE;
    const UINT value = static_cast<UINT>(reinterpret_cast<uintptr_t>(source));
    for (const CharsetRow& row : kCharsets) {
        // Other flags match no row, so the call ends in FALSE with *info untouched.
        const bool match = flags == TCI_SRCCHARSET    ? row.charset == value
                           : flags == TCI_SRCCODEPAGE ? row.codePage == value
                                                      : false;
        if (!match) continue;
        *info = CHARSETINFO{};
        info->ciCharset = row.charset;
        info->ciACP = row.codePage;
        return TRUE;
    }
    return FALSE;
}
