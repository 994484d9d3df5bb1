/*
 * Keeps device models by integer key in a map that owns them, and mirrors keys 0 to 2 in an array
 * of plain pointers for quick reads. The operations that add a model first check that its key is
 * free and then go through Put. The setters for the public DEVMODE and the helpers re-point a
 * present model or make the missing one. The plug-in model comes from a factory copied when the
 * container is built, so a later registration does not reach existing containers.
 */
#include "framework/model/device_model_container.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>

#include "framework/model/device_model_gpdppd.h"
#include "framework/model/device_model_plugin.h"
#include "framework/model/device_model_public.h"

namespace Qzpf {

namespace {

std::atomic<PlugInModelFactory> g_plugInFactory{&MakePlugInModelOf<CDeviceModel_PlugIn>};

}  // namespace

PlugInModelFactory SetPlugInModelFactory(PlugInModelFactory factory) {
    return g_plugInFactory.exchange(factory);
}

PlugInModelFactory GetPlugInModelFactory() {
    return g_plugInFactory.load();
}

CDeviceModelContainer::CDeviceModelContainer() : plugInFactory_(GetPlugInModelFactory()) {}

CDeviceModelContainer::~CDeviceModelContainer() = default;

void CDeviceModelContainer::Clear() {
    // The mirror is emptied first, so it holds no pointer to a model that the next step destroys.
    std::fill(std::begin(byKey_), std::end(byKey_), nullptr);
    models_.clear();
}

// Callers make sure the key is free; a model already there would be replaced and deleted.
void CDeviceModelContainer::Put(int key, std::unique_ptr<CDeviceModel> model) {
    CDeviceModel* kept = model.get();
    models_[key] = std::move(model);
    // Keys outside 0 to 2, such as 7 or -1, live in the map alone and are found by FindModel.
    if (key >= 0 && static_cast<size_t>(key) < std::size(byKey_)) byKey_[key] = kept;
}

void CDeviceModelContainer::CreateGpdModel(IPrintCoreHelperUni* helper) {
    if (GetModel(kModelKeyCore)) return;
    Put(kModelKeyCore, std::make_unique<CDeviceModel_Gpd>(helper));
    gpd_ = true;
}

void CDeviceModelContainer::CreatePpdModel(IPrintCoreHelperPS* helper) {
    if (GetModel(kModelKeyCore)) return;
    Put(kModelKeyCore, std::make_unique<CDeviceModel_Ppd>(helper));
    gpd_ = false;
}

HRESULT CDeviceModelContainer::CreatePlugInModel(CDeviceDescription_PlugIn* description,
                                                 std::span<BYTE> privateBlock, HANDLE printer) {
    CDeviceModel* model = GetModel(kModelKeyPlugIn);
    if (!model) {
        if (!plugInFactory_) return E_FAIL;
        std::unique_ptr<CDeviceModel> made;
        try {
            // Exceptions from the factory end here as result codes; bad_alloc is caught first to
            // keep its own code.
            made = plugInFactory_(description, privateBlock, printer);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
        if (!made) return E_FAIL;
        model = made.get();
        Put(kModelKeyPlugIn, std::move(made));
    }
    // A new and a present model both get the block here. A failing answer is passed on, but the
    // model stays under its key.
    return model->SetPrivateDevmode(privateBlock);
}

void CDeviceModelContainer::CreatePublicModel(DEVMODEW* devmode) {
    if (GetModel(kModelKeyPublic)) return;
    Put(kModelKeyPublic, std::make_unique<CDeviceModel_public>(devmode));
}

CDeviceModel* CDeviceModelContainer::FindModel(int key) const {
    const auto it = models_.find(key);
    return it == models_.end() ? nullptr : it->second.get();
}

bool CDeviceModelContainer::SetModel(int key, std::unique_ptr<CDeviceModel> model) {
    if (!model || GetModel(key)) return false;
    Put(key, std::move(model));
    return true;
}

bool CDeviceModelContainer::IsGpd() const {
    return gpd_;
}

void CDeviceModelContainer::SetPublicDevmode(DEVMODEW* devmode) {
    if (CDeviceModel* model = GetModel(kModelKeyPublic))
        model->SetPublicDevmode(devmode);
    else
        CreatePublicModel(devmode);
}

HRESULT CDeviceModelContainer::SetPrivateDevmode(std::span<BYTE> block) {
    CDeviceModel* model = GetModel(kModelKeyPlugIn);
    // No model is made here, since that would need the description and the printer.
    return model ? model->SetPrivateDevmode(block) : S_OK;
}

void CDeviceModelContainer::SetCoreHelperPS(IPrintCoreHelperPS* helper) {
    if (CDeviceModel* model = GetModel(kModelKeyCore))
        model->SetCoreHelperPS(helper);
    else
        CreatePpdModel(helper);
}

void CDeviceModelContainer::SetCoreHelperUni(IPrintCoreHelperUni* helper) {
    if (CDeviceModel* model = GetModel(kModelKeyCore))
        model->SetCoreHelperUni(helper);
    else
        CreateGpdModel(helper);
}

}  // namespace Qzpf
