// The plug-ins' private DEVMODE block: its 32-byte header, where it lies inside a
// full DEVMODE (after the core driver's own part of the driver-extra area), and
// its packed version word. Every size read from a DEVMODE or a block is checked
// against the bytes actually given, so a damaged or hostile DEVMODE from an
// application yields "no block", never a read outside it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

// The header of the block. Packed: the block starts wherever the core part ends,
// which need not be a multiple of 4 inside the DEVMODE.
#pragma pack(push, 1)
struct QzPrivateDevmode {
    DWORD size;           // total bytes of the block, header included
    DWORD signature;      // kPrivateDevmodeSignature
    DWORD version;        // packed driver version
    DWORD sizeCopy;       // equal to size
    DWORD signatureCopy;  // equal to signature; a block where it differs is 5.0.0.0
    DWORD versionCopy;    // equal to version; the version the tests read
    // From version 6.5.0.0 on. Older blocks have the two flags at 24 and 25 and
    // their settings data at 28: use the accessors below, not these members.
    DWORD modelNumber;  // the description's "*ModelID:"
    BYTE firstUse;      // 1 until the block's defaults were applied to its DEVMODE
    BYTE letterFlag;    // 1 when the default paper was chosen for a Letter locale
    WORD reserved;
};
#pragma pack(pop)
static_assert(sizeof(QzPrivateDevmode) == 32);
static_assert(offsetof(QzPrivateDevmode, versionCopy) == 20);
static_assert(offsetof(QzPrivateDevmode, modelNumber) == 24);
static_assert(offsetof(QzPrivateDevmode, firstUse) == 28);
static_assert(offsetof(QzPrivateDevmode, letterFlag) == 29);

// The letters "QZPF" read from the most significant byte.
inline constexpr DWORD kPrivateDevmodeSignature = 0x515A5046;
inline constexpr DWORD kPrivateDevmodeHeaderSize = 32;
// A new block's size: the header and the settings' bytes, rounded up to whole
// DWORDs.
inline constexpr DWORD PrivateDevmodeBlockSize(DWORD settingsBytes) {
    return (kPrivateDevmodeHeaderSize + settingsBytes + 3) & ~DWORD{3};
}
// Header of a block written before version 6.5.0.0 (no model number).
inline constexpr DWORD kPrivateDevmodeOldHeaderSize = 28;
// The version of a block whose signature copy differs from its signature.
inline constexpr DWORD kPrivateDevmodeUnversioned = 0x50000000;
inline constexpr DWORD kPrivateDevmodeV60 = 0x60000000;  // "6.0.0.0"
inline constexpr DWORD kPrivateDevmodeV65 = 0x65000000;  // "6.5.0.0"
inline constexpr char kDriverVersionText[] = "6.7.3.1";

// Core kinds: which core driver's part precedes the block.
inline constexpr int kCoreUnidrv = 0;
inline constexpr int kCorePostScript = 1;

// Where the core part's 16-bit size word sits in the driver-extra area, and the
// driver-extra size above which it is read at all (else the core part is 0).
inline constexpr size_t kUnidrvCoreSizeOffset = 8;
inline constexpr size_t kUnidrvCoreSizeMinExtra = 10;
inline constexpr size_t kPsCoreSizeOffset = 114;
inline constexpr size_t kPsCoreSizeMinExtra = 116;

// Packs a dotted version text: a component counts only when a dot follows it, so
// of "a.b.c.d" only a, b and c are read and d is 0 (missing ones count 0 too).
// The word is ((a << 4 | (b & 0xF)) << 8 | (c & 0xFF)) << 16 | (d & 0xFFFF).
DWORD PackVersionString(std::string_view dotted);
// The packed driver version "6.7.3.1": 0x67030000, the word written into every block.
DWORD GetDriverVersionNumber();

// Size of the core driver's part of the driver-extra area of `devmode` (the whole
// DEVMODE, public part first), or nullopt when the DEVMODE's own sizes do not fit
// the bytes given or the core kind is unknown.
std::optional<size_t> GetCorePartSize(std::span<const BYTE> devmode, int coreKind);

// The private block of a full DEVMODE: its bytes (exactly its size word long), or
// an empty span when there is none. Found at dmSize + the core part's size; it is
// accepted only when
//  - dmSize and dmDriverExtra lie within the bytes given,
//  - core part size + 32 is not more than dmDriverExtra,
//  - the DWORD at byte 4 of the block is the signature, and
//  - the block's size word is at least its header and within the rest of the
//    driver-extra area.
std::span<BYTE> FindPrivateDevmodeBytes(std::span<BYTE> devmode, int coreKind);
std::span<const BYTE> FindPrivateDevmodeBytes(std::span<const BYTE> devmode, int coreKind);

// Pointer forms for callers holding a DEVMODEW: `bufferSize` is the number of
// bytes readable from `devmode` (for a DEVMODE that the caller itself allocated
// from its sizes, dmSize + dmDriverExtra). Null for a null DEVMODE.
QzPrivateDevmode* FindPrivateDevmodeBlock(DEVMODEW* devmode, size_t bufferSize, int coreKind);
const QzPrivateDevmode* FindPrivateDevmodeBlock(const DEVMODEW* devmode, size_t bufferSize,
                                                int coreKind);

// The block's version: its version copy, or 5.0.0.0 when the signature copy
// differs from the signature.
DWORD GetPrivateDevmodeVersion(const QzPrivateDevmode& block);
// False for a null block.
bool IsPrivateDevmodeVersionAtLeast(const QzPrivateDevmode* block, std::string_view dotted);
// At least "6.0.0.0".
bool IsPrivateDevmodeSupported(const QzPrivateDevmode* block);
// At least "6.5.0.0": the block carries a model number and its data begins at 32.
bool HasPrivateDevmodeModelNumber(const QzPrivateDevmode& block);
// A stored default block is used only when the top 16 bits of its version word at
// byte 8 equal the driver's.
bool IsCompatibleDefaultVersion(const QzPrivateDevmode& block);
// The signature, exactly the driver's version word at byte 8 and exactly
// `currentSize` at byte 0: a block written by this driver with today's layout.
bool IsCurrentPrivateHeader(const QzPrivateDevmode& block, DWORD currentSize);

// Layout of the block by its version (32 from 6.5.0.0 on, 28 before).
size_t GetPrivateDevmodeDataOffset(const QzPrivateDevmode& block);
BYTE GetPrivateDevmodeFirstUse(const QzPrivateDevmode& block);
BYTE GetPrivateDevmodeLetterFlag(const QzPrivateDevmode& block);
std::optional<DWORD> GetPrivateDevmodeModelNumber(const QzPrivateDevmode& block);
// The settings data area of a block found by FindPrivateDevmodeBytes (empty when
// the block is shorter than its header).
std::span<BYTE> GetPrivateDevmodeData(std::span<BYTE> block);
std::span<const BYTE> GetPrivateDevmodeData(std::span<const BYTE> block);

// True when the user locale's default paper (LOCALE_IPAPERSIZE) is "1", Letter.
bool IsLetterLocale();

// Writes size, signature, version and their copies (the other header bytes are
// left alone).
void InitPrivateDevmodeHeader(QzPrivateDevmode& block, DWORD size,
                              DWORD version = GetDriverVersionNumber());

}  // namespace Qzpf
