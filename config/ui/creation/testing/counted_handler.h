// A constraint handler that does nothing but count the live ones, to see
// that the controls owning one delete it with themselves.
#pragma once

#include "framework/constraints/cst_handler.h"

namespace qztest {

class CountedHandler : public Qzpf::ICstHandler {
  public:
    explicit CountedHandler(int& live) : live_(live) { ++live_; }
    ~CountedHandler() override { --live_; }
    HRESULT GetConstrainedFeatures(DWORD, DWORD, Qzpf::CCstFeaturesInfo&) override { return S_OK; }
    HRESULT GetConstrainedOptions(DWORD, DWORD, const char*, Qzpf::CCstOptionsInfo&) override {
        return S_OK;
    }
    LONG CheckConstraint(DWORD, DWORD, const char*, const char*, Qzpf::CWhyCstInfo&,
                         bool) override {
        return 0;
    }
    LONG CheckAllConstraints(DWORD, DWORD, const char*, const char*, Qzpf::CWhyCstInfo&) override {
        return 0;
    }
    bool ResolveConstraints(DWORD, DWORD, const char*, const char*,
                            Qzpf::CFinalSolutionsInfo&) override {
        return false;
    }
    void RefreshConstraintState() override {}
    LONG GetFeatureConstraintState(const char*) override { return 0; }
    bool EvaluateMacro(const char*, const char*, Qzpf::CstOptionSet&) override { return false; }
    Qzpf::CConstraintAction* CreateConstraintActionFor(const char*, const char*,
                                                       Qzpf::CWhyCstInfo&) override {
        return nullptr;
    }
    Qzpf::CCstDMM* GetCstDMM() override { return nullptr; }
    bool CanResolveAutomatically(LONG) override { return false; }

  private:
    int& live_;
};

}  // namespace qztest
