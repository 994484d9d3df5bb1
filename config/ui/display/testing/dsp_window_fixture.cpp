/*
 * Builds a test printer from description and resource text held in memory, opens a settings
 * session over it, and gives display tests two doubles: a control that logs its calls and a UI
 * context that collects property pages. SetUp fills one core parameter block that each context
 * made by Owner points to. A display adds its pages through the context's callback, and ShowSheet
 * then passes them to a real property sheet. AddRecorder puts a logging control on the display's
 * window; its entries go to the shared log in call order. TearDown undoes this, contexts before
 * printer.
 */
#include "config/ui/display/testing/dsp_window_fixture.h"

#include <filesystem>
#include <fstream>

#include "config/ui/controls/tool_tip.h"
#include "platform/user/activation.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"

namespace qztest {
namespace {

constexpr char16_t kDisplayPrinter[] = u"QZ Display Printer";

// The test's own displays (the UI-state settings they write are the sample's).
constexpr char kDisplaySite[] = R"(
#DEFINE DSP RESDLL.DspTest
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "qzsample_res.dll"
    }
    *Option: Icons
    {
        *Name: "qzsample_res.dll"
    }
    *Option: DspTest
    {
        *Name: "qzdsptest_res.dll"
    }
}
*Dialog: DLG_D900_DisplayTest
{
    *Resource: DSP.2900
    *rcNameID: DSP.2901
    *CheckBox: CHK_D900_EcoMode
    {
        *Resource: DSP.2902
        *Feature: EcoMode
    }
    *CheckBox: CHK_D900_Focus
    {
        *Resource: DSP.2903
        *Feature: EcoMode
    }
}
*PropSheet: DLG_D901_DisplaySheet
{
    *Resource: DSP.2920
    *rcNameID: DSP.2921
}
*PropPage: CTAB_C901_First
{
    *Resource: DSP.2930
    *rcNameID: DSP.2931
}
*PropPage: CTAB_C902_Second
{
    *Resource: DSP.2940
    *rcNameID: DSP.2941
}
*PropSheet: DLG_D902_EmptySheet
{
    *Resource: DSP.2920
    *rcNameID: DSP.2921
}
*LayoutHierarchy: DEVPROP
{
    *Tab: TAB_T010_DeviceOptions
    {
        *Menu: MNU_T010_Maintenance
        *Dialog: DLG_D900_DisplayTest
        *PropSheet: DLG_D901_DisplaySheet
        {
            *PropPage: CTAB_C901_First
            *PropPage: CTAB_C902_Second
        }
        *PropSheet: DLG_D902_EmptySheet
    }
}
)";

// The numbers must match the DSP references in kDisplaySite: DSP.2900 is the dialog template,
// DSP.2901 its title string, and 2902 and 2903 are controls inside that template. The template
// caption and string 2901 differ, so a test can tell which of them a window shows.
constexpr char kDisplayResources[] = R"(// The display tests' own dialogs and strings.
LANGUAGE 9, 1

STRINGTABLE
BEGIN
    2901, "Display Test"
    2921, "Display Sheet"
    2931, "First"
    2941, "Second"
END
2900 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Template Caption"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    AUTOCHECKBOX    "Eco Mode", 2902, 7, 7, 150, 10, WS_TABSTOP
    AUTOCHECKBOX    "Focus", 2903, 7, 27, 150, 10, WS_TABSTOP
    DEFPUSHBUTTON   "OK", 1, 90, 80, 50, 14
    PUSHBUTTON      "Cancel", 2, 145, 80, 50, 14
END
2920 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
END
2930 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "First"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "First page", -1, 7, 7, 100, 8
END
2940 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION
CAPTION "Second"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT           "Second page", -1, 7, 7, 100, 8
END
)";

}  // namespace

// ---- RecordingControl ------------------------------------------------------------------------

RecordingControl::RecordingControl(CallLog& log, std::string name, HWND dialog, int id)
    : CCtrlBase(nullptr, nullptr, dialog, std::move(name), 0), log_(log) {
    controlId_ = id;
    // An ID already in the template, such as 2903, makes the recorder reuse that control's window.
    // Another ID gets a small button as a child of the dialog; for a child window the menu
    // argument carries the control ID.
    window_ = GetDlgItem(dialog, id);
    if (!window_)
        window_ =
            CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

INT_PTR RecordingControl::Log(const char* operation) {
    // The entry is the control's name, a dot and the operation, for example "Eco.Validate".
    // Returning kHandled lets the message handlers return this call directly, and a test can check
    // that the value came through unchanged.
    log_.push_back(GetName() + "." + operation);
    return kHandled;
}

bool RecordingControl::Initialize(Qzpf::CToolTip* toolTip) {
    givenToolTip = toolTip;
    Log("Initialize");
    return initializes;
}

bool RecordingControl::Validate() {
    Log("Validate");
    return valid;
}

void RecordingControl::OnCloseDisplay(int) {
    Log("OnCloseDisplay");
}

void RecordingControl::OnShowDisplay(int) {
    Log("OnShowDisplay");
}

int RecordingControl::UpdateDisplay() {
    Log("UpdateDisplay");
    return updateResult;
}

INT_PTR RecordingControl::OnCommand(Qzpf::CMsgInfo& message) {
    Log("OnCommand");
    // With changes at 2 the refresh is posted twice for one command; with the default 0 the
    // command is logged and nothing is posted.
    for (int i = 0; i < changes; ++i) message.PostSettingsChanged();
    return kHandled;
}

// ---- TestUIInfo ------------------------------------------------------------------------------

TestUIInfo::TestUIInfo(int uiKind, OEMUIPSPARAM* core)
    : CSystemUIInfo(uiKind, reinterpret_cast<HANDLE>(this), core, &TestUIInfo::Callback) {}

TestUIInfo::~TestUIInfo() {
    // Destroys just the pages that no sheet took over, since ShowSheet empties the list once its
    // sheet exists.
    for (HPROPSHEETPAGE page : pages) DestroyPropertySheetPage(page);
}

bool TestUIInfo::GetHelpFile(std::u16string& name) {
    name = helpFile;
    return !name.empty();
}

LONG_PTR TestUIInfo::Callback(HANDLE sheet, UINT function, LPARAM first, LPARAM) {
    // The callback is static, so the object comes back through the handle: the constructor passed
    // its own address as the sheet handle.
    auto* self = reinterpret_cast<TestUIInfo*>(sheet);
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(first);
        HPROPSHEETPAGE handle = CreatePropertySheetPageW(page);
        if (!handle) return 0;
        // Both lists grow only after the page was created, so they match index by index until
        // ShowSheet clears the pages. The copy is shallow: strings and templates it points to
        // still belong to the display.
        self->described.push_back(*page);
        self->pages.push_back(handle);
        return reinterpret_cast<LONG_PTR>(handle);
    }
    if (function == CPSFUNC_SET_RESULT) {
        self->results.push_back(first);
        return 1;
    }
    return 0;
}

