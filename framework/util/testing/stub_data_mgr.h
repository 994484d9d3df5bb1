// A data manager for tests of code that reads settings and resource strings
// through the facade: options come from a device model manager (a
// qztest::FakeDeviceModelMgr, say) and strings from a resource handler; every
// other operation fails or answers nothing.
#pragma once

#include <string>

#include "framework/model/data_mgr.h"

namespace qztest {

// The forwarding methods need only the two pointers below, and the rest have fixed answers that do
// not depend on their arguments. A test that needs one more real answer can derive from this class
// and override that method. A pure virtual method added to the interface needs an override here as
// well, or the stub can no longer be instantiated.
class StubDataMgr : public Qzpf::IDataMgr {
  public:
    // Not owned: nothing here deletes it, so the test keeps the object alive for as long as the
    // stub may be asked. Null is allowed and makes the option getters fail. Being public, it can
    // be set directly or through SetDeviceModelMgr.
    Qzpf::IDeviceModelMgr* manager = nullptr;
    // Not owned either. While it is null, LoadResourceString returns false.
    Qzpf::IResourceHandler* resources = nullptr;

    // Replaces the pointer without touching the previous manager; passing null returns the stub to
    // its failing state.
    void SetDeviceModelMgr(Qzpf::IDeviceModelMgr* m) override { manager = m; }
    void SetResourceHandler(Qzpf::IResourceHandler* h) override { resources = h; }
    Qzpf::IDeviceModelMgr* GetDeviceModelMgr() override { return manager; }
    Qzpf::IResourceHandler* GetResourceHandler() override { return resources; }
    // The manager's own result is passed through unchanged, so a test sees its error codes too.
    // Without a manager `option` is left as the caller had it.
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        return manager != nullptr ? manager->GetOptionW(feature, option) : E_FAIL;
    }
    // Same rule as GetOptionW, for the narrow text.
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        return manager != nullptr ? manager->GetOption(feature, option) : E_FAIL;
    }
    // `value` is handed on unchecked; without a manager it is neither read nor written.
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        return manager != nullptr ? manager->GetOptionInt(feature, value) : E_FAIL;
    }
    bool LoadResourceString(std::u16string_view dllList, UINT id, std::u16string& text) override {
        // The null test comes first and short-circuits, so the handler is called only when there
        // is one. On false from a null handler `text` keeps its old content.
        return resources != nullptr && resources->LoadString(dllList, id, text);
    }

    // The setters from here to SetPrivateDevmode drop their argument. Nothing is stored, so the
    // matching getters further down still return null after a set, unlike those of the two
    // pointers above.
    void SetLayoutHandler(Qzpf::ILayoutHandler*) override {}
    void SetCstHandler(Qzpf::ICstHandler*) override {}
    void SetCoreHelperPS(IPrintCoreHelperPS*) override {}
    void SetCoreUIHelper(IPrintCoreUI2*, POEMUIOBJ) override {}
    void SetCoreHelperUni(IPrintCoreHelperUni*) override {}
    void SetPlugInDescription(Qzpf::CDeviceDescription_PlugIn*) override {}
    void SetPublicDevmode(DEVMODEW*) override {}
    void SetPrivateDevmode(std::span<BYTE>) override {}
    // E_FAIL matters here and in the other HRESULT methods: a plain 0 would be S_OK and count as
    // success. The output parameters are not written, so a caller has to test the result before it
    // uses them.
    HRESULT GetFeatureValue(const std::string&, BYTE*, DWORD*) override { return E_FAIL; }
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, PCSTR, PCSTR*) override { return E_FAIL; }
    // The result pointer is not filled either, so a caller must not look at it after the failure.
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                       DWORD*) override {
        return E_FAIL;
    }
    // The write side fails as well, even with a manager set: options can be read through the stub
    // but not changed through it. A test changes them on the manager itself.
    HRESULT SetFeatureValue(const std::string&, const BYTE*, DWORD) override { return E_FAIL; }
    HRESULT SetOptionW(const std::string&, const std::u16string&) override { return E_FAIL; }
    HRESULT SetOptionInt(const std::string&, LONG) override { return E_FAIL; }
    HRESULT SetOption(const std::string&, const std::string&) override { return E_FAIL; }
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION*, DWORD*) override { return E_FAIL; }
    HRESULT SetOptionSz(PCSTR, PCSTR, DWORD*) override { return E_FAIL; }
    // The four Change methods and TryChangeOption report that no change was made. They show no
    // message and never call the constraint handler they are given.
    bool ChangeOptionIntWithCaption(const std::string&, LONG, Qzpf::ICstHandler*, HWND) override {
        return false;
    }
    bool ChangeOptionInt(const std::string&, LONG, Qzpf::ICstHandler*,
                         Qzpf::CCstMessageCreator*) override {
        return false;
    }
    bool ChangeOptionWithCaption(const std::string&, const std::string&, Qzpf::ICstHandler*,
                                 HWND) override {
        return false;
    }
    bool ChangeOption(const std::string&, const std::string&, Qzpf::ICstHandler*,
                      Qzpf::CCstMessageCreator*) override {
        return false;
    }
    bool TryChangeOption(const std::string&, const std::string&, Qzpf::ICstHandler*) override {
        return false;
    }
    // The containers are left as they came in, not cleared; a caller that passes a filled list
    // still has its old entries after the failure.
    HRESULT GetFeatureNames(std::vector<std::string>&) override { return E_FAIL; }
    HRESULT GetFeatureNameList(std::list<std::string>&) override { return E_FAIL; }
    HRESULT EnumFeatures(const PCSTR**, DWORD*) override { return E_FAIL; }
    HRESULT GetOptionNames(const std::string&, std::vector<std::string>&, DWORD) override {
        return E_FAIL;
    }
    HRESULT GetOptionNameList(const std::string&, std::list<std::string>&, DWORD) override {
        return E_FAIL;
    }
    HRESULT GetGlobalAttributeString(const std::string&, std::string&) override { return E_FAIL; }
    // The type, data and size pointers stay unwritten, so a caller's uninitialised variables
    // remain so.
    HRESULT GetGlobalAttribute(PCSTR, DWORD*, const BYTE**, DWORD*) override { return E_FAIL; }
    HRESULT GetGlobalAttributes(PCSTR, Qzpf::CDDAttribute*) override { return E_FAIL; }
    HRESULT GetFeatureAttributeValues(const std::string&, const std::string&,
                                      std::vector<std::string>&) override {
        return E_FAIL;
    }
    HRESULT GetFeatureAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    HRESULT GetOptionAttributeValues(const std::string&, const std::string&, const std::string&,
                                     std::vector<std::string>&) override {
        return E_FAIL;
    }
    HRESULT GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    // The type and index queries return 0 for known and unknown names alike, so a test can't draw
    // anything from the number.
    DWORD GetFeatureType(const std::string&) override { return 0; }
    DWORD GetFeatureTypeSz(PCSTR) override { return 0; }
    DWORD GetInputType(const std::string&) override { return 0; }
    DWORD GetInputTypeSz(PCSTR) override { return 0; }
    DWORD GetOptionIndex(const std::string&, const std::string&) override { return 0; }
    DWORD GetOptionIndexSz(PCSTR, PCSTR) override { return 0; }
    // The bool forms of the display names signal failure with false, the Sz forms next to them
    // with E_FAIL; the text is untouched in both.
    bool GetFeatureDisplayName(const std::string&, std::u16string&) override { return false; }
    HRESULT GetFeatureDisplayNameSz(PCSTR, const BYTE**) override { return E_FAIL; }
    bool GetOptionDisplayName(const std::string&, const std::string&, std::u16string&) override {
        return false;
    }
    HRESULT GetOptionDisplayNameSz(PCSTR, PCSTR, const BYTE**) override { return E_FAIL; }
    // An empty unique_ptr, not an empty map: a caller has to test it before dereferencing.
    std::unique_ptr<Qzpf::SettingsMap> GetCurrentSettings() override { return {}; }
    // Accepts the settings and forgets them; the options read through the manager stay the same.
    void ApplySettings(const Qzpf::SettingsMap&) override {}
    // Saving and loading both report failure, and IsSettingsLoaded stays false whatever was called
    // before.
    bool SaveSettings(HANDLE, int) override { return false; }
    bool LoadSettings(HANDLE, int, bool, bool) override { return false; }
    void SetPrinterHandle(HANDLE) override {}
    // Null even after SetPrinterHandle, which discards its argument.
    HANDLE GetPrinterHandle() override { return {}; }
    bool IsSettingsLoaded() override { return false; }
    HRESULT GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_FAIL; }
    HRESULT SetFontSubstitution(PCWSTR, PCWSTR) override { return E_FAIL; }
    // Null even after SetPublicDevmode.
    DEVMODEW* GetPublicDevmode() override { return {}; }
    HRESULT GetDeviceFontNames(std::vector<std::string>&) override { return E_FAIL; }
    HRESULT GetSubstituteFontNames(const std::string&, std::vector<std::string>&) override {
        return E_FAIL;
    }
    HRESULT GetDeviceFontAttributeValues(const std::string&, const std::string&,
                                         std::vector<std::string>&) override {
        return E_FAIL;
    }
    HRESULT GetDeviceFontAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_FAIL;
    }
    // The layout queries that return bool all say false and add nothing to the lists, so code that
    // walks a layout tree through the stub finds no nodes.
    bool EnumResourceDlls(std::list<std::string>&) override { return false; }
    bool GetDefaultDll(const char*, std::u16string&) override { return false; }
    bool EnumTopLevels(const char*, std::list<std::string>&) override { return false; }
    bool EnumTabs(const char*, std::list<std::string>&) override { return false; }
    bool EnumDescendants(const char*, std::list<std::string>&, bool) override { return false; }
    bool EnumLayout(const char*, std::list<std::string>&, bool) override { return false; }
    bool GetLayoutResource(const char*, const char*, std::u16string&, UINT&) override {
        return false;
    }
    bool GetLayoutFeature(const char*, std::string&) override { return false; }
    bool EnumLayoutFeatures(const char*, std::vector<std::string>&) override { return false; }
    // With no layout behind the stub, 0 is the answer for any name.
    int GetLayoutTypeID(const char*) override { return 0; }
    bool GetLayoutAttrID(std::string&, const char*, const char*) override { return false; }
    int GetLayoutLevel(const char*) override { return 0; }
    HRESULT GetConstrainedFeatures(DWORD, DWORD, Qzpf::CCstFeaturesInfo&) override {
        return E_FAIL;
    }
    HRESULT GetConstrainedOptions(DWORD, DWORD, const char*, Qzpf::CCstOptionsInfo&) override {
        return E_FAIL;
    }
    // The two checks return 0 and leave the reason object as it was.
    LONG CheckConstraintDefault(DWORD, DWORD, const char*, const char*,
                                Qzpf::CWhyCstInfo&) override {
        return 0;
    }
    LONG CheckAllConstraints(DWORD, DWORD, const char*, const char*, Qzpf::CWhyCstInfo&) override {
        return 0;
    }
    // No solution is ever offered, so code under test takes its path for an unsolved constraint.
    bool SolveConstraintFor(DWORD, DWORD, const char*, const char*,
                            Qzpf::CFinalSolutionsInfo&) override {
        return false;
    }
    // No constraint state is held, so there is nothing to refresh and GetFeatureConstraintState
    // answers 0 before and after.
    void RefreshConstraintState() override {}
    LONG GetFeatureConstraintState(const char*) override { return 0; }
    bool EvaluateMacro(const char*, const char*, Qzpf::CstOptionSet&) override { return false; }
    // A null module: resource strings are to be had only through LoadResourceString and its
    // handler.
    HMODULE GetResourceModule(std::u16string_view, UINT, LPCWSTR, DWORD) override { return {}; }
    void SetResourceDirectory(std::u16string_view) override {}
    // Stays false even when a resource handler is set; only LoadResourceString asks it.
    bool LoadDefaultString(UINT, std::u16string&) override { return false; }
    bool LoadDefaultStringFrom(Qzpf::CDeviceDescription_PlugIn*, UINT, std::u16string&) override {
        return false;
    }
    // Null even after SetCstHandler, and likewise for the layout handler below.
    Qzpf::ICstHandler* GetCstHandler() override { return {}; }
    Qzpf::ILayoutHandler* GetLayoutHandler() override { return {}; }
};

}  // namespace qztest
