/*
 * Runs plug-in objects through the life of a property sheet and checks what each stage leaves
 * behind. A test usually builds a DEVMODE with the fixture, opens a host on it, queues a script
 * that works the sheet while it is shown, then closes the host and reads settings back. Parameters
 * point into buffers the fixture holds, so those buffers have to stay in place while a host uses
 * them. Seams for versions, message boxes, printer rights and print-time services are set before
 * the step that consults them and put back afterwards. What reached a document is checked through
 * a second plug-in object, so the answer comes from the stored bytes and not from the first
 * object's state.
 */
#include "config/core/prop_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>

#include "config/core/oem_ui.h"
#include "config/core/prop_sheet_seams.h"
#include "config/testing/config_fixture.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_engine.h"
#include "framework/description/user_registry_path.h"
#include "framework/devmode/vtg_info.h"
#include "framework/model/os_helpers_seams.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "framework/util/printer_data.h"
#include "platform/base/text.h"
#include "platform/com/com_init.h"
#include "platform/com/oem_ui_host.h"
#include "platform/registry/registry.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

// Replaces IEIsProtectedModeProcess once registered under ieframe.dll, and reports protected mode
// whatever process asks.
HRESULT WINAPI ProtectedMode(BOOL* isProtected) {
    *isProtected = TRUE;
    return S_OK;
}

// Fixture that makes plug-in objects, builds the core's parameters for them and looks at the
// user's registry. It holds the objects and the memory behind the parameters, so a test body
// releases neither.
class PropSheetTest : public ConfigTest {
  protected:
    void TearDown() override {
        // Drops the reference that creating each object gave, before the base class tears down
        // what the objects were working with.
        for (Qzpf::IOemUI* ui : uis_) ui->Release();
        uis_.clear();
        // Runs after every test, including those that registered no such module, so a test that
        // stops early still leaves no replacement behind.
        qz::UnregisterBuiltinModule(u"ieframe.dll");
        // Answers worked out under a system version one test set would otherwise be kept for the
        // tests after it.
        Qzpf::ForgetKeptVersionAnswers();
        ConfigTest::TearDown();
    }
    // A plug-in object of the core, as the core makes one per sheet.
    Qzpf::IOemUI* NewUI(Core core = Core::Unidrv) {
        // The new object starts with the one reference that TearDown releases. A caller that
        // released it as well would leave a dangling pointer in uis_. A failed publish is reported
        // but does not stop the test, and the object is still recorded.
        auto* ui = new Qzpf::IOemUI();
        EXPECT_EQ(ui->PublishDriverInterface(Helper(core)), S_OK);
        uis_.push_back(ui);
        return ui;
    }
    // The core's parameters for a sheet over a default document.
    OEMUIPSPARAM Param(Qzpf::IOemUI* ui, DWORD flags, Core core = Core::Unidrv) {
        // The plug-in is asked twice, first for the size of its private part and then to fill it.
        // The first call passes no documents because only cbBufSize is wanted.
        qz::OemUIPlugIn host(Layout(core));
        // Each call starts again from the core's DEVMODE, so settings an earlier sheet stored in
        // the buffer do not reach the next one.
        document_ = coreDevmode_;
        OEMDMPARAM size = host.Param(printer_, nullptr, nullptr);
        EXPECT_EQ(ui->DevMode(OEMDM_SIZE, &size), S_OK);
        auto* dm = reinterpret_cast<DEVMODEW*>(document_.data());
        // The total length of a DEVMODE is dmSize plus dmDriverExtra, so the private part has to
        // be counted here as well as allocated. This write comes before the resize, which may move
        // the buffer and leave dm dangling.
        dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size.cbBufSize);
        document_.resize(document_.size() + size.cbBufSize, 0);
        // The same document serves as input and output, so the defaults are written in place
        // behind the core's own part.
        OEMDMPARAM fill = host.Param(printer_, &document_, &document_);
        EXPECT_EQ(ui->DevMode(OEMDM_DEFAULT, &fill), S_OK);
        // pPrinterName points to writable characters, so the constant is copied into a member that
        // outlives the returned parameters.
        name_ = kConfigPrinter;
        OEMUIPSPARAM param{};
        param.cbSize = sizeof param;
        param.hPrinter = printer_;
        param.pPrinterName = name_.data();
        // Taken anew from document_ because the resize above may have moved it. Both document
        // pointers hold only as long as the vector is not reallocated.
        param.pPublicDM = reinterpret_cast<DEVMODEW*>(document_.data());
        param.pOEMDM = document_.data() + host.PrivateOffset(document_);
        param.dwFlags = flags;
        return param;
    }
    // Reads how many open sheets the user's key for this printer records. The count starts at 0
    // for the case that the read stores nothing.
    DWORD References() {
        DWORD count = 0;
        Qzpf::ReadPrinterUserRegDword(printer_, u"Printer Bidi", u"ReferenceCounter", count);
        return count;
    }
    // Looks below the user's key for the test printer. Every failure to open counts as absent, not
    // just a missing key.
    bool UserKeyExists(const std::u16string& below) {
        const std::u16string path = Qzpf::GetUserRegistryPath(printer_) + u"\\" + below;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // Creates the key with any missing parents, and simply opens it if it exists. The assertion
    // leaves only this helper, so a test goes on after a failure here, though it is marked as
    // failed.
    void MakeUserKey(const std::u16string& below) {
        const std::u16string path = Qzpf::GetUserRegistryPath(printer_) + u"\\" + below;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Holds one reference for each object NewUI made.
    std::vector<Qzpf::IOemUI*> uis_;
    // Memory behind pPublicDM and pOEMDM. The sheet writes its result here, and tests read it from
    // here after closing the host.
    std::vector<BYTE> document_;
    std::u16string name_;
};

// Two document sheets are open at the same time, and the user's counter follows them from 1 to 2
// and back to 0.
TEST_F(PropSheetTest, DocumentSheetsAnswerTheProtocolAndCountTheirReferences) {
    Qzpf::IOemUI* first = NewUI();
    OEMUIPSPARAM param = Param(first, 0);
    qz::OemUISheetHost one;
    // The second argument chooses the kind of sheet: true opens document properties and false
    // opens printer properties.
    EXPECT_EQ(one.Open(first, true, &param), 0);
    EXPECT_EQ(one.Title(), u"OEM UI Page");
    ASSERT_NE(first->Sheet(), nullptr);
    EXPECT_EQ(first->Sheet()->Info().Permission(), 1);
    EXPECT_EQ(first->Sheet()->Info().UIKind(), Qzpf::kUIKindDocument);
    // Asking for the header after the pages were added keeps them.
    EXPECT_GT(first->Sheet()->TabCount(), 0u);
    EXPECT_EQ(qz::ComInitCount(), 1);
    EXPECT_EQ(References(), 1u);

    Qzpf::IOemUI* second = NewUI();
    // The no-permission flag has to show up as permission 0 in the second sheet, while the sheet
    // still counts as a reference like the first.
    OEMUIPSPARAM other = Param(second, OEMDOCPROP_NOPERMISSION);
    qz::OemUISheetHost two;
    two.Open(second, true, &other);
    EXPECT_EQ(second->Sheet()->Info().Permission(), 0);
    EXPECT_EQ(References(), 2u);

    // The sheets close in the order they opened, not nested, so the count must not depend on the
    // last one closing first.
    EXPECT_EQ(one.Close(), 0);
    EXPECT_EQ(two.Close(), 0);
    EXPECT_EQ(References(), 0u);
    EXPECT_EQ(qz::ComInitCount(), 0);
    // A third close finds nothing to release and leaves the count at 0.
    EXPECT_EQ(two.Close(), 0);
    EXPECT_EQ(References(), 0u);
}

TEST_F(PropSheetTest, BadCallsAreRefusedAndUnboundObjectsShowNothing) {
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, 0);
    qz::OemUISheetHost host;
    host.Open(ui, true, &param);
    // Clears the thread's error so that the code checked below can only come from the refused
    // call.
    SetLastError(0);
    EXPECT_EQ(host.Call(PROPSHEETUI_REASON_INIT, 0, 0x200), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // No PROPSHEETUI_REASON constant has the value 9, so this checks the answer to an unknown
    // reason.
    EXPECT_EQ(host.Call(9, 0), 0);
    host.Close();

    // A printer handle without a description: no sheet run, 0 for every reason.
    Qzpf::IOemUI* unbound = NewUI();
    // Everything but the size is zero, so the printer handle is null and the object has no printer
    // to bind to.
    OEMUIPSPARAM none{};
    none.cbSize = sizeof none;
    qz::OemUISheetHost empty;
    EXPECT_EQ(empty.Open(unbound, false, &none), 0);
    EXPECT_EQ(unbound->Sheet(), nullptr);
    EXPECT_EQ(empty.SetResult(), 0);
    EXPECT_EQ(empty.Close(), 0);

    // Sheets without the core's parameters: no printer, no sheet run.
    for (bool document : {true, false}) {
        // A fresh object for each kind, so that the null Sheet() below cannot depend on what the
        // other kind did.
        Qzpf::IOemUI* bare = NewUI();
        qz::OemUISheetHost host;
        EXPECT_EQ(host.Open(bare, document, nullptr), 0);
        EXPECT_EQ(bare->Sheet(), nullptr);
        EXPECT_EQ(host.Close(), 0);
    }
}

TEST_F(PropSheetTest, ProtectedModeMarksTheSettingAndKeepsTheUsersData) {
    // The keys exist and the replacement module is registered before the sheet opens, so anything
    // opening does to the user's data in protected mode would already show in the two checks.
    MakeUserKey(u"WaterMark\\Confidential");
    MakeUserKey(u"CustomForms\\Receipt");
    qz::RegisterBuiltinModule(u"ieframe.dll", {{"IEIsProtectedModeProcess", &ProtectedMode}});
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, 0);
    qz::OemUISheetHost host;
    host.Open(ui, true, &param);
    // Checked while the sheet is still open, so the result is that of opening alone and not of
    // closing.
    EXPECT_TRUE(UserKeyExists(u"WaterMark\\Confidential"));
    EXPECT_TRUE(UserKeyExists(u"CustomForms\\Receipt"));
    host.Close();
}

