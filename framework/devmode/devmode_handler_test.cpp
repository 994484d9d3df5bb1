// The DEVMODE handler through both plug-ins' DevMode entries on the sample
// printer: the private part's size, the stored default (printer data and the
// ".dqdm" file), conversion of older and foreign blocks, the merge with the
// Unidrv paper rules, and DEVMODEs whose size words lie.
#include "framework/devmode/devmode_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/devmode/testing/devmode_fixture.h"
#include "framework/model/testing/settings_session.h"

namespace qztest {
namespace {

using Qzpf::CDevmodeHandler;
using Qzpf::kDevmodeCallerConfig;
using Qzpf::kDevmodeCallerRender;
using Qzpf::QzPrivateDevmode;
using Bytes = std::vector<BYTE>;
using Plugin = DevmodeHarness::Plugin;

// The version word this build writes. A stored default whose word differs only in the low half
// stays usable (0x6703FFFF is taken, 0x66000000 is not), while IsValidPrivateHeader refuses even
// kVersion + 1.
constexpr DWORD kVersion = 0x67030000;
constexpr DWORD kSampleModel = 0x0803;  // "*ModelID:" of the sample's description

// Describes a block for MakeBlock. The defaults give a 40-byte block: a 32-byte header and 8 data
// bytes, accepted as a stored default. The size word and the real length are set apart, so a block
// can claim more or less than it holds. Because 0 stands for "derive it", a size copy of 0 cannot
// be asked for.
struct BlockSpec {
    DWORD size = 40;
    DWORD version = kVersion;
    DWORD signature = Qzpf::kPrivateDevmodeSignature;
    DWORD signatureCopy = Qzpf::kPrivateDevmodeSignature;
    DWORD sizeCopy = 0;  // 0: equal to size
    DWORD model = kSampleModel;
    BYTE firstUse = 0;
    BYTE letter = 0;
    size_t bytes = 0;  // 0: size
};

// Copies byte by byte because `at` need not be aligned for a DWORD. Nothing is bounds-checked, so
// the caller must have at + 4 <= b.size().
void PutDword(Bytes& b, size_t at, DWORD v) {
    std::memcpy(b.data() + at, &v, 4);
}
// The counterpart of PutDword: `p` may be unaligned and must have four readable bytes behind it.
DWORD GetDword(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

// A block whose data bytes count up from 1 (from byte 24 on for an old one).
Bytes MakeBlock(const BlockSpec& s) {
    // The vector's length follows `bytes` when it is given, whatever the size word says. It must
    // reach past the flag bytes written below: at least 30 bytes for a current block, 26 for an
    // old one.
    Bytes b(s.bytes ? s.bytes : s.size);
    // Consecutive bytes differ, so a copy that lands 4 bytes off fails a comparison: byte 24 holds
    // 1, byte 32 holds 9. The fill has to come before the model number and flags, which overwrite
    // its first bytes.
    for (size_t i = 24; i < b.size(); ++i) b[i] = static_cast<BYTE>(i - 23);
    PutDword(b, 0, s.size);
    PutDword(b, 4, s.signature);
    PutDword(b, 8, s.version);
    PutDword(b, 12, s.sizeCopy ? s.sizeCopy : s.size);
    PutDword(b, 16, s.signatureCopy);
    PutDword(b, 20, s.version);
    // From 0x65000000 on, the model number takes bytes 24 to 27 and pushes the flags to 28 and 29.
    // An older block has its flags at 24 and 25, which is why converting one moves its data up by
    // 4 bytes.
    if (s.version >= 0x65000000) {
        PutDword(b, 24, s.model);
        b[28] = s.firstUse;
        b[29] = s.letter;
    } else {
        b[24] = s.firstUse;
        b[25] = s.letter;
    }
    return b;
}

// The pointer looks into the vector's own storage, so it is good only until the vector grows.
// WithBlock therefore calls this again for each access and inserts the block afterwards.
DEVMODEW* Public(Bytes& devmode) {
    return reinterpret_cast<DEVMODEW*>(devmode.data());
}

// Builds DEVMODEs around hand-made blocks and takes their private parts out again. The tests call
// Install before these helpers, since the harness, printer and description cache come from it.
class DevmodeHandlerTest : public DevmodeTest {
  protected:
    // The core's DEVMODE with `block` as its private part.
    Bytes WithBlock(const Bytes& block) {
        Bytes dm = harness_->CoreDevmode();
        // Grows by the bytes really appended and not by the block's size word. A block with a
        // lying size word thus sits in a DEVMODE whose own extent is true, and the two kinds of
        // lie can be tested apart.
        Public(dm)->dmDriverExtra = static_cast<WORD>(Public(dm)->dmDriverExtra + block.size());
        dm.insert(dm.end(), block.begin(), block.end());
        return dm;
    }
    // Returns a copy running to the vector's end, with no regard for the size words. A `before`
    // taken this way stays as it was when a later convert or merge changes the DEVMODE.
    Bytes BlockOf(Bytes& devmode) {
        const size_t at = harness_->PrivateOffset(devmode);
        return Bytes(devmode.begin() + static_cast<std::ptrdiff_t>(at), devmode.end());
    }
    // A default DEVMODE whose flags are the opposite of a fresh header's.
    Bytes FlaggedOut() {
        // A fresh header has first-use 1 and letter 0, so this sets 0 and 1. A rewritten header
        // then shows in both flags, and an untouched one does too.
        Bytes dm = Default();
        const size_t at = harness_->PrivateOffset(dm);
        dm[at + 28] = 0;
        dm[at + 29] = 1;
        return dm;
    }
    // The private part's size a handler computes with no default anywhere.
    DWORD ComputedSize() { return NewHandler(kDevmodeCallerConfig)->GetPrivateDevmodeSize(); }
    // A whole default DEVMODE of the configuration plug-in.
    Bytes Default(Plugin plugin = Plugin::Config) {
        // Making a default has a side effect: where none is stored and the rights allow it, the
        // configuration plug-in builds one and stores it, so later calls and handlers read that
        // block back. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        Bytes dm;
        EXPECT_EQ(harness_->MakeDefault(plugin, dm), S_OK);
        return dm;
    }
};

// ---- OEMDM_SIZE -------------------------------------------------------------------------

TEST_F(DevmodeHandlerTest, SizeComesFromTheStoreUntilADefaultExists) {
    Install();
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(
        session.Open(printer_, cache_->GetDescription(printer_), SessionCore::Unidrv, &error))
        << error;
    // Must be asked before anything is stored: once a default exists, a new handler answers with
    // that default's size word instead of computing one.
    const DWORD computed = ComputedSize();
    // The private part the settings session lays out holds the same data.
    EXPECT_EQ(computed, (session.PrivateBlock().size() + 3) & ~size_t{3});
    // The layout's length is rounded up to whole DWORDs: 41 bytes would give (41 + 3) & ~3 = 44,
    // and 44 stays 44.
    EXPECT_EQ(computed % 4, 0u);
    for (Plugin plugin : {Plugin::Render, Plugin::Config}) {
        DWORD size = 0;
        EXPECT_EQ(harness_->QuerySize(plugin, &size), S_OK);
        EXPECT_EQ(size, computed);
    }
    // From here on the stored block's size word decides, so the answer is 44 whatever the
    // description would need.
    StoreDefault(MakeBlock({.size = 44}));
    EXPECT_EQ(NewHandler(kDevmodeCallerRender)->GetPrivateDevmodeSize(), 44u);
}

// ---- OEMDM_DEFAULT ----------------------------------------------------------------------

TEST_F(DevmodeHandlerTest, BuiltDefaultCarriesTheDescriptionsDefaultsAndIsStored) {
    Install();
    // Taken before Default(), which stores a block that later handlers would answer from.
    const DWORD computed = ComputedSize();
    Bytes dm = Default();
    Bytes block = BlockOf(dm);
    ASSERT_EQ(block.size(), computed);
    QzPrivateDevmode header;
    // Copied into a struct of its own rather than read through a cast, as the byte vector promises
    // nothing about the struct's alignment.
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.size, computed);
    EXPECT_EQ(header.sizeCopy, computed);
    EXPECT_EQ(header.signature, Qzpf::kPrivateDevmodeSignature);
    EXPECT_EQ(header.version, kVersion);
    EXPECT_EQ(header.versionCopy, kVersion);
    EXPECT_EQ(header.modelNumber, kSampleModel);
    // First-use 1 marks a block whose first-use defaults are still to be applied. Letter 0 matches
    // the paper locale the tests run in.
    EXPECT_EQ(header.firstUse, 1);
    EXPECT_EQ(header.letterFlag, 0);

    // The data area is what a fresh settings session writes as the defaults.
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(
        session.Open(printer_, cache_->GetDescription(printer_), SessionCore::Unidrv, &error))
        << error;
    std::span<BYTE> fresh = session.PrivateBlock();
    // The session's block is not rounded up to a DWORD, so the built one may be up to 3 bytes
    // longer. Only the session's length is compared.
    ASSERT_LE(fresh.size(), block.size());
    // Except the watermark font: the session keeps its built-in default where
    // the description has none, the built block keeps the zeros that read as it.
    std::vector<BYTE> expected(fresh.begin(), fresh.end());
    // The whole structure, zeros included, is the search key, so the test need not know where in
    // the block the font lies. Each field has to equal the session's built-in default byte for
    // byte.
    LOGFONTW font{};
    font.lfHeight = 72;
    font.lfWeight = 400;
    font.lfQuality = 2;
    const std::u16string face = u"QZ Gothic";  // the sample's string 50109
    std::copy(face.begin(), face.end(), font.lfFaceName);
    const auto* fontBytes = reinterpret_cast<const BYTE*>(&font);
    auto at =
        std::search(expected.begin() + 32, expected.end(), fontBytes, fontBytes + sizeof font);
    // Has to stop the test: with the font not found, the fill below would write past the end of
    // `expected`.
    ASSERT_NE(at, expected.end());
    std::fill_n(at, sizeof font, BYTE{0});
    // Starts at byte 32 because the header fields were checked one by one above.
    EXPECT_TRUE(std::equal(expected.begin() + 32, expected.end(), block.begin() + 32));

    // Kept for the next handler: in printer data and in the ".dqdm" file.
    EXPECT_EQ(StoredDefault(), block);
    EXPECT_EQ(Read(DqdmPath()), std::string(block.begin(), block.end()));
    EXPECT_TRUE(NewHandler(kDevmodeCallerConfig)->IsValidPrivateHeader(block));
}

// The limits of a usable default: the size word must exceed the 32-byte header (32 is refused, 33
// taken), must not exceed the bytes stored, and the version must be compatible. A size word
// shorter than the bytes is fine and shortens the block.
TEST_F(DevmodeHandlerTest, StoredDefaultIsUsedOnlyWhenWholeAndCompatible) {
    Install();
    const DWORD computed = ComputedSize();
    struct Case {
        const char* name;
        Bytes stored;
        bool used;
    } cases[] = {
        {"bare header of 32 bytes", MakeBlock({.size = 32}), false},
        {"33 bytes", MakeBlock({.size = 33}), true},
        {"other minor version", MakeBlock({.size = 40, .version = 0x66000000}), false},
        {"other build number", MakeBlock({.size = 40, .version = 0x6703FFFF}), true},
        {"size word past the bytes", MakeBlock({.size = 100, .bytes = 40}), false},
        {"size word below the header", MakeBlock({.size = 20, .bytes = 40}), false},
        {"size word past the cache", MakeBlock({.size = 0x10004, .bytes = 40}), false},
        {"shorter size word", MakeBlock({.size = 36, .bytes = 40}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreDefault(c.stored);
        // A handler keeps the default it has read, so each case needs a new one to see the block
        // just stored.
        auto handler = NewHandler(kDevmodeCallerConfig);
        EXPECT_EQ(handler->ReadDefaultFromPrinterData() != nullptr, c.used);
        const DWORD size = GetDword(c.stored.data());
        // A refused block leaves no trace: the size falls back to the computed one instead of the
        // block's own claim.
        EXPECT_EQ(handler->GetPrivateDevmodeSize(), c.used ? size : computed);
        if (!c.used) continue;
        // Eight spare bytes, counted in cbBufSize as well, so that only the size word limits the
        // copy. In the last case 36 of the 40 stored bytes are copied and out[36] must still be
        // 0xEE.
        Bytes out(size + 8, 0xEE);
        OEMDMPARAM param{};
        param.pOEMDMOut = out.data();
        param.cbBufSize = static_cast<DWORD>(out.size());
        // Asking for the rebuild check does no harm here: MakeBlock leaves first-use at 0, and
        // only a first-use default can be refused for its paper locale.
        ASSERT_EQ(handler->GetDefaultPrivateDevmode(&param, true), S_OK);
        EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.begin() + size, out.begin()));
        EXPECT_EQ(out[size], 0xEE) << "copied past the size word";
    }
}

// Printer data is empty here, so both plug-ins must find the block in the file.
TEST_F(DevmodeHandlerTest, DefaultFallsBackToTheDqdmFile) {
    Install();
    const Bytes file = MakeBlock({.size = 48});
    Write(DqdmPath(), std::string(file.begin(), file.end()));
    for (Plugin plugin : {Plugin::Render, Plugin::Config}) {
        Bytes dm = Default(plugin);
        EXPECT_EQ(BlockOf(dm), file);
    }
    EXPECT_TRUE(StoredDefault().empty()) << "reading does not store";
    // Unlike a plain read, this call also copies the file's block into the printer's data, which
    // the next line shows.
    EXPECT_TRUE(NewHandler(kDevmodeCallerConfig)->HasValidDefault());
    EXPECT_EQ(StoredDefault(), file);
}

TEST_F(DevmodeHandlerTest, TooSmallABufferIsOutOfMemory) {
    Install();
    StoreDefault(MakeBlock({.size = 40}));
    auto handler = NewHandler(kDevmodeCallerConfig);
    Bytes out(64);
    OEMDMPARAM param{};
    param.pOEMDMOut = out.data();
    // Four bytes short of the stored default's 40. pPublicDMOut is null as well, yet building
    // reports E_OUTOFMEMORY, so the size is checked before the public DEVMODE is needed.
    param.cbBufSize = 36;
    EXPECT_EQ(handler->GetDefaultPrivateDevmode(&param, false), E_OUTOFMEMORY);
    EXPECT_EQ(handler->BuildDefaultPrivateDevmode(&param, &harness_->ConfigManager()),
              E_OUTOFMEMORY);
    EXPECT_EQ(handler->GetDefaultPrivateDevmode(nullptr, false), E_FAIL);
    EXPECT_EQ(handler->BuildDefaultPrivateDevmode(nullptr, nullptr), E_FAIL);
    // Without a public DEVMODE there is nothing to build on.
    param.cbBufSize = 64;
    param.pOEMDMOut = out.data();
    // The buffer is now large enough, so the failure can only come from the null pPublicDMOut.
    EXPECT_EQ(handler->BuildDefaultPrivateDevmode(&param, &harness_->ConfigManager()), E_FAIL);
}

// A rebuild needs four things at once: a caller that asks for the check, first-use still 1, a
// letter flag that differs from the locale's, and the right to store the result. The first case
// meets all four and each later one lacks exactly one.
TEST_F(DevmodeHandlerTest, DefaultOfTheOtherPaperLocaleIsRebuiltByTheConfigurationPlugin) {
    Install();
    const Bytes letter = MakeBlock({.size = 40, .firstUse = 1, .letter = 1});
    struct Case {
        const char* name;
        Bytes stored;
        Plugin plugin;
        qz::PrinterRights rights;
        bool rebuilt;
    } cases[] = {
        {"configuration plug-in", letter, Plugin::Config, qz::PrinterRights::Full, true},
        {"render plug-in does not check", letter, Plugin::Render, qz::PrinterRights::Full, false},
        {"defaults already applied", MakeBlock({.size = 40, .firstUse = 0, .letter = 1}),
         Plugin::Config, qz::PrinterRights::Full, false},
        {"same locale", MakeBlock({.size = 40, .firstUse = 1, .letter = 0}), Plugin::Config,
         qz::PrinterRights::Full, false},
        {"user may not store a new one", letter, Plugin::Config, qz::PrinterRights::UseOnly, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left the printer at use-only rights, under which the default
        // could not be stored. The case's own rights are set after that.
        qz::SetPrinterRights(kDevmodePrinter, qz::PrinterRights::Full);
        StoreDefault(c.stored);
        qz::SetPrinterRights(kDevmodePrinter, c.rights);
        // New handlers for each case, because the fixture's own would go on answering from their
        // cache.
        DevmodeHarness fresh;
        ASSERT_TRUE(fresh.Open(printer_, cache_.get(), SessionCore::Unidrv));
        Bytes dm;
        ASSERT_EQ(fresh.MakeDefault(c.plugin, dm), S_OK);
        Bytes block = BlockOf(dm);
        if (c.rebuilt) {
            ASSERT_EQ(block.size(), 40u) << "sized by the stored default";
            EXPECT_EQ(block[29], 0) << "chosen for this locale";
            EXPECT_EQ(StoredDefault()[29], 0);
        } else {
            EXPECT_EQ(block, c.stored);
        }
    }
}

TEST_F(DevmodeHandlerTest, WithoutFullAccessTheBuiltDefaultStaysInTheCache) {
    Install();
    // Saving opens the printer with full access, which fails under these rights. The caller must
    // still get a default, held by this handler alone.
    qz::SetPrinterRights(kDevmodePrinter, qz::PrinterRights::UseOnly);
    Bytes first = Default();
    EXPECT_TRUE(harness_->ConfigHandler()->IsDefaultCached());
    EXPECT_TRUE(StoredDefault().empty());
    EXPECT_TRUE(Read(DqdmPath()).empty()) << "nor in the driver package's file";
    Bytes again = Default();
    // Nothing was stored, so the second default depends on the same handler still being there; its
    // bytes must not differ from the first.
    EXPECT_EQ(BlockOf(again), BlockOf(first));
    EXPECT_FALSE(harness_->ConfigHandler()->SaveDefaultPrivateDevmode(BlockOf(first)));
}

TEST_F(DevmodeHandlerTest, HasValidDefault) {
    Install();
    auto handler = NewHandler(kDevmodeCallerConfig);
    EXPECT_FALSE(handler->HasValidDefault()) << "nothing stored, empty .dqdm";
    const Bytes file = MakeBlock({.size = 40});
    Write(DqdmPath(), std::string(file.begin(), file.end()));
    // A good file is not enough by itself: the default counts as valid only once it is in printer
    // data, and that write needs full rights.
    qz::SetPrinterRights(kDevmodePrinter, qz::PrinterRights::UseOnly);
    EXPECT_FALSE(NewHandler(kDevmodeCallerConfig)->HasValidDefault()) << "cannot be stored";
    qz::SetPrinterRights(kDevmodePrinter, qz::PrinterRights::Full);
    EXPECT_TRUE(NewHandler(kDevmodeCallerConfig)->HasValidDefault());
    EXPECT_EQ(StoredDefault(), file);
    // Relies on the step before, which copied the file's block into printer data. With the file
    // gone, that copy is the only source left.
    std::filesystem::remove(DqdmPath());
    EXPECT_TRUE(NewHandler(kDevmodeCallerConfig)->HasValidDefault()) << "printer data alone";
}

TEST_F(DevmodeHandlerTest, PrinterInitialisationStoresThePackagesDefault) {
    Install();
    // Finding no default is not an error, and initialisation does not build one: it succeeds and
    // leaves printer data empty.
    EXPECT_EQ(harness_->ConfigPrinterInitialize(printer_), S_OK);
    EXPECT_TRUE(StoredDefault().empty()) << "no default anywhere";
    const Bytes file = MakeBlock({.size = ComputedSize()});
    Write(DqdmPath(), std::string(file.begin(), file.end()));
    // The new harness has handlers with nothing cached, so the default found below can only come
    // from the file.
    DevmodeHarness fresh;
    ASSERT_TRUE(fresh.Open(printer_, cache_.get(), SessionCore::Unidrv));
    EXPECT_EQ(fresh.ConfigPrinterInitialize(printer_), S_OK);
    EXPECT_EQ(StoredDefault(), file);
    EXPECT_TRUE(fresh.ConfigHandler()->IsDefaultCached());
}

// Each case builds a default over a different file. The last file is usable but of the other paper
// locale: the printer gets its own rebuilt block, while the file that other printers share stays
// as it was.
TEST_F(DevmodeHandlerTest, ABuiltDefaultFillsThePackagesFileOnlyWhereItHasNone) {
    Install();
    // Every printer of the driver falls back to the package's file: one
    // printer's build replaces only a file that holds no usable default.
    const Bytes otherLocale = MakeBlock({.size = ComputedSize(), .firstUse = 1, .letter = 1});
    struct Case {
        const char* name;
        Bytes file;
        bool kept;
    } cases[] = {
        {"empty", {}, false},
        {"other minor version", MakeBlock({.size = 40, .version = 0x66000000}), false},
        {"size word past the bytes", MakeBlock({.size = 100, .bytes = 40}), false},
        {"a default of the other paper locale", otherLocale, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the default the previous case stored, as it would be used and nothing built.
        // Before the first case there is none to delete, so there the call is expected to fail.
        ASSERT_EQ(DeletePrinterDataExW(printer_, u"PrinterDriverData", u"Default OEM Devmode") ==
                      ERROR_SUCCESS,
                  &c != &cases[0]);
        Write(DqdmPath(), std::string(c.file.begin(), c.file.end()));
        DevmodeHarness fresh;
        ASSERT_TRUE(fresh.Open(printer_, cache_.get(), SessionCore::Unidrv));
        Bytes dm;
        ASSERT_EQ(fresh.MakeDefault(Plugin::Config, dm), S_OK);
        const Bytes built = BlockOf(dm);
        EXPECT_EQ(built[29], 0) << "built for this printer's locale";
        EXPECT_EQ(StoredDefault(), built) << "the printer's own default";
        const std::string file = Read(DqdmPath());
        const Bytes expected = c.kept ? c.file : built;
        EXPECT_TRUE(file == std::string(expected.begin(), expected.end()))
            << "a file of " << file.size() << " bytes";
    }
    // Whether the file was written: never with a block whose size word is not whole.
    auto handler = NewHandler(kDevmodeCallerConfig);
    // The last case left a usable default in the file. Emptying it makes sure the two refusals
    // below come from the blocks themselves and not from a default being kept.
    Write(DqdmPath(), "");
    // A size word of 100 over 40 bytes claims too much; the 20 on the next line is less than the
    // header. Neither may reach the file.
    EXPECT_FALSE(handler->SaveDefaultToDqdmFile(MakeBlock({.size = 100, .bytes = 40})));
    EXPECT_FALSE(handler->SaveDefaultToDqdmFile(MakeBlock({.size = 20, .bytes = 40})));
    EXPECT_TRUE(Read(DqdmPath()).empty());
    const Bytes whole = MakeBlock({.size = 40});
    EXPECT_TRUE(handler->SaveDefaultToDqdmFile(whole));
    EXPECT_FALSE(handler->SaveDefaultToDqdmFile(MakeBlock({.size = 44}))) << "kept";
    EXPECT_EQ(Read(DqdmPath()), std::string(whole.begin(), whole.end()));
}

TEST_F(DevmodeHandlerTest, SavingTheDqdmFileLeavesItsNewTime) {
    Install();
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // Puts the file 400 days back, so that a save which kept or restored the old time would be
    // plain to see.
    std::filesystem::last_write_time(DqdmPath(), old);
    Bytes dm = Default();
    const Bytes block = BlockOf(dm);
    EXPECT_EQ(Read(DqdmPath()), std::string(block.begin(), block.end()));
    // A day's margin is far beyond any rounding of file times and far short of the 400 days a
    // fresh write jumps.
    EXPECT_GT(std::filesystem::last_write_time(DqdmPath()), old + std::chrono::hours(24));
}

// Stricter than the test for a stored default: there another build number passes, here the version
// word and the size must both be exactly today's.
TEST_F(DevmodeHandlerTest, ValidHeaderNeedsTheExactVersionAndSize) {
    Install();
    auto handler = NewHandler(kDevmodeCallerConfig);
    const DWORD size = handler->GetPrivateDevmodeSize();
    EXPECT_TRUE(handler->IsValidPrivateHeader(MakeBlock({.size = size})));
    EXPECT_FALSE(handler->IsValidPrivateHeader(MakeBlock({.size = size, .version = kVersion + 1})));
    EXPECT_FALSE(handler->IsValidPrivateHeader(MakeBlock({.size = size + 4})));
    EXPECT_FALSE(handler->IsValidPrivateHeader(MakeBlock({.size = size, .signature = 0x41424344})));
    const Bytes whole = MakeBlock({.size = size});
    // One byte short of the 32-byte header. The size word is right, so only the real length can
    // give the refusal.
    EXPECT_FALSE(handler->IsValidPrivateHeader(Bytes(whole.begin(), whole.begin() + 31)));
}

// ---- OEMDM_CONVERT ----------------------------------------------------------------------

TEST_F(DevmodeHandlerTest, ConvertByVersionAndModel) {
    Install();
    const DWORD size = ComputedSize();
    struct Case {
        const char* name;
        BlockSpec in;
        // Unchanged leaves the output alone. Moved puts the input's byte 24 at 28 and so on,
        // Copied keeps the offsets from 24 on. FreshHeader resets the two flags to 1 and 0 and
        // keeps the output's model number and data.
        enum { Unchanged, Moved, Copied, FreshHeader } effect;
    } cases[] = {
        {"6.4 block: data 4 bytes up",
         {.size = size - 4, .version = 0x64000000, .firstUse = 1},
         Case::Moved},
        {"5.0 by its signature copy", {.size = size, .signatureCopy = 0}, Case::Unchanged},
        {"other model", {.size = size, .model = 0x1234}, Case::Unchanged},
        {"same model", {.size = size, .firstUse = 1, .letter = 0}, Case::Copied},
        {"foreign block", {.size = size, .signature = 0x41424344}, Case::FreshHeader},
        {"5.x block", {.size = size, .version = 0x5F000000}, Case::Unchanged},
        {"6.4 block too long for out", {.size = size, .version = 0x64000000}, Case::Unchanged},
    };
    for (Plugin plugin : {Plugin::Render, Plugin::Config}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The flags start as 0 and 1, so an untouched output and one with a fresh header
            // cannot be taken for each other.
            Bytes out = FlaggedOut();
            Bytes before = BlockOf(out);
            Bytes inBlock = MakeBlock(c.in);
            Bytes in = WithBlock(inBlock);
            ASSERT_EQ(harness_->Convert(plugin, in, out), S_OK);
            Bytes after = BlockOf(out);
            switch (c.effect) {
                case Case::Unchanged:
                    EXPECT_EQ(after, before);
                    break;
                case Case::Moved:
                    EXPECT_TRUE(
                        std::equal(inBlock.begin() + 24, inBlock.end(), after.begin() + 28));
                    EXPECT_EQ(after[28], 1) << "first-use flag of the old block";
                    // The output's first 28 bytes, its model number included, stay its own, since
                    // a 6.4 block has no model number to give. The data of a block of size - 4
                    // bytes then ends exactly at the output's end; at full size it would run 4
                    // bytes over, which is the table's last case.
                    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 28, after.begin()));
                    break;
                case Case::Copied:
                    EXPECT_TRUE(
                        std::equal(inBlock.begin() + 24, inBlock.end(), after.begin() + 24));
                    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 24, after.begin()));
                    // Size, signature, version and their copies are the output's own; the copy
                    // starts at byte 24 with the model number, which is equal on both sides.
                    break;
                case Case::FreshHeader:
                    EXPECT_TRUE(
                        std::equal(before.begin() + 24, before.begin() + 28, after.begin() + 24))
                        << "model number kept";
                    EXPECT_EQ(after[28], 1);
                    EXPECT_EQ(after[29], 0);
                    EXPECT_TRUE(std::equal(before.begin() + 32, before.end(), after.begin() + 32));
                    break;
            }
        }
    }
}

