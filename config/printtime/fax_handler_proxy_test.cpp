// The fax DLL as a fax job's start and the fax button use it: the fake of
// testing/fakes/fax beside the plug-in's module, answering from a script and
// logging what it was given.
#include "config/printtime/fax_handler_proxy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/core/module_state.h"
#include "config/options/address_controls.h"
#include "config/testing/display_fixture.h"
#include "config/ui/controls/msg_info.h"
#include "framework/storage/current_user_reg.h"
#include "platform/modules/module_seams.h"
#include "platform/user/controls.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// The settings the flags are made of, besides the sample's.
std::string FaxSite() {
    return SitePickOne("PhonebookExpansion", "False", {"False", "True"}) +
           SitePickOne("ReentryFaxAddress", "Off", {"Off", "On"}) +
           SitePickOne("RestrictMultiaddressSend", "Off", {"Off", "On"}) +
           SitePickOne("AddressSpecifyingMethod", "Direct",
                       {"Direct", "Speeddial", "Addressbook"}) +
           // What the address callback's device retrieval reads.
           SiteText("NetworkAddress", "10.0.0.1", 64) + SiteText("CommunityName", "public", 64);
}

constexpr char16_t kScript[] = u"C:\\fax\\script.txt";
constexpr char16_t kFaxLog[] = u"C:\\fax\\calls.txt";
constexpr char16_t kPhonebookKey[] = u"Software\\QZ Sample\\Fax Phonebook";

class FaxProxyTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        namespace fs = std::filesystem;
        fs::copy_file(fs::path(QZ_FAKES_DIR) / "fax" / "qzfaxfake.so",
                      native(std::u16string(qz::kDriverFolder) + u"QZFAX.dll"),
                      fs::copy_options::overwrite_existing);
        setEnvironment(u"QZ_FAX_SCRIPT", std::u16string(kScript));
        setEnvironment(u"QZ_FAX_LOG", std::u16string(kFaxLog));
        // The plug-in's own module, beside which the fax DLL lies.
        own_ = LoadLibraryW((std::u16string(qz::kDriverFolder) + u"qzconfig.dll").c_str());
        ASSERT_NE(own_, nullptr);
        Qzpf::ModuleState().module = own_;
        UseFaxPrinter(u"Fax Printer");
    }
    void TearDown() override {
        Qzpf::ModuleState().module = nullptr;
        if (own_) FreeLibrary(own_);
        qz::ClearModuleTestSeams();
        DisplayTest::TearDown();
    }

    // A printer of the sample with the fax settings and a help file.
    void UseFaxPrinter(const std::u16string& name,
                       const std::function<void(const std::filesystem::path&)>& edit = {},
                       bool withHelp = true) {
        std::vector<std::pair<std::string, std::string>> files;
        if (withHelp) files.emplace_back("qzsample.chm", "help");
        HANDLE variant = InstallVariant(name, OpeningSettingsSite() + FaxSite(), files, edit);
        ASSERT_NE(variant, nullptr);
        ClosePrinter(printer_);
        printer_ = variant;
        if (ui_) {
            info_.reset();
            ui_->Release();
            ui_ = nullptr;
        }
        Bind();
    }
    void Script(const std::string& lines) {
        writeFile(kScript, lines);
        std::filesystem::remove(native(kFaxLog));
    }
    std::vector<std::string> Calls() {
        std::istringstream in(readFile(kFaxLog));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The device-configuration DLL beside the plug-in, answering the device's address.
    void UseDeviceAt(const std::string& address) {
        namespace fs = std::filesystem;
        fs::copy_file(fs::path(QZ_FAKES_DIR) / "adc" / "qzadcfake.so",
                      native(std::u16string(qz::kDriverFolder) + u"QZADC.dll"),
                      fs::copy_options::overwrite_existing);
        writeFile(u"C:\\adc\\device.txt", "string _QZZADC_NetworkAddress " + address + "\n");
        setEnvironment(u"QZ_ADC_PROFILE", std::u16string(u"C:\\adc\\device.txt"));
    }
    Qzpf::CDFaxHandlerProxy Proxy() { return Qzpf::CDFaxHandlerProxy(info_.get(), &ui_->Data()); }

    HMODULE own_ = nullptr;
};

