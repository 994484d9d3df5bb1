// The marking settings block in its three stores: printer data, the user's
// per-printer key and the per-document settings file, with the fallbacks
// between them and stored sizes that cannot be trusted.
#include "framework/devmode/vtg_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/printer_data.h"
#include "platform/kernel/profile.h"

namespace Qzpf {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::vector<BYTE> kBlock = {1, 2, 3, 0, 0xFF};

class VtgInfoTest : public storetest::StoreTest {
  protected:
    std::vector<BYTE> Loaded(int kind, bool* ok = nullptr) {
        CVtgInfo info(&settings_);
        const bool loaded = info.Load(printer_, kind);
        if (ok != nullptr) *ok = loaded;
        return info.GetBlock();
    }
    void Store(int kind, const std::vector<BYTE>& block) {
        CVtgInfo info(&settings_);
        info.SetBlock(block);
        ASSERT_TRUE(info.Save(printer_, kind)) << kind;
    }
    std::u16string DocumentFile() {
        std::filesystem::create_directories(native(GetDocumentSettingsFolder()));
        const std::u16string path = GetDocumentSettingsFolder() + u"doc1.ini";
        settings_.options["DocPropFileName"] = qz::ToUtf8(path);
        return path;
    }
    qztest::FakeDeviceModelMgr settings_;
};

TEST_F(VtgInfoTest, PrinterDataAndUserKeyRoundTrips) {
    bool ok = false;
    EXPECT_THAT(Loaded(1, &ok), IsEmpty());
    EXPECT_FALSE(ok);
    Store(1, kBlock);
    EXPECT_EQ(Loaded(1, &ok), kBlock);
    EXPECT_TRUE(ok);
    // The user's key falls back to printer data until it holds its own block.
    EXPECT_EQ(Loaded(2), kBlock);
    Store(2, {9, 9});
    EXPECT_THAT(Loaded(2), ElementsAre(9, 9));
    EXPECT_EQ(Loaded(1), kBlock);
    // Kinds without a store: nothing read, nothing written.
    EXPECT_THAT(Loaded(5, &ok), IsEmpty());
    EXPECT_TRUE(ok);
    // An empty block is stored as such.
    Store(1, {});
    EXPECT_THAT(Loaded(1, &ok), IsEmpty());
    EXPECT_TRUE(ok);
}

TEST_F(VtgInfoTest, SavesOnlyAChangedBlock) {
    Store(1, kBlock);
    CVtgInfo info(&settings_);
    ASSERT_TRUE(info.Load(printer_, 1));
    EXPECT_FALSE(info.IsChanged());
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"VTGInfo", u"VTGInfoSize", 2));
    EXPECT_TRUE(info.Save(printer_, 1));  // unchanged: the stored values stay as they are
    DWORD size = 0;
    ASSERT_TRUE(GetPrinterDataDword(printer_, u"VTGInfo", u"VTGInfoSize", size));
    EXPECT_EQ(size, 2u);
    info.SetBlock({4});
    EXPECT_TRUE(info.Save(printer_, 1));
    EXPECT_THAT(Loaded(1), ElementsAre(4));
}

TEST_F(VtgInfoTest, StoredSizesAreCheckedBeforeUse) {
    struct Case {
        DWORD size;
        std::vector<BYTE> data;
    };
    const Case cases[] = {
        {0xFFFFFFFF, kBlock},                    // -1 as a size
        {CVtgInfo::kMaxBlockBytes + 1, kBlock},  // beyond what a block may be
        {7, kBlock},                             // more than the value holds
        {2, kBlock},                             // less than the value holds
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetPrinterDataDword(printer_, u"VTGInfo", u"VTGInfoSize", c.size));
        ASSERT_TRUE(SetPrinterDataBinary(printer_, u"VTGInfo", u"VTGInfo", c.data));
        bool ok = true;
        EXPECT_THAT(Loaded(1, &ok), IsEmpty()) << c.size;
        EXPECT_FALSE(ok);
        ASSERT_TRUE(WritePrinterUserRegDword(printer_, u"VTGInfo", u"VTGInfoSize", c.size));
        ASSERT_TRUE(WritePrinterUserRegBinaryBytes(printer_, u"VTGInfo", u"VTGInfo", c.data));
        EXPECT_THAT(Loaded(2, &ok), IsEmpty()) << c.size;
        EXPECT_FALSE(ok);
    }
}

TEST_F(VtgInfoTest, TheLargestBlockIsRead) {
    const std::vector<BYTE> largest(CVtgInfo::kMaxBlockBytes, 0x5A);
    Store(1, largest);
    EXPECT_EQ(Loaded(1), largest);
    Store(2, largest);
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"VTGInfo", u"VTGInfoSize", 1));
    EXPECT_EQ(Loaded(2), largest);  // from the user's key, not printer data
}

TEST_F(VtgInfoTest, DocumentFileWithItsFallbacks) {
    Store(2, {7});
    const std::u16string file = DocumentFile();
    EXPECT_THAT(Loaded(4), ElementsAre(7));  // no file yet: the user's key
    Store(3, kBlock);
    EXPECT_EQ(Loaded(3), kBlock);
    EXPECT_EQ(Loaded(4), kBlock);
    {
        CVtgInfo info(&settings_);
        info.SetBlock(kBlock);
        EXPECT_TRUE(info.Save(printer_, 4));  // kind 4 never writes the file
    }
    struct Case {
        const char16_t* size;
        std::vector<BYTE> expected;
    };
    const Case cases[] = {
        {u"NoData", {7}},   {u"abc", {7}}, {u"-5", {7}},
        {u"99999999", {7}}, {u"4", {}},  // a structure of another size cannot be read: empty
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePrivateProfileStringW(u"VTGInfo", u"VTGInfoSize", c.size, file.c_str()));
        EXPECT_EQ(Loaded(3), c.expected) << qz::ToUtf8(c.size);
    }
    // A file outside the driver's folder is neither read nor written.
    const std::u16string outside = u"C:\\Users\\Public\\doc.ini";
    std::filesystem::create_directories(native(u"C:\\Users\\Public"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"VTGInfo", u"VTGInfoSize", u"5", outside.c_str()));
    settings_.options["DocPropFileName"] = qz::ToUtf8(outside);
    EXPECT_THAT(Loaded(3), ElementsAre(7));
    CVtgInfo info(&settings_);
    info.SetBlock(kBlock);
    EXPECT_FALSE(info.Save(printer_, 3));
}

}  // namespace
}  // namespace Qzpf