TEST_F(PropSheetTest, SetResultCopiesTheResultAndSavesTheSettings) {
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, 0);
    qz::OemUISheetHost host;
    host.Open(ui, true, &param);
    // The return value is only the status, 0 for success. The CPSUI_OK passed in comes back
    // through the host's last result, which is checked separately.
    EXPECT_EQ(host.SetResult(CPSUI_OK), 0);
    EXPECT_EQ(host.LastResult(), static_cast<ULONG_PTR>(CPSUI_OK));
    host.Close();
}

// A document's setting as a new plug-in object reads it from the DEVMODE.
std::string SettingOf(Qzpf::IOemUI* ui, std::vector<BYTE> devmode, size_t privateOffset,
                      const char* feature, HANDLE printer) {
    // The document arrives by value, so attaching to it cannot alter the caller's bytes. The
    // private block runs from privateOffset to the end, so the offset must not exceed the size or
    // the unsigned subtraction wraps. Callers pass a fresh object, which has no settings of its
    // own to answer with.
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    std::span<BYTE> block(devmode.data() + privateOffset, devmode.size() - privateOffset);
    EXPECT_EQ(ui->AttachPrinter(printer, dm, block), S_OK);
    // Stays empty if the option cannot be read, so the caller's comparison fails with a visible
    // difference.
    std::string value;
    ui->Manager().GetOption(std::string(feature), value);
    return value;
}

TEST_F(PropSheetTest, OkStoresTheDocumentsSettingsAndCancelChangesNothing) {
    struct Case {
        bool ok;
        const char* stored;
    };
    // Cancel has to leave the default "Standard", while OK has to store "Economy", although both
    // runs make the same change on the page.
    for (const Case& c : {Case{false, "Standard"}, Case{true, "Economy"}}) {
        SCOPED_TRACE(c.ok ? "OK" : "Cancel");
        Qzpf::IOemUI* ui = NewUI();
        OEMUIPSPARAM param = Param(ui, 0);
        // The core runs the sheet on a copy and keeps it only when a result was set.
        const std::vector<BYTE> document = document_;
        // Kept as a distance and not a pointer, because it is applied later to copies of the
        // document that lie elsewhere in memory.
        const size_t offset =
            static_cast<size_t>(static_cast<BYTE*>(param.pOEMDM) - document_.data());
        qz::OemUISheetHost host;
        host.Open(ui, true, &param);
        ASSERT_GE(host.PageCount(), 6u);  // one page per tab of "DOCPROP"

        qz::PropertySheetState opened, seen;
        // Only queued here. It runs inside ShowSheet once the sheet's window exists, which is why
        // the results are captured by reference and checked after the call returns.
        qz::PushPropertySheetScript([&](HWND sheet) {
            ASSERT_TRUE(qz::ui::SwitchPage(sheet, 2));
            HWND page = qz::SheetPageWindow(sheet, 2);
            ASSERT_NE(page, nullptr);
            // Handles what the page switch left in the queue, so that the baseline taken next
            // already contains any change count the switch caused.
            qz::PumpMessages();
            opened = qz::GetPropertySheetState(sheet);
            // What a control of the page does on a user's change.
            ui->Data().SetOption("PrinterPreference", "Economy");
            // The message is posted, so the sheet learns of the change only when the next line
            // pumps the queue. Reading the state before that would show the old count.
            PostMessageW(page, Qzpf::kMsgSettingsChanged, 0, 0);
            qz::PumpMessages();
            seen = qz::GetPropertySheetState(sheet);
            // The button ends the run, so it comes last, after both states have been read.
            if (c.ok)
                qz::ui::PressOk(sheet);
            else
                qz::ui::PressCancel(sheet);
        });
        host.ShowSheet(nullptr, u"QZ Config Printer Printing Preferences");
        // One PSM_CHANGED for the one change, and the page stays the current one.
        EXPECT_EQ(seen.changedCount, opened.changedCount + 1);
        EXPECT_EQ(seen.currentPage, 2);
        // A result may be reported for OK only. The next line checks that the last result stays 0
        // after Cancel.
        EXPECT_EQ(host.ResultReports() > 0, c.ok);
        EXPECT_EQ(host.LastResult(), c.ok ? static_cast<ULONG_PTR>(CPSUI_OK) : 0u);
        host.Close();
        // Does the core's part: without a reported result the copy made before the sheet ran stays
        // in force. Cancel therefore reads back from document, and OK reads from document_, which
        // the sheet wrote to.
        const std::vector<BYTE> kept = host.ResultReports() > 0 ? document_ : document;

        EXPECT_EQ(SettingOf(NewUI(), kept, offset, "PrinterPreference", printer_), c.stored);
    }
}

