// Feature objects: one per setting the framework knows. A feature applies the
// customize lock of a customized driver and routes each request to the device
// model that holds it (plug-in description, core driver, public DEVMODE),
// translating the options of a plug-in feature tied to a core-driver feature.
// Kinds replace single routing steps for the features that need them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/model/device_model_container.h"
#include "framework/util/customize_info.h"
#include "platform/com/print_core_helpers.h"

namespace Qzpf {

class IDeviceModelMgr;
class CDDAttribute;

struct CFeatureCustomizeInfo {
    CCustomizeState state;
    std::string flag;
    std::string defaultValue;
    DWORD dataType = 0;
    DWORD size = 0;
};

class CFeature {
  public:
    // `name` stays owned by the caller (the description or the manager).
    CFeature(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name, int modelKey,
             bool needOptionUpdate = false);
    CFeature(const CFeature&) = delete;
    CFeature& operator=(const CFeature&) = delete;
    virtual ~CFeature();

    // `filter`: the option selection of kinds that have one (0 for all).
    virtual HRESULT EnumOptions(const PCSTR** options, DWORD* count, DWORD filter = 0);
    virtual HRESULT GetValue(BYTE* buffer, DWORD* size);
    virtual HRESULT GetOption(PCSTR* option);
    // Answers as GetOption, without asking a model that cannot hold this
    // feature's setting (for readers that ask again and again: the manager's
    // reads by number). Where the setting can live is decided at the first
    // read and again when the settings stores' entries or blocks change; a
    // kind that reads its own way is read by GetOption.
    HRESULT GetOptionByRoute(PCSTR* option);
    virtual HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR* option);
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                               DWORD* result);
    virtual HRESULT SetValue(const BYTE* data, DWORD length);
    virtual HRESULT SetOption(PCSTR option, DWORD* result);
    virtual HRESULT GetAttribute(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetAttributeValues(PCSTR keyword, CDDAttribute* attribute);
    virtual HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                                       DWORD* size);
    virtual HRESULT GetOptionAttributeValues(PCSTR option, PCSTR keyword, CDDAttribute* attribute);
    virtual DWORD GetFeatureType();
    virtual DWORD GetInputType();
    virtual PCSTR GetName() const;

  protected:
    // Routing steps the public operations call and kinds replace.
    virtual HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetValueImpl(BYTE* buffer, DWORD* size);
    virtual HRESULT GetOptionImpl(PCSTR* option);
    virtual HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option);
    virtual HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                   DWORD* pairsWritten, DWORD* result);
    virtual HRESULT SetValueImpl(const BYTE* data, DWORD length);
    virtual HRESULT SetOptionImpl(PCSTR option, DWORD* result);

  public:
    virtual HRESULT GetNeedOptionUpdate(DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetAttributeText(PCSTR keyword, std::string& text);
    virtual HRESULT BuildOptionList(const PCSTR** options, DWORD* count);
    // Keeps only the options the macro "@CM_<name>" lists, when it exists.
    virtual void RemoveMacroOptions(PCSTR name, std::vector<PCSTR>& options);
    virtual HRESULT FilterOptionsByMacro(const PCSTR* options, DWORD count,
                                         std::vector<PCSTR>& filtered);
    virtual bool IsDevmodeFieldSelected(DEVMODEW* devmode, DWORD size, DWORD mask);

    int GetModelKey() const { return modelKey_; }
    const CFeatureCustomizeInfo& GetCustomizeInfo() const { return customize_; }

  protected:
    // True when GetOption is this class's: the models asked in the routing
    // order (the routing GetOptionByRoute shortens).
    virtual bool ReadsThroughModels() const;
    // The models of the routing order from `first` on, as GetOptionImpl asks them.
    HRESULT AskModels(size_t first, PCSTR* option);

    // Reads the customize flag and the customized default; called by the
    // constructor with the base routing in force.
    void LoadCustomizeInfo();
    // The model of `key`, or null.
    CDeviceModel* Model(int key) const {
        return container_ != nullptr ? container_->GetModel(key) : nullptr;
    }
    bool IsLocked() const { return customize_.state.IsLocked(); }

    CDeviceModelContainer* container_;
    PCSTR name_;
    int modelKey_;
    IDeviceModelMgr* manager_;
    std::vector<PCSTR> optionCache_;
    BYTE needOptionUpdate_;
    CFeatureCustomizeInfo customize_;
    std::string fallbackFlag_ = "None";

  private:
    void DecideOptionRoute();
    // GetOptionByRoute's route: the models before `first` in the routing
    // order cannot hold the setting while `skipped` is the first of them and
    // the stores' places are those of `places`.
    struct OptionRoute {
        uint64_t places = 0;
        CDeviceModel* skipped = nullptr;
        size_t first = 0;
    } route_;
};

