// Fuzz target: builds a constraint expression from arbitrary bytes for a
// feature the first byte picks, over a map-backed device model manager and a
// small description whose macros switch, nest and refer to each other in
// cycles, then asks every question the rules and the solver ask of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_target.h"
#include "framework/constraints/cst_targets.h"
#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_access.h"
#include "framework/description/dqd_tree.h"
#include "framework/model/testing/fake_device_model_mgr.h"

namespace {

// Self returns itself, while Ping and Pong refer to each other, through Pong's Case line as well
// as its Return. M2 intersects a number range with a list of paper sizes, and the switch on
// Missing names a feature that the world gives no value.
constexpr char kDescription[] = R"(
*ConstraintMacro: CM_PaperSize
{
    *Switch: Duplex
    {
        *Case: On
        {
            *Switch: $ColorModel
            {
                *Case: Color
                {
                    *Return: LIST(A4,Letter)
                }
            }
            *Return: A4+^<=WIDTH?(SHORTEDGE(PaperSize))
        }
        *Case: E_FAIL
        {
            *Return: !A5
        }
    }
    *Switch: Missing
    {
        *Case: E_FAIL
        {
            *Return: USER_PAPERSIZE
        }
    }
    *Return: LIST(A4,A3,Letter)
}
*Macro: M1
{
    *Return: #RANGE(1,5)
}
*ConstraintMacro: M2
{
    *Return: @M1*@CM_PaperSize
}
*ConstraintMacro: Self
{
    *Return: @Self
}
*ConstraintMacro: Ping
{
    *Return: A4+@Pong
}
*ConstraintMacro: Pong
{
    *Switch: Duplex
    {
        *Case: @Ping
        {
            *Return: A3
        }
    }
    *Return: @Ping
}
)";

// The members point at one another: access at the description, view at the manager and the switch
// map. A World must therefore stay at one address while it is in use.
struct World {
    std::unique_ptr<Qzpf::CDeviceDescription_PlugIn_bin> description;
    std::unique_ptr<Qzpf::CDQDAccess> access;
    qztest::FakeDeviceModelMgr manager;
    std::unique_ptr<Qzpf::CCstDMM> view;
    Qzpf::CMacroSwitchMap switches;
};

// Built on the first call and never freed, so the raw pointers between its members stay valid for
// the whole process.
World& TheWorld() {
    static World* world = [] {
        auto* w = new World;
        Qzpf::CDqdTree tree;
        const std::string_view text(kDescription);
        tree.LoadText(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      u"fuzz.dqd");
        auto image = std::make_unique<Qzpf::BinaryDescription>();
        // Stops at once if the built-in description cannot be compiled, as no input could then
        // reach the macros.
        if (!image->BuildFromTree(tree)) std::abort();
        w->description = std::make_unique<Qzpf::CDeviceDescription_PlugIn_bin>(std::move(image));
        w->access = std::make_unique<Qzpf::CDQDAccess>(w->description.get());
        w->manager.options = {{"PaperSize", "A4"},
                              {"OutputPaperSize", "SameAsPaperSize"},
                              {"Duplex", "On"},
                              {"Copies", "3"}};
        w->manager.optionLists["PaperSize"] = {"A4", "A3", "A5", "Letter"};
        w->manager.optionLists["OutputPaperSize"] = {"SameAsPaperSize", "A4", "Letter"};
        w->manager.optionLists["Duplex"] = {"None", "On"};
        // User1 appears only in this filtered list, not in the plain PaperSize list above.
        w->manager.filteredOptionLists[{"PaperSize", 28}] = {"User1"};
        w->manager.featureAttributes[{"PaperSize", "*FactoryDefault:"}] = {"A4"};
        w->manager.globals["*ColorModel:"] = "Color";
        for (const char* feature : {"PaperSize", "OutputPaperSize"}) {
            w->manager.optionAttributes[{feature, "A4", "PaperDimension"}] = {"2100", "2970"};
            w->manager.optionAttributes[{feature, "A3", "PaperDimension"}] = {"4200", "2970"};
            // The height "x" is not a number, so dimension tests also meet text they cannot parse.
            w->manager.optionAttributes[{feature, "Letter", "PaperDimension"}] = {"2159", "x"};
        }
        // A zero-sized paper, given for PaperSize only; OutputPaperSize has no dimensions for A5.
        w->manager.optionAttributes[{"PaperSize", "A5", "PaperDimension"}] = {"0", "0"};
        w->view = std::make_unique<Qzpf::CCstDMM>(&w->manager);
        w->view->SetMacroSwitchMap(&w->switches);
        return w;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copies has a value but no option list, and the last two features have neither, so lookups
    // that find nothing are exercised too.
    static const char* const kFeatures[] = {"PaperSize", "OutputPaperSize", "Duplex",
                                            "Copies",    "UserName",        "FinishingSize"};
    World& w = TheWorld();
    // Must come before the first byte is read; with no input, size - 1 would also wrap round to a
    // huge length.
    if (size == 0) return 0;
    const std::string feature = kFeatures[data[0] % std::size(kFeatures)];
    // Exactly the input's bytes, embedded NULs included.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // The world is shared by all runs, so what an earlier input left behind is cleared first.
    // Otherwise a result would depend on the inputs before it and could not be reproduced alone.
    w.view->ClearOverlay();
    w.switches.Clear();
    // The top bit of the byte that picks the feature also switches Duplex from On to None. Both
    // 0x02 and 0x80 pick Duplex (128 % 6 is 2), but only 0x80 sets the overlay.
    if (data[0] & 0x80) w.view->SetOverlay("Duplex", "None");

    std::unique_ptr<Qzpf::CTarget> node =
        Qzpf::BuildCstTarget(feature, text, w.access.get(), w.view.get());
    for (const char* option : {"A4", "A3", "A5", "Letter", "SameAsPaperSize", "2", "", "On"})
        node->Matches(option);
    node->MatchesText(u"");
    node->MatchesText(u"abcdef");
    // Starts with one option so that the exclude and intersect modes have something to remove or
    // keep.
    Qzpf::CstOptionSet set = {"A4"};
    node->ApplyToOptionSet(set);
    Qzpf::CstOptionSet collected;
    node->CollectOptions(collected);
    std::string switchFeature;
    std::string switchValue;
    node->ReadFirstSwitch(switchFeature, switchValue);
    Qzpf::CstOptionSet macro;
    // Builds a second tree from the same text, and leaves the set empty unless the whole
    // expression is a macro reference.
    Qzpf::EvaluateCstMacroWith(w.access.get(), w.view.get(), text, feature, macro);
    return 0;
}