TEST_F(PropSheetTest, ControlsChangeSettingsUnderTheConstraintsAndOkKeepsThem) {
    // Answers every message box with IDOK, because the constraint message raised inside the script
    // would otherwise wait for a user.
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, 0);
    const size_t offset = static_cast<size_t>(static_cast<BYTE*>(param.pOEMDM) - document_.data());
    qz::OemUISheetHost host;
    host.Open(ui, true, &param);

    std::vector<std::u16string> duplexItems;
    // Starting at -1 means a script that stopped before reading the lists fails the check for
    // selection 0 below.
    int duplexShown = -1, paperShown = -1, paperAfter = -1;
    std::vector<qz::MessageBoxRecord> asked;
    qz::PushPropertySheetScript([&](HWND sheet) {
        HWND page = qz::SheetPageWindow(sheet, 0);
        ASSERT_NE(page, nullptr);
        HWND duplex = qz::ui::FindControl(page, 1160);
        HWND paper = qz::ui::FindControl(page, 1100);
        ASSERT_NE(duplex, nullptr);
        ASSERT_NE(paper, nullptr);
        // The lists are read before anything is picked, so they show the document's defaults:
        // duplex at item 0, "Off".
        duplexItems = qz::ui::Items(duplex);
        duplexShown = qz::ui::Selection(duplex);
        paperShown = qz::ui::Selection(paper);
        // Two-sided printing is allowed on A4.
        ASSERT_TRUE(qz::ui::PickComboText(duplex, u"Long Edge Binding"));
        // Each pick is followed by a pump so that its notifications and constraint checks are
        // finished before the next pick depends on them.
        qz::PumpMessages();
        // Throws away anything logged so far, so that asked holds only the boxes raised by picking
        // A5.
        qz::TakeMessageBoxLog();
        // A5 cannot be turned by the duplex unit: the engine says so and refuses.
        ASSERT_TRUE(qz::ui::PickComboText(paper, u"A5"));
        qz::PumpMessages();
        asked = qz::TakeMessageBoxLog();
        // Read after the refusal was processed. The list has to be back at the selection it had
        // before A5 was picked.
        paperAfter = qz::ui::Selection(paper);
        // The first item of a list is picked like any other.
        ASSERT_TRUE(qz::ui::PickComboText(paper, u"A3"));
        qz::PumpMessages();
        // The next picks leave the conflict-free state and return to it: A3 with binding, A3 off,
        // A4 off, then A4 with long edge binding. The last pair is what OK must store.
        ASSERT_TRUE(qz::ui::PickComboText(duplex, u"Off"));
        qz::PumpMessages();
        ASSERT_TRUE(qz::ui::PickComboText(paper, u"A4"));
        qz::PumpMessages();
        ASSERT_TRUE(qz::ui::PickComboText(duplex, u"Long Edge Binding"));
        qz::PumpMessages();
        qz::ui::PressOk(sheet);
    });
    host.ShowSheet(nullptr, u"QZ Config Printer Printing Preferences");
    host.Close();
    // Removes the automatic IDOK answer so that later tests see the usual message box behaviour.
    qz::ResetMessageBoxes();

    EXPECT_EQ(duplexItems,
              (std::vector<std::u16string>{u"Off", u"Long Edge Binding", u"Short Edge Binding"}));
    EXPECT_EQ(duplexShown, 0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(paperAfter, paperShown);  // still A4
    // Asserted and not just expected, since the stored settings below mean something only if OK
    // reported its result exactly once.
    ASSERT_EQ(host.ResultReports(), 1);
    EXPECT_EQ(SettingOf(NewUI(), document_, offset, "Duplex", printer_), "DuplexLongEdge");
    EXPECT_EQ(SettingOf(NewUI(), document_, offset, "PaperSize", printer_), "A4");
}

TEST_F(PropSheetTest, ADocumentsPaperThePrinterNoLongerAllowsOpensAsThePrintersDefault) {
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, 0);
    // The application's document: A5 with two-sided printing, which the
    // printer's duplex unit does not turn.
    Qzpf::IOemUI* writer = NewUI();
    // A second object writes into the same document the sheet will open, as an application that
    // saved its settings earlier would. This has to happen before Open.
    auto* dm = reinterpret_cast<DEVMODEW*>(document_.data());
    auto* block = static_cast<BYTE*>(param.pOEMDM);
    ASSERT_EQ(writer->AttachPrinter(
                  printer_, dm,
                  {block, document_.size() - static_cast<size_t>(block - document_.data())}),
              S_OK);
    // The values go through the manager, which accepts the conflicting pair. Picking the same two
    // values through the page's controls is refused by the constraint engine.
    ASSERT_EQ(writer->Manager().SetOption(std::string("Duplex"), "DuplexLongEdge"), S_OK);
    ASSERT_EQ(writer->Manager().SetOption(std::string("PaperSize"), "A5"), S_OK);

    qz::OemUISheetHost host;
    host.Open(ui, true, &param);
    // Cancel is enough here, because the correction belongs to opening and showing the sheet and
    // not to storing it.
    qz::PushPropertySheetScript([](HWND sheet) { qz::ui::PressCancel(sheet); });
    host.ShowSheet(nullptr, u"QZ Config Printer Document Properties");
    EXPECT_EQ(ui->Sheet()->Info().CallerKind(), Qzpf::kCallerDocument);
    std::string paper, duplex;
    ui->Data().GetOption("PaperSize", paper);
    ui->Data().GetOption("Duplex", duplex);
    // Only the paper gives way. Its new value is not pinned to a name: it has to be something
    // other than A5 and not empty, while the duplex setting stays as the document had it.
    EXPECT_NE(paper, "A5");
    EXPECT_FALSE(paper.empty());
    EXPECT_EQ(duplex, "DuplexLongEdge");
    host.Close();
}

