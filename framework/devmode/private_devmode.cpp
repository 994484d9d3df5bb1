/*
 * Finds the private block inside a DEVMODE and interprets its header by version. The search runs
 * from GetCorePartSize, which checks the outer sizes, through LocateBlock, which checks the block
 * itself, to the span and pointer finders. What these return are views into the caller's buffer,
 * so they last only as long as it does. The accessors then go by GetPrivateDevmodeVersion to
 * choose between the 28-byte and 32-byte header layouts, and PackVersionString yields words that
 * compare as plain integers.
 */
#include "framework/devmode/private_devmode.h"

#include <algorithm>
#include <cstring>

#include "platform/base/sysinfo.h"

namespace Qzpf {

namespace {

// DEVMODE bytes are read with memcpy: they come from outside buffers of any
// alignment.
WORD ReadWord(std::span<const BYTE> bytes, size_t offset) {
    WORD value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

DWORD ReadDword(std::span<const BYTE> bytes, size_t offset) {
    DWORD value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Bytes of the public part that must be present to read dmSize and dmDriverExtra.
constexpr size_t kMinPublicBytes = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// Offset and length of the block inside `devmode`, or nothing.
struct BlockPlace {
    size_t offset = 0;
    size_t size = 0;
};

// Shared by the const and mutable finders. GetCorePartSize has to succeed first: it proves that
// both size words can be read and that dmSize plus the extra area fits the buffer.
std::optional<BlockPlace> LocateBlock(std::span<const BYTE> devmode, int coreKind) {
    std::optional<size_t> corePart = GetCorePartSize(devmode, coreKind);
    if (!corePart) return std::nullopt;
    size_t dmSize = ReadWord(devmode, offsetof(DEVMODEW, dmSize));
    size_t extra = ReadWord(devmode, offsetof(DEVMODEW, dmDriverExtra));
    // A full 32 bytes must remain even for an old 28-byte header, which is what lets the whole
    // struct be copied below. With a core part of 100, an extra area of 131 is refused and 132
    // passes.
    if (*corePart + kPrivateDevmodeHeaderSize > extra) return std::nullopt;

    size_t offset = dmSize + *corePart;  // within the buffer: checked by GetCorePartSize
    if (ReadDword(devmode, offset + offsetof(QzPrivateDevmode, signature)) !=
        kPrivateDevmodeSignature)
        return std::nullopt;

    // The block's own size word must cover its header and stay within what is
    // left of the driver-extra area: readers index the settings data by it.
    size_t blockSize = ReadDword(devmode, offset);
    // The header is copied out because the smallest allowed size depends on the block's version.
    QzPrivateDevmode header;
    std::memcpy(&header, devmode.data() + offset, sizeof header);
    size_t minimum = HasPrivateDevmodeModelNumber(header) ? kPrivateDevmodeHeaderSize
                                                          : kPrivateDevmodeOldHeaderSize;
    // With 300 extra bytes and a core part of 100, an old block may claim 28 to 200 bytes, a newer
    // one 32 to 200.
    if (blockSize < minimum || blockSize > extra - *corePart) return std::nullopt;
    return BlockPlace{offset, blockSize};
}

// A leading run of decimal digits; anything else reads as 0, like atoi. Large
// values keep their low bits, which is all the packing uses.
DWORD ReadComponent(std::string_view text) {
    DWORD value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<DWORD>(c - '0');
    }
    return value;
}

}  // namespace

DWORD PackVersionString(std::string_view dotted) {
    DWORD parts[4] = {0, 0, 0, 0};
    int n = 0;
    size_t start = 0;
    // Only a component followed by a dot is read: "6.7.3.1" gives 6, 7, 3 and 0.
    for (size_t dot = dotted.find('.'); dot != std::string_view::npos && n < 4;
         dot = dotted.find('.', start)) {
        parts[n++] = ReadComponent(dotted.substr(start, dot - start));
        start = dot + 1;
    }
    DWORD word = (parts[0] << 4) | (parts[1] & 0xF);
    word = (word << 8) | (parts[2] & 0xFF);
    return (word << 16) | (parts[3] & 0xFFFF);
}

DWORD GetDriverVersionNumber() {
    // Packed once, on the first call.
    static const DWORD version = PackVersionString(kDriverVersionText);
    return version;
}

std::optional<size_t> GetCorePartSize(std::span<const BYTE> devmode, int coreKind) {
    if (coreKind != kCoreUnidrv && coreKind != kCorePostScript) return std::nullopt;
    if (devmode.size() < kMinPublicBytes) return std::nullopt;
    // Held as size_t so that the sum of two 16-bit sizes cannot wrap in the check below.
    size_t dmSize = ReadWord(devmode, offsetof(DEVMODEW, dmSize));
    size_t extra = ReadWord(devmode, offsetof(DEVMODEW, dmDriverExtra));
    // A public part too short to hold its own size fields is not a DEVMODE.
    if (dmSize < kMinPublicBytes || dmSize + extra > devmode.size()) return std::nullopt;

    std::span<const BYTE> area = devmode.subspan(dmSize, extra);
    // The minimum equals the end of the size word (8 + 2, or 114 + 2), so the read stays inside
    // the area. In a smaller area the core part counts as 0 and a block would start right at
    // dmSize.
    if (coreKind == kCoreUnidrv)
        return extra > kUnidrvCoreSizeMinExtra ? ReadWord(area, kUnidrvCoreSizeOffset) : 0;
    return extra > kPsCoreSizeMinExtra ? ReadWord(area, kPsCoreSizeOffset) : 0;
}

std::span<const BYTE> FindPrivateDevmodeBytes(std::span<const BYTE> devmode, int coreKind) {
    std::optional<BlockPlace> place = LocateBlock(devmode, coreKind);
    if (!place) return {};
    return devmode.subspan(place->offset, place->size);
}

std::span<BYTE> FindPrivateDevmodeBytes(std::span<BYTE> devmode, int coreKind) {
    std::optional<BlockPlace> place = LocateBlock(devmode, coreKind);
    if (!place) return {};
    return devmode.subspan(place->offset, place->size);
}

const QzPrivateDevmode* FindPrivateDevmodeBlock(const DEVMODEW* devmode, size_t bufferSize,
                                                int coreKind) {
    if (devmode == nullptr) return nullptr;
    std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(devmode), bufferSize);
    std::span<const BYTE> block = FindPrivateDevmodeBytes(bytes, coreKind);
    // The result may be unaligned, which the packed struct allows. All 32 header bytes are
    // readable even when the block's size word says 28.
    return block.empty() ? nullptr : reinterpret_cast<const QzPrivateDevmode*>(block.data());
}

QzPrivateDevmode* FindPrivateDevmodeBlock(DEVMODEW* devmode, size_t bufferSize, int coreKind) {
    // The const pointer selects the const overload; passing `devmode` itself would call this
    // function again without end.
    const DEVMODEW* constDevmode = devmode;
    return const_cast<QzPrivateDevmode*>(
        FindPrivateDevmodeBlock(constDevmode, bufferSize, coreKind));
}

DWORD GetPrivateDevmodeVersion(const QzPrivateDevmode& block) {
    if (block.signatureCopy != block.signature) return kPrivateDevmodeUnversioned;
    return block.versionCopy;
}

bool IsPrivateDevmodeVersionAtLeast(const QzPrivateDevmode* block, std::string_view dotted) {
    // Major sits in the highest bits, then minor, so an unsigned comparison orders versions
    // correctly.
    return block != nullptr && GetPrivateDevmodeVersion(*block) >= PackVersionString(dotted);
}

bool IsPrivateDevmodeSupported(const QzPrivateDevmode* block) {
    return block != nullptr && GetPrivateDevmodeVersion(*block) >= kPrivateDevmodeV60;
}

bool HasPrivateDevmodeModelNumber(const QzPrivateDevmode& block) {
    return GetPrivateDevmodeVersion(block) >= kPrivateDevmodeV65;
}

bool IsCompatibleDefaultVersion(const QzPrivateDevmode& block) {
    // Major, minor and third component must match; the fourth is ignored. For the driver's
    // 0x67030000 the compared half is 0x6703.
    return (block.version >> 16) == (GetDriverVersionNumber() >> 16);
}

bool IsCurrentPrivateHeader(const QzPrivateDevmode& block, DWORD currentSize) {
    // Tests the primary words, not the copies that GetPrivateDevmodeVersion relies on.
    return block.signature == kPrivateDevmodeSignature &&
           block.version == GetDriverVersionNumber() && block.size == currentSize;
}

size_t GetPrivateDevmodeDataOffset(const QzPrivateDevmode& block) {
    return HasPrivateDevmodeModelNumber(block) ? kPrivateDevmodeHeaderSize
                                               : kPrivateDevmodeOldHeaderSize;
}

BYTE GetPrivateDevmodeFirstUse(const QzPrivateDevmode& block) {
    if (HasPrivateDevmodeModelNumber(block)) return block.firstUse;
    // In an old block the flags occupy the first two bytes of what the struct calls modelNumber;
    // little-endian order puts byte 24 in the low eight bits.
    return static_cast<BYTE>(block.modelNumber & 0xFF);  // byte 24 of an old block
}

BYTE GetPrivateDevmodeLetterFlag(const QzPrivateDevmode& block) {
    if (HasPrivateDevmodeModelNumber(block)) return block.letterFlag;
    return static_cast<BYTE>((block.modelNumber >> 8) & 0xFF);  // byte 25 of an old block
}

std::optional<DWORD> GetPrivateDevmodeModelNumber(const QzPrivateDevmode& block) {
    // Old blocks hold flags and settings data at this position, so the value would be meaningless
    // as a model number.
    if (!HasPrivateDevmodeModelNumber(block)) return std::nullopt;
    DWORD model = block.modelNumber;  // a copy: the packed member may be unaligned
    return model;
}

std::span<const BYTE> GetPrivateDevmodeData(std::span<const BYTE> block) {
    if (block.size() < kPrivateDevmodeOldHeaderSize) return {};
    QzPrivateDevmode header{};
    // A block of 28 to 31 bytes fills only part of the struct and the rest stays zero. The version
    // words end at byte 24, so the layout choice always rests on copied bytes.
    std::memcpy(&header, block.data(), std::min(block.size(), sizeof header));
    size_t offset = GetPrivateDevmodeDataOffset(header);
    // A block that is all header has no data. An old block of 40 bytes gives the 12 from offset
    // 28.
    if (block.size() <= offset) return {};
    return block.subspan(offset);
}

std::span<BYTE> GetPrivateDevmodeData(std::span<BYTE> block) {
    std::span<const BYTE> data = GetPrivateDevmodeData(std::span<const BYTE>(block));
    if (data.empty()) return {};
    // Turns the const result back into an offset, so the layout rules live in one overload only.
    return block.subspan(static_cast<size_t>(data.data() - block.data()));
}

bool IsLetterLocale() {
    WCHAR text[8] = {};
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, text, 8);
    // The returned count includes the terminator, so "1" gives 2. A failed call returns 0 and
    // reads as not Letter.
    return n == 2 && text[0] == u'1' && text[1] == 0;
}

void InitPrivateDevmodeHeader(QzPrivateDevmode& block, DWORD size, DWORD version) {
    block.size = block.sizeCopy = size;
    block.signature = block.signatureCopy = kPrivateDevmodeSignature;
    block.version = block.versionCopy = version;
}

}  // namespace Qzpf
