// The abstract device model: one source of features and options (the
// plug-in's description, the core driver's GPD or PPD, the public DEVMODE
// fields) answering through one interface, so that the device model manager
// treats every source alike. Answers handed out through pointers are owned by
// the model (or by what it stands on) and stay valid while it lives, unless an
// operation says otherwise.
#pragma once

#include <span>
#include <vector>

#include "framework/description/description_plugin.h"
#include "platform/com/print_core_helpers.h"

namespace Qzpf {

class CDDAttribute;

// Default storage-entry state answered by models without stores.
inline constexpr int kStoreInfoNone = 3;

class CDeviceModel {
  public:
    CDeviceModel() = default;
    CDeviceModel(const CDeviceModel&) = delete;
    CDeviceModel& operator=(const CDeviceModel&) = delete;
    virtual ~CDeviceModel();

    virtual HRESULT EnumFeatureNodes(std::vector<DqdNodeRef>& nodes);
    virtual HRESULT Reserved1();
    virtual HRESULT EnumFeatures(const PCSTR** names, DWORD* count);
    virtual HRESULT EnumOptionsOfNode(const DqdNodeRef* feature, const PCSTR** names, DWORD* count);
    virtual HRESULT EnumOptions(PCSTR feature, const PCSTR** names, DWORD* count);
    virtual HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont);
    // `size`: in, the buffer's size; out, the bytes of the value.
    virtual HRESULT GetOptionBinary(PCSTR feature, BYTE* data, DWORD* size);
    virtual HRESULT GetOption(PCSTR feature, PCSTR* option);
    // False when GetOption answers E_FAIL for `feature` until the places of
    // the model's settings change (CPreservation::PlacesNumber: no store with
    // a block keeps the name); true when it may answer.
    virtual bool MayHoldOption(PCSTR feature);
    // `devmode`: a whole DEVMODE (public part, core part, private block) of
    // `size` bytes, or null for the model's own settings where a model allows it.
    virtual HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                         PCSTR* option);
    virtual HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont);
    virtual HRESULT SetOptionBinary(PCSTR feature, const BYTE* data, DWORD size);
    // `result`: the conflict information word (0 when nothing is reported).
    virtual HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result);
    virtual HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size,
                                       const PRINT_FEATURE_OPTION* pair, DWORD* result);
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                               DWORD* result);
    // Attribute answers: `type` one of EATTRIBUTE_DATATYPE, `size` in bytes
    // (terminator included for texts).
    virtual HRESULT GetFeatureNodeAttribute(const DqdNodeRef* feature, PCSTR attribute, DWORD* type,
                                            const BYTE** data, DWORD* size);
    virtual HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type,
                                        const BYTE** data, DWORD* size);
    virtual HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                                       DWORD* size);
    virtual HRESULT GetOptionNodeAttribute(const DqdNodeRef* feature, PCSTR option, PCSTR attribute,
                                           DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                                       const BYTE** data, DWORD* size);
    virtual HRESULT Reserved2();
    virtual HRESULT GetGlobalKeywordAttribute(PCSTR keyword, CDDAttribute* attribute);
    virtual HRESULT GetNodeKeywordAttribute(const DqdNodeRef* node, PCSTR keyword,
                                            CDDAttribute* attribute);
    virtual HRESULT GetFeatureKeywordAttribute(PCSTR feature, PCSTR keyword,
                                               CDDAttribute* attribute);
    virtual HRESULT GetOptionKeywordAttribute(const DqdNodeRef* feature, PCSTR option,
                                              PCSTR keyword, CDDAttribute* attribute);
    virtual HRESULT GetFeatureOptionKeywordAttribute(PCSTR feature, PCSTR option, PCSTR keyword,
                                                     CDDAttribute* attribute);
    // Save and load of one storage kind (0 to 9); models without stores do nothing.
    virtual bool SaveStore(HANDLE printer, int storageKind);
    virtual bool LoadStore(HANDLE printer, int storageKind);
    // Neither DEVMODE nor helper is owned; the owner re-points them.
    virtual void SetPublicDevmode(DEVMODEW* devmode);
    // `block`: the whole private DEVMODE block (header included), or empty.
    virtual HRESULT SetPrivateDevmode(std::span<BYTE> block);
    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper);
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper);
    // A saved settings set of the printer's user: the model's options under
    // the per-user printer key's "Favorite\<set name>".
    virtual void SaveOptionsToFavorite(HANDLE printer, PCWSTR setName);
    virtual void LoadOptionsFromFavorite(HANDLE printer, PCWSTR setName);
    virtual HRESULT EnumDeviceFonts(const PCSTR** names, DWORD* count);
    virtual HRESULT Reserved3();
    virtual HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR attribute, DWORD* type,
                                           const BYTE** data, DWORD* size);
    virtual HRESULT GetDeviceFontKeywordAttribute(PCSTR font, PCSTR keyword,
                                                  CDDAttribute* attribute);
    // The entry state of `feature` in store `storeIndex`.
    virtual int GetStoreInfo(int storeIndex, PCSTR feature);
};

}  // namespace Qzpf
