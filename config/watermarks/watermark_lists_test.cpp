#include "config/watermarks/watermark_lists.h"

#include <gtest/gtest.h>

#include "config/testing/display_fixture.h"
#include "framework/description/user_registry_path.h"
#include "platform/registry/registry.h"

namespace qztest {
namespace {

class WaterMarkListsTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        UseVariant(u"Watermark Printer");
    }
    void AddUserWatermark(const std::u16string& name) {
        const std::u16string path = Qzpf::GetUserRegistryPath(printer_) + u"\\WaterMark\\" + name;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(WaterMarkListsTest, TheCombinedListCountsBothLists) {
    Qzpf::CDataMgr& data = Bind();
    AddUserWatermark(u"Geheim");
    Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&data);
    ASSERT_NE(list, nullptr);
    // The sample predefines three watermarks and offers eight user ones.
    EXPECT_EQ(list->PreDefined()->GetCount(), 3u);
    EXPECT_EQ(list->UserDefined()->GetLimit(), 8u);
    EXPECT_EQ(list->GetLimit(), 11u);
    EXPECT_EQ(list->GetCount(), 4u);
    AddUserWatermark(u"Intern");
    EXPECT_EQ(list->GetCount(), 5u);

    EXPECT_TRUE(list->Exists(u"Geheim"));
    EXPECT_FALSE(list->IsPredefined(u"Geheim"));
    // The sample's predefined watermarks have no display names: their keywords stand.
    EXPECT_TRUE(list->IsPredefined(u"Draft"));
    EXPECT_TRUE(list->Exists(u"Draft"));
    // User watermarks are registry keys: their names compare without case.
    EXPECT_TRUE(list->Exists(u"GEHEIM"));
    for (const char16_t* name : {u"", u"Geheim\\..", u"Nothing"})
        EXPECT_FALSE(list->Exists(name)) << qz::ToUtf8(name);
}

TEST_F(WaterMarkListsTest, ListsAreSharedPerDriverModel) {
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&data);
    EXPECT_EQ(Qzpf::GetWaterMarkList(&data), list);
    EXPECT_EQ(list->PreDefined(), Qzpf::GetWaterMarkPreDef(&data));
    EXPECT_EQ(list->UserDefined(), Qzpf::GetWaterMarkUserDef(&data));
    // Another data manager of the same model gets the same lists.
    Qzpf::IOemUI* first = ui_;
    ui_ = nullptr;
    Qzpf::CDataMgr& again = Bind();
    EXPECT_EQ(Qzpf::GetWaterMarkList(&again), list);
    // A model of its own (another per-user key) gets lists of its own.
    const std::string site = "\r\n*RegSubKey: \"QZ Sample\\QZ Other 7700\"\r\n";
    ui_->Release();
    ui_ = nullptr;
    UseVariant(u"Other Model", site);
    Qzpf::CDataMgr& other = Bind();
    Qzpf::CWaterMarkList* otherList = Qzpf::GetWaterMarkList(&other);
    EXPECT_NE(otherList, list);
    EXPECT_NE(otherList->UserDefined()->KeyPath(), list->UserDefined()->KeyPath());
    first->Release();
}

}  // namespace
}  // namespace qztest
