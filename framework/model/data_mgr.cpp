/*
 * Offers one front for a device model manager, a layout handler, a constraint handler and a
 * resource handler, which are set from outside and reached through four accessors. Most calls go
 * straight to one of them with the same arguments, so the matching setter has to run first. Three
 * paths do more: writing UsedPSMemory by SetOption, SetOptions, SetOptionPair or SetOptionSz goes
 * to the core driver's UI helper, bitmap attributes are split into DLL and id with macros
 * resolved, and the ChangeOption family lets a constraint action carry out the change.
 */
#include "framework/model/data_mgr.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "framework/constraints/cst_message_creator.h"

namespace Qzpf {

namespace {

// The feature name whose writes are diverted to SetUsedPSMemory. It is compared exactly, with
// case.
constexpr char kUsedPSMemory[] = "UsedPSMemory";
// The core driver's own name for the setting, with its terminator.
constexpr char kPSMemoryKeyword[] = "%PSMemory";
// Room for the keyword with its terminator (10 bytes), the longest value and two closing zeros.
constexpr size_t kPSMemoryBufferSize = 64;
constexpr size_t kPSMemoryValueOffset = sizeof kPSMemoryKeyword;
// Ties the limit declared elsewhere to this buffer: 10 + 52 + 2 = 64. Changing the keyword, the
// limit or the buffer alone stops the build, so SetUsedPSMemory cannot write past the end.
static_assert(kPSMemoryValueOffset + kMaxPSMemoryValue + 2 == kPSMemoryBufferSize);

// Accepts null, because feature names arrive here unchecked from the caller's pairs.
bool IsUsedPSMemory(PCSTR feature) {
    return feature != nullptr && std::strcmp(feature, kUsedPSMemory) == 0;
}

// Splits a bitmap reference "<dll>=<id>"; a text without '=' names both.
void SplitBitmapReference(const std::string& value, std::string& dll, std::string& id) {
    // Only the first '=' separates: "a.dll=12" gives "a.dll" and "12", while "a=b=c" gives "a" and
    // "b=c". A plain "12" gives "12" twice.
    const size_t equals = value.find('=');
    if (equals == std::string::npos) {
        dll = value;
        id = value;
        return;
    }
    dll = value.substr(0, equals);
    id = value.substr(equals + 1);
}

// An id "@<macro>" becomes the first value of the macro. A macro that
// gives no value leaves no id to load: the attribute is refused rather than
// handed out with the macro's own text.
bool ResolveMacroId(ICstHandler* handler, std::string& id) {
    // Ordinary ids, and an empty one, pass unchanged and need no handler; a missing handler
    // matters only for a macro.
    if (id.empty() || id.front() != '@') return true;
    if (handler == nullptr) return false;
    CstOptionSet result;
    // The text goes to the handler with its '@' and with an empty feature name. The id is replaced
    // only after this succeeds, so a refused macro leaves it as it was.
    if (!handler->EvaluateMacro(id.c_str(), "", result) || result.empty()) return false;
    id = result.front();
    return true;
}

}  // namespace

// Only the pointer changes. Helpers, DEVMODEs and the description set earlier went to the manager
// of that time and are not passed on to a new one, so set the manager first.
void CDataMgr::SetDeviceModelMgr(IDeviceModelMgr* manager) {
    manager_ = manager;
}
// Also needed by the two WithCaption methods, which ask it for the string DLL.
void CDataMgr::SetLayoutHandler(ILayoutHandler* handler) {
    layoutHandler_ = handler;
}
// Used for the constraint queries and for macros in bitmap ids. The ChangeOption family does not
// use it but works with the handler it is given.
void CDataMgr::SetCstHandler(ICstHandler* handler) {
    cstHandler_ = handler;
}
void CDataMgr::SetResourceHandler(IResourceHandler* handler) {
    resourceHandler_ = handler;
}
// Handed on at once and not kept here, so the manager must already be set.
void CDataMgr::SetCoreHelperPS(IPrintCoreHelperPS* helper) {
    GetDeviceModelMgr()->SetCoreHelperPS(helper);
}
// Kept here, unlike the other helpers, because SetUsedPSMemory calls it directly. The helper and
// the object passed back to it are replaced together so that they stay a pair.
void CDataMgr::SetCoreUIHelper(IPrintCoreUI2* helper, POEMUIOBJ uiObject) {
    coreUI_ = helper;
    uiObject_ = uiObject;
}
void CDataMgr::SetCoreHelperUni(IPrintCoreHelperUni* helper) {
    GetDeviceModelMgr()->SetCoreHelperUni(helper);
}
void CDataMgr::SetPlugInDescription(CDeviceDescription_PlugIn* description) {
    GetDeviceModelMgr()->SetPlugInDescription(description);
}
void CDataMgr::SetPublicDevmode(DEVMODEW* devmode) {
    GetDeviceModelMgr()->SetPublicDevmode(devmode);
}
void CDataMgr::SetPrivateDevmode(std::span<BYTE> block) {
    GetDeviceModelMgr()->SetPrivateDevmode(block);
}

HRESULT CDataMgr::GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) {
    return GetDeviceModelMgr()->GetFeatureValue(feature, buffer, size);
}
HRESULT CDataMgr::GetOptionW(const std::string& feature, std::u16string& option) {
    return GetDeviceModelMgr()->GetOptionW(feature, option);
}
HRESULT CDataMgr::GetOptionInt(const std::string& feature, LONG* value) {
    return GetDeviceModelMgr()->GetOptionInt(feature, value);
}
// Reads are not diverted: a read of UsedPSMemory goes to the manager like any other feature.
HRESULT CDataMgr::GetOption(const std::string& feature, std::string& option) {
    return GetDeviceModelMgr()->GetOption(feature, option);
}
HRESULT CDataMgr::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                       PCSTR* option) {
    return GetDeviceModelMgr()->GetOptionFromDevmode(devmode, size, feature, option);
}