TEST_F(DevmodeHandlerTest, ConvertReplacesASymbolicQuality) {
    Install();
    Bytes out = Default();
    Bytes in = WithBlock(MakeBlock({.size = ComputedSize()}));
    // DMRES_HIGH is a negative, symbolic quality. Conversion puts the output's vertical resolution
    // in its place, here 1200.
    Public(out)->dmPrintQuality = DMRES_HIGH;
    Public(out)->dmYResolution = 1200;
    ASSERT_EQ(harness_->Convert(Plugin::Config, in, out), S_OK);
    EXPECT_EQ(Public(out)->dmPrintQuality, 1200);
    // Also symbolic, but with a vertical resolution of 0 there is nothing to replace it with, so
    // it has to stay.
    Public(out)->dmPrintQuality = -3;
    Public(out)->dmYResolution = 0;
    ASSERT_EQ(harness_->Convert(Plugin::Config, in, out), S_OK);
    EXPECT_EQ(Public(out)->dmPrintQuality, -3);
    EXPECT_EQ(harness_->ConfigHandler()->ConvertPrivateDevmode(nullptr), E_FAIL);
}

// DEVMODEs whose size words claim more than their bytes: nothing is read or
// written outside the bytes the DEVMODEs really have (the sanitizer checks
// the reads; the tests check what was copied).
TEST_F(DevmodeHandlerTest, ConvertStaysWithinTheRealExtents) {
    Install();
    const DWORD size = ComputedSize();

    // The input block's size words claim 64 KB; the DEVMODE ends with the block.
    {
        Bytes out = Default();
        // Both size words agree on 65532 bytes, so comparing them with each other finds nothing
        // wrong. The copy has to stop at the end of the input DEVMODE, after `size` bytes.
        Bytes inBlock = MakeBlock({.size = 0xFFFC, .sizeCopy = 0xFFFC, .bytes = size});
        Bytes in = WithBlock(inBlock);
        ASSERT_EQ(harness_->Convert(Plugin::Config, in, out), S_OK);
        EXPECT_TRUE(std::equal(inBlock.begin() + 24, inBlock.end(), BlockOf(out).begin() + 24));
    }
    // The input's dmDriverExtra ends 40 bytes into its block: the rest is not its own.
    {
        Bytes out = Default();
        Bytes before = BlockOf(out);
        Bytes inBlock = MakeBlock({.size = size});
        Bytes in = WithBlock(inBlock);
        // Leaves 40 bytes of the block inside the DEVMODE although the vector holds more. Bytes 24
        // to 39 may be copied; from 40 on the output must keep its own.
        Public(in)->dmDriverExtra = static_cast<WORD>(Public(in)->dmDriverExtra - (size - 40));
        ASSERT_EQ(harness_->Convert(Plugin::Config, in, out), S_OK);
        Bytes after = BlockOf(out);
        EXPECT_TRUE(std::equal(inBlock.begin() + 24, inBlock.begin() + 40, after.begin() + 24));
        EXPECT_TRUE(std::equal(before.begin() + 40, before.end(), after.begin() + 40));
    }
    // The input's private part is not inside its DEVMODE: taken as no block.
    {
        Bytes out = FlaggedOut();
        Bytes before = BlockOf(out);
        Bytes in = harness_->CoreDevmode();
        // A valid block in a separate buffer, with first-use 0. Had it been used, the output's
        // flag would be 0 after the call, so the 1 below shows that it was not.
        Bytes elsewhere = MakeBlock({.size = size, .firstUse = 0});
        OEMDMPARAM param = harness_->Param(&in, &out);
        param.pOEMDMIn = elsewhere.data();
        ASSERT_EQ(harness_->ConfigDevMode(OEMDM_CONVERT, &param), S_OK);
        Bytes after = BlockOf(out);
        EXPECT_EQ(after[28], 1) << "a fresh header, as for a foreign block";
        EXPECT_TRUE(std::equal(before.begin() + 32, before.end(), after.begin() + 32));
    }
    // The output's size word claims more than its buffer: a longer input is not copied.
    {
        Bytes out = Default();
        // Only the output's size word lies; its buffer still has `size` bytes. Trusting the word
        // would let the input, 64 bytes longer, be written past the end.
        PutDword(out, harness_->PrivateOffset(out), 0xFFFC);
        Bytes before = BlockOf(out);
        Bytes in = WithBlock(MakeBlock({.size = size + 64}));
        ASSERT_EQ(harness_->Convert(Plugin::Config, in, out), S_OK);
        EXPECT_EQ(BlockOf(out), before);
    }
    // An output buffer smaller than the private part.
    {
        Bytes out = Default();
        Bytes in = WithBlock(MakeBlock({.size = size}));
        OEMDMPARAM param = harness_->Param(&in, &out);
        // Four bytes too few for the output block. The two calls report it differently: conversion
        // as E_OUTOFMEMORY, the merge as E_FAIL.
        param.cbBufSize = size - 4;
        EXPECT_EQ(harness_->ConfigDevMode(OEMDM_CONVERT, &param), E_OUTOFMEMORY);
        EXPECT_EQ(harness_->ConfigDevMode(OEMDM_MERGE, &param), E_FAIL);
    }
}

