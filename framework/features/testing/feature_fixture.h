// Test fixture of the feature tests: a model container with the plug-in model
// over a description written by the test, the core-driver model over the
// sample package's GPD or PPD through the core stand-ins, optionally the
// public model, and a map-backed manager; plus answers for constraint macros.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/constraints/cst_macro_seams.h"
#include "framework/features/attribute_text.h"
#include "framework/features/feature.h"
#include "framework/model/core_kind.h"
#include "framework/model/device_model_container.h"
#include "framework/model/testing/answer_text.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/model/testing/small_description.h"
#include "platform/pscript/ps_helper.h"
#include "platform/unidrv/unidrv_helper.h"
#include "testing/temp_dir.h"

namespace Qzpf::featuretest {

enum class Core { Unidrv, PostScript, Missing };

// Installs answers for constraint macros while it lives; a macro without an
// answer does not exist.
class MacroAnswers {
  public:
    using Map = std::map<std::string, std::vector<std::string>>;
    explicit MacroAnswers(Map answers) : answers_(std::move(answers)) {
        previous_ = seams::SetMacroEvaluator(
            [this](const char* expression, const char* feature, CstOptionSet& options) {
                asked_.emplace_back(std::string(expression) + "|" + (feature ? feature : "null"));
                auto it = answers_.find(expression);
                if (it == answers_.end()) return false;
                options.insert(options.end(), it->second.begin(), it->second.end());
                return true;
            });
    }
    ~MacroAnswers() { seams::SetMacroEvaluator(previous_); }
    MacroAnswers(const MacroAnswers&) = delete;
    MacroAnswers& operator=(const MacroAnswers&) = delete;

    std::map<std::string, std::vector<std::string>> answers_;
    // "expression|feature" of every evaluation.
    std::vector<std::string> asked_;

  private:
    seams::MacroEvaluator previous_;
};

// A model answering fixed lists, of which only the first `shown` entries are
// handed out as the list (the rest lies past the answer's end, as a model's
// array may be followed by other data), and one feature-node attribute.
class ListModel : public CDeviceModel {
  public:
    ListModel(std::vector<PCSTR> list, DWORD shown) : list_(std::move(list)), shown_(shown) {}

    HRESULT EnumFeatureNodes(std::vector<DqdNodeRef>& nodes) override {
        nodes.clear();
        nodes.shrink_to_fit();
        nodes.reserve(nodeCount);
        for (DWORD i = 0; i < nodeCount; ++i) nodes.push_back(DqdNodeRef{0, i + 1});
        return S_OK;
    }
    HRESULT EnumFeatures(const PCSTR** names, DWORD* count) override {
        return Answer(names, count);
    }
    HRESULT EnumOptionsOfNode(const DqdNodeRef*, const PCSTR** names, DWORD* count) override {
        return Answer(names, count);
    }
    HRESULT EnumOptions(PCSTR, const PCSTR** names, DWORD* count) override {
        return Answer(names, count);
    }
    HRESULT GetFeatureNodeAttribute(const DqdNodeRef*, PCSTR attribute, DWORD* type,
                                    const BYTE** data, DWORD* size) override {
        if (tie.empty() || tieKeyword != attribute) return E_FAIL;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(tie.c_str());
        *size = static_cast<DWORD>(tie.size() + 1);
        return S_OK;
    }

    // Nodes handed out by EnumFeatureNodes.
    DWORD nodeCount = 0;
    // Every feature node is tied to `tie` by `tieKeyword` when set.
    std::string tie;
    std::string tieKeyword = "*PPDKeywordMap:";

  private:
    HRESULT Answer(const PCSTR** names, DWORD* count) {
        *names = list_.data();
        *count = shown_;
        return S_OK;
    }
    std::vector<PCSTR> list_;
    DWORD shown_;
};

class FeatureFixture : public modeltest::SmallDescriptionTest {
  protected:
    void TearDown() override {
        container_.reset();
        if (uni_ != nullptr) uni_->Release();
        if (ps_ != nullptr) ps_->Release();
        uni_ = nullptr;
        ps_ = nullptr;
        SetProcessCoreKind(kCoreKindNone);
        SmallDescriptionTest::TearDown();
    }