HRESULT CDataMgr::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                             const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                             DWORD* result) {
    // The null and count tests come before pairs[0] is touched. The first pair alone decides the
    // route; otherwise the whole list goes to the manager.
    if (pairs != nullptr && count > 0 && IsUsedPSMemory(pairs[0].pszFeature)) {
        DWORD scratch = 0;
        // A null option counts as the empty text, since building a std::string from null is not
        // allowed.
        return SetUsedPSMemory(pairs[0].pszOption != nullptr ? pairs[0].pszOption : "",
                               result != nullptr ? result : &scratch);
    }
    return GetDeviceModelMgr()->SetOptions(devmode, size, resolveConflicts, pairs, count,
                                           pairsWritten, result);
}

HRESULT CDataMgr::SetFeatureValue(const std::string& feature, const BYTE* data, DWORD length) {
    return GetDeviceModelMgr()->SetFeatureValue(feature, data, length);
}
HRESULT CDataMgr::SetOptionW(const std::string& feature, const std::u16string& option) {
    return GetDeviceModelMgr()->SetOptionW(feature, option);
}
HRESULT CDataMgr::SetOptionInt(const std::string& feature, LONG value) {
    return GetDeviceModelMgr()->SetOptionInt(feature, value);
}

// The name decides the route: UsedPSMemory goes to the core UI helper, and everything else to the
// manager. The core's result flags have no way out of this signature, so they end in scratch.
HRESULT CDataMgr::SetOption(const std::string& feature, const std::string& option) {
    if (feature == kUsedPSMemory) {
        DWORD scratch = 0;
        return SetUsedPSMemory(option, &scratch);
    }
    return GetDeviceModelMgr()->SetOption(feature, option);
}

// Makes the same choice for a single pair. A null pair is not looked into here but left to the
// manager.
HRESULT CDataMgr::SetOptionPair(const PRINT_FEATURE_OPTION* pair, DWORD* result) {
    if (pair != nullptr && IsUsedPSMemory(pair->pszFeature)) {
        DWORD scratch = 0;
        return SetUsedPSMemory(pair->pszOption != nullptr ? pair->pszOption : "",
                               result != nullptr ? result : &scratch);
    }
    return GetDeviceModelMgr()->SetOptionPair(pair, result);
}