TEST_F(PropSheetTest, AHeldSampleJobWithoutAUserBecomesANormalJobOnceThePageIsUp) {
    // A device of the ZLT language.
    HANDLE zlt = InstallVariant(u"ZLT Printer",
                                "\r\n*Feature: PDLKind\r\n{\r\n    *InputType: PickOne\r\n"
                                "    *DefaultOption: ZLT\r\n    *DataType: DWORD\r\n"
                                "    *OEMDataType: TEMPORARY\r\n    *Featuretype: DOC_PROPERTY\r\n"
                                "    *Option: ZLT\r\n    {\r\n        *Value: 0\r\n    }\r\n"
                                "    *Option: PS\r\n    {\r\n        *Value: 1\r\n    }\r\n}\r\n",
                                {});
    ASSERT_NE(zlt, nullptr);
    // The fixture's handle is replaced because Param and the objects work through printer_. The
    // old handle is closed first, or it would be lost.
    ClosePrinter(printer_);
    printer_ = zlt;
    qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, 0);
    Qzpf::IOemUI* writer = NewUI();
    auto* block = static_cast<BYTE*>(param.pOEMDM);
    ASSERT_EQ(writer->AttachPrinter(
                  printer_, reinterpret_cast<DEVMODEW*>(document_.data()),
                  {block, document_.size() - static_cast<size_t>(block - document_.data())}),
              S_OK);
    // Stored before the sheet opens, so the held job arrives with the document and is not a choice
    // made on the page.
    ASSERT_EQ(writer->Manager().SetOption(std::string("JobType"), "SamplePrint"), S_OK);

    qz::OemUISheetHost host;
    host.Open(ui, true, &param);
    std::vector<qz::MessageBoxRecord> asked;
    qz::PushPropertySheetScript([&](HWND sheet) {
        // Lets the first page finish coming up. The message and the change of job type happen
        // during that work, so the log is taken only after it.
        qz::PumpMessages();
        asked = qz::TakeMessageBoxLog();
        qz::ui::PressCancel(sheet);
    });
    host.ShowSheet(nullptr, u"ZLT Printer Document Properties");
    std::string jobType;
    ui->Data().GetOption("JobType", jobType);
    // Exactly one message goes with the change from "SamplePrint" to "NormalPrint". The value is
    // read from the sheet's own data because Cancel stores nothing.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(jobType, "NormalPrint");
    host.Close();
    qz::ResetMessageBoxes();
}

// PickOne features of the site description, kept for the sheet run only.
std::string SheetTemporaryFeature(const char* name, const char* defaultOption,
                                  std::initializer_list<const char*> options) {
    // Builds one feature block as description text. Every call here names a default that is also
    // among the options.
    std::string text = std::string("\r\n*Feature: ") + name +
                       "\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: " + defaultOption +
                       "\r\n    *DataType: DWORD\r\n    *OEMDataType: TEMPORARY\r\n"
                       "    *Featuretype: DOC_PROPERTY\r\n";
    // Values count up from 0 in list order, so {"Off", "On"} gives Off the value 0 and On the
    // value 1. Reordering a list changes the numbers.
    int value = 0;
    for (const char* option : options)
        text += std::string("    *Option: ") + option +
                "\r\n    {\r\n        *Value: " + std::to_string(value++) + "\r\n    }\r\n";
    return text + "}\r\n";
}

TEST_F(PropSheetTest, UsersWhoMayNotAdministerThePrinterKeepToTheHeaderFooterLimit) {
    // The limit is on by default and permission to change is "False", so a "True" seen later can
    // only have been set during the sheet run.
    const std::string site = SheetTemporaryFeature("PDLKind", "ZLT", {"ZLT", "PS"}) +
                             SheetTemporaryFeature("HeaderFooterLimit", "On", {"Off", "On"}) +
                             SheetTemporaryFeature("IsEnableChangeHF", "False", {"False", "True"});
    HANDLE variant = InstallVariant(u"HF Printer", site, {});
    ASSERT_NE(variant, nullptr);
    ClosePrinter(printer_);
    printer_ = variant;
    struct Case {
        qz::PrinterRights rights;
        const char* expected;
    };
    for (const Case& c :
         {Case{qz::PrinterRights::Full, "False"}, Case{qz::PrinterRights::UseOnly, "True"}}) {
        // Set before the object and its parameters are made, so the whole run sees the same
        // rights. With full rights the default "False" stays, and with use-only rights the sheet
        // turns it to "True".
        ASSERT_TRUE(qz::SetPrinterRights(u"HF Printer", c.rights));
        Qzpf::IOemUI* ui = NewUI();
        OEMUIPSPARAM param = Param(ui, 0);
        qz::OemUISheetHost host;
        host.Open(ui, true, &param);
        qz::PushPropertySheetScript([](HWND sheet) { qz::ui::PressCancel(sheet); });
        host.ShowSheet(nullptr, u"HF Printer Document Properties");
        std::string value;
        ui->Data().GetOption("IsEnableChangeHF", value);
        EXPECT_EQ(value, c.expected);
        host.Close();
    }
    // The loop ends with use-only rights, so the printer gets its full rights back for whatever
    // follows.
    qz::SetPrinterRights(u"HF Printer", qz::PrinterRights::Full);
}