// ---- OEMDM_MERGE ------------------------------------------------------------------------

struct PaperCase {
    // One merge of paper fields: what the input and output hold before it, then what the output
    // must hold after it. Lengths are in tenths of a millimetre, as in DEVMODE, so A4 is 2100 by
    // 2970.
    const char* name;
    DWORD inFields;
    SHORT inPaper;
    DWORD outFields;
    SHORT outPaper, outWidth, outLength;
    // expected
    DWORD fields;
    SHORT paper, width, length;
};

TEST_F(DevmodeHandlerTest, MergeOnUnidrvFixesThePaperFields) {
    Install();
    const DWORD lw = DM_PAPERLENGTH | DM_PAPERWIDTH;
    // The rules apply only where the output has both dimensions and no paper size. If the input
    // names a form within 10 units on each side, either way round, the output takes that form's
    // index and exact size and drops the dimension bits: 2970 x 2110 is still A4. At 2111 the
    // difference is 11, so the output becomes user size 256 with its own dimensions.
    const PaperCase cases[] = {
        {"A4 within 1 mm", DM_PAPERSIZE, 9, lw, 0, 2105, 2965, DM_PAPERSIZE, 9, 2100, 2970},
        {"A4 turned", DM_PAPERSIZE, 9, lw, 0, 2970, 2110, DM_PAPERSIZE, 9, 2100, 2970},
        {"just over 1 mm", DM_PAPERSIZE, 9, lw, 0, 2111, 2970, DM_PAPERSIZE | lw, 256, 2111, 2970},
        {"no paper size in", 0, 9, lw, 0, 2100, 2970, DM_PAPERSIZE | lw, 256, 2100, 2970},
        {"no such form", DM_PAPERSIZE, 500, lw, 0, 2100, 2970, DM_PAPERSIZE | lw, 256, 2100, 2970},
        {"output names its size", DM_PAPERSIZE, 9, DM_PAPERSIZE | lw, 8, 2100, 2970,
         DM_PAPERSIZE | lw, 8, 2100, 2970},
        {"output lacks a length", DM_PAPERSIZE, 9, DM_PAPERWIDTH, 0, 2100, 2970, DM_PAPERWIDTH, 0,
         2100, 2970},
    };
    for (const PaperCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes in = Default();
        Bytes out = Default();
        Public(in)->dmFields = c.inFields;
        Public(in)->dmPaperSize = c.inPaper;
        // DM_NUP is added in every case and appears in none of the expected fields, so each row
        // also checks that the merge clears it, even where the paper fields are left alone.
        Public(out)->dmFields = c.outFields | DM_NUP;
        Public(out)->dmPaperSize = c.outPaper;
        Public(out)->dmPaperWidth = c.outWidth;
        Public(out)->dmPaperLength = c.outLength;
        ASSERT_EQ(harness_->Merge(Plugin::Config, in, out), S_OK);
        EXPECT_EQ(Public(out)->dmFields, c.fields) << "DM_NUP cleared as well";
        EXPECT_EQ(Public(out)->dmPaperSize, c.paper);
        EXPECT_EQ(Public(out)->dmPaperWidth, c.width);
        EXPECT_EQ(Public(out)->dmPaperLength, c.length);
    }
}

