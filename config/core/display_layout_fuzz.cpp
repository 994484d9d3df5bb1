// Fuzz target: a description text whose layout the sheets' display creation
// reads, and the dialog templates it leads to. The input is the description
// (as the layout handler's own target reads it); from the tabs, dialogs and
// menus of "DOCPROP" and "DEVPROP" down through every element below them, each element is read
// as display creation reads it: its layout type, its feature, its
// "*HelpTopic:", its "Resource" reference (the DLL list and the template ID,
// the module found for that template) and its "Name" and "Title" strings.
// Where a tab, dialog, property sheet or page names a template that a module
// holds, the page is made from it and destroyed, as the core's sheet does.
// The driver folder holds one resource module, "fuzzres.dll", with strings
// and templates; the input chooses which are asked for, and by which names.
// Nothing may crash, hang, read past the input or leave a window behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/layout_handler.h"
#include "framework/description/resource_handler.h"
#include "framework/model/data_mgr.h"
#include "platform/modules/module.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "testing/fuzz_printer.h"

using namespace Qzpf;

namespace {

// Layout types that become a page or a dialog: "*Tab:", "*Dialog:",
// "*PropSheet:", "*PropPage:".
constexpr int kFirstDisplayType = 1;
constexpr int kLastDisplayType = 4;
// At most this many elements are read per input.
constexpr size_t kMaxElements = 512;

constexpr char kResourceScript[] =
    "STRINGTABLE\nBEGIN\n"
    "    2001, \"Basic\"\n"
    "    2002, \"Paper & Quality\"\n"
    "    2003, \"%s %n %x\"\n"
    "END\n"
    "2001 DIALOGEX 0, 0, 252, 218\n"
    "STYLE DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION\n"
    "CAPTION \"Basic\"\n"
    "FONT 8, \"MS Shell Dlg\", 400, 0, 0x1\n"
    "BEGIN\n"
    "    LTEXT           \"Paper Size:\", -1, 7, 9, 80, 8\n"
    "    COMBOBOX        1100, 90, 7, 150, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP\n"
    "    AUTORADIOBUTTON \"Portrait\", 1151, 90, 29, 70, 10, WS_GROUP\n"
    "    AUTOCHECKBOX    \"Eco Mode\", 1190, 7, 69, 150, 10, WS_TABSTOP\n"
    "    EDITTEXT        1300, 90, 90, 150, 12, ES_AUTOHSCROLL\n"
    "    CONTROL         \"\", 1310, \"msctls_updown32\", UDS_ALIGNRIGHT, 0, 0, 10, 12\n"
    "END\n"
    "2002 DIALOGEX 0, 0, 20000, 20000\n"
    "STYLE DS_CONTROL | WS_CHILD\n"
    "BEGIN\n"
    "    CONTROL         \"\", 1, \"SysListView32\", 0, -30000, -30000, 60000, 60000\n"
    "    CONTROL         \"\", 2, \"NoSuchClass\", 0, 0, 0, 10, 10\n"
    "END\n"
    "2003 DIALOGEX 0, 0, 10, 10\n"
    "BEGIN\n"
    "END\n";

std::u16string g_driverFolder;
// The window pages are made in, as the sheet's own.
HWND g_sheet = nullptr;

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Answers each feature with "On": the layout's "*Switch:" branches follow it.
class FixedOptions : public ILayoutOptionSource {
  public:
    HRESULT GetOption(PCSTR, PCSTR* option) override {
        *option = "On";
        return S_OK;
    }
};

// One element as display creation reads it.
void ReadElement(CDataMgr& data, const std::string& name) {
    int type = -1;
    try {
        type = data.GetLayoutTypeID(name.c_str());
    } catch (const std::invalid_argument&) {
        return;  // no element of the layout: display creation makes nothing
    }
    std::string text;
    data.GetLayoutFeature(name.c_str(), text);
    data.GetLayoutAttrID(text, "*HelpTopic:", name.c_str());
    std::u16string dlls, title;
    UINT id = 0;
    for (const char* kind : {"Name", "Title", "SubResource"})
        if (data.GetLayoutResource(name.c_str(), kind, dlls, id))
            data.LoadResourceString(dlls, id, title);
    if (!data.GetLayoutResource(name.c_str(), "Resource", dlls, id)) return;
    HMODULE module = data.GetResourceModule(dlls, id, RT_DIALOG, 0);
    if (!module || type < kFirstDisplayType || type > kLastDisplayType) return;
    if (HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(id), g_sheet, PageProc, 0))
        DestroyWindow(page);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qztest::InstallFuzzPrinter("display-layout", "*ModelID: 0x0803\n");
    g_driverFolder = std::u16string(qz::kDriverFolder);
    std::ofstream(qz::NativePath(qz::kDriverFolder) / "fuzzres.rc", std::ios::binary)
        << kResourceScript;
    g_sheet = CreateWindowExW(0, u"Static", u"Sheet", WS_OVERLAPPEDWINDOW, 0, 0, 600, 500, nullptr,
                              nullptr, nullptr, nullptr);
    if (!g_sheet) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDqdTree tree;
    try {
        tree.LoadText(std::span<const uint8_t>(data, size), u"C:\\fuzz\\layout.dqd");
    } catch (const std::invalid_argument&) {
        // The part read so far is used.
    }
    auto image = std::make_unique<BinaryDescription>();
    if (!image->BuildFromTree(tree)) return 0;
    CDeviceDescription_PlugIn_bin description(std::move(image));
    FixedOptions options;
    CLayoutHandler layout;
    layout.Init(&description, &options);
    CResourceHandler resources(g_driverFolder);
    CDataMgr manager;
    manager.SetLayoutHandler(&layout);
    manager.SetResourceHandler(&resources);

    std::vector<std::string> pending;
    for (const char* hierarchy : {"DOCPROP", "DEVPROP"}) {
        std::list<std::string> tabs;
        if (manager.EnumTabs(hierarchy, tabs))
            pending.insert(pending.end(), tabs.begin(), tabs.end());
    }
    std::set<std::string> read;
    while (!pending.empty() && read.size() < kMaxElements) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (!read.insert(name).second) continue;
        ReadElement(manager, name);
        // The dialogs and property sheets the hierarchy places below a tab.
        std::list<std::string> containers;
        if (manager.EnumDescendants(name.c_str(), containers, false))
            pending.insert(pending.end(), containers.begin(), containers.end());
        // Radio groups list their buttons, trees their nodes.
        for (bool tree : {false, true}) {
            std::list<std::string> children;
            try {
                if (manager.EnumLayout(name.c_str(), children, tree))
                    pending.insert(pending.end(), children.begin(), children.end());
            } catch (const std::invalid_argument&) {
            }
        }
    }
    return 0;
}