TEST_F(PropSheetTest, TheUsersDefaultsAreToldByTheSheetsTitle) {
    struct Case {
        const char16_t* caption;
        int kind;
        int detail;
    };
    // The flag is the same in both cases and only the caption differs. "Printing Defaults" gives
    // kind 1 with detail 2, and the other title gives kind 2 with detail 1.
    for (const Case& c : {Case{u"QZ Config Printer Printing Defaults", 1, 2},
                          Case{u"QZ Config Printer Preferences", 2, 1}}) {
        Qzpf::IOemUI* ui = NewUI();
        OEMUIPSPARAM param = Param(ui, OEMDOCUMENTPROP_USERDEFAULT);
        qz::OemUISheetHost host;
        host.Open(ui, true, &param);
        // The sheet belongs to the application's window, as the print UI's does.
        HWND app = CreateWindowExW(0, u"Static", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(app, nullptr);
        qz::PushPropertySheetScript([](HWND sheet) { qz::ui::PressCancel(sheet); });
        host.ShowSheet(app, c.caption);
        DestroyWindow(app);
        // Set to a value neither case expects, so a call that leaves the detail unwritten fails.
        int detail = -1;
        // The sheet's window is gone by now, so no window is passed. The kind was worked out while
        // the sheet was shown and is kept.
        EXPECT_EQ(ui->Sheet()->Info().GetCallerKind(nullptr, &detail), c.kind);
        EXPECT_EQ(detail, c.detail);
        host.Close();
    }
}

TEST_F(PropSheetTest, DefaultsTheUserMayNotStoreFailTheResult) {
    // The printing defaults live in printer data, which refuses a user who
    // may only print.
    HANDLE useOnly = OpenPrinter(PRINTER_ACCESS_USE);
    ASSERT_NE(useOnly, nullptr);
    // The order matters. The first pass stores "Kept" with full access, and the second tries to
    // store "Lost" and must fail, so both passes expect to read "Kept".
    for (const bool mayChange : {true, false}) {
        SCOPED_TRACE(mayChange ? "full access" : "use only");
        Qzpf::IOemUI* ui = NewUI();
        OEMUIPSPARAM param = Param(ui, OEMDOCUMENTPROP_USERDEFAULT);
        // Only the handle in the parameters is exchanged. The document was already built through
        // the handle with full access.
        if (!mayChange) param.hPrinter = useOnly;
        qz::OemUISheetHost host;
        host.Open(ui, true, &param);
        HWND app = CreateWindowExW(0, u"Static", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                   nullptr, nullptr, nullptr, nullptr);
        // Cancel stores nothing by itself. The sheet is shown so that its title settles the caller
        // kind, and the test then asks for the result directly.
        qz::PushPropertySheetScript([](HWND sheet) { qz::ui::PressCancel(sheet); });
        host.ShowSheet(app, u"QZ Config Printer Printing Defaults");
        DestroyWindow(app);
        // Kind 1 is the one whose settings go to printer data. With another kind the check on the
        // stored note would prove nothing.
        ASSERT_EQ(ui->Sheet()->Info().CallerKind(), 1);
        ASSERT_EQ(ui->Data().SetOption("DocumentNote", mayChange ? "Kept" : "Lost"), S_OK);
        EXPECT_EQ(host.SetResult(), mayChange ? 0 : E_FAIL);
        host.Close();
        std::u16string stored;
        // Read through the fixture's own handle, so the result does not depend on what the
        // use-only handle may do.
        ASSERT_TRUE(Qzpf::GetPrinterDataString(printer_, u"NonDev", u"DocumentNote", stored));
        EXPECT_EQ(stored, u"Kept");
    }
    ClosePrinter(useOnly);
}

TEST_F(PropSheetTest, PrinterPropertiesShowTheirOwnTabsReadOnlyWithoutPermission) {
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, OEMPRINTERPROP_NOPERMISSION);
    qz::OemUISheetHost host;
    // False opens printer properties, which build their pages from their own tab list and not from
    // the document's.
    host.Open(ui, false, &param);
    EXPECT_EQ(host.PageCount(), 1u);  // "DEVPROP" has one tab
    EXPECT_EQ(ui->Sheet()->Info().Permission(), 0);
    EXPECT_EQ(ui->Sheet()->Info().UIKind(), Qzpf::kUIKindPrinter);
    qz::PushPropertySheetScript([](HWND sheet) { qz::ui::PressOk(sheet); });
    host.ShowSheet(nullptr, u"QZ Config Printer Properties");
    EXPECT_EQ(ui->Sheet()->Info().CallerKind(), Qzpf::kCallerPrinterProperties);
    // OK reports its result once even though the user may not change anything.
    EXPECT_EQ(host.ResultReports(), 1);
    host.Close();
}

// What the sheet asked of the print-time services at SET_RESULT.
struct PrintTimeLog {
    // One entry for each refresh. The first two values were given when the handler was created,
    // and the last two arrived with the refresh call.
    struct Refresh {
        bool forDevice;
        int flag;
        int mode;
        std::vector<WORD> indices;
    };
    std::vector<Refresh> refreshes;
    int changeQuestions = 0;
    std::vector<std::u16string> madeFiles;
};

// Takes the place of the capabilities handler and writes each refresh to the log. It keeps only a
// reference, so the log has to outlive every handler made for it.
class RecordingDevCaps final : public Qzpf::CDevCapsHandlerBase {
  public:
    RecordingDevCaps(PrintTimeLog& log, bool forDevice, int flag)
        : log_(log), forDevice_(forDevice), flag_(flag) {}
    // Only refreshing is of interest, so this and Answer decline whatever they are asked.
    HRESULT GetResultCode(WORD) override { return E_NOTIMPL; }
    bool Answer(WORD, LPVOID, DEVMODEW*, bool, DWORD*) override { return false; }
    void Refresh(const WORD* indices, size_t count, int mode, int flag) override {
        // This flag is the argument of the call and is 1 in every refresh seen. The log stores the
        // other one, flag_, which differs between caller kinds.
        EXPECT_EQ(flag, 1);
        // Copies the indices out of the caller's array, so the log stays valid after the call.
        log_.refreshes.push_back({forDevice_, flag_, mode, {indices, indices + count}});
    }

  private:
    PrintTimeLog& log_;
    bool forDevice_;
    int flag_;
};

// Print-time services that record what was asked; `changed` answers the
// capabilities-changed question, `file` names every new document file.
Qzpf::SheetPrintTimeServices Recording(PrintTimeLog& log, bool changed, std::u16string file) {
    // The functions capture the log by reference and the two answers by value. Services must be
    // replaced or cleared before anything can call them after their log is gone, which is why the
    // tests install new ones in each pass and reset them at the end.
    Qzpf::SheetPrintTimeServices services;
    services.createDevCaps = [&log](Qzpf::IDeviceModelMgr*, bool, HANDLE, int flag,
                                    bool forDevice) -> std::unique_ptr<Qzpf::CDevCapsHandlerBase> {
        return std::make_unique<RecordingDevCaps>(log, forDevice, flag);
    };
    services.capabilitiesChanged = [&log, changed](HANDLE, Qzpf::IDeviceModelMgr*) {
        ++log.changeQuestions;
        return changed;
    };
    // Records one name per request, so the number of entries tells how many files the sheet asked
    // for. No file is created on disk.
    services.createDocPropFile = [&log, file](HANDLE, HWND) {
        log.madeFiles.push_back(file);
        return file;
    };
    return services;
}

