// The settings model of one printer or one document: the device model
// manager owns the device models (plug-in description, core driver, public
// DEVMODE), one feature object per feature name, the constraint handler and
// the DEVMODE-emulation definition, and answers every feature operation by
// name. The data manager facade forwards to it; print-time code and the
// DEVMODE handler use it directly.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/description/layout_option_source.h"
#include "framework/features/feature_registry.h"
#include "framework/model/core_kind.h"
#include "framework/model/device_model_container.h"
#include "platform/com/print_core_helpers.h"
#include "platform/gdi/logfont.h"

namespace Qzpf {

class CDDAttribute;
class CCstHandler;
class ICstHandler;
class CFinalSolutionsInfo;
class CVtgInfo;
class CDevmodeEmulation;

// Feature name to option text, in name order.
using SettingsMap = std::map<std::string, std::string>;

// Feature types and input types answered by GetFeatureType / GetInputType.
inline constexpr DWORD kFeatureTypeNone = 0;
inline constexpr DWORD kFeatureTypeDocument = 1;
inline constexpr DWORD kFeatureTypePrinter = 2;
inline constexpr DWORD kInputTypeInteger = 2;
inline constexpr DWORD kInputTypePickOne = 6;
inline constexpr DWORD kInputTypeText = 7;
inline constexpr DWORD kInputTypeAction = 8;
inline constexpr DWORD kInputTypeNone = 11;

// The last loaded storage kind before any load.
inline constexpr int kNoStorageKindLoaded = 10;

class IDeviceModelMgr {
  public:
    virtual ~IDeviceModelMgr() = default;

    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper) = 0;
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper) = 0;
    virtual void SetPlugInDescription(CDeviceDescription_PlugIn* description) = 0;
    virtual void SetPublicDevmode(DEVMODEW* devmode) = 0;
    // The whole private block (header included), or empty.
    virtual void SetPrivateDevmode(std::span<BYTE> block) = 0;
    virtual HRESULT Initialize(BYTE mode) = 0;

    // `size`: in, the buffer's size; out, the bytes of the value.
    virtual HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) = 0;
    virtual HRESULT GetOptionW(const std::string& feature, std::u16string& option) = 0;
    virtual HRESULT GetOptionInt(const std::string& feature, LONG* value) = 0;
    virtual HRESULT GetOption(const std::string& feature, std::string& option) = 0;
    // `*option` stays valid until the feature's next change.
    virtual HRESULT GetOptionSz(PCSTR feature, PCSTR* option) = 0;
    virtual HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                         PCSTR* option) = 0;
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                               DWORD* result) = 0;
    virtual HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD length) = 0;
    virtual HRESULT SetOptionW(const std::string& feature, const std::u16string& option) = 0;
    virtual HRESULT SetOptionInt(const std::string& feature, LONG value) = 0;
    // Exactly S_OK on success and E_FAIL on any failure.
    virtual HRESULT SetOption(const std::string& feature, const std::string& option) = 0;
    virtual HRESULT SetOptionPair(const PRINT_FEATURE_OPTION* pair, DWORD* result) = 0;
    virtual HRESULT SetOptionSz(PCSTR feature, PCSTR option, DWORD* result) = 0;
    virtual HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                       PCSTR option) = 0;
    virtual HRESULT GetFeatureNames(std::vector<std::string>& names) = 0;
    virtual HRESULT GetFeatureNameList(std::list<std::string>& names) = 0;
    virtual HRESULT EnumFeatures(const PCSTR** names, DWORD* count) = 0;
    // `filter`: the feature's option filter (the selection mask of "PaperSize").
    virtual HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                                   DWORD filter) = 0;
    virtual HRESULT GetOptionNameList(const std::string& feature, std::list<std::string>& options,
                                      DWORD filter) = 0;
    virtual HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count,
                                DWORD filter) = 0;
    virtual HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) = 0;
    virtual HRESULT GetGlobalAttribute(PCSTR keyword, DWORD* type, const BYTE** data,
                                       DWORD* size) = 0;
    virtual HRESULT GetGlobalAttributes(PCSTR keyword, CDDAttribute* attributes) = 0;
    virtual HRESULT GetFeatureAttributeValues(const std::string& feature,
                                              const std::string& keyword,
                                              std::vector<std::string>& values) = 0;
    virtual HRESULT GetFeatureAttribute(PCSTR feature, PCSTR keyword, DWORD* type,
                                        const BYTE** data, DWORD* size) = 0;
    virtual HRESULT GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                             const std::string& keyword,
                                             std::vector<std::string>& values) = 0;
    virtual HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                                       const BYTE** data, DWORD* size) = 0;
    virtual DWORD GetFeatureType(const std::string& feature) = 0;
    virtual DWORD GetFeatureTypeSz(PCSTR feature) = 0;
    virtual DWORD GetInputType(const std::string& feature) = 0;
    virtual DWORD GetInputTypeSz(PCSTR feature) = 0;
    virtual DWORD GetOptionIndex(const std::string& feature, const std::string& option) = 0;
    virtual DWORD GetOptionIndexSz(PCSTR feature, PCSTR option) = 0;
    virtual bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) = 0;
    // `*data`: a UTF-16 text owned by the answering model.
    virtual HRESULT GetFeatureDisplayNameSz(PCSTR feature, const BYTE** data) = 0;
    virtual bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                                      std::u16string& name) = 0;
    virtual HRESULT GetOptionDisplayNameSz(PCSTR feature, PCSTR option, const BYTE** data) = 0;
    // A new map owned by the caller.
    virtual std::unique_ptr<SettingsMap> GetCurrentSettings() = 0;
    virtual void ApplySettings(const SettingsMap& settings) = 0;
    virtual bool SaveSettings(HANDLE printer, int storageKind) = 0;
    virtual bool LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool reset) = 0;
    virtual void SetPrinterHandle(HANDLE printer) = 0;
    virtual HANDLE GetPrinterHandle() = 0;
    virtual CDeviceDescription_PlugIn* GetPlugInDescription() = 0;
    virtual bool IsSettingsLoaded() = 0;
    virtual HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) = 0;
    virtual HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) = 0;
    virtual DEVMODEW* GetPublicDevmode() = 0;
    virtual HRESULT GetDeviceFontNames(std::vector<std::string>& names) = 0;
    virtual HRESULT GetSubstituteFontNames(const std::string& deviceFont,
                                           std::vector<std::string>& names) = 0;
    virtual HRESULT GetDeviceFontAttributeValues(const std::string& font,
                                                 const std::string& keyword,
                                                 std::vector<std::string>& values) = 0;
    virtual HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR keyword, DWORD* type,
                                           const BYTE** data, DWORD* size) = 0;
    virtual int GetLastLoadedStorageKind() = 0;
    virtual BYTE GetMode() = 0;
    virtual bool IsDevmodeEmulationActive() = 0;
    virtual CVtgInfo* GetVtgInfo() = 0;
    virtual bool IsCustomizedDriver() = 0;

    // Reads of a feature's option by a number, for readers that ask for the
    // same features again and again (the constraint engine). FeatureNumber
    // answers kNoFeatureNumber when the manager gives no number for the
    // feature: read it by name. A number stays valid while FeatureSetNumber
    // answers what it answered when the number was given (it changes when
    // the manager makes its features again); GetOptionByNumber then answers
    // what GetOption answers for the feature's name, without a copy of the
    // text (valid until the feature's next change).
    static constexpr DWORD kNoFeatureNumber = 0xFFFFFFFF;
    virtual uint64_t FeatureSetNumber() { return 0; }
    virtual DWORD FeatureNumber(const std::string&) { return kNoFeatureNumber; }
    virtual HRESULT GetOptionByNumber(DWORD, PCSTR* option) {
        if (option != nullptr) *option = nullptr;
        return E_FAIL;
    }
};

