// qzsheet: opens a document's properties of a printer (or its printer
// properties) headlessly, as a core driver shows them: the core's helper over
// the package's GPD or PPD, the configuration plug-in qzconfig bound by name
// from the driver folder, its pages in the window system's property sheet.
// It lists each page's controls with their values and states, acts as a user
// would (--page, --set, --click, --type, --spin, --pick, --menu, with the
// answers of file dialogs given by --file), answers every question with its
// default button, presses OK (--ok) or Cancel, and prints what the document
// kept.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/com/core_helper_base.h"
#include "platform/com/oem_ui_host.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"
#include "platform/user/controls.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_box_seams.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"
#include "tools/qzsheet/control_actions.h"

namespace {

constexpr int kExitBroken = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefused = 3;

const char kUsage[] =
    "usage: qzsheet [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "               [--core unidrv|ps] [--printer-properties] [--module FILE]\n"
    "               [--page N] [--set ID=TEXT] [--click ID] [--type ID=TEXT]\n"
    "               [--spin ID=STEPS] [--pick ID=ITEM] [--menu ID=ITEM]\n"
    "               [--file PATH|--file cancel]... [--ok] [--png FILE]\n"
    "\n"
    "Shows the document properties of a printer, as an application's print dialog\n"
    "opens them (or, with --printer-properties, the printer's properties), as the\n"
    "core driver shows them with the configuration\n"
    "plug-in qzconfig, without a screen: lists every page with its controls (class,\n"
    "ID, text, items and selection, enabled and visible), then does the actions in\n"
    "the order given, answers every question with its default button, and presses\n"
    "OK (--ok) or Cancel. After OK it prints the settings that changed in what\n"
    "the document and the printer's stores keep.\n"
    "\n"
    "  --machine DIR       the machine root (default: $QZ_MACHINE or\n"
    "                      ~/.local/share/qzdriver/machine)\n"
    "  --install FOLDER    install the driver package in FOLDER first\n"
    "  --printer NAME      the printer (default: the installed package's)\n"
    "  --core unidrv|ps    the core driver that shows the sheet (default unidrv)\n"
    "  --printer-properties  the printer properties instead of the preferences\n"
    "  --module FILE       the qzconfig shared library to install in the driver\n"
    "                      folder when it is not there (default: the one built\n"
    "                      beside this program)\n"
    "  --page N            switch to page N (from 0)\n"
    "  --set ID=TEXT       give the control ID of the current page the value TEXT:\n"
    "                      pick the item TEXT of a combo or list box, or type TEXT\n"
    "                      into an edit box and leave it\n"
    "  --click ID          click the button ID of the current page\n"
    "  --type ID=TEXT      type TEXT into the edit box ID (or the edit of a combo\n"
    "                      box) and leave it; a time picker takes HH:MM\n"
    "  --spin ID=STEPS     click the arrows of the spin button of box ID STEPS\n"
    "                      times (negative: down); a slider moves STEPS pages\n"
    "  --pick ID=ITEM      pick the item ITEM of a combo box, list box or tree:\n"
    "                      by its text, else by its place (from 0)\n"
    "  --menu ID=ITEM      click the button ID (right-click another control) and\n"
    "                      choose ITEM of the menu that opens\n"
    "  --file PATH         the answer of the next file dialog the sheet opens\n"
    "                      (a Windows path; \"cancel\" cancels it)\n"
    "  --ok                press OK at the end (default: Cancel)\n"
    "  --png FILE          also draw the current page into FILE (PNG) before OK\n"
    "  --help              this text\n"
    "\n"
    "Exit status: 0 done, 1 broken package, printer or plug-in, 2 bad usage,\n"
    "3 an action that could not be done.\n";

struct Action {
    enum Kind { Page, Set, Click, Type, Spin, Pick, Menu, File } kind;
    int id = 0;
    std::u16string text;
    int steps = 0;
};

struct Options {
    std::string machine;
    std::string install;
    std::string printer;
    std::string module;
    std::string png;
    bool postScript = false;
    bool printerProperties = false;
    bool ok = false;
    std::vector<Action> actions;
};

int Usage(const std::string& error) {
    std::fprintf(stderr, "qzsheet: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
}

bool ParseInt(const std::string& text, int* value) {
    if (text.empty()) return false;
    size_t used = 0;
    try {
        *value = std::stoi(text, &used, 0);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

std::string Utf8(std::u16string_view text) {
    return qz::ToUtf8(text);
}

std::u16string ClassOf(HWND window) {
    WCHAR name[128] = {};
    const int n = GetClassNameW(window, name, 128);
    return std::u16string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

BOOL CALLBACK CollectChild(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// One line per control of the page.
void PrintPage(HWND sheet, int index) {
    HWND page = qz::SheetPageWindow(sheet, index);
    std::printf("page %d \"%s\"\n", index, Utf8(qz::SheetPageTitle(sheet, index)).c_str());
    if (!page) return;
    std::vector<HWND> children;
    EnumChildWindows(page, &CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (GetParent(child) != page) continue;  // a combo box's own parts
        const std::u16string cls = ClassOf(child);
        std::string line = "  " + Utf8(cls) + " " + std::to_string(GetDlgCtrlID(child));
        const std::u16string text = qz::ui::Text(child);
        if (!text.empty()) line += " \"" + Utf8(text) + "\"";
        if (cls == u"Button" && qz::ui::CheckState(child) == BST_CHECKED) line += " checked";
        line += qzsheet::ControlDetails(child);
        if (cls == u"ComboBox" || cls == u"ListBox") {
            const std::vector<std::u16string> items = qz::ui::Items(child);
            const int selected = qz::ui::Selection(child);
            line += " [";
            for (size_t i = 0; i < items.size(); ++i) {
                if (i) line += ", ";
                if (static_cast<int>(i) == selected) line += "*";
                line += Utf8(items[i]);
            }
            line += "]";
        }
        if (!qz::ui::IsVisible(child)) line += " hidden";
        if (!qz::ui::IsEnabled(child)) line += " disabled";
        std::printf("%s\n", line.c_str());
    }
}

// What a user does to give a control the value `text`: picks the item of a
// combo or list box, or types into an edit box and leaves it (the edit box
// takes its value when it loses the focus).
bool SetValue(HWND page, HWND control, const std::u16string& text) {
    const std::u16string cls = ClassOf(control);
    if (cls == u"ComboBox") return qz::ui::PickComboText(control, text);
    if (cls == u"ListBox") {
        const std::vector<std::u16string> items = qz::ui::Items(control);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == text) return qz::ui::PickListItem(control, static_cast<int>(i));
        return false;
    }
    if (cls == u"Edit") {
        if (!qz::ui::IsEnabled(control) || !qz::ui::Type(control, text)) return false;
        qz::ui::Tab(page);
        return true;
    }
    return false;
}

HANDLE OpenPrinterNamed(const std::u16string& name) {
    std::u16string copy = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    return OpenPrinterW(copy.data(), &printer, &defaults) ? printer : nullptr;
}

// Situations of the stores a sheet's OK saves into: those of the caller kind
// (an application's document, or the printer's properties).
constexpr int kDocumentSituation = 3;
constexpr int kPrinterSituation = 0;

// The settings the document and the printer's stores keep, as the plug-in
// reads them for the sheet's caller kind: every feature that is stored
// somewhere (not "TEMPORARY").
std::map<std::string, std::string> StoredSettings(HANDLE printer, std::vector<BYTE> document,
                                                  size_t privateOffset, IUnknown* helper,
                                                  bool postScript, int situation) {
    std::map<std::string, std::string> kept;
    Qzpf::CDeviceDescription_PlugIn* description =
        Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    if (!description || privateOffset >= document.size()) return kept;
    Qzpf::CDeviceModelMgr manager;
    if (postScript)
        manager.SetCoreHelperPS(static_cast<IPrintCoreHelperPS*>(helper));
    else
        manager.SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(helper));
    manager.SetPublicDevmode(reinterpret_cast<DEVMODEW*>(document.data()));
    manager.SetPrinterHandle(printer);
    manager.SetPrivateDevmode({document.data() + privateOffset, document.size() - privateOffset});
    manager.SetPlugInDescription(description);
    if (FAILED(manager.Initialize(1))) return kept;
    manager.LoadSettings(printer, situation, false, false);
    std::vector<std::string> features;
    manager.GetFeatureNames(features);
    for (const std::string& feature : features) {
        std::vector<std::string> kind;
        if (manager.GetFeatureAttributeValues(feature, "*OEMDataType:", kind) != S_OK ||
            kind.empty() || kind[0] == "TEMPORARY")
            continue;
        std::string option;
        if (SUCCEEDED(manager.GetOption(feature, option))) kept[feature] = option;
    }
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--machine") {
            if (!value(options.machine)) return Usage("--machine needs a folder");
        } else if (arg == "--install") {
            if (!value(options.install)) return Usage("--install needs a folder");
        } else if (arg == "--printer") {
            if (!value(options.printer)) return Usage("--printer needs a name");
        } else if (arg == "--module") {
            if (!value(options.module)) return Usage("--module needs a file");
        } else if (arg == "--png") {
            if (!value(options.png)) return Usage("--png needs a file");
        } else if (arg == "--core") {
            if (!value(text) || (text != "unidrv" && text != "ps"))
                return Usage("--core is unidrv or ps");
            options.postScript = text == "ps";
        } else if (arg == "--printer-properties") {
            options.printerProperties = true;
        } else if (arg == "--ok") {
            options.ok = true;
        } else if (arg == "--page" || arg == "--click") {
            int n = 0;
            if (!value(text) || !ParseInt(text, &n) || n < 0) return Usage(arg + " needs a number");
            options.actions.push_back({arg == "--page" ? Action::Page : Action::Click, n, {}});
        } else if (arg == "--set") {
            int n = 0;
            const size_t eq = value(text) ? text.find('=') : std::string::npos;
            if (eq == std::string::npos || !ParseInt(text.substr(0, eq), &n) || n < 0)
                return Usage("--set needs ID=TEXT");
            options.actions.push_back({Action::Set, n, qz::ToUtf16(text.substr(eq + 1))});
        } else if (arg == "--type" || arg == "--pick" || arg == "--menu" || arg == "--spin") {
            int n = 0;
            int steps = 0;
            const size_t eq = value(text) ? text.find('=') : std::string::npos;
            const bool spin = arg == "--spin";
            if (eq == std::string::npos || !ParseInt(text.substr(0, eq), &n) || n < 0 ||
                (spin && !ParseInt(text.substr(eq + 1), &steps)))
                return Usage(arg + (spin ? " needs ID=STEPS" : " needs ID=TEXT"));
            const Action::Kind kind = spin              ? Action::Spin
                                      : arg == "--type" ? Action::Type
                                      : arg == "--pick" ? Action::Pick
                                                        : Action::Menu;
            options.actions.push_back({kind, n, qz::ToUtf16(text.substr(eq + 1)), steps});
        } else if (arg == "--file") {
            if (!value(text) || text.empty()) return Usage("--file needs a path or cancel");
            options.actions.push_back({Action::File, 0, qz::ToUtf16(text)});
        } else {
            return Usage("unknown option " + arg);
        }
    }

    try {
        if (!options.machine.empty()) qz::SetMachineRoot(options.machine);
        std::u16string printerName = qz::ToUtf16(options.printer);
        if (!options.install.empty())
            printerName = qz::InstallDriverPackage(options.install, printerName).printerName;
        if (printerName.empty()) return Usage("--printer or --install is needed");
        HANDLE printer = OpenPrinterNamed(printerName);
        if (!printer) {
            std::fprintf(stderr, "qzsheet: printer \"%s\" is not installed on the machine at %s\n",
                         Utf8(printerName).c_str(), qz::MachineRoot().string().c_str());
            return kExitBroken;
        }

        // The plug-in module in the driver folder, where the cores bind it.
        namespace fs = std::filesystem;
        const fs::path installed = qz::NativePath(qz::kDriverFolder) / "qzconfig.so";
        fs::path module = options.module;
        if (module.empty())
            module = fs::read_symlink("/proc/self/exe").parent_path() / ".." / ".." / "config" /
                     "qzconfig.so";
        if (!options.module.empty() || !fs::exists(installed)) {
            fs::create_directories(installed.parent_path());
            fs::copy_file(module, installed, fs::copy_options::overwrite_existing);
        }

        // The core's helper and the document it shows the sheet for.
        const std::u16string driver = Qzpf::GetPrinterDriverName(printer);
        std::string why;
        IUnknown* helper = nullptr;
        std::vector<BYTE> core;
        if (options.postScript) {
            IPrintCoreHelperPS* ps = nullptr;
            const std::u16string ppd = Qzpf::FindDependentFileByExtension(printer, u".ppd");
            if (ppd.empty() ||
                qz::pscript::CreatePostScriptCoreHelperFromFile(ppd, &ps, &why) != S_OK)
                throw std::runtime_error("the PPD cannot be read " + why);
            core = qz::pscript::BuildDefaultDevMode(ps, driver);
            helper = ps;
        } else {
            IPrintCoreHelperUni* uni = nullptr;
            const std::u16string gpd = Qzpf::FindDependentFileByExtension(printer, u".gpd");
            if (gpd.empty() || qz::unidrv::CreateUnidrvCoreHelperFromFile(gpd, &uni, &why) != S_OK)
                throw std::runtime_error("the GPD cannot be read " + why);
            core = qz::unidrv::BuildDefaultDevMode(uni, driver);
            helper = uni;
        }
        qz::OemUIPlugIn plugin(options.postScript ? qz::core::kPostScriptCorePart
                                                  : qz::core::kUnidrvCorePart);
        HRESULT hr = plugin.Load(u"qzconfig.dll");
        if (FAILED(hr) || FAILED(plugin.Publish(helper, nullptr))) {
            std::fprintf(stderr, "qzsheet: the configuration plug-in cannot be loaded: %s\n",
                         qz::LastModuleLoadError().c_str());
            return kExitBroken;
        }
        std::vector<BYTE> document;
        if (FAILED(plugin.Default(printer, core, document)))
            throw std::runtime_error("the plug-in gives no default DEVMODE");
        const size_t privateOffset = plugin.PrivateOffset(document);
        const int situation = options.printerProperties ? kPrinterSituation : kDocumentSituation;
        const auto before =
            StoredSettings(printer, document, privateOffset, helper, options.postScript, situation);

        // The sheet runs on a copy; the document keeps it only after OK.
        std::vector<BYTE> working = document;
        OEMUIPSPARAM param{};
        param.cbSize = sizeof param;
        param.hPrinter = printer;
        param.pPrinterName = printerName.data();
        param.pPublicDM = reinterpret_cast<DEVMODEW*>(working.data());
        param.pOEMDM = working.data() + privateOffset;
        qz::OemUISheetHost host;
        host.Open(plugin.Object(), !options.printerProperties, &param);
        std::printf("%s of %s through the %s core: %zu page(s)\n",
                    options.printerProperties ? "Printer properties" : "Document properties",
                    Utf8(printerName).c_str(), options.postScript ? "PostScript" : "Unidrv",
                    host.PageCount());

        qz::SetMessageBoxDefaultAnswer(qz::MessageBoxAnswer{IDOK, false});
        bool refused = false;
        qz::PushPropertySheetScript([&](HWND sheet) {
            const int pages = qz::GetPropertySheetState(sheet).pageCount;
            for (int i = 0; i < pages; ++i) {
                qz::ui::SwitchPage(sheet, i);
                qz::PumpMessages();
                PrintPage(sheet, i);
            }
            qz::ui::SwitchPage(sheet, 0);
            qz::PumpMessages();
            int current = 0;
            for (const Action& action : options.actions) {
                HWND page = qz::SheetPageWindow(sheet, current);
                bool done = false;
                std::string what;
                switch (action.kind) {
                    case Action::Page:
                        done = qz::ui::SwitchPage(sheet, action.id);
                        if (done) current = action.id;
                        what = "page " + std::to_string(action.id);
                        break;
                    case Action::Set: {
                        HWND control = page ? qz::ui::FindControl(page, action.id) : nullptr;
                        done = control && SetValue(page, control, action.text);
                        what = "set " + std::to_string(action.id) + " to \"" + Utf8(action.text) +
                               "\"";
                        break;
                    }
                    case Action::Click: {
                        HWND button = page ? qz::ui::FindControl(page, action.id) : nullptr;
                        done = button && qz::ui::Click(button);
                        what = "click " + std::to_string(action.id);
                        break;
                    }
                    case Action::Type:
                    case Action::Spin:
                    case Action::Pick:
                    case Action::Menu: {
                        HWND control = page ? qz::ui::FindControl(page, action.id) : nullptr;
                        const std::string id = std::to_string(action.id);
                        std::string why =
                            "page " + std::to_string(current) + " has no control " + id;
                        std::vector<std::u16string> menu;
                        if (action.kind == Action::Type) {
                            what = "type \"" + Utf8(action.text) + "\" into " + id;
                            if (control) why = qzsheet::TypeInto(page, control, action.text);
                        } else if (action.kind == Action::Spin) {
                            what = "spin " + id + " by " + std::to_string(action.steps);
                            if (control) why = qzsheet::Spin(page, control, action.steps);
                        } else if (action.kind == Action::Pick) {
                            what = "pick \"" + Utf8(action.text) + "\" of " + id;
                            if (control) why = qzsheet::Pick(control, action.text);
                        } else {
                            what = "menu of " + id + " \"" + Utf8(action.text) + "\"";
                            if (control) why = qzsheet::ChooseFromMenu(control, action.text, &menu);
                        }
                        done = why.empty();
                        if (!done) what += " (" + why + ")";
                        break;
                    }
                    case Action::File: {
                        const bool cancel = action.text == u"cancel";
                        qz::FileDialogAnswer answer;
                        if (!cancel) answer.path = action.text;
                        qz::PushFileDialogAnswer(answer);
                        what = cancel ? "file dialog: cancel"
                                      : "file dialog: \"" + Utf8(action.text) + "\"";
                        done = true;
                        break;
                    }
                }
                qz::PumpMessages();
                std::printf("%s: %s\n", what.c_str(), done ? "done" : "not possible");
                if (!done) refused = true;
                for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog())
                    std::printf("  asked \"%s\": %s -> %d\n", Utf8(box.caption).c_str(),
                                Utf8(box.text).c_str(), box.result);
                for (const qz::FileDialogRecord& file : qz::TakeFileDialogLog())
                    std::printf("  file dialog \"%s\": %s\n", Utf8(file.title).c_str(),
                                file.result ? Utf8(*file.result).c_str() : "cancelled");
            }
            if (!options.actions.empty()) PrintPage(sheet, current);
            if (!options.png.empty()) {
                std::string error;
                HBITMAP picture = qz::RenderWindow(sheet);
                if (!picture || !qz::WriteBitmapPng(picture, options.png, &error))
                    std::fprintf(stderr, "qzsheet: the picture cannot be written: %s\n",
                                 error.c_str());
                if (picture) DeleteObject(picture);
            }
            if (options.ok)
                qz::ui::PressOk(sheet);
            else
                qz::ui::PressCancel(sheet);
        });
        host.ShowSheet(
            nullptr,
            printerName + (options.printerProperties ? u" Properties" : u" Document Properties"));
        host.Close();
        const bool kept = host.ResultReports() > 0;
        std::printf("%s\n", kept ? "OK: the settings were kept" : "Cancel: nothing was kept");
        if (kept) {
            document = working;
            for (const auto& [feature, option] : StoredSettings(
                     printer, document, privateOffset, helper, options.postScript, situation)) {
                auto was = before.find(feature);
                if (was != before.end() && was->second == option) continue;
                std::printf("  %s = %s (was %s)\n", feature.c_str(), option.c_str(),
                            was == before.end() ? "-" : was->second.c_str());
            }
        }
        plugin.Unload();
        helper->Release();
        ClosePrinter(printer);
        return refused ? kExitRefused : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qzsheet: %s\n", e.what());
        return kExitBroken;
    }
}