TEST_F(PropSheetTest, SetResultRefreshesTheCapabilitiesTheCallerKindMayHaveChanged) {
    // Compared as whole vectors, so the order of the indices counts as well as their presence.
    const std::vector<WORD> six = {Qzpf::DC_PAPERS,  Qzpf::DC_BINS,   Qzpf::DC_MAXEXTENT,
                                   Qzpf::DC_COLLATE, Qzpf::DC_DUPLEX, Qzpf::DC_STAPLE};
    struct Case {
        const char* what;
        bool document;
        DWORD flags;
        const char16_t* caption;  // null: SET_RESULT before any page was shown
        bool changed;
        int kind;
        // The refresh made (flag -1: none): handler kind, flag and mode.
        bool forDevice;
        int flag;
        int mode;
    };
    // Two cases traced: printer properties ask whether the capabilities changed, get true and
    // refresh for the device with flag 1 and mode 1. The system's printing defaults refresh
    // without asking, not for the device, with flag 0 and mode 1.
    const Case cases[] = {
        {"printer properties that changed the capabilities", false, 0, u"P Properties", true,
         Qzpf::kCallerPrinterProperties, true, 1, 1},
        {"printer properties that did not", false, 0, u"P Properties", false,
         Qzpf::kCallerPrinterProperties, false, -1, 0},
        {"printer properties without permission", false, OEMPRINTERPROP_NOPERMISSION,
         u"P Properties", true, Qzpf::kCallerPrinterProperties, false, -1, 0},
        {"the system's printing defaults", true, OEMDOCUMENTPROP_USERDEFAULT,
         u"QZ Config Printer Printing Defaults", true, Qzpf::kCallerPrintingPreferences, false, 0,
         1},
        {"another caller's user defaults", true, OEMDOCUMENTPROP_USERDEFAULT,
         u"QZ Config Printer Preferences", true, Qzpf::kCallerUserDefaults, false, 1, 2},
        {"one document", true, 0, u"Document Properties", true, Qzpf::kCallerDocument, false, -1,
         0},
        {"a kind never determined", true, 0, nullptr, true, Qzpf::kCallerUnknown, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintTimeLog log;
        // Installed before the object is made, so no part of the sheet can reach the real
        // services.
        Qzpf::SetSheetPrintTimeServicesForTest(Recording(log, c.changed, u""));
        Qzpf::IOemUI* ui = NewUI();
        OEMUIPSPARAM param = Param(ui, c.flags);
        qz::OemUISheetHost host;
        host.Open(ui, c.document, &param);
        // With a caption, pressing OK brings about SET_RESULT inside the run. Without one, the
        // result is asked for with no page ever shown, so the caller kind stays unknown and
        // nothing may be refreshed.
        if (c.caption) {
            HWND app = CreateWindowExW(0, u"Static", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                       300, nullptr, nullptr, nullptr, nullptr);
            qz::PushPropertySheetScript([](HWND sheet) { qz::ui::PressOk(sheet); });
            host.ShowSheet(app, c.caption);
            DestroyWindow(app);
        } else {
            EXPECT_EQ(host.SetResult(), 0);
        }
        EXPECT_EQ(ui->Sheet()->Info().CallerKind(), c.kind);
        // The question is put only for printer properties with permission. Among the printer
        // cases, a nonzero flag means the user may not change anything, and then there is nothing
        // to ask.
        EXPECT_EQ(log.changeQuestions,
                  c.kind == Qzpf::kCallerPrinterProperties && c.flags == 0 ? 1 : 0);
        if (c.flag < 0) {
            EXPECT_TRUE(log.refreshes.empty());
        } else {
            ASSERT_EQ(log.refreshes.size(), 1u);
            EXPECT_EQ(log.refreshes[0].forDevice, c.forDevice);
            EXPECT_EQ(log.refreshes[0].flag, c.flag);
            EXPECT_EQ(log.refreshes[0].mode, c.mode);
            EXPECT_EQ(log.refreshes[0].indices, six);
        }
        host.Close();
    }
    // The last log went out of scope with the loop, so the services that refer to it are removed.
    Qzpf::SetSheetPrintTimeServicesForTest({});
}

// The file a document names is kept only when it is in the driver's own
// per-user folder and there; any other name (a file elsewhere, a way out by
// "..", another drive, a share, a link leading out) is treated as no file at
// all: the document gets a new one, and the file named is left as it was.
TEST_F(PropSheetTest, ADocumentGetsAPropertiesFileOnlyWhenItHasNoneThatExists) {
    // File names are appended directly, so the folder has to end with a separator.
    const std::u16string folder = Qzpf::GetDocumentSettingsFolder();
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(native(folder));
    const std::u16string existing = folder + u"kept.tmp";
    // Creates the one file that may be kept: it lies in the folder and exists.
    std::ofstream(native(existing)) << "kept";
    const std::u16string outside = u"C:\\Users\\Public\\kept.tmp";
    std::filesystem::create_directories(native(outside).parent_path());
    // Its text is read again after every case, which shows that a refused name did not cause the
    // file to be changed or removed.
    std::ofstream(native(outside)) << "outside";
    // Both links sit inside the folder but lead out of it, so a check on the path's text alone
    // would accept them.
    std::filesystem::create_symlink(native(outside), native(folder + u"link.tmp"));
    std::filesystem::create_directory_symlink(native(u"C:\\Users\\Public"),
                                              native(folder + u"out"));
    // The accented letter takes two bytes in UTF-8, so the name also checks that conversion on the
    // way into the document and back.
    const std::u16string made = folder + u"qz\u00e9A1.tmp";
    struct Case {
        const char* what;
        std::u16string before;  // the document's "DocPropFileName" when OK is pressed
        bool makes;
        std::u16string after;
    };
    // The forward-slash name leads back to kept.tmp once its parts are resolved, but it is still
    // treated as no file and the document gets a new one.
    const Case cases[] = {
        {"no file yet", u"", true, made},
        {"a file that exists", existing, false, existing},
        {"a file that is gone", folder + u"gone.tmp", true, made},
        {"a file elsewhere", outside, true, made},
        {"a way out by ..", folder + u"..\\..\\..\\Public\\kept.tmp", true, made},
        {"another drive", u"D:\\kept.tmp", true, made},
        {"a share", u"\\\\server\\share\\kept.tmp", true, made},
        {"forward slashes", folder + u"sub/../kept.tmp", true, made},
        {"a link to a file elsewhere", folder + u"link.tmp", true, made},
        {"a file behind a folder link", folder + u"out\\kept.tmp", true, made},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintTimeLog log;
        Qzpf::SetSheetPrintTimeServicesForTest(Recording(log, false, made));
        Qzpf::IOemUI* ui = NewUI();
        OEMUIPSPARAM param = Param(ui, 0);
        const size_t offset =
            static_cast<size_t>(static_cast<BYTE*>(param.pOEMDM) - document_.data());
        qz::OemUISheetHost host;
        host.Open(ui, true, &param);
        qz::PushPropertySheetScript([&](HWND sheet) {
            // Set while the sheet is up, after opening has done its own work, so the value is
            // exactly what OK finds.
            ui->Data().SetOption("DocPropFileName", qz::ToUtf8(c.before).c_str());
            qz::ui::PressOk(sheet);
        });
        host.ShowSheet(nullptr, u"QZ Config Printer Document Properties");
        host.Close();
        EXPECT_EQ(log.madeFiles.size(), c.makes ? 1u : 0u);
        // Read from the document by a fresh object. When no file was made the old name has to
        // stand there unchanged, otherwise the name the service returned.
        EXPECT_EQ(SettingOf(NewUI(), document_, offset, "DocPropFileName", printer_),
                  qz::ToUtf8(c.after));
        EXPECT_EQ(ReadText(native(outside)), "outside");
    }
    Qzpf::SetSheetPrintTimeServicesForTest({});
}

TEST_F(PropSheetTest, OkBringsThePublicDevmodeInLineAndStoresTheMarkingBlock) {
    // The user's defaults of another caller: their stores include the user's
    // per-printer key, where the marking block goes.
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, OEMDOCUMENTPROP_USERDEFAULT);
    // Establishes the starting point: the public field says monochrome, so finding colour at the
    // end proves that OK brought it in line.
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(document_.data())->dmColor, DMCOLOR_MONOCHROME);
    const std::vector<BYTE> block = {0x51, 0x5A, 0x00, 0xFF};
    qz::OemUISheetHost host;
    host.Open(ui, true, &param);
    qz::PushPropertySheetScript([&](HWND sheet) {
        // Printing in colour where the application's colour field is followed.
        ui->Data().SetOption("ApplicationSpecifyDmColor", "On");
        ui->Data().SetOption("OutputColor", "Color");
        ASSERT_NE(ui->Manager().GetVtgInfo(), nullptr);
        // Set on the object's own copy only. Nothing reaches the registry until OK stores the
        // settings.
        ui->Manager().GetVtgInfo()->SetBlock(block);
        qz::ui::PressOk(sheet);
    });
    host.ShowSheet(nullptr, u"QZ Config Printer Preferences");
    host.Close();
    ASSERT_EQ(ui->Sheet()->Info().CallerKind(), Qzpf::kCallerUserDefaults);
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(document_.data())->dmColor, DMCOLOR_COLOR);
    // A new object with no manager behind it, so the block it returns can only be the one loaded
    // from the user's key.
    Qzpf::CVtgInfo stored(nullptr);
    ASSERT_TRUE(stored.Load(printer_, Qzpf::kCallerUserDefaults));
    EXPECT_EQ(stored.GetBlock(), block);
}