// The C string form of that choice; IsUsedPSMemory copes with a null feature.
HRESULT CDataMgr::SetOptionSz(PCSTR feature, PCSTR option, DWORD* result) {
    if (IsUsedPSMemory(feature)) {
        DWORD scratch = 0;
        return SetUsedPSMemory(option != nullptr ? option : "",
                               result != nullptr ? result : &scratch);
    }
    return GetDeviceModelMgr()->SetOptionSz(feature, option, result);
}

// Like ChangeOptionInt, but builds the message creator itself from the layout's "String" DLL and
// the owner window. A failed DLL lookup does not stop the change. The creator lives on the stack,
// so it must not be kept beyond this call.
bool CDataMgr::ChangeOptionIntWithCaption(const std::string& feature, LONG value,
                                          ICstHandler* handler, HWND owner) {
    std::u16string dll;
    GetDefaultDll("String", dll);
    CCstMessageCreator creator(this, dll, owner);
    return ChangeOptionInt(feature, value, handler, &creator);
}

// Turns the number into its decimal option name and continues as a text change: 300 becomes "300".
bool CDataMgr::ChangeOptionInt(const std::string& feature, LONG value, ICstHandler* handler,
                               CCstMessageCreator* creator) {
    // The longest 32-bit value, "-2147483648", has 11 characters, and the terminator makes 12.
    char text[12];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return ChangeOption(feature, text, handler, creator);
}

// The text counterpart of ChangeOptionIntWithCaption; the creator is again valid for this one
// call.
bool CDataMgr::ChangeOptionWithCaption(const std::string& feature, const std::string& option,
                                       ICstHandler* handler, HWND owner) {
    std::u16string dll;
    GetDefaultDll("String", dll);
    CCstMessageCreator creator(this, dll, owner);
    return ChangeOption(feature, option, handler, &creator);
}

// Nothing is written here directly. The handler chooses an action for the wanted option and notes
// its reasons in `why`; the action then works on the manager, with the creator at hand for
// messages. False means no handler, no action, or an action that did not succeed.
bool CDataMgr::ChangeOption(const std::string& feature, const std::string& option,
                            ICstHandler* handler, CCstMessageCreator* creator) {
    if (handler == nullptr) return false;
    CWhyCstInfo why;
    // The unique_ptr takes over the action the handler created and deletes it on every way out.
    std::unique_ptr<CConstraintAction> action(
        handler->CreateConstraintActionFor(feature.c_str(), option.c_str(), why));
    if (!action) return false;
    return action->Execute(feature.c_str(), option.c_str(), GetDeviceModelMgr(), why, handler,
                           creator);
}

// Chooses the action as ChangeOption does but calls TrySolve, which gets neither the reasons nor a
// message creator. Here `why` serves only the handler's signature.
bool CDataMgr::TryChangeOption(const std::string& feature, const std::string& option,
                               ICstHandler* handler) {
    if (handler == nullptr) return false;
    CWhyCstInfo why;
    std::unique_ptr<CConstraintAction> action(
        handler->CreateConstraintActionFor(feature.c_str(), option.c_str(), why));
    if (!action) return false;
    return action->TrySolve(feature.c_str(), option.c_str(), GetDeviceModelMgr(), handler);
}

HRESULT CDataMgr::GetFeatureNames(std::vector<std::string>& names) {
    return GetDeviceModelMgr()->GetFeatureNames(names);
}
HRESULT CDataMgr::GetFeatureNameList(std::list<std::string>& names) {
    return GetDeviceModelMgr()->GetFeatureNameList(names);
}
HRESULT CDataMgr::EnumFeatures(const PCSTR** names, DWORD* count) {
    return GetDeviceModelMgr()->EnumFeatures(names, count);
}
HRESULT CDataMgr::GetOptionNames(const std::string& feature, std::vector<std::string>& options,
                                 DWORD filter) {
    return GetDeviceModelMgr()->GetOptionNames(feature, options, filter);
}
HRESULT CDataMgr::GetOptionNameList(const std::string& feature, std::list<std::string>& options,
                                    DWORD filter) {
    return GetDeviceModelMgr()->GetOptionNameList(feature, options, filter);
}
HRESULT CDataMgr::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    return GetDeviceModelMgr()->GetGlobalAttributeString(keyword, text);
}
HRESULT CDataMgr::GetGlobalAttribute(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) {
    return GetDeviceModelMgr()->GetGlobalAttribute(keyword, type, data, size);
}
HRESULT CDataMgr::GetGlobalAttributes(PCSTR keyword, CDDAttribute* attributes) {
    return GetDeviceModelMgr()->GetGlobalAttributes(keyword, attributes);
}