TEST_F(DevmodeHandlerTest, AMergeWhoseFormsCannotBeListedKeepsTheOutputsSize) {
    // Both settings look up the input's form, by different routes: Off compares its size with the
    // output's, On copies it to the output. Each has to cope with a list that cannot be read.
    for (const std::string handling : {"Off", "On"}) {
        SCOPED_TRACE("ChangePaperInfoHandling " + handling);
        Install(SessionCore::Unidrv,
                "\r\n*Feature: ChangePaperInfoHandling\r\n{\r\n    *InputType: PickOne\r\n"
                "    *DefaultOption: " +
                    handling +
                    "\r\n    *DataType: DWORD\r\n    *OEMDataType: PRINTERDATA\r\n"
                    "    *Option: Off\r\n    *Option: On\r\n}\r\n");
        Bytes in = Default();
        Bytes out = Default();
        // The spooler's forms database cannot be read.
        std::ofstream(qz::MachineRoot() / "spool" / "forms.txt") << "[B\n garbage";
        DWORD needed = 0, count = 0;
        // Makes sure the spoiled file really stops the listing; otherwise the merge would run on
        // good forms and prove nothing.
        ASSERT_FALSE(EnumFormsW(printer_, 1, nullptr, 0, &needed, &count));
        Public(in)->dmFields = DM_PAPERSIZE;
        Public(in)->dmPaperSize = DMPAPER_A4;
        Public(out)->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
        // Within 1 mm of A4, so with readable forms the size would become 2100 x 2970. Staying at
        // 2105 x 2965 shows that no form was used.
        Public(out)->dmPaperWidth = 2105;
        Public(out)->dmPaperLength = 2965;
        ASSERT_EQ(harness_->Merge(Plugin::Config, in, out), S_OK);
        // Nothing is known of the form: the output keeps its own size, never 0 x 0.
        EXPECT_EQ(Public(out)->dmPaperWidth, 2105);
        EXPECT_EQ(Public(out)->dmPaperLength, 2965);
        // Cleared away so that the next pass sets up its printer without the spoiled list.
        std::filesystem::remove(qz::MachineRoot() / "spool" / "forms.txt");
    }
}

