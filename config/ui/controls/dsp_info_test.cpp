#include "config/ui/controls/dsp_info.h"

#include <gtest/gtest.h>

#include "config/core/oem_ui.h"
#include "config/testing/config_fixture.h"

namespace qztest {
namespace {

class DspInfoTest : public ConfigTest {
  protected:
    void TearDown() override {
        if (ui_) ui_->Release();
        ConfigTest::TearDown();
    }
    Qzpf::CDataMgr& Data() {
        ui_ = new Qzpf::IOemUI();
        EXPECT_EQ(ui_->PublishDriverInterface(Helper(Core::Unidrv)), S_OK);
        EXPECT_EQ(ui_->AttachPrinter(printer_, nullptr, {}), S_OK);
        ui_->BuildDataManager();
        return ui_->Data();
    }
    Qzpf::IOemUI* ui_ = nullptr;
};

TEST_F(DspInfoTest, KindsAndOptionQueriesStayInsideTheList) {
    Qzpf::CDataMgr& data = Data();
    auto info = Qzpf::CreateDspInfo(&data, "Duplex", nullptr);
    ASSERT_TRUE(info->IsOptionKind());
    EXPECT_TRUE(info->BindFeature("Duplex"));
    ASSERT_EQ(info->GetOptionCount(), 3);
    EXPECT_EQ(info->GetOptionName(1), "DuplexLongEdge");
    for (int outside : {-1, 3, 1000}) {
        EXPECT_EQ(info->GetOptionName(outside), "");
        EXPECT_EQ(info->GetOptionText(outside), u"");
        EXPECT_EQ(info->GetOptionState(outside), 0);
    }
    EXPECT_EQ(info->ShownToIndex(2), 2);
    EXPECT_EQ(info->ShownToIndex(7), 0);  // fewer shown options
    EXPECT_EQ(info->IndexToShown(2), 2);
    // A feature without options gives the plain binding.
    EXPECT_FALSE(Qzpf::CreateDspInfo(&data, "", nullptr)->IsOptionKind());
    EXPECT_FALSE(Qzpf::CreateDspInfo(&data, "NoSuchFeature", nullptr)->IsOptionKind());
}

}  // namespace
}  // namespace qztest
