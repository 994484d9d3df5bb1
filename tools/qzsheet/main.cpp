// qzsheet: opens a document's properties of a printer (or its printer
// properties) headlessly, as a core driver shows them: the core's helper over
// the package's GPD or PPD, the configuration plug-in qzconfig bound by name
// from the driver folder, its pages in the window system's property sheet.
// It lists each page's controls with their values and states, acts as a user
// would (--page, --set, --click, --type, --spin, --pick, --menu, with the
// answers of file dialogs given by --file), answers every question with its
// default button, presses OK (--ok) or Cancel, and prints what the document
// kept. With --classes it also lists the control objects the plug-in made for
// each page's layout elements and their classes, as the plug-in answers.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "config/core/control_classes.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/com/core_helper_base.h"
#include "platform/com/oem_ui_host.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/settings_lock.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"
#include "platform/user/common_dialogs.h"
#include "platform/user/controls.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"
#include "tools/common/conventions.h"
#include "tools/common/package_check.h"
#include "tools/common/package_install.h"
#include "tools/common/plugin_module.h"
#include "tools/common/printer_document.h"
#include "tools/common/text_out.h"
#include "tools/qzsheet/control_actions.h"
#include "tools/qzsheet/favorites_view.h"
#include "tools/qzsheet/forms_view.h"
#include "tools/qzsheet/special_pages_view.h"

