// Bitmaps, icons and cursors of modules and of the system.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/gdi/bmp_reader.h"
#include "platform/gdi/gdi_seams.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"

namespace {

// An integer name becomes "#" and its decimal number, so MAKEINTRESOURCEW(32516) gives "#32516"; a
// string name is copied as it is. The result only serves as the icon's `source` text, not for
// finding the resource.
std::u16string NameText(LPCWSTR name) {
    if (IS_INTRESOURCE(name))
        return u"#" + qz::ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(name)));
    return std::u16string(qz::WView(name));
}

// The system's icons and cursors (a null instance): one shared handle each.
HICON SystemIcon(LPCWSTR name, int size) {
    // System icons are known by number alone, so a string name can't match one.
    if (!IS_INTRESOURCE(name)) return nullptr;
    const auto id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    const bool known = (id >= 32512 && id <= 32518) || id == 32649 || (id >= 32640 && id <= 32651);
    if (!known) return nullptr;
    static std::mutex lock;
    // The key holds the size as well as the id: id 32512 at 16 and at 32 are two handles, and each
    // stays the same from call to call. The map is never deleted, so it stays usable while other
    // statics are being destroyed at exit.
    static auto* icons = new std::map<std::pair<int, int>, HICON>;
    std::lock_guard guard(lock);
    auto& h = (*icons)[{id, size}];
    // A new key starts as a null handle. A cached handle that no longer has icon info is replaced
    // as well, so that a dead handle isn't given out.
    if (!h || !qz::IconInfoOf(h)) h = qz::MakeIcon({size, size, NameText(name), true});
    return h;
}

// Little-endian: the bytes 28 00 00 00 give 40. The caller must make sure that `at + 3` is inside
// the span, as nothing is checked here. Each byte is widened before its shift, since a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
uint32_t ReadU32(std::span<const BYTE> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// A bitmap resource is the picture without its file's header: the header is
// put back in front (the pixels after the info header, its bit masks and
// its colours), so that the file reader can read it. Too short: as it is.
std::vector<BYTE> PackedPictureAsFile(std::span<const BYTE> packed) {
    constexpr size_t kFileHeader = 14, kInfoHeader = 40;
    // This check also covers the fixed reads below, the last of which ends at byte 35.
    if (packed.size() < kInfoHeader) return {packed.begin(), packed.end()};
    const uint32_t headerSize = ReadU32(packed, 0);
    const uint32_t bitCount = static_cast<uint32_t>(packed[14] | packed[15] << 8);
    const uint32_t compression = ReadU32(packed, 16);
    uint32_t colours = ReadU32(packed, 32);
    // A palette count of 0 means the full palette, and a count too large for the depth is cut to
    // it: at 8 bits, 0 and 300 both become 256.
    if (bitCount <= 8 && (colours == 0 || colours > (1u << bitCount))) colours = 1u << bitCount;
    if (bitCount > 8) colours = 0;
    // Three masks of 4 bytes follow only a 40-byte header; longer header versions hold the masks
    // inside themselves.
    const uint64_t masks = headerSize == kInfoHeader && compression == 3 ? 12 : 0;
    // An 8-bit picture with two colours starts its pixels at 14 + 40 + 0 + 8 = 62, a 32-bit one
    // with masks at 14 + 40 + 12 = 66. The sum is 64 bits wide so that a huge header size can't
    // wrap round and pass the check below.
    const uint64_t offset = kFileHeader + uint64_t{headerSize} + masks + uint64_t{colours} * 4;
    const uint64_t total = kFileHeader + packed.size();
    if (offset > total || total > UINT32_MAX) return {packed.begin(), packed.end()};
    std::vector<BYTE> file(kFileHeader, 0);
    file[0] = 'B';
    file[1] = 'M';
    // Both fields are little-endian: the file's size at byte 2 and the offset of the pixels at
    // byte 10. The reserved bytes 6 to 9 keep their zeros.
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = static_cast<BYTE>(total >> (8 * i));
        file[10 + i] = static_cast<BYTE>(offset >> (8 * i));
    }
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

// Each way to fail sets its own last error: no such name, no data for it, or a picture that can't
// be decoded. The colour flags work on the decoded pixels, before the bitmap is made from them.
HBITMAP LoadBitmapResource(HINSTANCE module, LPCWSTR name, UINT flags) {
    HRSRC info = FindResourceW(module, name, RT_BITMAP);
    if (!info) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HGLOBAL data = LoadResource(module, info);
    const DWORD size = SizeofResource(module, info);
    if (!data) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    auto bmp = qz::DecodeBmp(PackedPictureAsFile(
        std::span<const BYTE>(static_cast<const BYTE*>(LockResource(data)), size)));
    if (!bmp) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if ((flags & LR_LOADTRANSPARENT) && !bmp->pixels.empty()) {
        // The colour of the first pixel stands for the window background.
        const COLORREF key = bmp->pixels.front();
        // The key is a copy because the first turn of the loop already overwrites the pixel it
        // came from; a reference would then compare the rest with the window colour.
        for (auto& p : bmp->pixels)
            if (p == key) p = GetSysColor(COLOR_WINDOW);
    }
    // The chain changes a pixel at most once, so a system colour that happens to equal a later
    // grey isn't mapped again. Other colours, such as RGB(16, 16, 16), stay.
    if (flags & LR_LOADMAP3DCOLORS) {
        for (auto& p : bmp->pixels) {
            if (p == RGB(128, 128, 128))
                p = GetSysColor(COLOR_BTNSHADOW);
            else if (p == RGB(192, 192, 192))
                p = GetSysColor(COLOR_BTNFACE);
            else if (p == RGB(223, 223, 223))
                p = GetSysColor(COLOR_3DLIGHT);
        }
    }
    return qz::MakeBitmap(bmp->width, bmp->height, bmp->pixels);
}

// LR_LOADFROMFILE: `name` is the path of a BMP file.
HBITMAP LoadBitmapFile(LPCWSTR name) {
    // 256 shifted by 20 is 268,435,456 bytes (256 MiB), the limit passed to the reader.
    constexpr size_t kMaxBitmapFileBytes = size_t{256} << 20;
    const std::optional<std::string> bytes =
        qz::ReadWholeFile(qz::NativePath(qz::WView(name)), kMaxBitmapFileBytes);
    // Whatever the reason for which the reader gives no bytes, the caller sees
    // ERROR_FILE_NOT_FOUND.
    if (!bytes) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto bmp = qz::DecodeBmp(
        std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes->data()), bytes->size()));
    if (!bmp) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return qz::MakeBitmap(bmp->width, bmp->height, bmp->pixels);
}

