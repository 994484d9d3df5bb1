// The DEVMODE fixtures of samples/devmodes/ are made here, byte by byte, so that
// what each file holds is readable in one place. The test checks that the
// committed files still match; to regenerate them (and the seed corpus of the
// private-block fuzz target) after a deliberate change, run
//   QZ_WRITE_DEVMODE_FIXTURES=1 framework_tests --gtest_filter='DevmodeFixtures.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "framework/devmode/private_devmode.h"
#include "testing/temp_dir.h"

namespace Qzpf {
namespace {

using Bytes = std::vector<BYTE>;

constexpr WORD kUnidrvCorePart = 48;
constexpr WORD kPsCorePart = 176;
constexpr DWORD kBlockDataSize = 24;

void CopyWide(WCHAR* dst, const char16_t* src) {
    for (int i = 0; src[i] != 0; ++i) dst[i] = src[i];
}

// The public part shared by every fixture: an A4 portrait document.
DEVMODEW PublicPart(WORD driverExtra) {
    DEVMODEW dm;
    std::memset(&dm, 0, sizeof dm);
    CopyWide(dm.dmDeviceName, u"QZ Office 5000");
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = 0x0600;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = driverExtra;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                  DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmCopies = 1;
    dm.dmDefaultSource = DMBIN_AUTO;
    dm.dmPrintQuality = 600;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmYResolution = 600;
    dm.dmCollate = DMCOLLATE_TRUE;
    CopyWide(dm.dmFormName, u"A4");
    return dm;
}

// The core driver's part: filler bytes with its size word at the core's offset.
Bytes CorePart(int core, WORD sizeWord) {
    WORD size = core == kCoreUnidrv ? kUnidrvCorePart : kPsCorePart;
    Bytes part(size);
    for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<BYTE>(0xC0 + (i % 16));
    size_t at = core == kCoreUnidrv ? kUnidrvCoreSizeOffset : kPsCoreSizeOffset;
    std::memcpy(part.data() + at, &sizeWord, sizeof sizeWord);
    return part;
}

// A current block: header, model number 0x5000, both flags 0, 24 data bytes 1..24.
Bytes CurrentBlock() {
    QzPrivateDevmode header{};
    InitPrivateDevmodeHeader(header, kPrivateDevmodeHeaderSize + kBlockDataSize);
    header.modelNumber = 0x5000;
    Bytes block(kPrivateDevmodeHeaderSize + kBlockDataSize);
    std::memcpy(block.data(), &header, sizeof header);
    for (DWORD i = 0; i < kBlockDataSize; ++i) block[kPrivateDevmodeHeaderSize + i] = BYTE(i + 1);
    return block;
}

// A block written before 6.5.0.0: no model number, flags at 24 and 25 (first-use
// 1, Letter 1), data from 28.
Bytes OldBlock() {
    QzPrivateDevmode header{};
    InitPrivateDevmodeHeader(header, kPrivateDevmodeOldHeaderSize + kBlockDataSize,
                             kPrivateDevmodeV60);
    Bytes block(kPrivateDevmodeOldHeaderSize + kBlockDataSize);
    std::memcpy(block.data(), &header, 24);
    block[24] = 1;
    block[25] = 1;
    for (DWORD i = 0; i < kBlockDataSize; ++i) block[28 + i] = BYTE(i + 1);
    return block;
}

Bytes Devmode(int core, const Bytes& block, WORD coreSizeWord = 0, int extraDelta = 0) {
    Bytes core_part = CorePart(
        core, coreSizeWord ? coreSizeWord : (core == kCoreUnidrv ? kUnidrvCorePart : kPsCorePart));
    DEVMODEW dm = PublicPart(static_cast<WORD>(core_part.size() + block.size() + extraDelta));
    Bytes out(sizeof dm + core_part.size() + block.size());
    std::memcpy(out.data(), &dm, sizeof dm);
    std::copy(core_part.begin(), core_part.end(), out.begin() + sizeof dm);
    std::copy(block.begin(), block.end(), out.begin() + sizeof dm + core_part.size());
    if (extraDelta < 0) out.resize(out.size() + extraDelta);
    return out;
}

void PutDword(Bytes& bytes, size_t offset, DWORD value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

std::map<std::string, Bytes> MakeFixtures() {
    std::map<std::string, Bytes> f;
    f["unidrv.bin"] = Devmode(kCoreUnidrv, CurrentBlock());
    f["pscript.bin"] = Devmode(kCorePostScript, CurrentBlock());
    f["unidrv_old_version.bin"] = Devmode(kCoreUnidrv, OldBlock());

    // dmDriverExtra 20 bytes short of the block (the file ends there too).
    f["unidrv_extra_too_small.bin"] = Devmode(kCoreUnidrv, CurrentBlock(), 0, -20);

    Bytes large = CurrentBlock();
    PutDword(large, 0, 4096);
    PutDword(large, 12, 4096);
    f["unidrv_block_size_too_large.bin"] = Devmode(kCoreUnidrv, large);

    f["pscript_core_size_too_large.bin"] = Devmode(kCorePostScript, CurrentBlock(), 0xFFF0);

    Bytes foreign = CurrentBlock();
    PutDword(foreign, 4, 0x41424344);
    PutDword(foreign, 16, 0x41424344);
    f["unidrv_foreign_signature.bin"] = Devmode(kCoreUnidrv, foreign);

    Bytes mismatch = CurrentBlock();
    PutDword(mismatch, 16, 0);
    f["unidrv_signature_copy_mismatch.bin"] = Devmode(kCoreUnidrv, mismatch);

    Bytes truncated = Devmode(kCoreUnidrv, CurrentBlock());
    truncated.resize(truncated.size() - 10);
    f["unidrv_truncated.bin"] = truncated;
    return f;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(DevmodeFixtures, CommittedFilesMatchTheirGenerator) {
    const auto samples = qztest::sourceDir() / "samples" / "devmodes";
    const auto corpus =
        qztest::sourceDir() / "framework" / "devmode" / "fuzz" / "corpus" / "private_block";
    const auto fixtures = MakeFixtures();
    if (std::getenv("QZ_WRITE_DEVMODE_FIXTURES") != nullptr) {
        for (const auto& [name, bytes] : fixtures) {
            WriteFile(samples / name, bytes);
            WriteFile(corpus / name, bytes);
        }
    }
    for (const auto& [name, bytes] : fixtures) {
        EXPECT_EQ(ReadFile(samples / name), bytes) << name << " differs from its generator";
    }
}

}  // namespace
}  // namespace Qzpf