TEST_F(FaxProxyTest, TheFlagsFollowTheSettings) {
    struct Case {
        const char* pdl;
        const char* expansion;
        const char* reentry;
        const char* restrict;
        const char* method;
        DWORD flags;
    };
    const Case cases[] = {
        {"RXPL", "False", "Off", "Off", "Direct", 0x100020},
        {"PS", "False", "Off", "Off", "Addressbook", 0x180030},
        {"PCL", "True", "On", "Off", "Speeddial", 0x150022},
        {"ZLT", "False", "Off", "On", "Direct", 0x120020},
    };
    Script("result 1\ndestinations 0311\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdl) + " " + c.method);
        Set("PDLKind", c.pdl);
        Set("PhonebookExpansion", c.expansion);
        Set("ReentryFaxAddress", c.reentry);
        Set("RestrictMultiaddressSend", c.restrict);
        Set("AddressSpecifyingMethod", c.method);
        Qzpf::CDFaxHandlerProxy proxy(info_.get(), &ui_->Data());
        EXPECT_EQ(proxy.GetFaxFlags(), c.flags);
        // The cover-sheet dialog adds its bit; the sample's paper is A4.
        EXPECT_EQ(proxy.GetFaxFlagsEx(), c.flags | 0x4);
        std::string destinations;
        bool cancelled = false;
        std::filesystem::remove(native(kFaxLog));
        ASSERT_EQ(proxy.StartDocFax(nullptr, destinations, cancelled), 1);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", c.flags);
        EXPECT_EQ(Calls().back(),
                  std::string("StartDocFax(") + hex + "," + qz::ToUtf8(kPhonebookKey) + ")");
    }
    // Where Letter is the regional paper, the cover sheet dialog gets the
    // Letter bits as well.
    setLocale(u"1", u"1", u"1");
    Qzpf::CDFaxHandlerProxy letter = Proxy();
    EXPECT_EQ(letter.GetFaxFlagsEx(), letter.GetFaxFlags() | 0xC);
}