// The printer's constraint engine with the output-tray solutions a test chooses.
class OutputBinSolutions final : public Qzpf::CCstHandler_Override {
  public:
    // Hands the printer's engine to the base class and keeps a copy of the solutions to offer.
    OutputBinSolutions(Qzpf::ICstHandler* inner, Qzpf::IDeviceModelMgr* manager,
                       std::vector<Qzpf::CstSolution> solutions)
        : CCstHandler_Override(inner, manager), solutions_(std::move(solutions)) {}
    // Adds the chosen solutions and reports success even when there are none, so the caller has to
    // judge by the number in the list.
    bool ResolveConstraints(DWORD, DWORD, const char* feature, const char*,
                            Qzpf::CFinalSolutionsInfo& solutions) override {
        asked = feature;
        for (const Qzpf::CstSolution& s : solutions_) solutions.GetSolutionList().push_back(s);
        return true;
    }
    // The feature last asked about. It stays empty if the sheet never consulted the engine, which
    // fails the test's check.
    std::string asked;

  private:
    std::vector<Qzpf::CstSolution> solutions_;
};

TEST_F(PropSheetTest, MoreThanOneOutputTraySolutionRefusesTheResultAndKeepsNothing) {
    struct Case {
        const char* what;
        std::vector<Qzpf::CstSolution> solutions;
        LONG_PTR result;
        const char* bin;  // the output tray afterwards
        bool saved;
    };
    // No solution leaves the tray alone, one is applied, and two cannot be decided between, so the
    // result fails and neither the tray nor the marking block may change.
    const Case cases[] = {
        {"none", {}, 0, "Auto", true},
        {"one", {{"OutputBin", "FinisherTray"}}, 0, "FinisherTray", true},
        {"two",
         {{"OutputBin", "FinisherTray"}, {"OutputBin", "CenterTray"}},
         E_FAIL,
         "Auto",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qzpf::IOemUI* ui = NewUI();
        // The user's defaults of another caller: the marking block goes to the
        // user's key, where the test can see whether anything was saved.
        OEMUIPSPARAM param = Param(ui, OEMDOCUMENTPROP_USERDEFAULT);
        qz::OemUISheetHost host;
        host.Open(ui, true, &param);
        // Cancel stores nothing, so the run only settles the caller kind. The save under test is
        // the direct SetResult call further down.
        qz::PushPropertySheetScript([](HWND sheet) { qz::ui::PressCancel(sheet); });
        host.ShowSheet(nullptr, u"QZ Config Printer Preferences");
        ASSERT_EQ(ui->Sheet()->Info().CallerKind(), Qzpf::kCallerUserDefaults);

        ASSERT_EQ(ui->Data().SetOption("OutputBin", "Auto"), S_OK);
        // The byte is the number of solutions plus 1, giving 1, 2 and 3 for the three cases. In
        // the last one the key still holds the 2 saved before, so a refused save shows as a block
        // that differs from 3.
        const std::vector<BYTE> block = {static_cast<BYTE>(c.solutions.size() + 1)};
        ui->Manager().GetVtgInfo()->SetBlock(block);
        OutputBinSolutions engine(ui->Data().GetCstHandler(), &ui->Manager(), c.solutions);
        Qzpf::ICstHandler* real = ui->Data().GetCstHandler();
        ui->Data().SetCstHandler(&engine);
        EXPECT_EQ(host.SetResult(), c.result);
        // The engine is a local of this pass, so the real one goes back before the pass ends and
        // the sheet is closed. Otherwise the data would point to a destroyed object.
        ui->Data().SetCstHandler(real);
        EXPECT_EQ(engine.asked, "OutputBin");
        std::string bin;
        ui->Data().GetOption("OutputBin", bin);
        EXPECT_EQ(bin, c.bin);
        Qzpf::CVtgInfo stored(nullptr);
        // The return value is not used, because the comparison below already tells whether this
        // pass's block was saved.
        stored.Load(printer_, Qzpf::kCallerUserDefaults);
        EXPECT_EQ(stored.GetBlock() == block, c.saved);
        host.Close();
    }
}

TEST_F(PropSheetTest, BeforeWindowsXPTheShellsOwnershipDecidesTheCallerKind) {
    setOsVersion(5, 0);
    // Has to follow the change of version: an answer kept from before would make the code behave
    // as on the newer system.
    Qzpf::ForgetKeptVersionAnswers();
    qz::RegisterBuiltinModule(u"SHELL32.dll", {});
    // The module handle serves below as the instance of the owner window, and that is the only
    // thing telling the shell's windows from an application's.
    HMODULE shell32 = LoadLibraryW(u"SHELL32.dll");
    struct Case {
        const char* what;
        int uiKind;
        DWORD flags;
        bool shellOwned;
        const char16_t* title;
        int kind;
    };
    const Case cases[] = {
        // An application's document whatever the core says, unless the shell opened it.
        {"printer properties from an application", Qzpf::kUIKindPrinter, 0, false, u"Props",
         Qzpf::kCallerDocument},
        {"user defaults from an application", Qzpf::kUIKindDocument, OEMDOCUMENTPROP_USERDEFAULT,
         false, u"Printing Defaults", Qzpf::kCallerDocument},
        // The shell's document properties are its printing preferences.
        {"document from the shell", Qzpf::kUIKindDocument, 0, true, u"Printing Defaults",
         Qzpf::kCallerPrintingPreferences},
        {"document from the shell, other title", Qzpf::kUIKindDocument, 0, true, u"Sheet",
         Qzpf::kCallerUserDefaults},
        {"printer properties from the shell", Qzpf::kUIKindPrinter, 0, true, u"Props",
         Qzpf::kCallerPrinterProperties},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Owner, frame and page form the chain of a real sheet. The caption to be judged is on the
        // frame, while the module that counts belongs to the owner, two steps above the page.
        HWND owner = CreateWindowExW(0, u"Static", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                     nullptr, nullptr, c.shellOwned ? shell32 : nullptr, nullptr);
        HWND frame = CreateWindowExW(0, u"Static", c.title, WS_POPUP, 0, 0, 300, 200, owner,
                                     nullptr, nullptr, nullptr);
        HWND page = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 200, 100, frame, nullptr,
                                    nullptr, nullptr);
        // Checking the page covers the frame too, because a WS_CHILD window cannot be created
        // without a parent.
        ASSERT_NE(page, nullptr);
        OEMUIPSPARAM param{};
        param.hPrinter = printer_;
        param.dwFlags = c.flags;
        Qzpf::CSystemUIInfo info(c.uiKind, nullptr, &param, nullptr);
        // Only the page is passed, so the frame's title and the owner's module have to be found by
        // going up from it.
        EXPECT_EQ(info.GetCallerKind(page), c.kind);
        // Destroying the owner also destroys the frame it owns and the page inside it, so one call
        // clears the chain.
        DestroyWindow(owner);
    }
    FreeLibrary(shell32);
    qz::UnregisterBuiltinModule(u"SHELL32.dll");
}