HRESULT CDataMgr::GetFeatureAttributeValues(const std::string& feature, const std::string& keyword,
                                            std::vector<std::string>& values) {
    // The keywords must match exactly, with the star and the colon. These two hold a DLL and an id
    // that may be a macro; other keywords come from the manager as they are.
    if (keyword == "*Bitmap:" || keyword == "*Bitmap2:")
        return GetFeatureBitmapAttribute(feature, keyword, values);
    return GetDeviceModelMgr()->GetFeatureAttributeValues(feature, keyword, values);
}

// Passes on the manager's typed block even for bitmap keywords, so a macro id is not resolved at
// this level. Use GetFeatureAttributeValues for a resolved one.
HRESULT CDataMgr::GetFeatureAttribute(PCSTR feature, PCSTR keyword, DWORD* type, const BYTE** data,
                                      DWORD* size) {
    return GetDeviceModelMgr()->GetFeatureAttribute(feature, keyword, type, data, size);
}

HRESULT CDataMgr::GetOptionAttributeValues(const std::string& feature, const std::string& option,
                                           const std::string& keyword,
                                           std::vector<std::string>& values) {
    // Options have "*Icon:" as a third bitmap keyword, which the feature form does not divert.
    if (keyword == "*Bitmap:" || keyword == "*Bitmap2:" || keyword == "*Icon:")
        return GetOptionBitmapAttribute(feature, option, keyword, values);
    return GetDeviceModelMgr()->GetOptionAttributeValues(feature, option, keyword, values);
}

