// Fuzz target: a description whose layout places element names in displays,
// fed to the creation tables as the displays' own control creation does. The
// input is the description text; every tab and dialog of "DOCPROP" and
// "DEVPROP" and the displays below them are walked, and each element below a
// display is made into its control with the context object that display's
// dialog holds (the save and load favourites dialogs their favourites
// information, the editing dialog its data cache, every other display none),
// and also with each other kind, since a layout may put any name in any
// display. A name whose class needs a context of another kind than it is
// given must come out as the generic class of its layout type. Nothing may
// crash, hang or read past the input.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "config/favorites/favorite_cache.h"
#include "config/favorites/favorite_context.h"
#include "config/ui/controls/ctrl_base.h"
#include "config/ui/creation/ctrl_creator.h"
#include "config/ui/creation/ctrl_table.h"
#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/layout_handler.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "platform/user/window.h"
#include "testing/fuzz_printer.h"

using namespace Qzpf;

namespace {

// At most this many elements are made per input.
constexpr size_t kMaxElements = 256;

HANDLE g_printer = nullptr;
// The window the controls are made on.
HWND g_dialog = nullptr;

class FixedOptions : public ILayoutOptionSource {
  public:
    HRESULT GetOption(PCSTR, PCSTR* option) override {
        *option = "On";
        return S_OK;
    }
};

// The context object the dialog of a display name holds.
CtrlContext ContextOf(const std::string& display, CDspFavoriteInfo& info,
                      CFavoriteDataCache& cache) {
    if (display.find("_D018_") != std::string::npos || display.find("_D019_") != std::string::npos)
        return &info;
    if (display.find("_D048_") != std::string::npos) return &cache;
    return {};
}

// The kind of context the table's entry of `name` needs (None for a name
// it does not list or whose class takes no context).
CtrlContext::Kind NeededKind(const std::string& name) {
    for (const CtrlTableEntry& entry : SpecificControlTable())
        if (name == entry.name) return entry.needs;
    return CtrlContext::Kind::None;
}

void MakeOne(CCtrCreator& creator, const std::string& name, const std::string& display,
             CtrlContext context) {
    try {
        std::unique_ptr<CCtrlBase> control =
            creator.CreateControl(name, g_dialog, display, context);
        const CtrlContext::Kind needs = NeededKind(name);
        if (!control || needs == CtrlContext::Kind::None || needs == context.GetKind()) return;
        // A name whose class needs another kind of context is made as the
        // generic class of its layout type, never from the wrong object.
        std::unique_ptr<CCtrlBase> generic = creator.CreateGenericControl(name, g_dialog, display);
        if (!generic) std::abort();
        const CCtrlBase& made = *control;
        const CCtrlBase& plain = *generic;
        if (typeid(made) != typeid(plain)) std::abort();
    } catch (const std::exception&) {
        // A control the layout cannot make is left out, as the display does.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_printer = qztest::InstallFuzzPrinter("creation-tables", "*ModelID: 0x0803\n");
    g_dialog = CreateWindowExW(0, u"Static", u"Dialog", WS_OVERLAPPEDWINDOW, 0, 0, 600, 500,
                               nullptr, nullptr, nullptr, nullptr);
    if (!g_dialog) std::abort();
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
    // The settings of the description, as a display's data manager has them
    // (no core, no DEVMODE: the plug-in's own features only).
    CDeviceModelMgr model;
    model.SetPrinterHandle(g_printer);
    model.SetPlugInDescription(&description);
    if (FAILED(model.Initialize(1))) return 0;
    CDataMgr manager;
    manager.SetDeviceModelMgr(&model);
    manager.SetPrinterHandle(g_printer);
    manager.SetLayoutHandler(&layout);

    CDspFavoriteInfo info(g_printer, &manager, 0);
    CFavoriteDataCache cache(&manager);
    CCtrCreator creator(nullptr, &manager);
    const CtrlContext kinds[] = {{}, &info, &cache};

    std::vector<std::string> pending;
    for (const char* hierarchy : {"DOCPROP", "DEVPROP"}) {
        std::list<std::string> tabs;
        if (manager.EnumTabs(hierarchy, tabs))
            pending.insert(pending.end(), tabs.begin(), tabs.end());
    }
    std::set<std::string> seen;
    size_t made = 0;
    while (!pending.empty() && seen.size() < kMaxElements) {
        std::string display = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(display).second) continue;
        std::list<std::string> containers;
        if (manager.EnumDescendants(display.c_str(), containers, false))
            pending.insert(pending.end(), containers.begin(), containers.end());
        std::list<std::string> names;
        try {
            if (!manager.EnumLayout(display.c_str(), names, true)) continue;
        } catch (const std::invalid_argument&) {
            continue;
        }
        const CtrlContext own = ContextOf(display, info, cache);
        for (const std::string& name : names) {
            if (++made > kMaxElements) break;
            MakeOne(creator, name, display, own);
            for (const CtrlContext& other : kinds)
                if (other.GetKind() != own.GetKind()) MakeOne(creator, name, display, other);
        }
    }
    return 0;
}
