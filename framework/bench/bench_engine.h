// The constraint engine of the benchmarks: a description text parsed and
// built into an image, a map-backed device model manager with every feature
// at its first option ("Opt0") and the options Opt0..OptN-1, and the handler
// over both.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/constraints/cst_engine.h"
#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/pscript/ps_helper.h"

namespace qzbench {

// The plug-in description of this generated description text, built into an
// image; throws where the text does not build.
inline std::unique_ptr<Qzpf::CDeviceDescription_PlugIn_bin> GeneratedDescription(
    const std::string& text) {
    Qzpf::CDqdTree tree;
    tree.LoadText(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        u"C:\\bench\\generated.dqd");
    auto image = std::make_unique<Qzpf::BinaryDescription>();
    if (!image->BuildFromTree(tree)) throw std::runtime_error(image->LastError());
    return std::make_unique<Qzpf::CDeviceDescription_PlugIn_bin>(std::move(image));
}

struct BenchEngine {
    BenchEngine(const std::string& text, const std::vector<std::string>& features, int options) {
        description = GeneratedDescription(text);
        for (const std::string& name : features) {
            manager.options[name] = "Opt0";
            for (int o = 0; o < options; ++o)
                manager.optionLists[name].push_back("Opt" + std::to_string(o));
        }
        handler = Qzpf::CreateCstHandler(description.get(), &manager);
        if (!handler) throw std::runtime_error("no handler");
    }
    std::unique_ptr<Qzpf::CDeviceDescription_PlugIn_bin> description;
    qztest::FakeDeviceModelMgr manager;
    std::unique_ptr<Qzpf::CCstHandler> handler;
};

// The same description under the product's device model manager, as the
// dialogs' handler reads its settings: the PostScript core over the equal PPD
// (every feature at its default, Opt0), its default DEVMODE, the plug-in
// description; no printer.
struct ProductEngine {
    ProductEngine(const std::string& text, const std::string& ppdPath) {
        description = GeneratedDescription(text);
        std::string why;
        if (qz::pscript::CreatePostScriptCoreHelperFromFile(
                std::u16string(ppdPath.begin(), ppdPath.end()), &core, &why) != S_OK)
            throw std::runtime_error("the PPD cannot be read: " + why);
        devmode = qz::pscript::BuildDefaultDevMode(core, u"Bench");
        manager = std::make_unique<Qzpf::CDeviceModelMgr>();
        manager->SetCoreHelperPS(core);
        manager->SetPublicDevmode(reinterpret_cast<DEVMODEW*>(devmode.data()));
        manager->SetPlugInDescription(description.get());
        if (FAILED(manager->Initialize(1))) throw std::runtime_error("no manager");
        handler = Qzpf::CreateCstHandler(description.get(), manager.get());
        if (!handler) throw std::runtime_error("no handler");
    }
    ~ProductEngine() {
        handler.reset();
        manager.reset();
        if (core) core->Release();
    }
    ProductEngine(const ProductEngine&) = delete;
    ProductEngine& operator=(const ProductEngine&) = delete;
    std::unique_ptr<Qzpf::CDeviceDescription_PlugIn_bin> description;
    IPrintCoreHelperPS* core = nullptr;
    std::vector<BYTE> devmode;
    std::unique_ptr<Qzpf::CDeviceModelMgr> manager;
    std::unique_ptr<Qzpf::CCstHandler> handler;
};

}  // namespace qzbench