// As with the feature form, a bitmap reference is neither split nor resolved on this path.
HRESULT CDataMgr::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                                     const BYTE** data, DWORD* size) {
    return GetDeviceModelMgr()->GetOptionAttribute(feature, option, keyword, type, data, size);
}
DWORD CDataMgr::GetFeatureType(const std::string& feature) {
    return GetDeviceModelMgr()->GetFeatureType(feature);
}
DWORD CDataMgr::GetFeatureTypeSz(PCSTR feature) {
    return GetDeviceModelMgr()->GetFeatureTypeSz(feature);
}
DWORD CDataMgr::GetInputType(const std::string& feature) {
    return GetDeviceModelMgr()->GetInputType(feature);
}
DWORD CDataMgr::GetInputTypeSz(PCSTR feature) {
    return GetDeviceModelMgr()->GetInputTypeSz(feature);
}
DWORD CDataMgr::GetOptionIndex(const std::string& feature, const std::string& option) {
    return GetDeviceModelMgr()->GetOptionIndex(feature, option);
}
DWORD CDataMgr::GetOptionIndexSz(PCSTR feature, PCSTR option) {
    return GetDeviceModelMgr()->GetOptionIndexSz(feature, option);
}
bool CDataMgr::GetFeatureDisplayName(const std::string& feature, std::u16string& name) {
    return GetDeviceModelMgr()->GetFeatureDisplayName(feature, name);
}
HRESULT CDataMgr::GetFeatureDisplayNameSz(PCSTR feature, const BYTE** data) {
    return GetDeviceModelMgr()->GetFeatureDisplayNameSz(feature, data);
}
bool CDataMgr::GetOptionDisplayName(const std::string& feature, const std::string& option,
                                    std::u16string& name) {
    return GetDeviceModelMgr()->GetOptionDisplayName(feature, option, name);
}
HRESULT CDataMgr::GetOptionDisplayNameSz(PCSTR feature, PCSTR option, const BYTE** data) {
    return GetDeviceModelMgr()->GetOptionDisplayNameSz(feature, option, data);
}
// The caller owns the map it gets and can hand it to ApplySettings later.
std::unique_ptr<SettingsMap> CDataMgr::GetCurrentSettings() {
    return GetDeviceModelMgr()->GetCurrentSettings();
}
// Goes to the manager as one block and does not pass through SetOption or ChangeOption of this
// class, so neither the UsedPSMemory route nor a constraint action starts here.
void CDataMgr::ApplySettings(const SettingsMap& settings) {
    GetDeviceModelMgr()->ApplySettings(settings);
}
// Works with the printer given in the call; the handle from SetPrinterHandle is not put in its
// place here. LoadSettings does the same.
bool CDataMgr::SaveSettings(HANDLE printer, int storageKind) {
    return GetDeviceModelMgr()->SaveSettings(printer, storageKind);
}
bool CDataMgr::LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool reset) {
    return GetDeviceModelMgr()->LoadSettings(printer, storageKind, markLoaded, reset);
}
void CDataMgr::SetPrinterHandle(HANDLE printer) {
    GetDeviceModelMgr()->SetPrinterHandle(printer);
}
HANDLE CDataMgr::GetPrinterHandle() {
    return GetDeviceModelMgr()->GetPrinterHandle();
}
bool CDataMgr::IsSettingsLoaded() {
    return GetDeviceModelMgr()->IsSettingsLoaded();
}
HRESULT CDataMgr::GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) {
    return GetDeviceModelMgr()->GetFontSubstitution(trueTypeFont, deviceFont);
}
HRESULT CDataMgr::SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) {
    return GetDeviceModelMgr()->SetFontSubstitution(trueTypeFont, deviceFont);
}
DEVMODEW* CDataMgr::GetPublicDevmode() {
    return GetDeviceModelMgr()->GetPublicDevmode();
}
HRESULT CDataMgr::GetDeviceFontNames(std::vector<std::string>& names) {
    return GetDeviceModelMgr()->GetDeviceFontNames(names);
}
HRESULT CDataMgr::GetSubstituteFontNames(const std::string& deviceFont,
                                         std::vector<std::string>& names) {
    return GetDeviceModelMgr()->GetSubstituteFontNames(deviceFont, names);
}
HRESULT CDataMgr::GetDeviceFontAttributeValues(const std::string& font, const std::string& keyword,
                                               std::vector<std::string>& values) {
    return GetDeviceModelMgr()->GetDeviceFontAttributeValues(font, keyword, values);
}
HRESULT CDataMgr::GetDeviceFontAttribute(PCSTR font, PCSTR keyword, DWORD* type, const BYTE** data,
                                         DWORD* size) {
    return GetDeviceModelMgr()->GetDeviceFontAttribute(font, keyword, type, data, size);
}

// From here to GetLayoutLevel the layout handler answers, and the device model manager is not
// involved.
bool CDataMgr::EnumResourceDlls(std::list<std::string>& names) {
    return GetLayoutHandler()->EnumResourceDlls(names);
}
// The WithCaption methods call this with the kind "String" to find the DLL for their messages.
bool CDataMgr::GetDefaultDll(const char* kind, std::u16string& dlls) {
    return GetLayoutHandler()->GetDefaultDll(kind, dlls);
}
bool CDataMgr::EnumTopLevels(const char* hierarchy, std::list<std::string>& names) {
    return GetLayoutHandler()->EnumTopLevels(hierarchy, names);
}
bool CDataMgr::EnumTabs(const char* hierarchy, std::list<std::string>& names) {
    return GetLayoutHandler()->EnumTabs(hierarchy, names);
}
bool CDataMgr::EnumDescendants(const char* name, std::list<std::string>& names, bool sort) {
    return GetLayoutHandler()->EnumDescendants(name, names, sort);
}
bool CDataMgr::EnumLayout(const char* name, std::list<std::string>& names, bool documentOrder) {
    return GetLayoutHandler()->EnumLayout(name, names, documentOrder);
}
// The DLL list and id it fills have the types that GetResourceModule and LoadResourceString take.
bool CDataMgr::GetLayoutResource(const char* name, const char* kind, std::u16string& dlls,
                                 UINT& id) {
    return GetLayoutHandler()->GetResource(name, kind, dlls, id);
}
bool CDataMgr::GetLayoutFeature(const char* name, std::string& feature) {
    return GetLayoutHandler()->GetFeature(name, feature);
}
// Asks the layout handler which features belong to a layout name; EnumFeatures without "Layout" in
// its name asks the device model instead.
bool CDataMgr::EnumLayoutFeatures(const char* name, std::vector<std::string>& features) {
    return GetLayoutHandler()->EnumFeatures(name, features);
}
int CDataMgr::GetLayoutTypeID(const char* name) {
    return GetLayoutHandler()->GetLayoutTypeID(name);
}
bool CDataMgr::GetLayoutAttrID(std::string& text, const char* keyword, const char* name) {
    return GetLayoutHandler()->GetLayoutAttrID(text, keyword, name);
}
int CDataMgr::GetLayoutLevel(const char* name) {
    return GetLayoutHandler()->GetLayoutLevel(name);
}

