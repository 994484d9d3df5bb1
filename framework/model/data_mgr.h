// The data manager facade: the one object through which the configuration
// plug-in's sheets, controls, dialogs and print-time services read and write
// settings, layout elements, constraints and resource strings. It keeps no
// settings of its own and forwards to the device model manager, the layout
// handler, the constraint handler and the resource handler it is given; it
// owns none of them.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/constraints/cst_handler.h"
#include "framework/description/layout_handler.h"
#include "framework/description/resource_handler.h"
#include "framework/model/device_model_mgr.h"
#include "platform/com/print_core_ui.h"

namespace Qzpf {

// A forward declaration is enough here because the class is used just as a pointer parameter of
// ChangeOptionInt and ChangeOption. Code that creates one or calls into it needs the full
// definition.
class CCstMessageCreator;

// The longest value of the PostScript memory setting, in bytes.
inline constexpr size_t kMaxPSMemoryValue = 52;

// The abstract side of the facade. Every operation is pure virtual, so a method added here must
// also be overridden in CDataMgr, or that class can no longer be instantiated. Callers that hold
// an IDataMgr pointer, such as the customization adapters, work with whichever implementation they
// are given.
class IDataMgr {
  public:
    // Virtual, so that deleting an implementation through an IDataMgr pointer runs the derived
    // destructor.
    virtual ~IDataMgr() = default;