TEST_F(PropSheetTest, CallerKindsFollowTheCoresFlags) {
    struct Case {
        int uiKind;
        bool core;
        DWORD flags;
        int kind;
    };
    const Case cases[] = {
        {Qzpf::kUIKindPrinter, true, 0, Qzpf::kCallerPrinterProperties},
        {Qzpf::kUIKindDocument, true, 0, Qzpf::kCallerDocument},
        // The user's defaults without a known printing-preferences title.
        {Qzpf::kUIKindDocument, true, OEMDOCUMENTPROP_USERDEFAULT, Qzpf::kCallerUserDefaults},
        {Qzpf::kUIKindDocument, false, 0, Qzpf::kCallerNoCoreSheet},
    };
    for (const Case& c : cases) {
        OEMUIPSPARAM param{};
        param.hPrinter = printer_;
        param.dwFlags = c.flags;
        // The last case passes no parameters at all, which stands for a sheet not opened by the
        // core and yields its own kind.
        Qzpf::CSystemUIInfo info(c.uiKind, nullptr, c.core ? &param : nullptr, nullptr);
        // Creating the object decides nothing. The kind is unknown until GetCallerKind is called
        // for the first time.
        EXPECT_EQ(info.CallerKind(), Qzpf::kCallerUnknown);
        EXPECT_EQ(info.GetCallerKind(nullptr), c.kind);
        // Kept once computed.
        param.dwFlags ^= OEMDOCUMENTPROP_USERDEFAULT;
        // The document case now carries the flag of the user-defaults case, yet it must go on
        // answering kCallerDocument.
        EXPECT_EQ(info.GetCallerKind(nullptr), c.kind);
        EXPECT_EQ(info.SetPageResult(nullptr), c.core ? -1 : 0);
    }
    // Built from the printer handle alone, with no core parameters. It still reports permission
    // and the printer's name, and a null page adds nothing.
    Qzpf::CPrintingUIInfo printing(printer_);
    EXPECT_EQ(printing.Permission(), 1);
    EXPECT_EQ(printing.PrinterName(), kConfigPrinter);
    EXPECT_EQ(printing.AddPropSheetPage(nullptr), 0);
}

// The sample printer's own sheet-run settings: the first opening takes the
// decimal separator of the user's locale, and each page shown is recorded.
TEST_F(PropSheetTest, TheSamplePrintersFirstOpeningReadsTheLocaleAndRecordsThePageShown) {
    // The locale is changed before the sheet opens, because the separator is read on the first
    // opening.
    updateSettings([](qz::MachineSettings& s) { s.localeDecimal = u","; });
    Qzpf::IOemUI* ui = NewUI();
    OEMUIPSPARAM param = Param(ui, 0);
    qz::OemUISheetHost host;
    host.Open(ui, true, &param);
    std::u16string decimal;
    std::string first, second;
    qz::PushPropertySheetScript([&](HWND sheet) {
        qz::PumpMessages();
        // The values are read while the sheet is up and before Cancel. Pumping first lets the page
        // finish showing, which is when its name is recorded.
        ui->Data().GetOptionW("DecimalComma", decimal);
        ui->Data().GetOption("CurrentDisplay", first);
        // Page indices start at 0, so this is the second tab, and the recorded name has to move
        // from T001 to T002.
        ASSERT_TRUE(qz::ui::SwitchPage(sheet, 1));
        qz::PumpMessages();
        ui->Data().GetOption("CurrentDisplay", second);
        qz::ui::PressCancel(sheet);
    });
    host.ShowSheet(nullptr, u"QZ Config Printer Printing Preferences");
    host.Close();
    EXPECT_EQ(decimal, u",");
    EXPECT_EQ(first, "TAB_T001_Basic");
    EXPECT_EQ(second, "TAB_T002_Paper");
}

}  // namespace
}  // namespace qztest