// A feature of the plug-in's own description, possibly tied to a core-driver
// feature by "*GPDKeywordMap:" (Unidrv core) or "*PPDKeywordMap:" (PostScript).
class CFeature_PlugIn : public CFeature {
  public:
    CFeature_PlugIn(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                    const DqdNodeRef& node, bool needOptionUpdate = false);
    ~CFeature_PlugIn() override;

    HRESULT GetAttributeValues(PCSTR keyword, CDDAttribute* attribute) override;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionAttributeValues(PCSTR option, PCSTR keyword, CDDAttribute* attribute) override;
    DWORD GetFeatureType() override;
    DWORD GetInputType() override;
    HRESULT BuildOptionList(const PCSTR** options, DWORD* count) override;

    // True when the option map has `option`; `*coreOption` its core name.
    virtual bool MapOptionName(PCSTR option, PCSTR* coreOption);
    // Empty when the feature is not tied.
    virtual const std::string& GetKeywordMapFeature() const;
    virtual void BuildOptionMap(CDeviceModelContainer* container);
    virtual HRESULT BuildMappedOptionList(const PCSTR** options, DWORD* count);
    virtual HRESULT BuildOwnOptionList(const PCSTR** options, DWORD* count);

    const DqdNodeRef& GetNode() const { return node_; }
    bool IsTied() const { return !keywordMapFeature_.empty(); }
    // "*GPDKeywordMap:" on the Unidrv core, else "*PPDKeywordMap:".
    PCSTR KeywordMapName() const;

  protected:
    // An untied feature of exactly this class reads through the models.
    bool ReadsThroughModels() const override;
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT GetValueImpl(BYTE* buffer, DWORD* size) override;
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;
    HRESULT SetValueImpl(const BYTE* data, DWORD length) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;

    // Plug-in option name to core-driver option name, sorted by plug-in name.
    std::map<std::string, std::string> optionMap_;
    std::string keywordMapFeature_;
    std::vector<PCSTR> builtOptions_;
    bool optionsBuilt_ = false;
    DqdNodeRef node_;
};

// A core-driver feature that no plug-in feature takes over (model key 1).
class CFeature_GpdPpd : public CFeature {
  public:
    CFeature_GpdPpd(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name);
    DWORD GetFeatureType() override;
    DWORD GetInputType() override;
};

// Read-only features that describe the running system.
class CFeature_System : public CFeature {
  public:
    CFeature_System(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name);
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    DWORD GetInputType() override;

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;
    HRESULT BuildOptionListFrom(std::span<const PCSTR> options, const PCSTR** out, DWORD* count);
};

class CFeature_OSType : public CFeature_System {
  public:
    CFeature_OSType(IDeviceModelMgr* manager, CDeviceModelContainer* container);
    HRESULT BuildOptionList(const PCSTR** options, DWORD* count) override;

  protected:
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
};

class CFeature_CPUType : public CFeature_System {
  public:
    CFeature_CPUType(IDeviceModelMgr* manager, CDeviceModelContainer* container);
    HRESULT BuildOptionList(const PCSTR** options, DWORD* count) override;

  protected:
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
};

class CFeature_PluginType : public CFeature_System {
  public:
    CFeature_PluginType(IDeviceModelMgr* manager, CDeviceModelContainer* container);
    // Always "PScript", "UniDrv": no macro filter, no cache.
    HRESULT EnumOptions(const PCSTR** options, DWORD* count, DWORD filter = 0) override;

  protected:
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
};

// Version class of the running system (0 unknown, 1 to 5 as "OSType" lists
// them) and processor class (0 unknown, 1 x86, 2 x64).
int GetSystemVersionClass();
int GetProcessorClass();

}  // namespace Qzpf
