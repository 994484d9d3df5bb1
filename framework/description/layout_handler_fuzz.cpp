// Fuzz target: reads arbitrary bytes as a description text and its layout.
// Every element that the hierarchies, the tabs and the element children
// name is asked for everything the layout handler answers, with current
// options taken from the input; names that are no elements must raise
// std::invalid_argument and nothing else. The same bytes are also split as
// a resource reference.
#include <cstddef>
#include <cstdint>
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
#include "framework/description/resource_reference.h"

using namespace Qzpf;

namespace {

// Answers each feature with the value of the input's first "*Case:" line
// whose position parity matches the feature's length, or fails.
class InputOptions : public ILayoutOptionSource {
  public:
    explicit InputOptions(std::string_view text) {
        size_t at = 0;
        while ((at = text.find("*Case: ", at)) != std::string_view::npos) {
            at += 7;
            const size_t end = text.find_first_of("\r\n", at);
            cases_.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        }
    }
    HRESULT GetOption(PCSTR feature, PCSTR* option) override {
        const size_t n = std::string_view(feature).size();
        if (cases_.empty() || n % 3 == 0) return E_FAIL;
        *option = cases_[n % cases_.size()].c_str();
        return S_OK;
    }

  private:
    std::vector<std::string> cases_;
};

void Ask(CLayoutHandler& layout, const std::string& name) {
    std::list<std::string> names;
    std::vector<std::string> features;
    std::string text;
    std::u16string dlls;
    UINT id = 0;
    try {
        layout.GetLayoutTypeID(name.c_str());
        layout.GetLayoutLevel(name.c_str());
        layout.EnumLayout(name.c_str(), names, false);
        layout.EnumLayout(name.c_str(), names, true);
        layout.GetFeature(name.c_str(), text);
        layout.EnumFeatures(name.c_str(), features);
        layout.GetLayoutAttrID(text, "*Title:", name.c_str());
        for (const char* kind : {"Resource", "Title", "Name", "SubResource", "FavoriteName"})
            layout.GetResource(name.c_str(), kind, dlls, id);
    } catch (const std::invalid_argument&) {
        // A name that is no element.
    }
    layout.EnumDescendants(name.c_str(), names, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view option, idText;
    UINT id = 0;
    if (SplitResourceReference(input, option, idText)) ParseResourceId(idText, id);

    CDqdTree tree;
    try {
        tree.LoadText(std::span<const uint8_t>(data, size), u"C:\\fuzz\\layout.dqd");
    } catch (const std::invalid_argument&) {
        // The part read so far is used.
    }
    auto image = std::make_unique<BinaryDescription>();
    if (!image->BuildFromTree(tree)) return 0;
    CDeviceDescription_PlugIn_bin desc(std::move(image));
    InputOptions options(input);
    CLayoutHandler layout;
    layout.Init(&desc, &options);

    std::set<std::string> asked;
    std::vector<std::string> pending{"Root", ""};
    for (const char* hierarchy : {"DOCPROP", "DEVPROP"}) {
        std::list<std::string> names;
        layout.EnumTabs(hierarchy, names);
        layout.EnumTopLevels(hierarchy, names);
        pending.insert(pending.end(), names.begin(), names.end());
    }
    std::list<std::string> dlls;
    layout.EnumResourceDlls(dlls);
    // Elements below the named ones; the set bounds the walk.
    while (!pending.empty() && asked.size() < 4096) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (!asked.insert(name).second) continue;
        Ask(layout, name);
        std::list<std::string> children;
        try {
            layout.EnumLayout(name.c_str(), children, true);
        } catch (const std::invalid_argument&) {
        }
        pending.insert(pending.end(), children.begin(), children.end());
    }
    return 0;
}
