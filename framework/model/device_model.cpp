// Base answers of the device model: success without work for the feature and
// option operations, failure for keyword attributes and device fonts.
#include "framework/model/device_model.h"

namespace Qzpf {

// Virtual, so that an owner holding a unique_ptr to CDeviceModel destroys the derived model
// completely.
CDeviceModel::~CDeviceModel() = default;

// The list is neither cleared nor extended; the caller keeps what it passed in.
HRESULT CDeviceModel::EnumFeatureNodes(std::vector<DqdNodeRef>&) {
    return S_OK;
}
HRESULT CDeviceModel::Reserved1() {
    return S_OK;
}
// Success is answered without writing the names or the count. A caller has to initialise both
// before the call, for example to null and 0, to recognise that nothing was listed.
HRESULT CDeviceModel::EnumFeatures(const PCSTR**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::EnumOptionsOfNode(const DqdNodeRef*, const PCSTR**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::EnumOptions(PCSTR, const PCSTR**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::GetFontSubstitution(PCWSTR, PCWSTR*) {
    return S_OK;
}
HRESULT CDeviceModel::GetOptionBinary(PCSTR, BYTE*, DWORD*) {
    return S_OK;
}
// S_OK alone does not mean that an option was found, since the pointer keeps the caller's value.
HRESULT CDeviceModel::GetOption(PCSTR, PCSTR*) {
    return S_OK;
}
// True promises nothing and fits the base GetOption, which answers S_OK; false would claim that
// GetOption fails for the name.
bool CDeviceModel::MayHoldOption(PCSTR) {
    return true;
}
HRESULT CDeviceModel::GetOptionFromDevmode(DEVMODEW*, DWORD, PCSTR, PCSTR*) {
    return S_OK;
}
HRESULT CDeviceModel::SetFontSubstitution(PCWSTR, PCWSTR) {
    return S_OK;
}
HRESULT CDeviceModel::SetOptionBinary(PCSTR, const BYTE*, DWORD) {
    return S_OK;
}
// The conflict word is not written, so it keeps the value the caller gave it.
HRESULT CDeviceModel::SetOption(const PRINT_FEATURE_OPTION*, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::SetOptionInDevmode(DEVMODEW*, DWORD, const PRINT_FEATURE_OPTION*, DWORD*) {
    return S_OK;
}
// Neither the number of pairs written nor the conflict word is set.
HRESULT CDeviceModel::SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*,
                                 DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::GetFeatureNodeAttribute(const DqdNodeRef*, PCSTR, DWORD*, const BYTE**,
                                              DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::GetFeatureAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::GetGlobalAttribute(PCSTR, DWORD*, const BYTE**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::GetOptionNodeAttribute(const DqdNodeRef*, PCSTR, PCSTR, DWORD*, const BYTE**,
                                             DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) {
    return S_OK;
}
HRESULT CDeviceModel::Reserved2() {
    return S_OK;
}
// The keyword getters fail because they leave the attribute object unfilled, so here the result
// itself tells the caller that there is no answer.
HRESULT CDeviceModel::GetGlobalKeywordAttribute(PCSTR, CDDAttribute*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetNodeKeywordAttribute(const DqdNodeRef*, PCSTR, CDDAttribute*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetFeatureKeywordAttribute(PCSTR, PCSTR, CDDAttribute*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetOptionKeywordAttribute(const DqdNodeRef*, PCSTR, PCSTR, CDDAttribute*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetFeatureOptionKeywordAttribute(PCSTR, PCSTR, PCSTR, CDDAttribute*) {
    return E_FAIL;
}
bool CDeviceModel::SaveStore(HANDLE, int) {
    return true;
}
bool CDeviceModel::LoadStore(HANDLE, int) {
    return true;
}
void CDeviceModel::SetPublicDevmode(DEVMODEW*) {}
// CDeviceModelContainer::CreatePlugInModel returns this answer, so a plug-in model without its own
// override still counts as created.
HRESULT CDeviceModel::SetPrivateDevmode(std::span<BYTE>) {
    return S_OK;
}
// The container hands a helper to whichever model holds the core key; a model that does not
// override the setter ignores it.
void CDeviceModel::SetCoreHelperPS(IPrintCoreHelperPS*) {}
void CDeviceModel::SetCoreHelperUni(IPrintCoreHelperUni*) {}
void CDeviceModel::SaveOptionsToFavorite(HANDLE, PCWSTR) {}
void CDeviceModel::LoadOptionsFromFavorite(HANDLE, PCWSTR) {}
// Unlike EnumFeatures, this fails, so a caller can tell that no font list was given.
HRESULT CDeviceModel::EnumDeviceFonts(const PCSTR**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::Reserved3() {
    return E_FAIL;
}
HRESULT CDeviceModel::GetDeviceFontAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModel::GetDeviceFontKeywordAttribute(PCSTR, PCSTR, CDDAttribute*) {
    return E_FAIL;
}
int CDeviceModel::GetStoreInfo(int, PCSTR) {
    return kStoreInfoNone;
}

}  // namespace Qzpf