class CDeviceModelMgr : public IDeviceModelMgr, public ILayoutOptionSource {
  public:
    CDeviceModelMgr();
    CDeviceModelMgr(const CDeviceModelMgr&) = delete;
    CDeviceModelMgr& operator=(const CDeviceModelMgr&) = delete;
    ~CDeviceModelMgr() override;

    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
    void SetPlugInDescription(CDeviceDescription_PlugIn* description) override;
    void SetPublicDevmode(DEVMODEW* devmode) override;
    void SetPrivateDevmode(std::span<BYTE> block) override;
    HRESULT Initialize(BYTE mode) override;
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override;
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override;
    HRESULT GetOption(const std::string& feature, std::string& option) override;
    HRESULT GetOptionSz(PCSTR feature, PCSTR* option) override;
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override;
    HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD length) override;
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override;
    HRESULT SetOptionInt(const std::string& feature, LONG value) override;
    HRESULT SetOption(const std::string& feature, const std::string& option) override;
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOptionSz(PCSTR feature, PCSTR option, DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR option) override;
    HRESULT GetFeatureNames(std::vector<std::string>& names) override;
    HRESULT GetFeatureNameList(std::list<std::string>& names) override;
    HRESULT EnumFeatures(const PCSTR** names, DWORD* count) override;
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                           DWORD filter) override;
    HRESULT GetOptionNameList(const std::string& feature, std::list<std::string>& options,
                              DWORD filter) override;
    HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count, DWORD filter) override;
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override;
    HRESULT GetGlobalAttribute(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT GetGlobalAttributes(PCSTR keyword, CDDAttribute* attributes) override;
    HRESULT GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                      std::vector<std::string>& values) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR keyword, DWORD* type, const BYTE** data,
                                DWORD* size) override;
    HRESULT GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                     const std::string& keyword,
                                     std::vector<std::string>& values) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    DWORD GetFeatureType(const std::string& feature) override;
    DWORD GetFeatureTypeSz(PCSTR feature) override;
    DWORD GetInputType(const std::string& feature) override;
    DWORD GetInputTypeSz(PCSTR feature) override;
    DWORD GetOptionIndex(const std::string& feature, const std::string& option) override;
    DWORD GetOptionIndexSz(PCSTR feature, PCSTR option) override;
    bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) override;
    HRESULT GetFeatureDisplayNameSz(PCSTR feature, const BYTE** data) override;
    bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                              std::u16string& name) override;
    HRESULT GetOptionDisplayNameSz(PCSTR feature, PCSTR option, const BYTE** data) override;
    std::unique_ptr<SettingsMap> GetCurrentSettings() override;
    void ApplySettings(const SettingsMap& settings) override;
    bool SaveSettings(HANDLE printer, int storageKind) override;
    bool LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool reset) override;
    void SetPrinterHandle(HANDLE printer) override;
    HANDLE GetPrinterHandle() override;
    CDeviceDescription_PlugIn* GetPlugInDescription() override;
    bool IsSettingsLoaded() override;
    HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) override;
    HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) override;
    DEVMODEW* GetPublicDevmode() override;
    HRESULT GetDeviceFontNames(std::vector<std::string>& names) override;
    HRESULT GetSubstituteFontNames(const std::string& deviceFont,
                                   std::vector<std::string>& names) override;
    HRESULT GetDeviceFontAttributeValues(const std::string& font, const std::string& keyword,
                                         std::vector<std::string>& values) override;
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR keyword, DWORD* type, const BYTE** data,
                                   DWORD* size) override;
    int GetLastLoadedStorageKind() override;
    BYTE GetMode() override;
    bool IsDevmodeEmulationActive() override;
    CVtgInfo* GetVtgInfo() override;
    bool IsCustomizedDriver() override;

    // The layout handler's view of the current options.
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;

    // Numbers for this class's own feature objects (a derived manager may
    // answer GetOption otherwise: it gives none).
    uint64_t FeatureSetNumber() override { return featureSetNumber_; }
    DWORD FeatureNumber(const std::string& feature) override;
    HRESULT GetOptionByNumber(DWORD number, PCSTR* option) override;

    virtual HRESULT Rebind(BYTE mode);
    virtual CDevmodeEmulation* GetDevmodeEmulation();
    virtual IPrintCoreHelperPS* GetCoreHelperPS();
    virtual IPrintCoreHelperUni* GetCoreHelperUni();
    // DEVMODE function-ID operations, served by the function-ID manager;
    // a plain manager serves no ID.
    virtual HRESULT DdmSetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value);
    virtual HRESULT DdmGetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value);
    virtual HRESULT DdmSetStringA(DEVMODEW* devmode, DWORD size, WORD id, PCSTR text, DWORD length);
    virtual HRESULT DdmGetStringPtr(DEVMODEW* devmode, DWORD size, WORD id, PCWSTR* text);
    virtual HRESULT DdmGetBytes(DEVMODEW* devmode, DWORD size, WORD id, BYTE* buffer,
                                DWORD* length);
    virtual HRESULT DdmSetLogFontW(WORD id, LOGFONTW font);
    virtual HRESULT DdmSetLogFontA(WORD id, LOGFONTA font);
    virtual HRESULT DdmGetLogFontW(WORD id, LOGFONTW* font);
    virtual HRESULT DdmGetLogFontA(WORD id, LOGFONTA* font);
    virtual void DdmEnumFunctionIds(std::vector<WORD>& ids);
    virtual DWORD DdmGetSize(WORD id, DWORD* valueKind);
    virtual bool DdmEnumValues(WORD id, std::vector<LONG>& values);
    virtual bool ApplyPrintStartConstraints();
    virtual bool InitConstraintHandler();
    // True when the feature's constraint state is below DIMOUT, or when no
    // handler can be made.
    virtual bool CheckConstraint(const std::string& feature);
    virtual void SetContextPair(WORD value16, DWORD value32);
    virtual void GetContextPair(WORD* value16, DWORD* value32);
    virtual DWORD IsPrintStartCheckSuppressed();
    virtual bool EvaluateStartConstraints(CFinalSolutionsInfo& solutions);
    virtual bool ApplySolutions(CFinalSolutionsInfo& solutions);
    virtual void SetLastLoadedStorageKind(int kind);
    // An '@' text is replaced by the first value of that constraint macro.
    virtual bool ResolveMacroText(std::string& text);
    virtual void CreatePublicFeatures();
    virtual void ResetFeatureGroup(int storageKind, bool flag);
    virtual void ResetAfterLoad(int storageKind, bool flag);
    virtual void ResetAllFeatures();
    virtual void ResetTemporaryFeatures();
    virtual void ResetCustomizedFeature(const std::string& feature);
    virtual void ResetFeatureToDefault(const std::string& feature);
    // At print start: the perfect-binding sizes and the settings of their
    // tab go back to their defaults when a size is not offered or is marked.
    virtual void ResetPerfectBindingSizes();

    // The models of the session (tests and the feature set read them).
    CDeviceModelContainer& GetContainer() { return container_; }
    // The feature object of that name, or null.
    CFeature* FindFeature(const char* feature) const;
    ICstHandler* GetCstHandler() const;

  protected:
    // The printer's loaded description (the cache's), or null.
    CDeviceDescription_PlugIn* LoadedDescription();
    // Builds the feature set once; E_FAIL without plug-in or core model.
    virtual HRESULT BuildFeatures();
    // The feature set, for a derived manager that builds its own.
    FeatureSet& Features() { return featureSet_; }

  private:
    int lastLoadedStorageKind_ = kNoStorageKindLoaded;
    HANDLE printer_ = nullptr;
    bool settingsLoaded_ = false;
    DEVMODEW* publicDevmode_ = nullptr;
    IPrintCoreHelperPS* helperPS_ = nullptr;
    IPrintCoreHelperUni* helperUni_ = nullptr;
    CDeviceDescription_PlugIn* description_ = nullptr;
    std::span<BYTE> privateBlock_;
    CDeviceModelContainer container_;
    // Feature objects by name, the listed names and the core-only names.
    FeatureSet featureSet_;
    // A number of its own for each feature set made (FeatureSetNumber), and
    // the feature objects numbered in it.
    uint64_t featureSetNumber_ = 0;
    std::vector<CFeature*> numbered_;
    std::unordered_map<const CFeature*, DWORD> numberOf_;
    void NewFeatureSetNumber();
    std::unique_ptr<ICstHandler> cstHandler_;
    WORD context16_ = 0;
    DWORD context32_ = 0;
    std::unique_ptr<CVtgInfo> vtgInfo_;
    std::unique_ptr<CDevmodeEmulation> emulation_;
    BYTE mode_ = 0;
    bool initialized_ = false;
    bool customizedDriver_ = false;
};

}  // namespace Qzpf