namespace {

using namespace qztools;

constexpr const char* kTool = "qzsheet";

// Printed for help and handed to UsageError for bad usage. The parse loop in main and the exit
// statuses worked out at its end have to agree with what is promised here, so a new option or
// status needs a change in both places.
const char kUsage[] =
    "usage: qzsheet [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "               [--core unidrv|ps] [--printer-properties] [--module FILE]\n"
    "               [--page N] [--set ID=TEXT | -o ID=TEXT] [--click ID]\n"
    "               [--type ID=TEXT] [--spin ID=STEPS] [--pick ID=ITEM] [--menu ID=ITEM]\n"
    "               [--file PATH|--file cancel]... [--font FACE[,POINTS]|cancel]...\n"
    "               [--color RRGGBB|cancel]... [--drag ID=DX,DY]\n"
    "               [--dialog ID ACTIONS...\n"
    "               [--dialog-png FILE] --close ok|cancel]... [--ok] [--png FILE]\n"
    "               [--classes] [--json]\n"
    "       qzsheet [--machine DIR] [--install FOLDER] [--printer NAME] [--core unidrv|ps]\n"
    "               --favorites [--save-favorite NAME [--comment TEXT]]\n"
    "               [--rename-favorite OLD=NEW] [--delete-favorite NAME] [--json]\n"
    "       qzsheet [...] --favorites export FILE --name NAME | --favorites import FILE\n"
    "       qzsheet [--machine DIR] [--install FOLDER] [--printer NAME] --forms [--json]\n"
    "\n"
    "Shows the document properties of a printer, as an application's print dialog\n"
    "opens them (or, with --printer-properties, the printer's properties), as the\n"
    "core driver shows them with the configuration plug-in qzconfig, without a\n"
    "screen: lists every page with its controls (class, ID, text, items and\n"
    "selection, enabled and visible), then does the actions in the order given,\n"
    "answers every question with its default button, and presses OK (--ok) or\n"
    "Cancel. The document's settings are those every tool shares for the printer\n"
    "(the ones qzdescribe shows and changes); OK keeps them and prints the settings\n"
    "that changed in what the document and the printer's stores keep.\n"
    "\n"
    "  --machine DIR       the machine root (default: $QZ_MACHINE or\n"
    "                      ~/.local/share/qzdriver/machine); it must exist unless\n"
    "                      --install makes it\n"
    "  --install FOLDER    install the driver package in FOLDER first\n"
    "  --printer NAME      the printer (default: the installed package's)\n"
    "  --core unidrv|ps    the core driver that shows the sheet (default unidrv)\n"
    "  --printer-properties  the printer properties instead of the preferences\n"
    "  --module FILE       the qzconfig shared library to put into the driver\n"
    "                      folder (default: the one built beside this program,\n"
    "                      put there when none is there or it is newer); a file\n"
    "                      that does not load as a plug-in is refused\n"
    "  --page N            switch to page N (from 0)\n"
    "  --set ID=TEXT, -o ID=TEXT\n"
    "                      give the control ID of the current page the value TEXT:\n"
    "                      pick the item TEXT of a combo or list box, or type TEXT\n"
    "                      into an edit box and leave it\n"
    "  --click ID          click the button ID of the current page\n"
    "  --type ID=TEXT      type TEXT into the edit box ID (or the edit of a combo\n"
    "                      box) and leave it; a time picker takes HH:MM\n"
    "  --spin ID=STEPS     click the arrows of the spin button of box ID STEPS\n"
    "                      times (negative: down); a slider moves STEPS pages\n"
    "  --pick ID=ITEM      pick the item ITEM of a combo box, list box or tree:\n"
    "                      by its text, else by its place (from 0); in a list view\n"
    "                      (the special pages) ITEM selects rows, \"+\" between\n"
    "                      them, each by its first column's text or its place\n"
    "  --menu ID=ITEM      click the button ID (right-click another control) and\n"
    "                      choose ITEM of the menu that opens\n"
    "  --file PATH         the answer of the next file dialog the sheet opens\n"
    "                      (a Windows path of the machine, C:\\X\\y being <root>/c/X/y;\n"
    "                      \"cancel\" cancels it; a path the machine has no file at,\n"
    "                      which an open dialog refuses, exits 3)\n"
    "  --font FACE[,POINTS]  the answer of the next font dialog: that face (and\n"
    "                      size in points; without one the size offered); \"cancel\"\n"
    "                      cancels it\n"
    "  --color RRGGBB      the answer of the next colour dialog (red, green and\n"
    "                      blue in hexadecimal); \"cancel\" cancels it\n"
    "  --drag ID=DX,DY     press the mouse on the centre of control ID, move it DX\n"
    "                      and DY pixels (right and down) and release it (the\n"
    "                      watermark dialog's preview: the watermark moves)\n"
    "  --dialog ID         the actions that follow, up to --close, are done inside\n"
    "                      the next dialog the sheet opens from template ID (a\n"
    "                      number), as soon as it opens (--set, --click, --type,\n"
    "                      --spin, --pick, --menu, --file, --font, --color and\n"
    "                      --drag, on the dialog's\n"
    "                      controls); a later action opens it (a pick, a click);\n"
    "                      given again for the same template, the next group is\n"
    "                      done when the dialog opens again, and a group's\n"
    "                      actions may open a dialog of an earlier group\n"
    "                      (the special pages: --dialog 2133 ... --close ok\n"
    "                      --page 10 --click 5402 adds inserts)\n"
    "  --dialog-png FILE   draw that dialog into FILE (PNG) before it is closed\n"
    "  --close ok|cancel   press OK or Cancel in that dialog; an OK the dialog\n"
    "                      refuses (it stays open) is not done\n"
    "  --ok                press OK at the end (default: Cancel)\n"
    "  --png FILE          also draw the sheet with its current page into FILE (PNG)\n"
    "                      before OK\n"
    "  --special-pages     also print the special pages (covers, inserts and\n"
    "                      exception pages) the document keeps, in job order,\n"
    "                      decoded from its special-pages summary\n"
    "  --classes           also list, for each page, the control objects the plug-in\n"
    "                      made for the page's layout elements: each element's name,\n"
    "                      its window's ID and the class it was made of (its own\n"
    "                      class, or the generic one of its layout type)\n"
    "  --json              print the pages, actions and kept settings as JSON\n"
    "  --forms             instead of the sheet, list the printer's custom paper forms\n"
    "                      (shared ones and the user's own, as the custom form dialog\n"
    "                      lists them) with the forms database's access\n"
    "  --favorites         instead of the sheet, list the printer's favourites (the\n"
    "                      saved settings sets of the current user): their order,\n"
    "                      name, comment and the values each holds\n"
    "  --save-favorite NAME  first save the document's settings as the favourite\n"
    "                      NAME (made, or replaced when it is the user's own)\n"
    "  --comment TEXT      the comment of the favourite saved\n"
    "  --rename-favorite OLD=NEW  first give the favourite OLD the name NEW\n"
    "  --delete-favorite NAME  first delete the favourite NAME\n"
    "  --favorites export FILE --name NAME  first write the favourite NAME into the\n"
    "                      exchange file FILE (a Windows path), secret values left out\n"
    "  --favorites import FILE  first add the favourite of the exchange file FILE,\n"
    "                      written for this printer model, under its own name (only\n"
    "                      the values a favourite keeps)\n"
    "  -h, --help          this text\n"
    "  --version           the version\n"
    "\n"
    "Exit status: 0 done, 1 broken package, printer data or plug-in module, or a\n"
    "picture that cannot be written, 2 bad usage, 3 machine, printer, plug-in module\n"
    "file, page, control, favourite or --file file not found, 5 an action the sheet\n"
    "did not take (a value no control offers, typed text no setting took, a dialog\n"
    "that never opened or refused its OK), a favourite that was not saved, renamed or\n"
    "deleted.\n";

// One step of the script, in command-line order. What the fields mean depends on kind: id is a
// page, control or template number, but holds the points for Font and the RRGGBB value for Color;
// text is the value, item, path or face; steps is the spin count or the horizontal move. The word
// "cancel" in text stands for cancelling a file, font or colour dialog.
struct Action {
    enum Kind { Page, Set, Click, Type, Spin, Pick, Menu, File, Font, Color, Drag, Dialog } kind;
    Action(Kind k, int i, std::u16string t = {}, int s = 0)
        : kind(k), id(i), text(std::move(t)), steps(s) {}
    int id = 0;
    std::u16string text;
    int steps = 0;
    int steps2 = 0;  // Drag: the vertical move (steps the horizontal one)
    // Dialog: the actions done inside the dialog of template `id` when the
    // sheet opens it, then OK (`closeOk`) or Cancel; `png` draws it first.
    std::vector<Action> inner;
    bool closeOk = false;
    bool closed = false;
    std::string png;
};

// What the command line asks for, filled before anything is opened. While the sheet runs, pointers
// to elements of actions serve as the identity of --dialog groups, so the vector must not grow or
// be reordered after parsing.
struct Options {
    std::string machine;
    std::string install;
    std::string printer;
    std::string module;
    std::string png;
    bool postScript = false;
    bool printerProperties = false;
    bool ok = false;
    bool json = false;
    bool classes = false;
    bool specialPages = false;
    std::vector<Action> actions;
    bool favorites = false;
    bool forms = false;
    // There is one request for a run: it starts as List, and of several favourite options the last
    // one given sets the kind and the name.
    FavoritesRequest favorite;
};

// Takes 0 up to the largest int, so a sign has to be handled by the caller, as ParseSteps does. On
// failure value is left as it was.
bool ParseInt(const std::string& text, int* value) {
    const auto n = ParseNumber(text, 0, 0x7FFFFFFF);
    if (!n) return false;
    *value = static_cast<int>(*n);
    return true;
}

// A signed count of steps (--spin): "-3", "+2", "5".
bool ParseSteps(const std::string& text, int* value) {
    // The sign is cut off and the rest read as a plain number: "-3" gives 3, then -3. The range of
    // ParseInt is what makes the negation unable to overflow, since the largest int has a negative
    // counterpart.
    const bool negative = !text.empty() && text[0] == '-';
    const bool sign = negative || (!text.empty() && text[0] == '+');
    int n = 0;
    if (!ParseInt(text.substr(sign ? 1 : 0), &n)) return false;
    *value = negative ? -n : n;
    return true;
}

std::string Utf8(std::u16string_view text) {
    return qz::ToUtf8(text);
}

// Gives an empty text when the class cannot be read, which then matches none of the class names
// the callers compare with.
std::u16string ClassOf(HWND window) {
    WCHAR name[128] = {};
    const int n = GetClassNameW(window, name, 128);
    return std::u16string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

// The LPARAM carries the address of the vector to fill. Returning TRUE keeps the enumeration going
// to the last child.
BOOL CALLBACK CollectChild(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// A snapshot of one control in texts and numbers, without its window handle, so it can still be
// printed when the sheet is closed and the window gone.
struct ControlView {
    std::string cls;
    int id = 0;
    std::string text;
    bool checked = false;
    std::string details;  // a tree's items, a slider's position
    // Tells a box with an empty list, printed as [], from a control that has no list at all.
    bool hasItems = false;
    std::vector<std::string> items;
    int selected = -1;
    bool visible = true;
    bool enabled = true;
};

// A control object the plug-in made for a layout element of the page.
struct MadeControl {
    std::string name;
    std::string cls;
    int id = 0;
};

// What is listed for one page: its title and controls, and with --classes the objects made for it.
// Like ControlView it holds copies, because main prints it after the sheet has closed.
struct PageView {
    int index = 0;
    std::string title;
    std::vector<ControlView> controls;
    bool hasClasses = false;  // the plug-in answered for the page
    std::string display, displayClass;
    std::vector<MadeControl> made;
};

// Called for one made object at a time. The texts are copied into strings, so nothing depends on
// info after the call. The display's name and class are written again on each call, and the values
// of the last call stand.
BOOL CALLBACK CollectMade(const QZCONTROLCLASSINFO* info, LPARAM context) {
    auto* view = reinterpret_cast<PageView*>(context);
    view->display = info->display;
    view->displayClass = info->displayClass;
    view->made.push_back({info->control, info->controlClass, info->controlId});
    return TRUE;
}

// The controls of a page or dialog window, in their order.
std::vector<ControlView> CaptureControls(HWND window) {
    std::vector<ControlView> controls;
    std::vector<HWND> children;
    // EnumChildWindows also visits the children of children, so the loop has to compare the parent
    // to keep the page's direct controls.
    EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (GetParent(child) != window) continue;  // a combo box's own parts
        ControlView c;
        const std::u16string cls = ClassOf(child);
        c.cls = Utf8(cls);
        c.id = GetDlgCtrlID(child);
        c.text = Utf8(qz::ui::Text(child));
        // The check state is asked of Button windows only, and a box in its third, undecided state
        // counts as not checked.
        c.checked = cls == u"Button" && qz::ui::CheckState(child) == BST_CHECKED;
        c.details = qzsheet::ControlDetails(child);
        if (cls == u"ComboBox" || cls == u"ListBox") {
            c.hasItems = true;
            for (const std::u16string& item : qz::ui::Items(child)) c.items.push_back(Utf8(item));
            c.selected = qz::ui::Selection(child);
        }
        c.visible = qz::ui::IsVisible(child);
        c.enabled = qz::ui::IsEnabled(child);
        controls.push_back(std::move(c));
    }
    return controls;
}

// Whether a dialog procedure is code of the loaded plug-in module `context`
// (an HMODULE): the module's only dialog procedures are its displays', so a
// window running one keeps one of its displays, which the tool's copy of the
// plug-in's objects (the same build) can walk.
bool InLoadedPlugIn(LONG_PTR dialogProc, void* context) {
    // GetModuleHandleExW finds the module whose code holds the address. With the
    // unchanged-refcount flag it takes no reference, so there is nothing to release here. A null
    // procedure is ruled out first, and an address in another module compares unequal to context.
    HMODULE holder = nullptr;
    return dialogProc != 0 &&
           GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(dialogProc), &holder) &&
           holder == static_cast<HMODULE>(context);
}

// `plugIn`: the loaded plug-in module whose control objects are listed, or null.
PageView CapturePage(HWND sheet, int index, HMODULE plugIn) {
    PageView view;
    view.index = index;
    view.title = Utf8(qz::SheetPageTitle(sheet, index));
    HWND page = qz::SheetPageWindow(sheet, index);
    // A page whose window does not exist yet gives its title alone. Main switches to each page
    // before capturing it, so that the window has been made by then.
    if (!page) return view;
    if (plugIn)
        view.hasClasses = Qzpf::EnumControlClassesOf(page, &InLoadedPlugIn, plugIn, &CollectMade,
                                                     reinterpret_cast<LPARAM>(&view)) != FALSE;
    view.controls = CaptureControls(page);
    return view;
}

// One line for a control (without its indent).
std::string ControlText(const ControlView& c) {
    // Builds the line from left to right, leaving out what does not apply. A disabled button 1
    // with the text &Save reads: Button 1 "&Save" disabled. A combo box adds its items in brackets
    // with a star before the selected one, as in [Eco, *Standard].
    std::string line = c.cls + " " + std::to_string(c.id);
    if (!c.text.empty()) line += " \"" + Printable(c.text) + "\"";
    if (c.checked) line += " checked";
    line += Printable(c.details);
    if (c.hasItems) {
        line += " [";
        for (size_t i = 0; i < c.items.size(); ++i) {
            if (i) line += ", ";
            if (static_cast<int>(i) == c.selected) line += "*";
            line += Printable(c.items[i]);
        }
        line += "]";
    }
    if (!c.visible) line += " hidden";
    if (!c.enabled) line += " disabled";
    return line;
}

// Unlike the text line, the JSON object states checked, visible and enabled in both cases. The
// details are left out when empty, and items and selected appear only for controls that have a
// list.
std::string ControlJson(const ControlView& c) {
    std::string out = "{\"class\": " + JsonString(c.cls) + ", \"id\": " + std::to_string(c.id) +
                      ", \"text\": " + JsonString(c.text) +
                      ", \"checked\": " + (c.checked ? "true" : "false") +
                      (c.details.empty() ? "" : ", \"details\": " + JsonString(c.details)) +
                      ", \"visible\": " + (c.visible ? "true" : "false") +
                      ", \"enabled\": " + (c.enabled ? "true" : "false");
    if (c.hasItems) {
        out += ", \"items\": [";
        for (size_t i = 0; i < c.items.size(); ++i) out += (i ? ", " : "") + JsonString(c.items[i]);
        out += "], \"selected\": " + std::to_string(c.selected);
    }
    return out + "}";
}

// One line per control of the page.
std::string PageText(const PageView& view) {
    // The title comes first, then the controls indented by two blanks. The block of made objects
    // follows only when the plug-in answered for the page, so its absence differs from an answer
    // with no objects.
    std::string out = "page " + std::to_string(view.index) + " \"" + Printable(view.title) + "\"\n";
    for (const ControlView& c : view.controls) out += "  " + ControlText(c) + "\n";
    if (view.hasClasses) {
        out += "  made for " + view.display + " (" + view.displayClass + "):\n";
        for (const MadeControl& m : view.made)
            out += "    " + m.name + " " + std::to_string(m.id) + " " + m.cls + "\n";
    }
    return out;
}

std::string PageJson(const PageView& view) {
    // Mirrors PageText: the three keys on made objects are present only when the plug-in answered,
    // so a reader has to allow for their absence.
    std::string out = "{\"index\": " + std::to_string(view.index) +
                      ", \"title\": " + JsonString(view.title) + ", \"controls\": [";
    for (size_t k = 0; k < view.controls.size(); ++k)
        out += std::string(k ? ", " : "") + ControlJson(view.controls[k]);
    out += "]";
    if (view.hasClasses) {
        out += ", \"display\": " + JsonString(view.display) +
               ", \"display class\": " + JsonString(view.displayClass) + ", \"made\": [";
        for (size_t k = 0; k < view.made.size(); ++k)
            out += std::string(k ? ", " : "") + "{\"name\": " + JsonString(view.made[k].name) +
                   ", \"id\": " + std::to_string(view.made[k].id) +
                   ", \"class\": " + JsonString(view.made[k].cls) + "}";
        out += "]";
    }
    return out + "}";
}

// What a user does to give a control the value `text`: picks the item of a
// combo or list box, or types into an edit box and leaves it (the edit box
// takes its value when it loses the focus). Empty when done, else why not.
std::string SetValue(HWND page, HWND control, const std::u16string& text) {
    const std::u16string cls = ClassOf(control);
    // A user cannot reach a disabled or hidden control, so such a control is refused before its
    // items or text are touched.
    if (!qz::ui::IsEnabled(control)) return "the control is disabled";
    if (!qz::ui::IsVisible(control)) return "the control is hidden";
    if (cls == u"ComboBox" || cls == u"ListBox") {
        const std::vector<std::u16string> items = qz::ui::Items(control);
        std::vector<std::string> offered;
        for (size_t i = 0; i < items.size(); ++i) {
            // The match is exact, case and blanks included, and the first equal item is taken. A
            // combo box is picked by its text, a list box by its place.
            if (items[i] == text) {
                const bool picked = cls == u"ComboBox"
                                        ? qz::ui::PickComboText(control, text)
                                        : qz::ui::PickListItem(control, static_cast<int>(i));
                return picked ? std::string() : "the control does not take the pick";
            }
            offered.push_back(Utf8(items[i]));
        }
        // Reached only when no item matched, so offered holds the complete list for the message.
        return UnknownName("item", Utf8(text), offered);
    }
    if (cls == u"Edit") {
        // A user types no control character into a box: the Tab key moves to
        // the next control, Enter presses the default button, the others type
        // nothing. Such a text is not typed, and the box keeps what it held.
        for (const char16_t c : text)
            if (c < 0x20 || c == 0x7F)
                return "a typed text holds no control characters (the box keeps what it held)";
        // Read before typing, as it is what gets typed back when the box cuts the text.
        const std::u16string before = qz::ui::Text(control);
        if (!qz::ui::Type(control, text)) return "the edit box does not take typing";
        qz::ui::Tab(page);
        // Measured after the focus has left the box, since that is when the page takes the value
        // and may rewrite it. Only the lengths are compared: 7 shown as 07 counts as kept (2 is
        // not below 1), while 250 turned into 99 does not (2 is below 3) and is undone.
        const size_t kept = qz::ui::Text(control).size();
        if (kept >= text.size()) return {};
        // The box kept part of the text only (its length limit, or characters
        // the settings do not take): as a user who sees the text cut, the
        // tool types back what the box held before, so OK keeps the setting
        // as it was.
        qz::ui::Type(control, before);
        qz::ui::Tab(page);
        return "the edit box kept " + std::to_string(kept) + " of the " +
               std::to_string(text.size()) +
               " characters typed; what it held before was typed back";
    }
    return "a " + Utf8(cls) + " takes no value (click buttons with --click)";
}

// A message box that reports a failure (an error's icon): what it says
// becomes why the action that showed it is not done.
std::string ErrorBoxText(const qz::MessageBoxRecord& box) {
    // The mask leaves the icon bits of the style. A yes/no box with a warning icon has the style
    // 0x34, which masks to 0x30 and not to MB_ICONHAND (0x10), so it gives an empty text: a
    // question or warning does not make an action fail.
    if ((box.style & 0xF0) != MB_ICONHAND) return {};
    return "the sheet said \"" + Utf8(box.caption) + "\": " + OneLine(Utf8(box.text));
}

HANDLE OpenPrinterNamed(const std::u16string& name) {
    // OpenPrinterW takes the name through a pointer to non-const, so it gets a copy to work on.
    std::u16string copy = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    // Full access is tried first, and when that is refused the printer is opened with the default
    // access. Null means that both attempts failed; otherwise the caller has to close the handle
    // with ClosePrinter.
    if (OpenPrinterW(copy.data(), &printer, &defaults)) return printer;
    return OpenPrinterW(copy.data(), &printer, nullptr) ? printer : nullptr;
}

// Situations of the stores a sheet's OK saves into: those of the caller kind
// (an application's document, or the printer's properties).
constexpr int kDocumentSituation = 3;
constexpr int kPrinterSituation = 0;

// The settings the document and the printer's stores keep, as the plug-in
// reads them for the sheet's caller kind: every feature that is stored
// somewhere (not "TEMPORARY"). The features whose values are secrets
// ("*Security:", passwords) are added to `secrets` when it is given.
std::map<std::string, std::string> StoredSettings(HANDLE printer, std::vector<BYTE> document,
                                                  size_t privateOffset, IUnknown* helper,
                                                  bool postScript, int situation,
                                                  std::set<std::string>* secrets = nullptr) {
    // The document arrives by value, so whatever the manager does while loading leaves the
    // caller's bytes alone. When the manager cannot be bound the map comes back empty.
    std::map<std::string, std::string> kept;
    Qzpf::CDeviceModelMgr manager;
    if (!BindDocumentSettings(manager, printer, document, privateOffset, helper, postScript,
                              situation))
        return kept;
    std::vector<std::string> features;
    manager.GetFeatureNames(features);
    for (const std::string& feature : features) {
        std::vector<std::string> kind;
        // A feature is left out when its storage kind cannot be read or is missing, as well as
        // when it is "TEMPORARY", so the map holds what is kept beyond the sheet.
        if (manager.GetFeatureAttributeValues(feature, "*OEMDataType:", kind) != S_OK ||
            kind.empty() || kind[0] == "TEMPORARY")
            continue;
        std::string option;
        if (SUCCEEDED(manager.GetOption(feature, option))) kept[feature] = option;
        std::vector<std::string> security;
        // One value of the attribute is enough to mark the feature, whatever that value says.
        if (secrets && manager.GetFeatureAttributeValues(feature, "*Security:", security) == S_OK &&
            !security.empty())
            secrets->insert(feature);
    }
    return kept;
}

// The outcome of one step of the script. An empty why means done. Later checks fill why only while
// it is still empty, so the reason found first is the one reported. The flags beside it decide
// which exit status the failure leads to.
struct ActionResult {
    std::string what;
    std::string why;  // empty: done
    // Makes the failure count as not found (exit status 3) and not as an action the sheet refused
    // (5).
    bool notFound = false;
    bool unwritten = false;  // an output file that cannot be written
    bool typed = false;      // text typed into an edit box: done only if a setting took it
    // The text as given, in UTF-8 and without masking, for the comparison with the kept settings
    // at the end. The printed line uses what instead.
    std::string text;
    std::vector<std::string> asked;
    std::vector<std::string> files;     // the file dialogs opened and their answers
    std::vector<std::string> dialogs;   // the modal dialogs opened and how they ended
    std::vector<ControlView> controls;  // a dialog's, as it opened
};

// Text typed into a masked box (a passcode) is reported as the box shows it:
// one mask character per character.
std::string TypedText(HWND control, const std::u16string& text) {
    // Only an Edit window is asked for its mask character. Zero means the box is not masked, and
    // the text is then reported as typed.
    const auto mask = control && ClassOf(control) == u"Edit"
                          ? static_cast<char16_t>(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0))
                          : u'\0';
    return Printable(Utf8(mask ? std::u16string(text.size(), mask) : text));
}

