// Test support for the watermark tabs' controls: a dialog of the test's own
// over a data manager whose settings the test sets, with the driver's
// watermark lists of the sample printer's model behind it (two predefined
// watermarks, room for three of the user's in the user's registry).
#pragma once

#include <filesystem>
#include <list>
#include <string>

#include "config/options/testing/option_dialog.h"
#include "config/testing/layout_data_mgr.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/description/dqd_singleton_seams.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"

namespace qztest {

// Resource strings show their ID and their inserts.
class WatermarkTabData : public LayoutDataMgr {
  public:
    bool LoadResourceString(std::u16string_view, UINT id, std::u16string& text) override {
        // Message 29's text has two inserts, the others one.
        text = qz::ToUtf16(std::to_string(id)) + (id == 4019 ? u"|%1|%2" : u"|%1");
        return true;
    }
    bool GetDefaultDll(const char*, std::u16string& dlls) override {
        dlls = u"qzstr.dll";
        return true;
    }
    bool EnumDescendants(const char* name, std::list<std::string>& names, bool) override {
        auto it = layoutChildren.find(name);
        if (it == layoutChildren.end()) return false;
        names.insert(names.end(), it->second.begin(), it->second.end());
        return true;
    }
};

class WatermarkTabFixture : public OptionDialogTest {
  protected:
    // The lists of the sample's model over `data_`: "Confidential" and
    // "Draft", and three user watermarks at most.
    void UseSampleWatermarks() {
        Qzpf::ReleaseWaterMarkLists();
        qz::InstallDriverPackage(std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "qzsample",
                                 u"WM Tab Printer");
        std::u16string printerName = u"WM Tab Printer";
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(printerName.data(), &data_.printer, &defaults));
        data_.optionLists["WaterMarkDefaultList"] = {"Confidential", "Draft"};
        for (const char* name : {"Confidential", "Draft"})
            data_.optionAttributes[{"WaterMarkDefaultList", name, "*Name:"}] = {name};
        data_.optionLists["Watermark"] = {"None", "Slot1", "Slot2", "Slot3"};
        data_.featureAttributes[{"Watermark", "*DefaultOption:"}] = {"None"};
        data_.optionNames[{"Watermark", "None"}] = u"(none)";
        data_.featureNames["Watermark"] = u"Watermark";
        data_.featureAttributes[{"wmName", "*DefaultOption:"}] = {""};
        data_.featureAttributes[{"wmText", "*DefaultOption:"}] = {""};
        data_.featureAttributes[{"wmPreviewInColor", "DefaultOption"}] = {"On"};
    }
    void TearDown() override {
        Qzpf::ReleaseWaterMarkLists();
        if (data_.printer) ClosePrinter(data_.printer);
        data_.printer = nullptr;
        Qzpf::ForgetProcessDescriptions();
        OptionDialogTest::TearDown();
    }
    // A user watermark of that name whose text is the name and " text".
    void AddUserWatermark(const std::string& name) {
        const auto kept = data_.options;
        data_.options["wmName"] = name;
        data_.options["wmText"] = name + " text";
        ASSERT_EQ(List().SaveAs(&data_, qz::ToUtf16(name)), S_OK);
        data_.options = kept;
    }
    Qzpf::CWaterMarkList& List() { return *Qzpf::FindWaterMarkList(&data_); }

    WatermarkTabData data_;
};

}  // namespace qztest