// ---- DisplayWindowTest
// -----------------------------------------------------------------------------

void DisplayWindowTest::SetUp() {
    ConfigTest::SetUp();
    qz::ResetUserInterface();
    qz::ResetActivationAndHelp();
    // A resource module of their own: one loaded earlier under the sample's
    // name may still be in use.
    const std::vector<std::pair<std::string, std::string>> files = {std::make_pair(
        std::string("qzdsptest_res.rc"), std::string(kDisplayResources) + ExtraResources())};
    // The extra text from a derived test is appended to the fixed text, so its IDs must not repeat
    // those used above.
    variant_ = InstallVariant(kDisplayPrinter, kDisplaySite + ExtraSite(), files);
    ASSERT_NE(variant_, nullptr);
    cache_ = std::make_unique<Qzpf::CDQDSingleton>();
    Qzpf::CDeviceDescription_PlugIn* description = cache_->GetDescription(variant_);
    ASSERT_NE(description, nullptr);
    std::string error;
    ASSERT_TRUE(session_.Open(variant_, description, SessionCore::Unidrv, &error)) << error;
    // The first-open load is another story: it has run.
    if (!Data().IsSettingsLoaded()) Data().LoadSettings(variant_, 3, true, false);
    ASSERT_TRUE(Data().IsSettingsLoaded());
    printerName_ = kDisplayPrinter;
    core_.cbSize = sizeof core_;
    core_.hPrinter = variant_;
    // Borrows the buffer of printerName_, which therefore must not change or go away while a
    // context uses core_.
    core_.pPrinterName = printerName_.data();
}

void DisplayWindowTest::TearDown() {
    qz::DiscardPendingMessages();
    // The contexts go before the printer is closed, because their core block holds its handle and
    // their destructors still destroy leftover pages.
    owners_.clear();
    qz::ResetUserInterface();
    qz::ResetActivationAndHelp();
    // The handle is null when SetUp stopped before the printer was installed; TearDown runs in
    // that case too.
    if (variant_) ClosePrinter(variant_);
    variant_ = nullptr;
    ConfigTest::TearDown();
}

std::string DisplayWindowTest::Option(const std::string& feature) {
    std::string value;
    return SUCCEEDED(Data().GetOption(feature, value)) ? value : "<none>";
}

std::vector<std::u16string> DisplayWindowTest::TakeMessageCaptions() {
    std::vector<std::u16string> captions;
    for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog()) captions.push_back(box.caption);
    return captions;
}

TestUIInfo& DisplayWindowTest::Owner(int uiKind) {
    // Each context has its own heap block, so the returned reference, and the address it uses as
    // its sheet handle, stay valid when the vector grows.
    owners_.push_back(std::make_unique<TestUIInfo>(uiKind, &core_));
    return *owners_.back();
}

HWND DisplayWindowTest::ShowSheet(TestUIInfo& owner) {
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // A modeless sheet makes PropertySheetW return the window at once instead of running until the
    // sheet closes. If creation fails, the pages stay with the owner and its destructor frees
    // them.
    header.dwFlags = PSH_MODELESS;
    header.pszCaption = u"Preferences";
    header.nPages = static_cast<UINT>(owner.pages.size());
    header.phpage = owner.pages.data();
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
    // The sheet owns the pages now.
    if (sheet) owner.pages.clear();
    return sheet;
}

RecordingControl* DisplayWindowTest::AddRecorder(Qzpf::CDspBasic& display, const std::string& name,
                                                 int id) {
    auto control = std::make_unique<RecordingControl>(log_, name, display.GetWindow(), id);
    RecordingControl* raw = control.get();
    // Ownership moves to the display, which may refuse the control. Comparing the counts detects
    // that, and null is returned then, because the raw pointer might no longer point to a live
    // object.
    const size_t before = display.ControlCount();
    display.AddControl(std::move(control));
    return display.ControlCount() > before ? raw : nullptr;
}

}  // namespace qztest