// A setting whose kept value differs from the one read before the sheet opened. A feature that was
// not stored earlier has "-" in was.
struct Change {
    std::string setting, value, was;
};

// A value as the text listing shows it: a long one (a binary setting's
// bytes, such as the special-pages summary) by its start and its length;
// --json and --special-pages show it whole.
std::string Shortened(const std::string& value) {
    // Values up to 128 characters are shown whole, so cutting does make the line shorter: one of
    // 129 characters becomes its first 64 and then ... (129 characters).
    constexpr size_t kShown = 64;
    if (value.size() <= 2 * kShown) return value;
    return value.substr(0, kShown) + "... (" + std::to_string(value.size()) + " characters)";
}

// The three lists for questions, file dialogs and dialogs are written even when empty. The keys
// why and controls appear only when there is something to tell, so done is the key to test for
// success.
std::string ResultJson(const ActionResult& r) {
    std::string out =
        "{\"action\": " + JsonString(r.what) + ", \"done\": " + (r.why.empty() ? "true" : "false");
    if (!r.why.empty()) out += ", \"why\": " + JsonString(r.why);
    out += ", \"asked\": [";
    for (size_t i = 0; i < r.asked.size(); ++i) out += (i ? ", " : "") + JsonString(r.asked[i]);
    out += "], \"file dialogs\": [";
    for (size_t i = 0; i < r.files.size(); ++i) out += (i ? ", " : "") + JsonString(r.files[i]);
    out += "], \"dialogs\": [";
    for (size_t i = 0; i < r.dialogs.size(); ++i) out += (i ? ", " : "") + JsonString(r.dialogs[i]);
    out += "]";
    if (!r.controls.empty()) {
        out += ", \"controls\": [";
        for (size_t i = 0; i < r.controls.size(); ++i)
            out += (i ? ", " : "") + ControlJson(r.controls[i]);
        out += "]";
    }
    return out + "}";
}

}  // namespace