// Without a module the result is the cached system handle, whatever `shared` says;
// LoadIconWithScaleDown relies on this when it makes its own copy. With a module the group
// resource only has to exist: its data isn't read, and the icon records its size and where it came
// from.
HICON LoadIconResource(HINSTANCE module, LPCWSTR name, int cx, int cy, bool shared) {
    if (!module) {
        HICON h = SystemIcon(name, cx ? cx : GetSystemMetrics(SM_CXICON));
        if (!h) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return h;
    }
    HRSRC info = FindResourceW(module, name, RT_GROUP_ICON);
    if (!info) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Zeroed, so that the source is just the resource's name if the module's file name can't be
    // had.
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    std::u16string source(qz::WView(path));
    // Only the file name is kept: resource 101 of C:\Windows\app.dll gets the source
    // "app.dll#101".
    const size_t slash = source.find_last_of(u"\\/");
    if (slash != std::u16string::npos) source.erase(0, slash + 1);
    qz::IconInfo icon;
    icon.width = cx ? cx : GetSystemMetrics(SM_CXICON);
    icon.height = cy ? cy : GetSystemMetrics(SM_CYICON);
    icon.source = source + NameText(name);
    icon.shared = shared;
    return qz::MakeIcon(icon);
}

}  // namespace

HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (type) {
        case IMAGE_BITMAP:
            // Tested before the instance, because a bitmap read by its path needs no module.
            if (fuLoad & LR_LOADFROMFILE) return LoadBitmapFile(name);
            if (!hInst) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return nullptr;
            }
            return LoadBitmapResource(hInst, name, fuLoad);
        case IMAGE_ICON:
        case IMAGE_CURSOR: {
            // Only a size of zero is filled in: 24 x 20 stays as asked even with LR_DEFAULTSIZE.
            if (!cx && (fuLoad & LR_DEFAULTSIZE)) cx = GetSystemMetrics(SM_CXICON);
            if (!cy && (fuLoad & LR_DEFAULTSIZE)) cy = GetSystemMetrics(SM_CYICON);
            return LoadIconResource(hInst, name, cx, cy, (fuLoad & LR_SHARED) != 0);
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

// Goes through LoadImageW to share its check for a null name; with no flags the colours stay as
// decoded.
HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return LoadIconResource(hInstance, lpIconName, 0, 0, true);
}

HRESULT WINAPI LoadIconWithScaleDown(HINSTANCE hinst, PCWSTR pszName, int cx, int cy,
                                     HICON* phico) {
    if (!phico) return E_POINTER;
    *phico = LoadIconResource(hinst, pszName, cx, cy, false);
    // A system icon given this way is the caller's to destroy.
    if (*phico && !hinst) {
        // The info is copied, so clearing `shared` leaves the cached system icon as it was. It can
        // be dereferenced because SystemIcon returns only handles that have info or were just
        // made.
        qz::IconInfo info = *qz::IconInfoOf(*phico);
        info.shared = false;
        *phico = qz::MakeIcon(info);
    }
    // The last error is the one LoadIconResource set on failing, so nothing that might change it
    // may come in between.
    return *phico ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    return LoadIconResource(hInstance, lpCursorName, 0, 0, true);
}

// The caller owns both bitmaps on success and must delete them. The hot spot is the middle of the
// icon: 16, 16 for one of 32 x 32.
BOOL WINAPI GetIconInfo(HICON hIcon, ICONINFO* piconinfo) {
    auto info = qz::IconInfoOf(hIcon);
    if (!info || !piconinfo) return FALSE;
    *piconinfo = {};
    piconinfo->fIcon = TRUE;
    piconinfo->xHotspot = static_cast<DWORD>(info->width / 2);
    piconinfo->yHotspot = static_cast<DWORD>(info->height / 2);
    piconinfo->hbmMask = CreateBitmap(info->width, info->height, 1, 1, nullptr);
    // Compatible with the screen, since a bitmap made for a fresh memory DC would be monochrome.
    HDC screen = GetDC(nullptr);
    piconinfo->hbmColor = CreateCompatibleBitmap(screen, info->width, info->height);
    ReleaseDC(nullptr, screen);
    return TRUE;
}