    static std::u16string SampleFile(const char* name) {
        const std::string path = (qztest::sourceDir() / "samples" / "qzsample" / name).string();
        return std::u16string(path.begin(), path.end());
    }

    // A fresh container: the plug-in model over `description` (none when
    // empty), the core of `core`, the public model over `publicDevmode`.
    void Build(std::string_view description, Core core, DEVMODEW* publicDevmode = nullptr) {
        container_.reset();
        container_ = std::make_unique<CDeviceModelContainer>();
        if (core == Core::Unidrv) {
            if (uni_ == nullptr)
                ASSERT_EQ(
                    qz::unidrv::CreateUnidrvCoreHelperFromFile(SampleFile("qzsample.gpd"), &uni_),
                    S_OK);
            container_->CreateGpdModel(uni_);
            SetProcessCoreKind(kCoreKindUnidrv);
        } else if (core == Core::PostScript) {
            if (ps_ == nullptr)
                ASSERT_EQ(qz::pscript::CreatePostScriptCoreHelperFromFile(
                              SampleFile("qzsample.ppd"), &ps_),
                          S_OK);
            container_->CreatePpdModel(ps_);
            SetProcessCoreKind(kCoreKindPostScript);
        }
        if (!description.empty()) {
            desc_ = Describe(description);
            manager_.description = desc_;
            ASSERT_EQ(container_->CreatePlugInModel(desc_, {}, nullptr), S_OK);
        }
        if (publicDevmode != nullptr) container_->CreatePublicModel(publicDevmode);
    }

    DqdNodeRef Node(const char* name) {
        DqdNodeRef node;
        EXPECT_EQ(desc_->FindChild(nullptr, &node, "*Feature:", name), S_OK) << name;
        return node;
    }
    std::unique_ptr<CFeature_PlugIn> PlugIn(const char* name, bool needOptionUpdate = false) {
        return std::make_unique<CFeature_PlugIn>(&manager_, container_.get(), name, Node(name),
                                                 needOptionUpdate);
    }
    CDeviceModel* Model(int key) { return container_->GetModel(key); }

    // The current option, or the failure's name.
    static std::string Current(CFeature& feature) {
        PCSTR option = nullptr;
        const HRESULT hr = feature.GetOption(&option);
        return hr == S_OK ? std::string(option) : modeltest::HrText(hr);
    }
    // The option a model keeps for `feature`.
    std::string Stored(int key, const char* feature) {
        PCSTR option = nullptr;
        const HRESULT hr = Model(key)->GetOption(feature, &option);
        return hr == S_OK ? std::string(option) : modeltest::HrText(hr);
    }
    HRESULT StoreDirectly(int key, const char* feature, const char* option) {
        const PRINT_FEATURE_OPTION pair{feature, option};
        DWORD result = 0;
        return Model(key)->SetOption(&pair, &result);
    }
    static HRESULT Set(CFeature& feature, const char* option) {
        DWORD result = 0;
        return feature.SetOption(option, &result);
    }
    static std::string Attribute(CFeature& feature, PCSTR keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        const HRESULT hr = feature.GetAttribute(keyword, &type, &data, &size);
        return modeltest::AnswerText(hr, type, data, size);
    }
    static std::vector<std::string> Options(CFeature& feature, DWORD filter = 0) {
        const PCSTR* options = nullptr;
        DWORD count = 0;
        if (feature.EnumOptions(&options, &count, filter) != S_OK) return {"E_FAIL"};
        return std::vector<std::string>(options, options + count);
    }

    qztest::FakeDeviceModelMgr manager_;
    std::unique_ptr<CDeviceModelContainer> container_;
    CDeviceDescription_PlugIn_bin* desc_ = nullptr;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
};

}  // namespace Qzpf::featuretest