// This and the constraint calls below use the handler from SetCstHandler without a null test,
// whereas ChangeOption tests the handler passed to it.
HRESULT CDataMgr::GetConstrainedFeatures(DWORD context1, DWORD context2,
                                         CCstFeaturesInfo& features) {
    return GetCstHandler()->GetConstrainedFeatures(context1, context2, features);
}
HRESULT CDataMgr::GetConstrainedOptions(DWORD context1, DWORD context2, const char* feature,
                                        CCstOptionsInfo& options) {
    return GetCstHandler()->GetConstrainedOptions(context1, context2, feature, options);
}
LONG CDataMgr::CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                      const char* option, CWhyCstInfo& why) {
    return GetCstHandler()->CheckConstraintDefault(context1, context2, feature, option, why);
}
LONG CDataMgr::CheckAllConstraints(DWORD context1, DWORD context2, const char* feature,
                                   const char* option, CWhyCstInfo& why) {
    return GetCstHandler()->CheckAllConstraints(context1, context2, feature, option, why);
}
bool CDataMgr::SolveConstraintFor(DWORD context1, DWORD context2, const char* feature,
                                  const char* option, CFinalSolutionsInfo& solutions) {
    return GetCstHandler()->SolveConstraintFor(context1, context2, feature, option, solutions);
}
void CDataMgr::RefreshConstraintState() {
    GetCstHandler()->RefreshConstraintState();
}
LONG CDataMgr::GetFeatureConstraintState(const char* feature) {
    return GetCstHandler()->GetFeatureConstraintState(feature);
}
// The caller names the feature the macro is evaluated for. Bitmap ids do not come through here:
// ResolveMacroId calls the handler itself with an empty feature.
bool CDataMgr::EvaluateMacro(const char* expression, const char* feature, CstOptionSet& options) {
    return GetCstHandler()->EvaluateMacro(expression, feature, options);
}

HMODULE CDataMgr::GetResourceModule(std::u16string_view dllList, UINT id, LPCWSTR type,
                                    DWORD reserved) {
    return GetResourceHandler()->GetModule(dllList, id, type, reserved);
}
void CDataMgr::SetResourceDirectory(std::u16string_view folder) {
    GetResourceHandler()->SetDirectory(folder);
}
// Needs two of the handlers: the manager supplies the current plug-in description, and the
// resource handler loads the text with it.
bool CDataMgr::LoadDefaultString(UINT id, std::u16string& text) {
    return GetResourceHandler()->LoadDefaultString(GetDeviceModelMgr()->GetPlugInDescription(), id,
                                                   text);
}
// For a description the caller already has; the device model manager is not asked.
bool CDataMgr::LoadDefaultStringFrom(CDeviceDescription_PlugIn* description, UINT id,
                                     std::u16string& text) {
    return GetResourceHandler()->LoadDefaultString(description, id, text);
}
bool CDataMgr::LoadResourceString(std::u16string_view dllList, UINT id, std::u16string& text) {
    return GetResourceHandler()->LoadString(dllList, id, text);
}