    // The setters take plain pointers and return nothing, so a caller gets no report from them.
    // Ownership stays with the caller: each object must stay alive for as long as the data manager
    // may still forward to it.
    virtual void SetDeviceModelMgr(IDeviceModelMgr* manager) = 0;
    virtual void SetLayoutHandler(ILayoutHandler* handler) = 0;
    virtual void SetCstHandler(ICstHandler* handler) = 0;
    virtual void SetResourceHandler(IResourceHandler* handler) = 0;
    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper) = 0;
    // The two arguments belong together: the methods of IPrintCoreUI2 take the driver's POEMUIOBJ
    // as their first argument, so a helper stored with the object of another call would address
    // the wrong driver UI instance.
    virtual void SetCoreUIHelper(IPrintCoreUI2* helper, POEMUIOBJ uiObject) = 0;
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper) = 0;
    virtual void SetPlugInDescription(CDeviceDescription_PlugIn* description) = 0;
    // A DEVMODEW is of variable length: dmSize gives its public part and dmDriverExtra the driver
    // data behind it. The pointer therefore comes without a separate size, and sizeof(DEVMODEW)
    // must not be taken as the length of the whole block.
    virtual void SetPublicDevmode(DEVMODEW* devmode) = 0;
    // The span is a view of the caller's bytes, with pointer and length together. It owns nothing,
    // and because its element type is not const the block can be written through it.
    virtual void SetPrivateDevmode(std::span<BYTE> block) = 0;
    // The value is raw bytes without a type, so its length has to travel with it: through a
    // pointer here, by value in SetFeatureValue.
    virtual HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) = 0;
    // The UTF-16 form of GetOption. On Windows char16_t and wchar_t have the same width but are
    // distinct types, so the text needs a cast before it goes to a Win32 function that takes a
    // PCWSTR.
    virtual HRESULT GetOptionW(const std::string& feature, std::u16string& option) = 0;
    virtual HRESULT GetOptionInt(const std::string& feature, LONG* value) = 0;
    // The option name comes back through the reference and the HRESULT tells whether the call
    // worked, so test the result before using the string.
    virtual HRESULT GetOption(const std::string& feature, std::string& option) = 0;
    // Works on a devmode and a size given in the call, not on one set earlier. The option is
    // returned as a pointer to const text, where GetOption fills a string of the caller's own.
    virtual HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                         PCSTR* option) = 0;
    // Takes a batch of feature and option pairs for the devmode passed in. The count is in pairs,
    // not bytes: an array of two PRINT_FEATURE_OPTION entries has a count of 2. The number written
    // and the result code come back separately from the HRESULT, so a caller can look at each.
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                               DWORD* result) = 0;
    // The bytes are const and the length is by value, so nothing is handed back except the
    // HRESULT.
    virtual HRESULT SetFeatureValue(const std::string& feature, const BYTE* data, DWORD length) = 0;
    virtual HRESULT SetOptionW(const std::string& feature, const std::u16string& option) = 0;
    virtual HRESULT SetOptionInt(const std::string& feature, LONG value) = 0;
    virtual HRESULT SetOption(const std::string& feature, const std::string& option) = 0;
    // One PRINT_FEATURE_OPTION carries both names, the feature and the option. SetOptionSz takes
    // the same two names as separate strings, and both report through an extra result value.
    virtual HRESULT SetOptionPair(const PRINT_FEATURE_OPTION* pair, DWORD* result) = 0;
    virtual HRESULT SetOptionSz(PCSTR feature, PCSTR option, DWORD* result) = 0;
    // The changes under the constraints: true when the change was made.
    virtual bool ChangeOptionIntWithCaption(const std::string& feature, LONG value,
                                            ICstHandler* handler, HWND owner) = 0;
    // Takes a message creator where the WithCaption form takes an owner window. The constraint
    // handler is an argument of the call, separate from the one given to SetCstHandler, so a
    // caller can choose the handler for each change.
    virtual bool ChangeOptionInt(const std::string& feature, LONG value, ICstHandler* handler,
                                 CCstMessageCreator* creator) = 0;
    virtual bool ChangeOptionWithCaption(const std::string& feature, const std::string& option,
                                         ICstHandler* handler, HWND owner) = 0;
    virtual bool ChangeOption(const std::string& feature, const std::string& option,
                              ICstHandler* handler, CCstMessageCreator* creator) = 0;
    // Has neither an owner window nor a message creator among its arguments, so the returned bool
    // is what the caller has to go by when the change is refused.
    virtual bool TryChangeOption(const std::string& feature, const std::string& option,
                                 ICstHandler* handler) = 0;
    virtual HRESULT GetFeatureNames(std::vector<std::string>& names) = 0;
    // The same question as GetFeatureNames with a std::list as the container. The two have
    // different names, as do GetOptionNames and GetOptionNameList, so a change to one of a pair
    // usually concerns the other.
    virtual HRESULT GetFeatureNameList(std::list<std::string>& names) = 0;
    // Returns a pointer to an array of C strings and its length. Read no further than the returned
    // count: the signature promises no closing null entry.
    virtual HRESULT EnumFeatures(const PCSTR** names, DWORD* count) = 0;
    virtual HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                                   DWORD filter) = 0;
    virtual HRESULT GetOptionNameList(const std::string& feature, std::list<std::string>& options,
                                      DWORD filter) = 0;
    virtual HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) = 0;
    // Returns an attribute as a type, a pointer and a size. The bytes don't say how they are to be
    // read, so look at the type before casting the pointer, and keep within the size. The data is
    // const and must not be changed in place.
    virtual HRESULT GetGlobalAttribute(PCSTR keyword, DWORD* type, const BYTE** data,
                                       DWORD* size) = 0;
    virtual HRESULT GetGlobalAttributes(PCSTR keyword, CDDAttribute* attributes) = 0;
    // The result is a vector because one attribute can hold several strings.
    // DataMgrCustomizeSource forwards its own request of the same name to this method.
    virtual HRESULT GetFeatureAttributeValues(const std::string& feature,
                                              const std::string& keyword,
                                              std::vector<std::string>& values) = 0;
    virtual HRESULT GetFeatureAttribute(PCSTR feature, PCSTR keyword, DWORD* type,
                                        const BYTE** data, DWORD* size) = 0;
    // Needs the feature as well as the option, since an option name is unique just within its
    // feature: two features can each have an option called "True".
    virtual HRESULT GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                             const std::string& keyword,
                                             std::vector<std::string>& values) = 0;
    virtual HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                                       const BYTE** data, DWORD* size) = 0;
    // The type is the return value itself, with no HRESULT beside it, so a failure has no separate
    // channel. The same holds for GetInputType and GetOptionIndex.
    virtual DWORD GetFeatureType(const std::string& feature) = 0;
    virtual DWORD GetFeatureTypeSz(PCSTR feature) = 0;
    virtual DWORD GetInputType(const std::string& feature) = 0;
    virtual DWORD GetInputTypeSz(PCSTR feature) = 0;
    // The index is an unsigned DWORD, so a test for a negative number can never detect a missing
    // option.
    virtual DWORD GetOptionIndex(const std::string& feature, const std::string& option) = 0;
    virtual DWORD GetOptionIndexSz(PCSTR feature, PCSTR option) = 0;
    virtual bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) = 0;
    // Hands back a byte pointer with no length beside it, whereas GetFeatureDisplayName fills a
    // UTF-16 string that knows its own size.
    virtual HRESULT GetFeatureDisplayNameSz(PCSTR feature, const BYTE** data) = 0;
    virtual bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                                      std::u16string& name) = 0;
    virtual HRESULT GetOptionDisplayNameSz(PCSTR feature, PCSTR option, const BYTE** data) = 0;
    // The caller owns the returned map. Together with ApplySettings, which takes a const reference
    // and leaves the map with the caller, this lets a caller take the settings, change them and
    // put them back later.
    virtual std::unique_ptr<SettingsMap> GetCurrentSettings() = 0;
    virtual void ApplySettings(const SettingsMap& settings) = 0;
    // The printer is an argument here and in LoadSettings, independent of the handle given to
    // SetPrinterHandle, so a caller has to pass the one it means.
    virtual bool SaveSettings(HANDLE printer, int storageKind) = 0;
    // The last two arguments are both bool, markLoaded first and reset second. The compiler
    // accepts them in the wrong order without a word, so check the order at each call.
    virtual bool LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool reset) = 0;
    virtual void SetPrinterHandle(HANDLE printer) = 0;
    virtual HANDLE GetPrinterHandle() = 0;
    virtual bool IsSettingsLoaded() = 0;
    // Font names are wide strings here, unlike the narrow feature and option names. The device
    // font comes back as a pointer to const text, not in a buffer of the caller's.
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
    virtual bool EnumResourceDlls(std::list<std::string>& names) = 0;
    // The string filled in can be passed on as the dllList of GetResourceModule or
    // LoadResourceString, because a std::u16string converts to the view they take.
    virtual bool GetDefaultDll(const char* kind, std::u16string& dlls) = 0;
    virtual bool EnumTopLevels(const char* hierarchy, std::list<std::string>& names) = 0;
    virtual bool EnumTabs(const char* hierarchy, std::list<std::string>& names) = 0;
    virtual bool EnumDescendants(const char* name, std::list<std::string>& names, bool sort) = 0;
    virtual bool EnumLayout(const char* name, std::list<std::string>& names,
                            bool documentOrder) = 0;
    // Yields a DLL string and a resource id as a pair. LoadResourceString and GetResourceModule
    // take the same two as input, and an id has meaning just within the DLL it belongs to.
    virtual bool GetLayoutResource(const char* name, const char* kind, std::u16string& dlls,
                                   UINT& id) = 0;
    virtual bool GetLayoutFeature(const char* name, std::string& feature) = 0;
    virtual bool EnumLayoutFeatures(const char* name, std::vector<std::string>& features) = 0;
    virtual int GetLayoutTypeID(const char* name) = 0;
    // The argument order differs from the neighbouring layout calls: the output comes first, then
    // the keyword, and the element's name last. Keyword and name are both const char*, so swapping
    // them still compiles.
    virtual bool GetLayoutAttrID(std::string& text, const char* keyword, const char* name) = 0;
    virtual int GetLayoutLevel(const char* name) = 0;
    virtual HRESULT GetConstrainedFeatures(DWORD context1, DWORD context2,
                                           CCstFeaturesInfo& features) = 0;
    virtual HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                          CCstOptionsInfo& options) = 0;
    // Answers in two parts: the return value is the action, and the info object carries the
    // conflicting feature and option records. DataMgrCustomizeAnswers passes 0 for both contexts
    // and reads the records with GetConflictList.
    virtual LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                        const char* option, CWhyCstInfo& why) = 0;
    virtual LONG CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                                     const char* option, CWhyCstInfo& why) = 0;
    // Test the returned bool before reading the solutions. DataMgrCustomizeAnswers does so and
    // takes nothing from the info object when the answer is false.
    virtual bool SolveConstraintFor(DWORD context1, DWORD context2, const char* feature,
                                    const char* option, CFinalSolutionsInfo& solutions) = 0;
    virtual void RefreshConstraintState() = 0;
    virtual LONG GetFeatureConstraintState(const char* feature) = 0;
    virtual bool EvaluateMacro(const char* expression, const char* feature,
                               CstOptionSet& options) = 0;
    // The list is a string view, which need not end in a null character, so an implementation must
    // copy it before passing it to a Win32 function that expects a terminated string. The resource
    // type is an LPCWSTR, as in FindResourceW, and may be an integer type packed into the pointer.
    virtual HMODULE GetResourceModule(std::u16string_view dllList, UINT id, LPCWSTR type,
                                      DWORD reserved) = 0;
    virtual void SetResourceDirectory(std::u16string_view folder) = 0;
    virtual bool LoadDefaultString(UINT id, std::u16string& text) = 0;
    // Names the description to use in the call itself, where LoadDefaultString has no such
    // argument and depends on what was set up before.
    virtual bool LoadDefaultStringFrom(CDeviceDescription_PlugIn* description, UINT id,
                                       std::u16string& text) = 0;
    virtual bool LoadResourceString(std::u16string_view dllList, UINT id, std::u16string& text) = 0;
    // The four getters give access to the objects behind the facade. They return plain pointers
    // without passing on ownership, so a caller must not delete what it gets.
    virtual IDeviceModelMgr* GetDeviceModelMgr() = 0;
    virtual ICstHandler* GetCstHandler() = 0;
    virtual ILayoutHandler* GetLayoutHandler() = 0;
    virtual IResourceHandler* GetResourceHandler() = 0;
};

