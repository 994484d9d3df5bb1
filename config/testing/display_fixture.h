// Test fixture of the displays: the sample printer of ConfigTest with a
// plug-in object bound to it (device model, layout, constraints and
// resources behind its data manager) and the UI context of one sheet run,
// without the core's sheet around it.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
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

// Settings of a sheet run that the displays and their opening rules read,
// added to a printer's site description (kept for the sheet run only).
inline std::string SitePickOne(const std::string& name, const std::string& defaultOption,
                               std::initializer_list<const char*> options) {
    std::string text = "\r\n*Feature: " + name +
                       "\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: " + defaultOption +
                       "\r\n    *DataType: BYTE\r\n    *OEMDataType: TEMPORARY\r\n"
                       "    *Featuretype: DOC_PROPERTY\r\n";
    int value = 0;
    for (const char* option : options)
        text += std::string("    *Option: ") + option +
                "\r\n    {\r\n        *Value: " + std::to_string(value++) + "\r\n    }\r\n";
    return text + "}\r\n";
}
inline std::string SiteText(const std::string& name, const std::string& defaultText, int size,
                            const std::string& extra = {}) {
    return "\r\n*Feature: " + name + "\r\n{\r\n    *InputType: Text\r\n    *DefaultOption: \"" +
           defaultText + "\"\r\n    *DataType: STR(" + std::to_string(size) +
           ")\r\n    *OEMDataType: TEMPORARY\r\n    *Featuretype: DOC_PROPERTY\r\n" + extra +
           "}\r\n";
}
// The sample package defines the settings of a sheet run; the watermark list
// that some displays read comes from the site.
inline std::string OpeningSettingsSite() {
    return SitePickOne("WaterMarkDefaultList", "Confidential", {"Confidential", "Draft", "Copy"}) +
           SitePickOne(
               "Watermark", "None",
               {"None", "User1", "User2", "User3", "User4", "User5", "User6", "User7", "User8"});
}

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
        // The printer's own settings (its printer data) in the model, as the
        // default call loads them when it builds the default block itself:
        // the printer's addition stored that block, so the call took it as
        // it is.
        ui_->Manager().LoadSettings(printer_, Qzpf::kSituationModelRefresh, false, false);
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
    // Switches the fixture to a variant printer (see InstallVariant) with the
    // sheet-run settings of OpeningSettingsSite() and `extraSite`.
    void UseVariant(const std::u16string& name, const std::string& extraSite = {},
                    const std::function<void(const std::filesystem::path&)>& edit = {}) {
        HANDLE variant = InstallVariant(name, OpeningSettingsSite() + extraSite, {}, edit);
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