TEST_F(DevmodeHandlerTest, RenderPluginTurnsAWideUserSize) {
    Install();
    for (Plugin plugin : {Plugin::Render, Plugin::Config}) {
        Bytes in = Default();
        Bytes out = Default();
        // With no paper size in the input there is no form to match, so the output becomes a user
        // size under either plug-in.
        Public(in)->dmFields = 0;
        Public(out)->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
        Public(out)->dmPaperWidth = 3000;
        Public(out)->dmPaperLength = 2000;
        Public(out)->dmOrientation = DMORIENT_PORTRAIT;
        ASSERT_EQ(harness_->Merge(plugin, in, out), S_OK);
        EXPECT_EQ(Public(out)->dmPaperSize, DMPAPER_USER);
        // Only the render plug-in swaps a width greater than the length and makes up for it with
        // landscape; the configuration plug-in keeps 3000 x 2000 portrait as entered.
        const bool turned = plugin == Plugin::Render;
        EXPECT_EQ(Public(out)->dmPaperWidth, turned ? 2000 : 3000);
        EXPECT_EQ(Public(out)->dmPaperLength, turned ? 3000 : 2000);
        EXPECT_EQ(Public(out)->dmOrientation, turned ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    }
}

TEST_F(DevmodeHandlerTest, MergeRenewsTheHeaderAndKeepsTheContextPaper) {
    Install();
    const DWORD size = ComputedSize();
    // An earlier version word and first-use 0, both unlike the output's fresh default. The merge
    // must take the flag from the input but write today's version and size over the input's
    // header.
    Bytes in = WithBlock(MakeBlock({.size = size, .version = 0x67000000, .firstUse = 0}));
    Bytes out = Default();
    Public(out)->dmFields |= DM_PAPERSIZE;
    Public(out)->dmPaperSize = DMPAPER_A3;
    ASSERT_EQ(harness_->Merge(Plugin::Config, in, out), S_OK);
    Bytes block = BlockOf(out);
    EXPECT_EQ(GetDword(block.data() + 8), kVersion);
    EXPECT_EQ(GetDword(block.data() + 20), kVersion);
    EXPECT_EQ(GetDword(block.data() + 0), size);
    EXPECT_EQ(block[28], 0) << "flags come from the input";
    WORD paper = 0;
    DWORD fields = 0;
    // The merge leaves the output's paper with the manager as a pair: the index and the paper-size
    // bit alone, without the other bits of dmFields.
    harness_->ConfigManager().GetContextPair(&paper, &fields);
    EXPECT_EQ(paper, DMPAPER_A3);
    EXPECT_EQ(fields, DM_PAPERSIZE);
    EXPECT_EQ(harness_->ConfigHandler()->MergePrivateDevmode(nullptr), E_FAIL);
    EXPECT_EQ(harness_->ConfigHandler()->ApplyDevmodeEmulation(nullptr), E_FAIL);
}

TEST_F(DevmodeHandlerTest, ChangedPaperHandlingCopiesTheInputPaper) {
    Install(SessionCore::Unidrv,
            "\r\n*Feature: ChangePaperInfoHandling\r\n{\r\n    *InputType: PickOne\r\n"
            "    *DefaultOption: On\r\n    *DataType: DWORD\r\n    *OEMDataType: PRINTERDATA\r\n"
            "    *Option: Off\r\n    *Option: On\r\n}\r\n");
    Bytes in = Default();
    Bytes out = Default();
    // Both sides name a paper. With the feature off the output's would stand; with it on the
    // input's A3 replaces A4, and the dimensions come from the form, 2970 x 4200.
    Public(in)->dmFields = DM_PAPERSIZE;
    Public(in)->dmPaperSize = DMPAPER_A3;
    Public(out)->dmFields = DM_PAPERSIZE;
    Public(out)->dmPaperSize = DMPAPER_A4;
    ASSERT_EQ(harness_->Merge(Plugin::Render, in, out), S_OK);
    EXPECT_EQ(Public(out)->dmPaperSize, DMPAPER_A3);
    EXPECT_EQ(Public(out)->dmFields, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(Public(out)->dmPaperWidth, 2970);
    EXPECT_EQ(Public(out)->dmPaperLength, 4200);

    // A user size with its dimensions; without them only the index.
    Public(in)->dmPaperSize = DMPAPER_USER;
    // These are used although the input's dmFields names only the paper size; for a user size
    // there is no form to take them from.
    Public(in)->dmPaperWidth = 1000;
    Public(in)->dmPaperLength = 1500;
    // Cleared before each merge, as the dimension bits left by the one before would hide whether
    // this one set them.
    Public(out)->dmFields = 0;
    ASSERT_EQ(harness_->Merge(Plugin::Config, in, out), S_OK);
    EXPECT_EQ(Public(out)->dmFields, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(Public(out)->dmPaperWidth, 1000);
    EXPECT_EQ(Public(out)->dmPaperLength, 1500);
    // One missing dimension is enough to drop both: the output gets the index without the width
    // and length bits.
    Public(in)->dmPaperWidth = 0;
    Public(out)->dmFields = 0;
    ASSERT_EQ(harness_->Merge(Plugin::Config, in, out), S_OK);
    EXPECT_EQ(Public(out)->dmFields, DM_PAPERSIZE);
    EXPECT_EQ(Public(out)->dmPaperSize, DMPAPER_USER);
}

TEST_F(DevmodeHandlerTest, PostScriptMergeLeavesThePublicFields) {
    Install(SessionCore::PostScript);
    Bytes in = Default();
    Bytes out = Default();
    Public(in)->dmFields = DM_PAPERSIZE;
    Public(in)->dmPaperSize = DMPAPER_A4;
    // The same fields would turn into A4 with DM_NUP cleared on Unidrv. Here they have to come
    // through as they are, so the second plug-in starts from the same output as the first.
    Public(out)->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_NUP;
    Public(out)->dmPaperWidth = 2100;
    Public(out)->dmPaperLength = 2970;
    for (Plugin plugin : {Plugin::Render, Plugin::Config}) {
        ASSERT_EQ(harness_->Merge(plugin, in, out), S_OK);
        EXPECT_EQ(Public(out)->dmFields, DM_PAPERLENGTH | DM_PAPERWIDTH | DM_NUP);
        EXPECT_EQ(BlockOf(out).size(), ComputedSize());
    }
}

}  // namespace
}  // namespace qztest