TEST_F(FaxProxyTest, TheDialogAnswersTheDestinationsOrACancel) {
    Qzpf::CDFaxHandlerProxy proxy = Proxy();
    ASSERT_TRUE(proxy.IsBound());
    std::string destinations;
    bool cancelled = false;
    Script("result 1\ndestinations 0311|+49-30-1234\n");
    EXPECT_EQ(proxy.StartDocFax(nullptr, destinations, cancelled), 1);
    EXPECT_EQ(destinations, "0311\n+49-30-1234");
    EXPECT_FALSE(cancelled);
    // The help file first, then the dialog with the phone book's key, which
    // names the fax data folder (made below the common documents).
    EXPECT_EQ(Calls().front(),
              "SetHelpFax(" + qz::ToUtf8(std::u16string(qz::kDriverFolder)) + "qzsample.chm)");
    std::u16string folder;
    ASSERT_TRUE(Qzpf::CCurrentUserRegAccess(kPhonebookKey).ReadString(u"", folder));
    EXPECT_TRUE(folder.ends_with(u"\\QZ Sample\\Fax")) << qz::ToUtf8(folder);
    EXPECT_TRUE(std::filesystem::is_directory(native(folder)));

    Script("result 0\ndestinations 0311\n");
    destinations.clear();
    EXPECT_EQ(proxy.StartDocFax(nullptr, destinations, cancelled), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(destinations, "");

    // A DLL that fills the whole buffer without a terminator: the text stops
    // at the buffer's end.
    Script("result 1\nfill 25712\n");
    cancelled = false;
    EXPECT_EQ(proxy.StartDocFax(nullptr, destinations, cancelled), 1);
    EXPECT_EQ(destinations, std::string(Qzpf::kFaxDestinationBufferSize, 'x'));
}

TEST_F(FaxProxyTest, TheCoverSheetDialogsRecordIsCopiedBeforeTheDllFreesIt) {
    Script(
        "result 1\ndestinations 0311\n"
        "cover 1 1 2 1 0311|0312|0313 Head-Office Urgent A B - D E\n");
    Qzpf::CDFaxHandlerProxy proxy = Proxy();
    Qzpf::FaxCoverSheetData cover;
    std::string destinations;
    bool cancelled = false;
    ASSERT_EQ(proxy.StartDocFaxEx(nullptr, destinations, cover, cancelled), 1);
    EXPECT_EQ(destinations, "0311");
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls.back(), "FreeAllocatedMemory_Fax");
    EXPECT_EQ(calls[calls.size() - 2], "StartDocFaxEx(0x100024," + qz::ToUtf8(kPhonebookKey) + ")");
    DWORD flag = 0;
    BYTE paper = 0, kind = 0, first = 0;
    ASSERT_TRUE(cover.GetCoverSheetFlag(flag));
    ASSERT_TRUE(cover.GetBytes(paper, kind, first));
    EXPECT_EQ(std::vector<int>({int(flag), paper, kind, first}), std::vector<int>({1, 1, 2, 1}));
    std::vector<std::u16string> list;
    ASSERT_TRUE(cover.GetDestinationList(list));
    EXPECT_EQ(list, std::vector<std::u16string>({u"0311", u"0312", u"0313"}));
    std::u16string text;
    ASSERT_TRUE(cover.GetText(Qzpf::FaxCoverSheetData::kComment, text));
    EXPECT_EQ(text, u"Urgent");
    EXPECT_FALSE(cover.GetText(Qzpf::FaxCoverSheetData::kBlockC, text));
    ASSERT_TRUE(cover.GetText(Qzpf::FaxCoverSheetData::kBlockE, text));
    EXPECT_EQ(text, u"E");

    // A cancel keeps no record.
    Script("result 0\n");
    Qzpf::FaxCoverSheetData none;
    EXPECT_EQ(proxy.StartDocFaxEx(nullptr, destinations, none, cancelled), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(none.HasCopy());
}

TEST_F(FaxProxyTest, TheAddressBookIsNamedByTheModel) {
    Script("result 1\ndestinations 0311\n");
    std::string destinations;
    bool cancelled = false;
    for (const auto& [family, model] :
         {std::pair{"Standard", "QZ Sample 5500"}, std::pair{"Brillen", "QZ Sample 5500 B"}}) {
        Set("pfsst_DevicePF", family);
        std::filesystem::remove(native(kFaxLog));
        EXPECT_EQ(Proxy().StartDocFaxAio(nullptr, destinations, cancelled), 1);
        EXPECT_EQ(Calls().back(),
                  std::string("StartDocFaxAio(QZ Sample\\Address Book\\") + model + ")");
    }
}

TEST_F(FaxProxyTest, WhatCannotBeAskedAnswersZero) {
    Script("result 1\ndestinations 0311\n");
    std::string destinations;
    bool cancelled = false;
    Qzpf::FaxCoverSheetData cover;
    auto allZero = [&](Qzpf::CDFaxHandlerProxy& proxy) {
        EXPECT_EQ(proxy.StartDocFax(nullptr, destinations, cancelled), 0);
        EXPECT_EQ(proxy.StartDocFaxAio(nullptr, destinations, cancelled), 0);
        EXPECT_EQ(proxy.StartDocFaxEx(nullptr, destinations, cover, cancelled), 0);
        EXPECT_EQ(proxy.ShowPhonebook(nullptr), 0);
        EXPECT_FALSE(cancelled);
    };
    {
        // A DLL without SetHelpFax shows no dialog.
        qz::SetExportMissing(u"QZFAX.dll", "SetHelpFax");
        Qzpf::CDFaxHandlerProxy proxy = Proxy();
        EXPECT_TRUE(proxy.IsBound());
        allZero(proxy);
        EXPECT_TRUE(Calls().empty());
        qz::SetExportMissing(u"QZFAX.dll", "SetHelpFax", false);
    }
    {
        // No DLL.
        qz::SetModuleMissing(u"QZFAX.dll");
        Qzpf::CDFaxHandlerProxy proxy = Proxy();
        EXPECT_FALSE(proxy.IsBound());
        allZero(proxy);
        qz::SetModuleMissing(u"QZFAX.dll", false);
    }
    {
        // A driver without a help file.
        UseFaxPrinter(u"Helpless Fax Printer", {}, false);
        Qzpf::CDFaxHandlerProxy proxy = Proxy();
        EXPECT_TRUE(proxy.IsBound());
        allZero(proxy);
        EXPECT_TRUE(Calls().empty());
    }
    // A DLL name that leaves the plug-in's folder is not loaded.
    UseFaxPrinter(u"Misnamed Fax Printer", [](const std::filesystem::path& package) {
        std::string text = ReadText(package / "qzsample_printtime.dqdi");
        text.replace(text.find("QZFAX.dll"), 9, "..\\QZFAX.dll");
        std::ofstream(package / "qzsample_printtime.dqdi", std::ios::binary | std::ios::trunc)
            << text;
    });
    EXPECT_FALSE(Proxy().IsBound());
}

TEST_F(FaxProxyTest, ThePhonebookAsksForTheAddressOnlyWhileItsProxyLives) {
    UseDeviceAt("192.168.7.7");
    Script("result 1\ncallback 1\n");

    // A device of the "Brillen" family: the phone book gets the address book
    // and can ask for the device's address.
    Set("pfsst_DevicePF", "Brillen");
    Qzpf::CDFaxHandlerProxy other = Proxy();  // keeps the DLL loaded throughout
    {
        Qzpf::CDFaxHandlerProxy proxy = Proxy();
        EXPECT_EQ(proxy.ShowPhonebook(nullptr), 1);
        const std::vector<std::string> calls = Calls();
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0], "SetupGDPCallbackAio");
        EXPECT_EQ(calls[2], "uiPhonebook(QZ Sample\\Address Book\\QZ Sample 5500 B)");
        EXPECT_EQ(calls[3], "callback=1,1,192.168.7.7");
    }
    // Other devices: the phone book key, no callback registered; the one of
    // the proxy that is gone finds no settings to ask through.
    Set("pfsst_DevicePF", "Standard");
    std::filesystem::remove(native(kFaxLog));
    EXPECT_EQ(other.ShowPhonebook(nullptr), 1);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "uiPhonebook(" + qz::ToUtf8(kPhonebookKey) + ")");
    EXPECT_EQ(calls[2], "callback=0,9,");
}

