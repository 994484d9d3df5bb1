// Test fixture of the displays: the sample printer of ConfigTest with a
// plug-in object bound to it (device model, layout, constraints and
// resources behind its data manager) and the UI context of one sheet run,
// without the core's sheet around it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/core/oem_ui.h"
#include "config/core/prop_sheet.h"
#include "config/testing/config_fixture.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/model/data_mgr.h"
#include "platform/com/oem_ui_host.h"
#include "platform/user/message_box_seams.h"

namespace qztest {

class DisplayTest : public ConfigTest {
  protected:
    void TearDown() override {
        info_.reset();
        if (ui_) ui_->Release();
        ui_ = nullptr;
        Qzpf::ReleaseWaterMarkLists();
        qz::ResetMessageBoxes();
        ConfigTest::TearDown();
    }

    // Binds a plug-in object of `core` to the current printer and makes the
    // context of a sheet run of `uiKind` (the core's `flags`).
    Qzpf::CDataMgr& Bind(Core core = Core::Unidrv, int uiKind = Qzpf::kUIKindDocument,
                         DWORD flags = 0) {
        ui_ = new Qzpf::IOemUI();
        EXPECT_EQ(ui_->PublishDriverInterface(Helper(core)), S_OK);
        // A default document of the core with the plug-in's private block.
        qz::OemUIPlugIn host(Layout(core));
        document_ = coreDevmode_;
        OEMDMPARAM size = host.Param(printer_, nullptr, nullptr);
        EXPECT_EQ(ui_->DevMode(OEMDM_SIZE, &size), S_OK);
        auto* dm = reinterpret_cast<DEVMODEW*>(document_.data());
        dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size.cbBufSize);
        document_.resize(document_.size() + size.cbBufSize, 0);
        OEMDMPARAM fill = host.Param(printer_, &document_, &document_);
        EXPECT_EQ(ui_->DevMode(OEMDM_DEFAULT, &fill), S_OK);
        const size_t privateAt = host.PrivateOffset(document_);
        EXPECT_EQ(ui_->AttachPrinter(printer_, reinterpret_cast<DEVMODEW*>(document_.data()),
                                     {document_.data() + privateAt, document_.size() - privateAt}),
                  S_OK);
        ui_->BuildDataManager();
        printerName_ = kConfigPrinter;
        param_ = OEMUIPSPARAM{};
        param_.cbSize = sizeof param_;
        param_.hPrinter = printer_;
        param_.pPrinterName = printerName_.data();
        param_.dwFlags = flags;
        info_ = std::make_unique<Qzpf::CSystemUIInfo>(uiKind, nullptr, &param_, nullptr);
        return ui_->Data();
    }
    // Switches the fixture to a variant printer (see InstallVariant).
    void UseVariant(const std::u16string& name, const std::string& extraSite) {
        HANDLE variant = InstallVariant(name, extraSite, {});
        ASSERT_NE(variant, nullptr);
        ClosePrinter(printer_);
        printer_ = variant;
    }

    std::string Option(const char* feature) {
        std::string value;
        if (FAILED(ui_->Data().GetOption(feature, value))) return "<unreadable>";
        return value;
    }
    void Set(const char* feature, const std::string& value) {
        ASSERT_EQ(ui_->Data().SetOption(feature, value), S_OK) << feature << " := " << value;
    }

    Qzpf::IOemUI* ui_ = nullptr;
    std::vector<BYTE> document_;
    std::u16string printerName_;
    OEMUIPSPARAM param_{};
    std::unique_ptr<Qzpf::CSystemUIInfo> info_;
};

}  // namespace qztest