// The concrete data manager. Its whole state is six plain pointers, so settings, devmodes, the
// printer handle and the plug-in description have no field here. The bitmap and PostScript memory
// methods at the end are not part of IDataMgr and can be called just through a CDataMgr.
class CDataMgr : public IDataMgr {
  public:
    // Leaves every pointer null through the field initializers, so the setters have to supply the
    // objects before the operations that depend on them are used.
    CDataMgr() = default;
    // A copy would share the same borrowed objects, yet a later setter call on one would not reach
    // the other. Deleting the copy operations also keeps the compiler from declaring moves, so
    // pass the manager by pointer or reference.
    CDataMgr(const CDataMgr&) = delete;
    CDataMgr& operator=(const CDataMgr&) = delete;
    // The fields are plain pointers, so destruction deletes nothing and calls no Release on the
    // COM helper. Lifetime and reference counts are the business of whoever supplied the objects.
    ~CDataMgr() override = default;

    void SetDeviceModelMgr(IDeviceModelMgr* manager) override;
    void SetLayoutHandler(ILayoutHandler* handler) override;
    void SetCstHandler(ICstHandler* handler) override;
    void SetResourceHandler(IResourceHandler* handler) override;
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;
    void SetCoreUIHelper(IPrintCoreUI2* helper, POEMUIOBJ uiObject) override;
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
    void SetPlugInDescription(CDeviceDescription_PlugIn* description) override;
    // The class has no devmode field, so GetPublicDevmode cannot answer from a member of its own.
    void SetPublicDevmode(DEVMODEW* devmode) override;
    void SetPrivateDevmode(std::span<BYTE> block) override;
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override;
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override;
    HRESULT GetOption(const std::string& feature, std::string& option) override;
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
    bool ChangeOptionIntWithCaption(const std::string& feature, LONG value, ICstHandler* handler,
                                    HWND owner) override;
    bool ChangeOptionInt(const std::string& feature, LONG value, ICstHandler* handler,
                         CCstMessageCreator* creator) override;
    bool ChangeOptionWithCaption(const std::string& feature, const std::string& option,
                                 ICstHandler* handler, HWND owner) override;
    bool ChangeOption(const std::string& feature, const std::string& option, ICstHandler* handler,
                      CCstMessageCreator* creator) override;
    bool TryChangeOption(const std::string& feature, const std::string& option,
                         ICstHandler* handler) override;
    HRESULT GetFeatureNames(std::vector<std::string>& names) override;
    HRESULT GetFeatureNameList(std::list<std::string>& names) override;
    HRESULT EnumFeatures(const PCSTR** names, DWORD* count) override;
    HRESULT GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                           DWORD filter) override;
    HRESULT GetOptionNameList(const std::string& feature, std::list<std::string>& options,
                              DWORD filter) override;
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
    // No member here holds the handle, and the destructor does not close it.
    void SetPrinterHandle(HANDLE printer) override;
    HANDLE GetPrinterHandle() override;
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
    bool EnumResourceDlls(std::list<std::string>& names) override;
    bool GetDefaultDll(const char* kind, std::u16string& dlls) override;
    bool EnumTopLevels(const char* hierarchy, std::list<std::string>& names) override;
    bool EnumTabs(const char* hierarchy, std::list<std::string>& names) override;
    bool EnumDescendants(const char* name, std::list<std::string>& names, bool sort) override;
    bool EnumLayout(const char* name, std::list<std::string>& names, bool documentOrder) override;
    bool GetLayoutResource(const char* name, const char* kind, std::u16string& dlls,
                           UINT& id) override;
    bool GetLayoutFeature(const char* name, std::string& feature) override;
    bool EnumLayoutFeatures(const char* name, std::vector<std::string>& features) override;
    int GetLayoutTypeID(const char* name) override;
    bool GetLayoutAttrID(std::string& text, const char* keyword, const char* name) override;
    int GetLayoutLevel(const char* name) override;
    HRESULT GetConstrainedFeatures(DWORD context1, DWORD context2,
                                   CCstFeaturesInfo& features) override;
    HRESULT GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                  CCstOptionsInfo& options) override;
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    LONG CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                             const char* option, CWhyCstInfo& why) override;
    bool SolveConstraintFor(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
    void RefreshConstraintState() override;
    LONG GetFeatureConstraintState(const char* feature) override;
    bool EvaluateMacro(const char* expression, const char* feature, CstOptionSet& options) override;
    HMODULE GetResourceModule(std::u16string_view dllList, UINT id, LPCWSTR type,
                              DWORD reserved) override;
    void SetResourceDirectory(std::u16string_view folder) override;
    bool LoadDefaultString(UINT id, std::u16string& text) override;
    bool LoadDefaultStringFrom(CDeviceDescription_PlugIn* description, UINT id,
                               std::u16string& text) override;
    bool LoadResourceString(std::u16string_view dllList, UINT id, std::u16string& text) override;
    IDeviceModelMgr* GetDeviceModelMgr() override;
    ICstHandler* GetCstHandler() override;
    ILayoutHandler* GetLayoutHandler() override;
    IResourceHandler* GetResourceHandler() override;

    // A DLL name and a resource id, an '@' id evaluated as a constraint macro.
    virtual HRESULT GetFeatureBitmapAttribute(const std::string& feature,
                                              const std::string& keyword,
                                              std::vector<std::string>& values);
    // The option form of the bitmap lookup above: it needs the feature too, and uses the same
    // vector for its answer. Being virtual, both lookups can be replaced in a derived class.
    virtual HRESULT GetOptionBitmapAttribute(const std::string& feature, const std::string& option,
                                             const std::string& keyword,
                                             std::vector<std::string>& values);
    // The core driver's own "%PSMemory" setting; a value over
    // kMaxPSMemoryValue bytes is refused with E_INVALIDARG.
    virtual HRESULT SetUsedPSMemory(const std::string& value, DWORD* result);

  private:
    // Borrowed and null until set, like the three handlers below. The pointer must be replaced or
    // left unused once the object behind it is gone.
    IDeviceModelMgr* manager_ = nullptr;
    ICstHandler* cstHandler_ = nullptr;
    ILayoutHandler* layoutHandler_ = nullptr;
    IResourceHandler* resourceHandler_ = nullptr;
    // The driver's COM interface for UI work. It is held as a raw pointer, so storing it here does
    // not add a reference by itself.
    IPrintCoreUI2* coreUI_ = nullptr;
    // The context object that goes with coreUI_. Keep both from the same SetCoreUIHelper call.
    POEMUIOBJ uiObject_ = nullptr;
};

}  // namespace Qzpf
