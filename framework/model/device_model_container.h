// The device models of one settings session, kept by key: the plug-in's own
// description model, the core driver's model (GPD or PPD) and the public
// DEVMODE model. The container owns the models; the DEVMODEs and helpers they
// stand on belong to the session's owner.
#pragma once

#include <iterator>
#include <map>
#include <memory>
#include <span>

#include "framework/model/device_model.h"

namespace Qzpf {

inline constexpr int kModelKeyPlugIn = 0;
inline constexpr int kModelKeyCore = 1;
inline constexpr int kModelKeyPublic = 2;

// Makes the plug-in's description model. New containers take the registered
// factory (CDeviceModel_PlugIn unless replaced, e.g. by a test).
using PlugInModelFactory = std::unique_ptr<CDeviceModel> (*)(CDeviceDescription_PlugIn* description,
                                                             std::span<BYTE> privateBlock,
                                                             HANDLE printer);

// A factory for any model kind constructed from (description, block, printer).
template <class Model>
std::unique_ptr<CDeviceModel> MakePlugInModelOf(CDeviceDescription_PlugIn* description,
                                                std::span<BYTE> privateBlock, HANDLE printer) {
    return std::make_unique<Model>(description, privateBlock, printer);
}

// The factory new containers start with; answers the one replaced.
PlugInModelFactory SetPlugInModelFactory(PlugInModelFactory factory);
PlugInModelFactory GetPlugInModelFactory();

class CDeviceModelContainer {
  public:
    CDeviceModelContainer();
    CDeviceModelContainer(const CDeviceModelContainer&) = delete;
    CDeviceModelContainer& operator=(const CDeviceModelContainer&) = delete;
    virtual ~CDeviceModelContainer();

    // Deletes every model.
    virtual void Clear();
    // Each Create* does nothing when its key already holds a model.
    virtual void CreateGpdModel(IPrintCoreHelperUni* helper);
    virtual void CreatePpdModel(IPrintCoreHelperPS* helper);
    // Makes the plug-in model when key 0 is free, then answers that model's
    // SetPrivateDevmode(privateBlock). E_FAIL when no model can be made.
    virtual HRESULT CreatePlugInModel(CDeviceDescription_PlugIn* description,
                                      std::span<BYTE> privateBlock, HANDLE printer);
    virtual void CreatePublicModel(DEVMODEW* devmode);
    // Null when the key holds no model. Every feature asks it on each read:
    // the session's own keys are answered inline.
    CDeviceModel* GetModel(int key) const {
        if (static_cast<unsigned>(key) < std::size(byKey_)) return byKey_[key];
        return FindModel(key);
    }
    // Takes the model only when the key is free; otherwise the model is
    // deleted and the answer is false.
    virtual bool SetModel(int key, std::unique_ptr<CDeviceModel> model);
    // True when the core-driver model is the GPD kind.
    virtual bool IsGpd() const;
    virtual void SetPublicDevmode(DEVMODEW* devmode);
    // S_OK without a plug-in model.
    virtual HRESULT SetPrivateDevmode(std::span<BYTE> block);
    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper);
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper);

    // The factory CreatePlugInModel of this container uses.
    void SetPlugInFactory(PlugInModelFactory factory) { plugInFactory_ = factory; }

  private:
    // Every change of models_ goes through Put or Clear, which keep `byKey_`.
    void Put(int key, std::unique_ptr<CDeviceModel> model);
    // GetModel for a key other than the session's own.
    CDeviceModel* FindModel(int key) const;

    std::map<int, std::unique_ptr<CDeviceModel>> models_;
    // The models of the session's own keys (plug-in, core, public), read by
    // every feature on each of its reads: found without a search of models_.
    CDeviceModel* byKey_[3] = {nullptr, nullptr, nullptr};
    bool gpd_ = false;
    PlugInModelFactory plugInFactory_;
};

}  // namespace Qzpf