// Methods of this class reach the manager through this accessor. It gives null until one is set,
// and the forwarding calls do not test for that.
IDeviceModelMgr* CDataMgr::GetDeviceModelMgr() {
    return manager_;
}
// Null is acceptable to the bitmap methods as long as the id is not a macro.
ICstHandler* CDataMgr::GetCstHandler() {
    return cstHandler_;
}
ILayoutHandler* CDataMgr::GetLayoutHandler() {
    return layoutHandler_;
}
IResourceHandler* CDataMgr::GetResourceHandler() {
    return resourceHandler_;
}

// The manager gives DLL and id as separate entries here. For "a.dll" and "@M", where the macro's
// first value is "120", it appends "a.dll" and "120". The caller's list is extended, not cleared,
// and stays untouched on failure.
HRESULT CDataMgr::GetFeatureBitmapAttribute(const std::string& feature, const std::string& keyword,
                                            std::vector<std::string>& values) {
    std::vector<std::string> found;
    const HRESULT hr = GetDeviceModelMgr()->GetFeatureAttributeValues(feature, keyword, found);
    if (FAILED(hr)) return hr;
    // Both entries are needed, and entries after the second are ignored.
    if (found.size() < 2) return E_FAIL;
    std::string id = found[1];
    if (!ResolveMacroId(GetCstHandler(), id)) return E_FAIL;
    // Appended only after the id is resolved, so the caller never gets half a pair.
    values.push_back(found[0]);
    values.push_back(id);
    return S_OK;
}

// For options the manager gives one text such as "a.dll=12", which is split here into the same two
// entries, DLL then id, that the feature form appends. The same rule holds for failures: nothing
// is appended.
HRESULT CDataMgr::GetOptionBitmapAttribute(const std::string& feature, const std::string& option,
                                           const std::string& keyword,
                                           std::vector<std::string>& values) {
    std::vector<std::string> found;
    const HRESULT hr =
        GetDeviceModelMgr()->GetOptionAttributeValues(feature, option, keyword, found);
    if (FAILED(hr)) return hr;
    // Exactly one text is expected, since a second would leave open which reference is meant.
    if (found.size() != 1) return E_FAIL;
    std::string dll;
    std::string id;
    SplitBitmapReference(found[0], dll, id);
    // Only the id part is resolved; the DLL part is passed on as it was written.
    if (!ResolveMacroId(GetCstHandler(), id)) return E_FAIL;
    values.push_back(dll);
    values.push_back(id);
    return S_OK;
}

// Writes the value through the core driver's UI helper as a multi-string: keyword, zero, value,
// zero, and one more zero to close the list. The length limit is tested first, so a value that is
// too long gives E_INVALIDARG even when no helper is set.
HRESULT CDataMgr::SetUsedPSMemory(const std::string& value, DWORD* result) {
    // The value must fit the core driver's buffer with the two terminators
    // that end it and the multi-string.
    if (value.size() > kMaxPSMemoryValue) return E_INVALIDARG;
    if (coreUI_ == nullptr) return E_FAIL;
    // The zero fill matters: the value is copied without a terminator, and the two closing zeros
    // are the untouched bytes behind it.
    std::array<char, kPSMemoryBufferSize> buffer{};
    // sizeof includes the keyword's terminator, so the value starts right behind it at offset 10.
    std::memcpy(buffer.data(), kPSMemoryKeyword, sizeof kPSMemoryKeyword);
    std::memcpy(buffer.data() + kPSMemoryValueOffset, value.data(), value.size());
    DWORD scratch = 0;
    // The 12 is the keyword with its terminator (10) plus the two closing zeros. "4096" gives 4 +
    // 12 = 16 bytes, an empty value 12, and the longest value, 52 characters, fills all 64. If the
    // keyword changes, this number has to change with it.
    return coreUI_->SetOptions(uiObject_, SETOPTIONS_FLAG_KEEP_CONFLICT, buffer.data(),
                               static_cast<DWORD>(value.size() + 12),
                               result != nullptr ? result : &scratch);
}

}  // namespace Qzpf