// Works in stages: the whole command line is parsed and its paths checked, then the machine,
// printer, settings lock, core and plug-in are set up in that order. After that either the
// favourites and forms views run, or the sheet does. The report is printed last, when it is
// settled whether the settings are kept. Nothing of the printer is touched before the command line
// has been accepted.
int main(int argc, char** argv) {
    Options options;
    // The list the next action goes to: the sheet's, or the open dialog's.
    Action* dialog = nullptr;
    // Asked anew for each option, because --dialog and --close change where the next action
    // belongs.
    auto actions = [&]() -> std::vector<Action>& {
        return dialog ? dialog->inner : options.actions;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, even when it begins
        // with dashes. It returns false, with out unchanged, when the command line ends here.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        // An option answered here ends the run at once with its status, whatever options came
        // before it.
        if (auto code = StandardOption(kTool, arg, kUsage)) {
            return *code;
        } else if (arg == "--machine") {
            if (!value(options.machine))
                return UsageError(kTool, "--machine needs a folder", kUsage);
        } else if (arg == "--install") {
            if (!value(options.install))
                return UsageError(kTool, "--install needs a folder", kUsage);
        } else if (arg == "--printer") {
            if (!value(options.printer)) return UsageError(kTool, "--printer needs a name", kUsage);
        } else if (arg == "--module") {
            if (!value(options.module)) return UsageError(kTool, "--module needs a file", kUsage);
        } else if (arg == "--png") {
            if (!value(options.png)) return UsageError(kTool, "--png needs a file", kUsage);
        } else if (arg == "--core") {
            if (!value(text) || (text != "unidrv" && text != "ps"))
                return UsageError(kTool, "--core is unidrv or ps", kUsage);
            options.postScript = text == "ps";
        } else if (arg == "--printer-properties") {
            options.printerProperties = true;
        } else if (arg == "--ok") {
            options.ok = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--special-pages") {
            options.specialPages = true;
        } else if (arg == "--classes") {
            options.classes = true;
        } else if (arg == "--forms") {
            options.forms = true;
        } else if (arg == "--favorites") {
            options.favorites = true;
            // The next argument is looked at without being taken, and consumed only when it is one
            // of the two verbs, so a bare --favorites may be followed by another option.
            if (i + 1 < argc &&
                (std::string(argv[i + 1]) == "export" || std::string(argv[i + 1]) == "import")) {
                const std::string verb = argv[++i];
                if (!value(text) || text.empty())
                    return UsageError(kTool, "--favorites " + verb + " needs a file", kUsage);
                options.favorite.kind =
                    verb == "export" ? FavoritesRequest::Export : FavoritesRequest::Import;
                options.favorite.file = qz::ToUtf16(text);
            }
        } else if (arg == "--name") {
            if (!value(text) || text.empty())
                return UsageError(kTool, "--name needs a name", kUsage);
            options.favorite.name = qz::ToUtf16(text);
        } else if (arg == "--save-favorite" || arg == "--delete-favorite") {
            if (!value(text) || text.empty())
                return UsageError(kTool, arg + " needs a name", kUsage);
            // Asking for a change to a favourite implies the favourites view, so --favorites need
            // not be given beside it.
            options.favorites = true;
            options.favorite.kind =
                arg == "--save-favorite" ? FavoritesRequest::Save : FavoritesRequest::Delete;
            options.favorite.name = qz::ToUtf16(text);
        } else if (arg == "--rename-favorite") {
            // Split at the first equals sign: A=B=C renames A to B=C. The old name therefore
            // cannot hold the sign, and the test below refuses an empty name on either side.
            const size_t eq = value(text) ? text.find('=') : std::string::npos;
            if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
                return UsageError(kTool, "--rename-favorite needs OLD=NEW", kUsage);
            options.favorites = true;
            options.favorite.kind = FavoritesRequest::Rename;
            options.favorite.name = qz::ToUtf16(text.substr(0, eq));
            options.favorite.newName = qz::ToUtf16(text.substr(eq + 1));
        } else if (arg == "--comment") {
            if (!value(text)) return UsageError(kTool, "--comment needs a text", kUsage);
            options.favorite.comment = qz::ToUtf16(text);
        } else if (arg == "--page" || arg == "--click") {
            int n = 0;
            if (!value(text) || !ParseInt(text, &n))
                return UsageError(kTool, arg + " needs a number", kUsage);
            // Pages belong to the sheet and not to a dialog it opens, so --page is refused within
            // a group.
            if (dialog && arg == "--page")
                return UsageError(kTool, "--page inside a dialog's actions (before --close)",
                                  kUsage);
            actions().push_back({arg == "--page" ? Action::Page : Action::Click, n, {}});
        } else if (arg == "--dialog") {
            int n = 0;
            if (!value(text) || !ParseInt(text, &n))
                return UsageError(kTool, "--dialog needs a template number", kUsage);
            // A group cannot hold another group. Dialogs that open from within a dialog are served
            // by groups given side by side on the command line, matched by template number.
            if (dialog)
                return UsageError(kTool, "--dialog inside a dialog's actions (before --close)",
                                  kUsage);
            options.actions.push_back({Action::Dialog, n, {}});
            // The pointer stays valid because options.actions does not grow until --close: further
            // actions go into inner, and a second --dialog is refused while one is open.
            dialog = &options.actions.back();
        } else if (arg == "--dialog-png") {
            if (!dialog) return UsageError(kTool, "--dialog-png outside --dialog", kUsage);
            if (!value(dialog->png) || dialog->png.empty())
                return UsageError(kTool, "--dialog-png needs a file", kUsage);
        } else if (arg == "--close") {
            if (!dialog) return UsageError(kTool, "--close without --dialog", kUsage);
            if (!value(text) || (text != "ok" && text != "cancel"))
                return UsageError(kTool, "--close is ok or cancel", kUsage);
            dialog->closeOk = text == "ok";
            dialog->closed = true;
            // From here on the actions go to the sheet's own list again, and a new group may
            // start.
            dialog = nullptr;
        } else if (qztools::IsSetOption(arg, text)) {
            int n = 0;
            // When the option and its value came in one argument, text is filled already;
            // otherwise the next argument is taken. The split is at the first equals sign, so
            // 12=a=b gives control 12 the text a=b, and nothing after the sign means an empty
            // text.
            const size_t eq = !text.empty() || value(text) ? text.find('=') : std::string::npos;
            if (eq == std::string::npos || !ParseInt(text.substr(0, eq), &n))
                return UsageError(kTool, arg + " needs ID=TEXT", kUsage);
            actions().push_back({Action::Set, n, qz::ToUtf16(text.substr(eq + 1))});
        } else if (arg == "--type" || arg == "--pick" || arg == "--menu" || arg == "--spin") {
            int n = 0;
            int steps = 0;
            const size_t eq = value(text) ? text.find('=') : std::string::npos;
            const bool spin = arg == "--spin";
            // The number after the sign is parsed for --spin alone. For the other options the rest
            // is free text and may be empty.
            if (eq == std::string::npos || !ParseInt(text.substr(0, eq), &n) ||
                (spin && !ParseSteps(text.substr(eq + 1), &steps)))
                return UsageError(kTool, arg + (spin ? " needs ID=STEPS" : " needs ID=TEXT"),
                                  kUsage);
            const Action::Kind kind = spin              ? Action::Spin
                                      : arg == "--type" ? Action::Type
                                      : arg == "--pick" ? Action::Pick
                                                        : Action::Menu;
            actions().push_back({kind, n, qz::ToUtf16(text.substr(eq + 1)), steps});
        } else if (arg == "--font" || arg == "--color") {
            const bool font = arg == "--font";
            if (!value(text) || text.empty())
                return UsageError(kTool,
                                  font ? "--font needs FACE[,POINTS] or cancel"
                                       : "--color needs RRGGBB or cancel",
                                  kUsage);
            // Holds the points for a font or the colour value. It stays 0 when no size is given or
            // the dialog is to be cancelled.
            int n = 0;
            if (text != "cancel") {
                // The last comma is the one that counts, so a face name may hold commas when a
                // size follows: "A,B,12" is the face A,B in 12 points. A last part that is not a
                // number is refused.
                const size_t comma = text.rfind(',');
                if (font && comma != std::string::npos && !ParseInt(text.substr(comma + 1), &n))
                    return UsageError(kTool, "--font needs FACE[,POINTS] or cancel", kUsage);
                if (font && comma != std::string::npos) text.resize(comma);
                if (!font) {
                    // Six hexadecimal digits, nothing else.
                    unsigned rgb = 0;
                    const char* end = text.data() + text.size();
                    const auto [at, ec] = std::from_chars(text.data(), end, rgb, 16);
                    // from_chars accepts fewer digits and stops at the first character it cannot
                    // read, so three tests are needed: the length, the error code and the end
                    // reached. FF8000 gives 0xFF8000, 12345G stops before the G and is refused,
                    // and so is the short FFF.
                    if (text.size() != 6 || ec != std::errc() || at != end)
                        return UsageError(kTool, "--color needs RRGGBB or cancel", kUsage);
                    n = static_cast<int>(rgb);
                }
            }
            actions().push_back({font ? Action::Font : Action::Color, n, qz::ToUtf16(text)});
        } else if (arg == "--drag") {
            int n = 0, dx = 0, dy = 0;
            const size_t eq = value(text) ? text.find('=') : std::string::npos;
            // Looked for after the equals sign. In 5=10,-4 the sign is at 1 and the comma at 4, so
            // the parts are control 5, 10 to the right and 4 up. Without a sign comma becomes npos
            // too, and one test covers both.
            const size_t comma = eq == std::string::npos ? eq : text.find(',', eq);
            if (comma == std::string::npos || !ParseInt(text.substr(0, eq), &n) ||
                !ParseSteps(text.substr(eq + 1, comma - eq - 1), &dx) ||
                !ParseSteps(text.substr(comma + 1), &dy))
                return UsageError(kTool, "--drag needs ID=DX,DY", kUsage);
            actions().push_back({Action::Drag, n, {}, dx});
            // The constructor takes the horizontal move only, so the vertical one is put into the
            // action just added.
            actions().back().steps2 = dy;
        } else if (arg == "--file") {
            if (!value(text) || text.empty())
                return UsageError(kTool, "--file needs a path or cancel", kUsage);
            actions().push_back({Action::File, 0, qz::ToUtf16(text)});
        } else {
            return UsageError(kTool, "unknown option " + arg, kUsage);
        }
    }
    // dialog is still set when the last group had no --close. Without that it would not be known
    // how to end the dialog.
    if (dialog) return UsageError(kTool, "--dialog without --close", kUsage);
    if (options.favorite.kind == FavoritesRequest::Export && options.favorite.name.empty())
        return UsageError(kTool, "--favorites export needs --name NAME", kUsage);
    // Every path given is what it must be before anything is done with it.
    {
        // Gathers the host paths that may be given, empty ones included, which the loop below
        // passes over. The favourites file is not among them: it may be a Windows path, which
        // needs the machine chosen first.
        std::vector<std::tuple<std::string, const char*, PathUse>> paths = {
            {options.install, "package folder", PathUse::InputFolder},
            {options.png, "picture file", PathUse::OutputFile},
        };
        for (const Action& action : options.actions)
            if (action.kind == Action::Dialog)
                paths.emplace_back(action.png, "picture file", PathUse::OutputFile);
        std::string why;
        // The first path that does not serve its use ends the run, before a machine is made or a
        // package installed.
        for (const auto& [path, what, use] : paths)
            if (!path.empty())
                if (const int code = CheckPath(path, what, use, why)) return Fail(kTool, code, why);
    }

    try {
        // Shared by the steps below, which write their reason into it and report failure through
        // their result. Failures that are thrown end in the catch at the bottom.
        std::string error;
        if (!options.module.empty() && NamedModuleStatus(options.module, error) != kExitDone)
            return Fail(kTool, kExitNotFound, error);
        // Chosen before any Windows path is turned into a native one and before a printer is
        // opened, since both look at the machine. A machine that does not exist yet is accepted
        // only when there is a package to install.
        if (!ChooseMachine(options.machine, !options.install.empty(), error))
            return Fail(kTool, kExitNotFound, error);
        // The exchange file of favourites, on the machine's drives or the host's.
        if (!options.favorite.file.empty())
            if (const int code = CheckPath(
                    qz::NativePath(options.favorite.file).string(), "favourites file",
                    options.favorite.kind == FavoritesRequest::Import ? PathUse::InputFile
                                                                      : PathUse::OutputFile,
                    error))
                return Fail(kTool, code, error);
        // With --install this is passed as the wanted name and replaced by the name the
        // installation returns, so the printer opened below is the installed one.
        std::u16string printerName = qz::ToUtf16(options.printer);
        if (!options.install.empty())
            printerName =
                InstallPackage(options.install, printerName, {ConfigPlugIn(options.module)})
                    .printerName;
        if (printerName.empty())
            return UsageError(kTool, "--printer or --install is needed", kUsage);
        // From here on each early return has to close the printer itself; the handle has no owner
        // that would do it.
        HANDLE printer = OpenPrinterNamed(printerName);
        if (!printer)
            return Fail(kTool, kExitNotFound,
                        "printer \"" + Utf8(printerName) +
                            "\" is not installed on the machine at " + qz::MachineRoot().string());
        // The printer's settings are this run's until it ends, and what it
        // keeps is kept whole: a run that fails keeps nothing.
        qz::PrinterSettingsLock settingsLock(printerName);
        // The notice goes to stderr, so that the JSON on stdout stays readable for a program.
        if (settingsLock.UndidUnfinished())
            std::fprintf(
                stderr, "qzsheet: a change of the settings a program left unfinished was undone\n");
        // Opens the change that Keep or Undo ends further down. It comes before the plug-in and
        // the sheet are set up, so what they write to the printer's settings falls within it.
        if (!settingsLock.Begin(error)) {
            ClosePrinter(printer);
            return Fail(kTool, kExitBroken, error);
        }

        // The printer's description, read as the plug-in reads it (a broken
        // one is named here, with its file and line).
        try {
            Qzpf::CDeviceDescription_PlugIn_bin* description =
                Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
            // The core drivers' files are read only when the description
            // alone leaves a layout feature undefined.
            std::string why = MissingLayoutFeature(description->Image(), {});
            // The second test adds the features the core drivers define, and why is overwritten
            // with its answer. Only a feature missing from both makes the description count as
            // broken.
            if (!why.empty())
                why = MissingLayoutFeature(description->Image(), CoreFeatureNames(printer));
            if (!why.empty()) throw std::runtime_error("the description: " + why);
        } catch (const std::exception& e) {
            ClosePrinter(printer);
            return Fail(kTool, kExitBroken, PackagePaths(e.what(), options.install));
        }
        // The core's helper, the plug-in bound by name from the driver folder,
        // and the document the sheet is shown for.
        CoreDriver core;
        qz::OemUIPlugIn plugin(options.postScript ? qz::core::kPostScriptCorePart
                                                  : qz::core::kUnidrvCorePart);
        std::vector<BYTE> document;
        // The order matters, and the short circuit keeps it: the plug-in is loaded against an open
        // core, and the document is made by both. The first step that fails leaves its reason in
        // error.
        if (!core.Open(printer, options.postScript, error) ||
            !LoadConfigPlugIn(plugin, core, options.module, error) ||
            !OpenDocument(plugin, printer, printerName, core, document, error)) {
            ClosePrinter(printer);
            return Fail(kTool, kExitBroken, PackagePaths(error, options.install));
        }
        IUnknown* helper = core.Unknown();
        // Where the plug-in's private part begins within the document's bytes. The sheet's working
        // copy has the same layout, so the offset serves for both.
        const size_t privateOffset = plugin.PrivateOffset(document);
        // The plug-in's control objects are walked through the tool's own copy
        // of its objects (the module exports only its COM entries).
        const HMODULE classes = options.classes ? plugin.Server().Module() : nullptr;
        // Both views work on the document's settings without opening a sheet, so they finish the
        // run in this block. When both are asked for, the forms are listed.
        if (options.favorites || options.forms) {
            Qzpf::CDeviceModelMgr manager;
            std::string out;
            // The comma expression sets the reason along with the status, as BindDocumentSettings
            // only answers false.
            int status = !BindDocumentSettings(manager, printer, document, privateOffset, helper,
                                               options.postScript, kDocumentSituation)
                             ? (error = "the printer's description cannot be read", kExitBroken)
                         : options.forms
                             ? RunForms(manager, options.json, out)
                             : RunFavorites(manager, options.favorite, options.json, out, error);
            // Printed before the status is looked at, because a refused favourites request still
            // gives the list.
            std::fputs(out.c_str(), stdout);
            plugin.Unload();
            ClosePrinter(printer);
            // Keep is reached only when the request was done. If keeping fails, the status turns
            // to broken and error holds the reason, so the return below reports it.
            if (status == kExitDone && !settingsLock.Keep(error)) status = kExitBroken;
            return status == kExitDone ? status : Fail(kTool, status, error);
        }
        const int situation = options.printerProperties ? kPrinterSituation : kDocumentSituation;
        // Taken before the sheet can change anything. It has to use the same situation as the
        // second reading after OK, or the comparison would show differences the user did not make.
        const auto before =
            StoredSettings(printer, document, privateOffset, helper, options.postScript, situation);

        // The sheet runs on a copy; the document keeps it only after OK.
        std::vector<BYTE> working = document;
        // Both DEVMODE pointers lead into working, which therefore must not be resized while the
        // host uses them. The sheet writes there, and document stays as it was for the case of
        // Cancel.
        OEMUIPSPARAM param{};
        param.cbSize = sizeof param;
        param.hPrinter = printer;
        param.pPrinterName = printerName.data();
        param.pPublicDM = reinterpret_cast<DEVMODEW*>(working.data());
        param.pOEMDM = working.data() + privateOffset;
        qz::OemUISheetHost host;
        host.Open(plugin.Object(), !options.printerProperties, &param);
        const std::string heading =
            std::string(options.printerProperties ? "Printer properties" : "Document properties") +
            " of " + Utf8(printerName) + " through the " +
            (options.postScript ? "PostScript" : "Unidrv") +
            " core: " + std::to_string(host.PageCount()) + " page(s)";

        // Set before the sheet opens, since no user is there to press a button in a message box.
        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        // These are filled by the script while the sheet is open, and read after ShowSheet has
        // returned.
        std::vector<PageView> pages, after;
        std::vector<ActionResult> results;
        std::string pictureError;
        bool pictureUnwritten = false;
        // Only handed over here: the script runs while ShowSheet further down has the sheet open.
        // It works on main's locals by reference, so they must live until that call is over. It
        // has to end by pressing OK or Cancel, which closes the sheet.
        qz::PushPropertySheetScript([&](HWND sheet) {
            const int count = qz::GetPropertySheetState(sheet).pageCount;
            int current = 0;
            // One action on `page` (the sheet's current page, or a dialog the
            // sheet opened: `where` names it in the results).
            std::vector<ActionResult> dialogResults;
            // The groups whose dialog did open. Those lacking at the end are reported as not done.
            std::set<const Action*> opened;
            // The script of a --dialog group: done when the dialog opens (its
            // actions, its picture, then OK or Cancel); once per group.
            std::set<const Action*> registered;
            // The groups of each template that wait for its next opening, in
            // the order given: the same dialog opened again (another insert
            // added) takes the next group.
            std::map<int, std::deque<const Action*>> waiting;
            // The --file answers given and not yet taken by a dialog, in order
            // (an empty text for cancel).
            std::deque<std::u16string> fileAnswers;
            // Declared ahead of its body because the two lambdas need each other: a dialog's
            // script does its inner actions through doAction, and doAction registers the groups.
            std::function<ActionResult(const Action&, HWND, const std::string&)> doAction;
            auto registerDialog = [&](const Action& action) {
                // Groups given first are registered before the pages are listed and come by again
                // when their turn in the action list is reached. The set keeps such a group from
                // being queued twice.
                if (!registered.insert(&action).second) return;
                std::deque<const Action*>& queue = waiting[action.id];
                queue.push_back(&action);
                if (queue.size() > 1) return;  // the template's script is set already
                // Done when the dialog opens: its actions, its picture, then
                // OK or Cancel; a dialog that never opens is told at the end.
                const int id = action.id;
                // The script runs long after registerDialog has returned, so id is captured by
                // value. What it uses by reference belongs to the sheet's script or to main and is
                // still alive then.
                qz::SetDialogScript(id, [&, id](HWND window) {
                    std::deque<const Action*>& groups = waiting[id];
                    if (groups.empty()) return;
                    const Action* d = groups.front();
                    // Taken off the queue before its actions run, so a dialog of the same template
                    // opened by one of them gets the next group. When the queue is empty the
                    // script is removed; a group registered later finds the queue at size 1 and
                    // sets it again.
                    groups.pop_front();
                    if (groups.empty()) qz::SetDialogScript(id, nullptr);
                    const std::string name = "dialog " + std::to_string(d->id);
                    opened.insert(d);
                    std::vector<ActionResult> done;
                    // What the sheet asked before the dialog opened (the reason it opens).
                    ActionResult opening;
                    opening.what = name + ": opened";
                    // Taking the log here credits these boxes to the opening. Left in place, they
                    // would be reported with the first inner action, which did not cause them.
                    for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog()) {
                        opening.asked.push_back("\"" + Utf8(box.caption) +
                                                "\": " + OneLine(Utf8(box.text)) + " -> " +
                                                std::to_string(box.result));
                        if (opening.why.empty()) opening.why = ErrorBoxText(box);
                    }
                    // Captured ahead of the inner actions, so the listing shows the dialog as it
                    // came up, with a button still disabled that a typed name enables later.
                    opening.controls = CaptureControls(window);
                    done.push_back(std::move(opening));
                    for (const Action& inner : d->inner) {
                        // The dialog's window takes the place of the page, so controls are looked
                        // up in the dialog, and name tells in the messages where one was missing.
                        ActionResult ir = doAction(inner, window, name);
                        ir.what = name + ": " + ir.what;
                        done.push_back(std::move(ir));
                    }
                    // Drawn after the actions and before the button is pressed, while the dialog
                    // still shows what they did.
                    if (!d->png.empty()) {
                        ActionResult pr;
                        pr.what = name + ": picture " + d->png;
                        HBITMAP picture = qz::RenderWindow(window);
                        std::string why;
                        if (!picture)
                            pr.why = "the dialog cannot be drawn";
                        else if (!qz::WriteBitmapPng(picture, d->png, &why)) {
                            const std::string cause = WhyNotWritable(d->png);
                            // The cause found by looking at the path is preferred, then the
                            // writer's own reason, and a general text serves when neither says
                            // anything.
                            pr.why = "the picture cannot be written to " + d->png + ": " +
                                     (!cause.empty() ? cause
                                      : why.empty()  ? std::string("it cannot be made")
                                                     : why);
                            pr.unwritten = true;
                        }
                        if (picture) DeleteObject(picture);
                        done.push_back(std::move(pr));
                    }
                    ActionResult close;
                    close.what = name + (d->closeOk ? ": OK" : ": Cancel");
                    // OK and Cancel are found by their standard control IDs, so their captions do
                    // not matter. A dialog lacking the button is reported as not done.
                    HWND button = GetDlgItem(window, d->closeOk ? IDOK : IDCANCEL);
                    if (!button || !qz::ui::Click(button))
                        close.why = "the dialog has no such button";
                    // Lets the dialog act on the click before its window is looked at; otherwise
                    // one about to close could be taken for one that refused.
                    qz::PumpMessages();
                    // After OK a window that still exists and is visible means the dialog did not
                    // accept its contents, for example a blank name. After Cancel no such test is
                    // made.
                    if (close.why.empty() && d->closeOk && IsWindow(window) &&
                        qz::ui::IsVisible(window))
                        close.why = "the dialog stays open (it refused its OK)";
                    // Boxes shown since the last inner action belong to closing the dialog. They
                    // are listed even when why is already set, as they tell the reason for a
                    // refusal.
                    for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog()) {
                        close.asked.push_back("\"" + Utf8(box.caption) +
                                              "\": " + OneLine(Utf8(box.text)) + " -> " +
                                              std::to_string(box.result));
                        if (close.why.empty()) close.why = ErrorBoxText(box);
                    }
                    done.push_back(std::move(close));
                    // Handed over in one go at the end. A dialog opened by an inner action
                    // finishes first, so its results come ahead of those of the dialog around it.
                    for (ActionResult& each : done) dialogResults.push_back(std::move(each));
                });
            };
            doAction = [&](const Action& action, HWND page, const std::string& where) {
                // Each action goes the same way: it is done in the switch, the messages it caused
                // are pumped, and then the boxes and file dialogs it brought up are attached. A
                // result therefore holds its own consequences and not those of the next action.
                ActionResult r;
                switch (action.kind) {
                    case Action::Page:
                        r.what = "page " + std::to_string(action.id);
                        // The lower bound needs no test, because ParseInt does not accept negative
                        // numbers.
                        if (action.id >= count) {
                            r.why = "there is no page " + std::to_string(action.id) +
                                    " (pages 0 to " + std::to_string(count - 1) + ")";
                            r.notFound = true;
                        } else if (!qz::ui::SwitchPage(sheet, action.id)) {
                            r.why = "the sheet stays on its page";
                        } else {
                            // Changed only after a successful switch, since it decides in which
                            // page the following actions look for their controls.
                            current = action.id;
                        }
                        break;
                    case Action::Set:
                    case Action::Click: {
                        const bool set = action.kind == Action::Set;
                        // page is null when the sheet has no window for it; the lookup is skipped
                        // then and the control reported as not found.
                        HWND control = page ? qz::ui::FindControl(page, action.id) : nullptr;
                        r.what = set ? "set " + std::to_string(action.id) + " to \"" +
                                           TypedText(control, action.text) + "\""
                                     : "click " + std::to_string(action.id);
                        if (!control) {
                            r.why = where + " has no control " + std::to_string(action.id);
                            r.notFound = true;
                        } else if (set) {
                            r.why = SetValue(page, control, action.text);
                            // Marks text that went into an edit box. Whether a setting took it
                            // cannot be told before OK, so the verdict waits until the changes are
                            // known.
                            r.typed = r.why.empty() && ClassOf(control) == u"Edit";
                            r.text = Utf8(action.text);
                        } else if (!qz::ui::IsEnabled(control) || !qz::ui::IsVisible(control)) {
                            // Disabled is named ahead of hidden when both hold.
                            r.why = qz::ui::IsEnabled(control) ? "the control is hidden"
                                                               : "the control is disabled";
                        } else if (!qz::ui::Click(control)) {
                            r.why = "the control does not take a click";
                        }
                        break;
                    }
                    case Action::Type:
                    case Action::Spin:
                    case Action::Pick:
                    case Action::Menu: {
                        HWND control = page ? qz::ui::FindControl(page, action.id) : nullptr;
                        const std::string id = std::to_string(action.id);
                        std::vector<std::u16string> menu;
                        if (action.kind == Action::Type)
                            r.what = "type \"" + TypedText(control, action.text) + "\" into " + id;
                        else if (action.kind == Action::Spin)
                            r.what = "spin " + id + " by " + std::to_string(action.steps);
                        else if (action.kind == Action::Pick)
                            r.what = "pick \"" + Printable(Utf8(action.text)) + "\" of " + id;
                        else
                            r.what = "menu of " + id + " \"" + Printable(Utf8(action.text)) + "\"";
                        if (!control) {
                            r.why = where + " has no control " + id;
                            r.notFound = true;
                        } else if (action.kind == Action::Type) {
                            // typed stays false here, unlike with --set, so the check at the end
                            // does not demand that a kept setting equals the text.
                            r.why = qzsheet::TypeInto(page, control, action.text);
                        } else if (action.kind == Action::Spin) {
                            r.why = qzsheet::Spin(page, control, action.steps);
                        } else if (action.kind == Action::Pick) {
                            r.why = qzsheet::Pick(control, action.text);
                        } else {
                            r.why = qzsheet::ChooseFromMenu(control, action.text, &menu);
                        }
                        break;
                    }
                    case Action::File: {
                        const bool cancel = action.text == u"cancel";
                        qz::FileDialogAnswer answer;
                        if (!cancel) answer.path = action.text;
                        qz::PushFileDialogAnswer(answer);
                        // The answer is queued twice: once for the dialog that will take it, and
                        // once here to compare with what the dialog reports. Both queues must get
                        // an entry for each --file, cancel included, or later answers would be
                        // matched with the wrong dialog.
                        fileAnswers.push_back(cancel ? std::u16string() : action.text);
                        r.what = cancel ? "file dialog: cancel"
                                        : "file dialog: \"" + Printable(Utf8(action.text)) + "\"";
                        break;
                    }
                    case Action::Font: {
                        const bool cancel = action.text == u"cancel";
                        qz::ChooseFontAnswer answer;
                        answer.cancel = cancel;
                        if (!cancel) answer.faceName = action.text;
                        // Zero when no size was given or the dialog is cancelled.
                        answer.points = action.id;
                        qz::PushChooseFontAnswer(answer);
                        r.what = cancel ? "font dialog: cancel"
                                        : "font dialog: \"" + Printable(Utf8(action.text)) + "\"" +
                                              (action.id ? " " + std::to_string(action.id) + " pt"
                                                         : std::string());
                        break;
                    }
                    case Action::Color: {
                        const bool cancel = action.text == u"cancel";
                        qz::ChooseColorAnswer answer;
                        // RRGGBB to a COLORREF (0x00BBGGRR).
                        const auto rgb = static_cast<COLORREF>(action.id);
                        // Swaps the outer bytes and leaves the middle one in place: FF8000 gives
                        // 0x000000, 0x8000 and 0xFF, together 0x0080FF. With cancel the colour is
                        // left unset.
                        if (!cancel)
                            answer.color = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
                        qz::PushChooseColorAnswer(answer);
                        r.what = cancel ? "colour dialog: cancel"
                                        : "colour dialog: " + Printable(Utf8(action.text));
                        break;
                    }
                    case Action::Drag: {
                        HWND control = page ? qz::ui::FindControl(page, action.id) : nullptr;
                        // Both distances are printed with their signs, so a move to the left or up
                        // can be told from the listing.
                        r.what = "drag " + std::to_string(action.id) + " by " +
                                 std::to_string(action.steps) + "," + std::to_string(action.steps2);
                        if (!control) {
                            r.why = where + " has no control " + std::to_string(action.id);
                            r.notFound = true;
                        } else {
                            r.why = qzsheet::Drag(control, action.steps, action.steps2);
                        }
                        break;
                    }
                    // Nothing is done on the page for a group. It is registered near the end of
                    // this function, after the logs have been emptied.
                    case Action::Dialog:
                        break;
                }
                // The page answers some changes through posted messages; the checks below would
                // look too early without this.
                qz::PumpMessages();
                if (action.kind == Action::Set && r.why.empty() && !r.typed) {
                    // A pick the settings' rules undid shows the old item again.
                    HWND control = qz::ui::FindControl(page, action.id);
                    // Read back from the control, as the rules may have put another item in place
                    // of the picked one after the pick itself succeeded.
                    const std::u16string shown = control ? qz::ui::Text(control) : u"";
                    if (control && shown != action.text)
                        r.why = "the settings' rules undid it (the control shows \"" +
                                Printable(Utf8(shown)) + "\")";
                }
                for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog()) {
                    const std::string text = OneLine(Utf8(box.text));
                    // Kept as caption, text and the number of the button that answered, so a box
                    // answered with OK ends in -> 1.
                    r.asked.push_back("\"" + Utf8(box.caption) + "\": " + text + " -> " +
                                      std::to_string(box.result));
                    if (r.why.empty()) r.why = ErrorBoxText(box);
                }
                for (const qz::FileDialogRecord& file : qz::TakeFileDialogLog()) {
                    r.files.push_back("\"" + Utf8(file.title) +
                                      "\": " + (file.result ? Utf8(*file.result) : "cancelled"));
                    std::u16string given;
                    // Dialogs take the answers in the order given, so the front entry belongs to
                    // this record. An empty given means that a cancel was asked for or that no
                    // answer was left.
                    if (!fileAnswers.empty()) {
                        given = std::move(fileAnswers.front());
                        fileAnswers.pop_front();
                    }
                    // A path the dialog did not take is not a silent cancel: a
                    // file dialog sees only the machine root's files.
                    if (!file.result && !given.empty() && r.why.empty()) {
                        // The reason is compared word for word, so this text has to stay the same
                        // as the one the file dialog gives. Without a reason, the file itself is
                        // looked for. The result decides between exit status 3 and 5.
                        const bool missing =
                            file.refused == "the machine has no such file" ||
                            (file.refused.empty() &&
                             GetFileAttributesW(given.c_str()) == INVALID_FILE_ATTRIBUTES);
                        r.why = "the file dialog \"" + Utf8(file.title) + "\" did not take " +
                                Printable(Utf8(given)) +
                                (missing ? ": the machine has no such file (" +
                                               qz::NativePath(given).string() +
                                               "; a file dialog sees only the files under the "
                                               "machine root)"
                                 : file.refused.empty() ? ""
                                                        : ": " + file.refused);
                        r.notFound = missing;
                    }
                    // A file opened that holds nothing gives the sheet nothing to use.
                    if (file.result && !file.save && r.why.empty()) {
                        // Asked of opened files alone; one named in a save dialog may be empty or
                        // not exist yet. A size that cannot be read sets ec and is not held
                        // against the action.
                        std::error_code ec;
                        if (std::filesystem::file_size(qz::NativePath(*file.result), ec) == 0 &&
                            !ec)
                            r.why = "the file dialog \"" + Utf8(file.title) + "\" took " +
                                    Printable(Utf8(*file.result)) +
                                    ", an empty file: nothing in it to use";
                    }
                }
                if (action.kind == Action::Dialog) {
                    r.what = "dialog " + std::to_string(action.id);
                    // Done after the logs were read, so the group is ready for a dialog opened by
                    // a following action.
                    registerDialog(action);
                }
                return r;
            };
            // A dialog group given first is ready before the pages are listed:
            // leaving a page may open its dialog already.
            for (const Action& action : options.actions) {
                // Only the groups at the very start are registered early. One that stands after
                // another action waits for its turn, so it cannot be used up by a dialog that
                // opens before that.
                if (action.kind != Action::Dialog) break;
                registerDialog(action);
            }
            for (int i = 0; i < count; ++i) {
                // Visiting the pages makes their windows, and gives the listing the state they
                // have before the first action.
                qz::ui::SwitchPage(sheet, i);
                qz::PumpMessages();
                pages.push_back(CapturePage(sheet, i, classes));
            }
            // current starts at 0, so the sheet has to be put back on that page for the first
            // action to find its controls.
            qz::ui::SwitchPage(sheet, 0);
            qz::PumpMessages();
            for (const Action& action : options.actions) {
                // The page window is asked for anew each time, because the action before may have
                // switched the page.
                ActionResult r = doAction(action, qz::SheetPageWindow(sheet, current),
                                          "page " + std::to_string(current));
                // The modal dialogs the action opened (a template number as "#N").
                for (const qz::ModalDialogRecord& d : qz::TakeModalDialogLog())
                    r.dialogs.push_back(Utf8(d.templateName) + " ended with " +
                                        (d.result == IDOK       ? std::string("OK")
                                         : d.result == IDCANCEL ? std::string("Cancel")
                                                                : std::to_string(d.result)) +
                                        (d.abandoned ? " (left open, closed by the sheet)" : ""));
                results.push_back(std::move(r));
                // The results of dialogs the action opened follow directly after its own, and the
                // list is cleared so they are not reported again with the next action.
                for (ActionResult& inner : dialogResults) results.push_back(std::move(inner));
                dialogResults.clear();
            }
            for (const Action& action : options.actions)
                if (action.kind == Action::Dialog && !opened.count(&action)) {
                    // The script is taken away, so that pressing OK or Cancel below cannot start a
                    // group already reported as not opened.
                    qz::SetDialogScript(action.id, nullptr);
                    ActionResult never;
                    never.what = "dialog " + std::to_string(action.id);
                    never.why = "the sheet did not open it";
                    results.push_back(std::move(never));
                }
            // The page on which the actions ended, captured once more to show what they did.
            // Without actions it would repeat the first listing.
            if (!options.actions.empty()) after.push_back(CapturePage(sheet, current, classes));
            if (!options.png.empty()) {
                HBITMAP picture = qz::RenderWindow(sheet);
                if (!picture) {
                    pictureError = "the sheet cannot be drawn";
                } else if (!qz::WriteBitmapPng(picture, options.png, &pictureError)) {
                    // The writer may fail without a reason, and an empty pictureError would later
                    // be read as success.
                    if (pictureError.empty()) pictureError = "the picture cannot be written";
                    pictureUnwritten = true;
                }
                if (picture) DeleteObject(picture);
            }
            // Comes last, because it closes the windows that the captures and the picture above
            // need.
            if (options.ok)
                qz::ui::PressOk(sheet);
            else
                qz::ui::PressCancel(sheet);
        });
        host.ShowSheet(
            nullptr,
            printerName + (options.printerProperties ? u" Properties" : u" Document Properties"));
        host.Close();
        // A failure the sheet reported while it kept the settings (an error's
        // box) means nothing of them was kept.
        std::string okError;
        // The actions have taken their own boxes from the log, so what is left was shown after the
        // last of them, or throughout when there were none. The first error among them gives the
        // text.
        for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog())
            if (okError.empty()) okError = ErrorBoxText(box);
        // Two things are needed for the settings to count as kept: the host had a result reported
        // to it, and no error box appeared.
        const bool kept = host.ResultReports() > 0 && okError.empty();
        std::vector<Change> changes;
        if (!okError.empty()) {
            // Undone explicitly, as the stores may have been written in part before the sheet
            // reported its error.
            settingsLock.Undo();
            plugin.Unload();
            ClosePrinter(printer);
            return Fail(kTool, kExitRefused, "OK did not keep the settings: " + okError);
        }
        if (kept) {
            // The document keeps the sheet's DEVMODE with the core's options:
            // the user's current settings of the printer.
            document = working;
            // The core's options go into the DEVMODE first, and the public fields are then brought
            // in line with them; KeepDocument stores the outcome of both.
            core.WriteOptionsInto(document);
            core.SyncPublicFields(document);
            // Only a document's sheet has settings of the user to keep here. With
            // --printer-properties the document is used for the comparison below and not stored.
            if (!options.printerProperties &&
                !KeepDocument(printer, printerName, options.postScript, document, error)) {
                settingsLock.Undo();
                plugin.Unload();
                ClosePrinter(printer);
                return Fail(kTool, kExitRefused, error);
            }
            std::set<std::string> secrets;
            // Reads the kept document as the plug-in sees it and lists what differs from before.
            // The loop walks the new settings, so a feature that is no longer stored does not
            // appear.
            for (const auto& [feature, option] :
                 StoredSettings(printer, document, privateOffset, helper, options.postScript,
                                situation, &secrets)) {
                auto was = before.find(feature);
                if (was != before.end() && was->second == option) continue;
                // "-" stands for a feature that was not stored earlier. For a secret it is shown
                // as it is, while a stored earlier value is masked like the new one.
                std::string earlier = was == before.end() ? "-" : was->second;
                // A secret is listed as changed, never shown.
                if (secrets.count(feature))
                    changes.push_back(
                        {feature, qztools::MaskedSecret(option),
                         was == before.end() ? earlier : qztools::MaskedSecret(earlier)});
                else
                    changes.push_back({feature, option, std::move(earlier)});
            }
        }
        // Typed text counts only when a kept setting took it.
        for (ActionResult& r : results) {
            if (!r.typed) continue;
            bool taken = false;
            // A match with the value of any changed setting is enough; which feature belongs to
            // the box is not known here.
            for (const Change& c : changes) taken = taken || c.value == r.text;
            // Tested first, because without a kept OK the list of changes is empty and the other
            // reason would mislead.
            if (!kept)
                r.why = "typed, but nothing is kept without --ok";
            else if (!taken)
                r.why = "typed, but no setting took the text (the control does not take input)";
        }
        std::string specialPages;
        if (options.specialPages) {
            Qzpf::CDeviceModelMgr manager;
            // Reads document, which holds the sheet's settings after a kept OK and the earlier
            // ones after Cancel.
            if (BindDocumentSettings(manager, printer, document, privateOffset, helper,
                                     options.postScript, situation))
                specialPages = qzsheet::SpecialPagesText(manager);
        }
        // Unloaded once the last reading through the helper is over, and before the printer handle
        // is closed.
        plugin.Unload();
        ClosePrinter(printer);

        int status = kExitDone;
        bool unwritten = pictureUnwritten;
        for (const ActionResult& r : results) {
            if (r.why.empty()) continue;
            unwritten = unwritten || r.unwritten;
            // A refused action outweighs one not found, in whichever order they came: not found
            // sets 3 only while the status is still done, and any other failure sets 5 over it.
            if (r.notFound && status == kExitDone) status = kExitNotFound;
            if (!r.notFound) status = kExitRefused;
        }
        if (!pictureError.empty()) status = kExitRefused;
        // An output file that cannot be written ends the run as broken output.
        if (unwritten) status = kExitBroken;
        // Kept before the report is printed, so the output does not claim kept settings when this
        // fails. An action that was not done does not prevent it; that shows in the exit status
        // alone.
        if (!settingsLock.Keep(error)) return Fail(kTool, kExitBroken, error);

        // One object on one line. The values of changes are written whole here, while the text
        // listing shortens long ones.
        if (options.json) {
            std::string out = "{\"heading\": " + JsonString(heading) + ", \"pages\": [";
            for (size_t i = 0; i < pages.size(); ++i) out += (i ? ", " : "") + PageJson(pages[i]);
            out += "], \"actions\": [";
            for (size_t i = 0; i < results.size(); ++i)
                out += (i ? ", " : "") + ResultJson(results[i]);
            out += "], \"after\": ";
            // Null when no action was given, since no second capture was made then.
            out += after.empty() ? "null" : PageJson(after[0]);
            out += std::string(", \"kept\": ") + (kept ? "true" : "false") + ", \"changes\": [";
            for (size_t i = 0; i < changes.size(); ++i)
                out += std::string(i ? ", " : "") +
                       "{\"setting\": " + JsonString(changes[i].setting) +
                       ", \"value\": " + JsonString(changes[i].value) +
                       ", \"was\": " + JsonString(changes[i].was) + "}";
            out += "]}\n";
            std::fputs(out.c_str(), stdout);
        } else {
            std::string out = heading + "\n";
            for (const PageView& page : pages) out += PageText(page);
            for (const ActionResult& r : results) {
                // The reason follows on the same line, and what the action brought up is indented
                // below it.
                out += r.what + ": " + (r.why.empty() ? "done" : "not done: " + r.why) + "\n";
                for (const std::string& asked : r.asked)
                    out += "  asked " + Printable(asked) + "\n";
                for (const std::string& file : r.files)
                    out += "  file dialog " + Printable(file) + "\n";
                for (const std::string& dialog : r.dialogs) out += "  dialog " + dialog + "\n";
                for (const ControlView& c : r.controls) out += "  " + ControlText(c) + "\n";
            }
            if (!after.empty()) out += PageText(after[0]);
            out += kept ? "OK: the settings were kept\n" : "Cancel: nothing was kept\n";
            // Made printable before it is shortened, so the length given in brackets counts the
            // characters of the printable form.
            for (const Change& c : changes)
                out += "  " + c.setting + " = " + Shortened(Printable(c.value)) + " (was " +
                       Shortened(Printable(c.was)) + ")\n";
            out += specialPages;
            std::fputs(out.c_str(), stdout);
        }
        if (!pictureError.empty()) {
            const std::string why = pictureUnwritten ? WhyNotWritable(options.png) : "";
            // Called for its message only. The status was settled above, and the report has been
            // printed by now.
            Fail(kTool, status,
                 "the picture cannot be written to " + options.png + ": " +
                     (why.empty() ? pictureError : why));
        }
        return status;
    } catch (const std::exception& e) {
        // Exceptions from the installation, the description or the sheet end here as a broken
        // package or printer data, with their own text as the reason.
        return Fail(kTool, kExitBroken, e.what());
    }
}