// The fax tab's phone book button: a click hands the tab's window and the
// phone book to the DLL, which may ask for the device's address through the
// callback the button's proxy registered; anything but a click asks nothing.
TEST_F(FaxProxyTest, ThePhonebookButtonOpensTheBookOverItsTab) {
    UseDeviceAt("192.168.7.7");
    // A printer whose layout has the fax tab's button.
    UseFaxPrinter(u"Fax Tab Printer", [](const std::filesystem::path& package) {
        std::ofstream(package / "qzsample_printtime.dqdi", std::ios::binary | std::ios::app)
            << "*Dialog: DLG_T012_FaxTools\r\n{\r\n    *Resource: RES.2005\r\n"
               "    *rcNameID: RES.2005\r\n    *PushButton: BTN_T012_FaxExeTool\r\n    {\r\n"
               "        *Resource: RES.1289\r\n    }\r\n}\r\n";
    });
    HWND tab = CreateWindowExW(0, u"Static", u"Fax", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(tab, nullptr);
    struct Case {
        const char* family;
        const char* script;
        std::vector<std::string> calls;
    };
    const std::string help =
        "SetHelpFax(" + qz::ToUtf8(std::u16string(qz::kDriverFolder)) + "qzsample.chm)";
    const Case cases[] = {
        {"Standard",
         "result 1\n",
         {help, "uiPhonebook(" + qz::ToUtf8(kPhonebookKey) + ") over \"Fax\""}},
        {"Brillen",
         "result 1\ncallback 1\n",
         {"SetupGDPCallbackAio", help,
          "uiPhonebook(QZ Sample\\Address Book\\QZ Sample 5500 B) over \"Fax\"",
          "callback=1,1,192.168.7.7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        Set("pfsst_DevicePF", c.family);
        Script(c.script);
        Qzpf::CButton_FaxExeTool button(info_.get(), &ui_->Data(), tab, "BTN_T012_FaxExeTool",
                                        "DLG_T012_FaxTools");
        ASSERT_NE(button.GetFaxProxy(), nullptr);
        ASSERT_TRUE(button.GetFaxProxy()->IsBound());
        Qzpf::CMsgInfo focus(WM_COMMAND, MAKEWPARAM(0, BN_SETFOCUS), 0, tab);
        button.OnCommand(focus);
        EXPECT_TRUE(Calls().empty());
        Qzpf::CMsgInfo click(WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0, tab);
        button.OnCommand(click);
        EXPECT_EQ(Calls(), c.calls);
    }
    DestroyWindow(tab);
}

}  // namespace
}  // namespace qztest
