// What the watermark tab and menu do through the combined list, on the
// sample printer's settings and the user's registry: storing under a name,
// noticing and settling changes, deleting, and the names in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/testing/display_fixture.h"
#include "config/watermarks/watermark_lists.h"

namespace qztest {
namespace {

class WaterMarkListActionsTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        UseVariant(u"Watermark Actions Printer");
        data_ = &Bind();
        list_ = Qzpf::FindWaterMarkList(data_);
        ASSERT_NE(list_, nullptr);
    }
    std::string Text(const char* feature) {
        std::u16string text;
        if (SUCCEEDED(data_->GetOptionW(feature, text))) return qz::ToUtf8(text);
        std::string narrow;  // an empty text reads only in its narrow form
        if (FAILED(data_->GetOption(feature, narrow))) return "<unreadable>";
        return narrow;
    }
    // Settings named `name` with `text`, stored as a user watermark.
    void Store(const char16_t* name, const char16_t* text) {
        ASSERT_EQ(data_->SetOptionW("wmName", name), S_OK);
        ASSERT_EQ(data_->SetOptionW("wmText", text), S_OK);
        ASSERT_EQ(list_->SaveAs(data_, name), S_OK);
    }
    std::vector<std::u16string> Names() {
        std::vector<std::u16string> names{u"left over"};
        EXPECT_EQ(list_->GetNames(names), S_OK);
        return names;
    }

    Qzpf::CDataMgr* data_ = nullptr;
    Qzpf::CWaterMarkList* list_ = nullptr;
};

TEST_F(WaterMarkListActionsTest, SaveAsStoresUserWatermarksAfterThePredefinedOnes) {
    EXPECT_EQ(list_->SaveAs(data_, u""), E_FAIL);
    // A predefined name is never taken by the user's.
    EXPECT_EQ(list_->SaveAs(data_, u"Draft"), E_FAIL);
    EXPECT_FALSE(list_->IsUserDefined(u"Draft"));
    Store(u"Mine", u"MINE");
    Store(u"Also", u"ALSO");
    EXPECT_EQ(Names(),
              (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy", u"Mine", u"Also"}));
    EXPECT_TRUE(list_->IsUserDefined(u"Mine"));
    EXPECT_FALSE(list_->IsUserDefined(u""));
    EXPECT_EQ(list_->GetUserLimit(), 8u);
    // Selected again, the stored text comes back.
    ASSERT_TRUE(list_->Select(data_, u"Draft"));
    ASSERT_TRUE(list_->Select(data_, u"Mine"));
    EXPECT_EQ(Text("wmText"), "MINE");
}

TEST_F(WaterMarkListActionsTest, ChangesToAUserWatermarkAreStoredOrRevertedAsAsked) {
    Store(u"Mine", u"MINE");
    ASSERT_TRUE(list_->Select(data_, u"Mine"));
    EXPECT_FALSE(list_->IsModified(data_));
    ASSERT_EQ(data_->SetOptionW("wmText", u"CHANGED"), S_OK);
    EXPECT_TRUE(list_->IsModified(data_));
    // Reverted: the stored text is back.
    EXPECT_EQ(list_->SaveOrRevert(data_, true), S_OK);
    EXPECT_EQ(Text("wmText"), "MINE");
    EXPECT_FALSE(list_->IsModified(data_));
    // Stored: a fresh selection reads the change.
    ASSERT_EQ(data_->SetOptionW("wmText", u"CHANGED"), S_OK);
    EXPECT_EQ(list_->SaveOrRevert(data_, false), S_OK);
    ASSERT_TRUE(list_->Select(data_, u""));
    ASSERT_TRUE(list_->Select(data_, u"Mine"));
    EXPECT_EQ(Text("wmText"), "CHANGED");
    EXPECT_FALSE(list_->IsModified(data_));

    // Predefined, unknown and no watermark: never modified, nothing to store.
    for (const char16_t* name : {u"Draft", u"Unknown", u""}) {
        SCOPED_TRACE(qz::ToUtf8(name));
        if (*name)
            ASSERT_EQ(data_->SetOptionW("wmName", name), S_OK);
        else
            ASSERT_EQ(data_->SetOption("wmName", ""), S_OK);
        ASSERT_EQ(data_->SetOptionW("wmText", u"OTHER"), S_OK);
        EXPECT_FALSE(list_->IsModified(data_));
        EXPECT_EQ(list_->SaveOrRevert(data_, false), E_FAIL);
        EXPECT_EQ(list_->SaveOrRevert(data_, true), E_FAIL);
        EXPECT_EQ(Text("wmText"), "OTHER");
    }
    EXPECT_FALSE(list_->IsUserDefined(u"Unknown"));
}

TEST_F(WaterMarkListActionsTest, DeleteRemovesOnlyUserWatermarksAndSelectsNone) {
    Store(u"Mine", u"MINE");
    Store(u"Also", u"ALSO");
    ASSERT_TRUE(list_->Select(data_, u"Mine"));
    // Refused: nothing removed, the settings as they were.
    for (const char16_t* name : {u"", u"Draft", u"Unknown"}) {
        SCOPED_TRACE(qz::ToUtf8(name));
        EXPECT_EQ(list_->Delete(data_, name), E_FAIL);
        EXPECT_EQ(Text("wmName"), "Mine");
        EXPECT_EQ(Text("wmText"), "MINE");
    }
    EXPECT_EQ(list_->Delete(data_, u"Mine"), S_OK);
    EXPECT_EQ(Text("wmName"), "");
    EXPECT_EQ(Text("wmText"), "");
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy", u"Also"}));
    // All of them: the predefined ones stay.
    ASSERT_TRUE(list_->Select(data_, u"Also"));
    EXPECT_EQ(list_->DeleteAll(data_), S_OK);
    EXPECT_EQ(Text("wmName"), "");
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy"}));
    EXPECT_EQ(list_->GetCount(), 3u);
}

TEST_F(WaterMarkListActionsTest, ResetToDefaultsPutsEveryWatermarkSettingBack) {
    Store(u"Mine", u"MINE");
    ASSERT_EQ(data_->SetOptionInt("wmAngle", 30), S_OK);
    ASSERT_EQ(data_->SetOption("wmPosition", "RightBottom"), S_OK);
    list_->ResetToDefaults(data_);
    EXPECT_EQ(Text("wmName"), "");
    EXPECT_EQ(Text("wmText"), "");
    LONG angle = -1;
    ASSERT_EQ(data_->GetOptionInt("wmAngle", &angle), S_OK);
    std::vector<std::string> angleDefault, positionDefault;
    ASSERT_EQ(data_->GetFeatureAttributeValues("wmAngle", "*DefaultOption:", angleDefault), S_OK);
    ASSERT_EQ(data_->GetFeatureAttributeValues("wmPosition", "*DefaultOption:", positionDefault),
              S_OK);
    EXPECT_EQ(std::to_string(angle), angleDefault.at(0));
    EXPECT_EQ(Text("wmPosition"), positionDefault.at(0));
    // The store keeps the watermark.
    EXPECT_TRUE(list_->IsUserDefined(u"Mine"));
}

}  // namespace
}  // namespace qztest
