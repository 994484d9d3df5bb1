// The device model of the plug-in's own features: answers features, options,
// attributes, display names and device fonts from the plug-in's description
// and keeps the current option of each feature in its settings container.
//
// Answer ownership: a data pointer handed out points into the description
// image, the answer cache, the model's interned texts or a static value, and
// stays valid for the model's life; callers never free it. The one exception
// is the option text of GetOption / GetOptionFromDevmode, valid until the
// same feature is read again through either.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "framework/description/resource_handler.h"
#include "framework/model/data_cache.h"
#include "framework/model/dd_attribute.h"
#include "framework/model/device_model.h"
#include "framework/storage/printer_driver_settings.h"

namespace Qzpf {

class CDeviceModel_PlugIn : public CDeviceModel {
  public:
    // Throws std::invalid_argument("CDeviceModel_PlugIn") without a
    // description (not owned; it must outlive the model). `privateBlock`: the
    // whole private DEVMODE block, or empty.
    CDeviceModel_PlugIn(CDeviceDescription_PlugIn* description, std::span<BYTE> privateBlock,
                        HANDLE printer);
    ~CDeviceModel_PlugIn() override;

    HRESULT EnumFeatureNodes(std::vector<DqdNodeRef>& nodes) override;
    HRESULT EnumFeatures(const PCSTR** names, DWORD* count) override;
    HRESULT EnumOptionsOfNode(const DqdNodeRef* feature, const PCSTR** names,
                              DWORD* count) override;
    HRESULT EnumOptions(PCSTR feature, const PCSTR** names, DWORD* count) override;
    HRESULT GetOptionBinary(PCSTR feature, BYTE* data, DWORD* size) override;
    HRESULT GetOption(PCSTR feature, PCSTR* option) override;
    // False for a name no settings store with a block keeps.
    bool MayHoldOption(PCSTR feature) override;
    // A null `devmode` reads the model's own settings.
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override;
    HRESULT SetOptionBinary(PCSTR feature, const BYTE* data, DWORD size) override;
    HRESULT SetOption(const PRINT_FEATURE_OPTION* pair, DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const PRINT_FEATURE_OPTION* pair,
                               DWORD* result) override;
    // Writes the first pair only; with `resolveConflicts` exactly one pair
    // must be given.
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override;
    HRESULT GetFeatureNodeAttribute(const DqdNodeRef* feature, PCSTR attribute, DWORD* type,
                                    const BYTE** data, DWORD* size) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type, const BYTE** data,
                                DWORD* size) override;
    HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetOptionNodeAttribute(const DqdNodeRef* feature, PCSTR option, PCSTR attribute,
                                   DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    HRESULT GetGlobalKeywordAttribute(PCSTR keyword, CDDAttribute* attribute) override;
    HRESULT GetNodeKeywordAttribute(const DqdNodeRef* node, PCSTR keyword,
                                    CDDAttribute* attribute) override;
    HRESULT GetFeatureKeywordAttribute(PCSTR feature, PCSTR keyword,
                                       CDDAttribute* attribute) override;
    HRESULT GetOptionKeywordAttribute(const DqdNodeRef* feature, PCSTR option, PCSTR keyword,
                                      CDDAttribute* attribute) override;
    HRESULT GetFeatureOptionKeywordAttribute(PCSTR feature, PCSTR option, PCSTR keyword,
                                             CDDAttribute* attribute) override;
    bool SaveStore(HANDLE printer, int storageKind) override;
    bool LoadStore(HANDLE printer, int storageKind) override;
    HRESULT SetPrivateDevmode(std::span<BYTE> block) override;
    HRESULT EnumDeviceFonts(const PCSTR** names, DWORD* count) override;
    HRESULT GetDeviceFontAttribute(PCSTR font, PCSTR attribute, DWORD* type, const BYTE** data,
                                   DWORD* size) override;
    HRESULT GetDeviceFontKeywordAttribute(PCSTR font, PCSTR keyword,
                                          CDDAttribute* attribute) override;
    int GetStoreInfo(int storeIndex, PCSTR feature) override;

    // Operations of this model. A null `node` stands for the top level where
    // an operation reads a keyword of a node; a feature node is the reference
    // of a "*Feature:" entry. Texts are UTF-8 (type 5, or 7 without the NUL)
    // or UTF-16 (type 6); sizes are in bytes, terminator included.

    // An item of the watermark list: "*Name:", "*Text:", "*Bitmap:" and
    // "*FontFaceName:" of the option as UTF-16 (cached), other keywords as
    // narrow text.
    virtual HRESULT GetOptionDisplayItem(const DqdNodeRef* feature, PCSTR option, PCSTR attribute,
                                         DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetGlobalKeywordValue(PCSTR keyword, const BYTE** data, DWORD* size);
    virtual HRESULT GetNodeKeywordValueW(const DqdNodeRef* node, PCSTR keyword, const BYTE** data,
                                         DWORD* size);
    virtual HRESULT GetNodeKeywordValue(const DqdNodeRef* node, PCSTR keyword, const BYTE** data,
                                        DWORD* size);
    virtual HRESULT GetOptionKeywordValueW(const DqdNodeRef* feature, PCSTR option, PCSTR keyword,
                                           const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionKeywordValue(const DqdNodeRef* feature, PCSTR option, PCSTR keyword,
                                          const BYTE** data, DWORD* size);
    virtual HRESULT GetFeatureOptionKeywordValue(PCSTR feature, PCSTR option, PCSTR keyword,
                                                 const BYTE** data, DWORD* size);
    // Type 1, one byte: false only for the texts "FALSE" and "False".
    virtual HRESULT GetKeywordBool(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                                   const BYTE** data, DWORD* size);
    // Type 7: the text without its NUL.
    virtual HRESULT GetKeywordString(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                                     const BYTE** data, DWORD* size);
    // "unknown" when the feature has no name.
    virtual HRESULT GetFeatureDisplayName(const DqdNodeRef* feature, DWORD* type, const BYTE** data,
                                          DWORD* size);
    // Without a name: the option itself for a feature of input type
    // "Integer", else "unknown".
    virtual HRESULT GetOptionDisplayName(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                         const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionRegisterName(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                          const BYTE** data, DWORD* size);
    // "*DefaultOption:", else the first "*Option:".
    virtual HRESULT GetDefaultOption(const DqdNodeRef* feature, DWORD* type, const BYTE** data,
                                     DWORD* size);
    // Fixed page-size answers in micrometres.
    virtual HRESULT GetImageableArea(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                     const BYTE** data, DWORD* size);
    virtual HRESULT GetPaperDimension(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                      const BYTE** data, DWORD* size);
    virtual HRESULT GetHWMargins(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                 const BYTE** data, DWORD* size);
    virtual HRESULT GetMaxMediaHeight(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                      const BYTE** data, DWORD* size);
    virtual HRESULT GetMaxMediaWidth(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                     const BYTE** data, DWORD* size);
    virtual HRESULT GetFeatureKeywordText(const DqdNodeRef* feature, PCSTR keyword, DWORD* type,
                                          const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionKeywordText(const DqdNodeRef* feature, PCSTR option, PCSTR keyword,
                                         DWORD* type, const BYTE** data, DWORD* size);
    // Binds `attribute` to the first child of `node` with `keyword`: E_FAIL
    // for a null keyword or attribute, E_INVALIDARG for an empty keyword.
    virtual HRESULT FillKeywordAttribute(const DqdNodeRef* node, PCSTR keyword,
                                         CDDAttribute* attribute);
    // The keyword's value as UTF-16; a "RESDLL.StringRes." value is the
    // string it names.
    virtual HRESULT ResolveStringResourceW(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                                           const BYTE** data, DWORD* size);
    // The keyword's value as it stands in the description; a
    // "RESDLL.StringRes." value is the string it names, in UTF-8.
    virtual HRESULT ResolveStringResource(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                                          const BYTE** data, DWORD* size);
    virtual HRESULT GetFeatureNameText(const DqdNodeRef* feature, DWORD* type, const BYTE** data,
                                       DWORD* size);
    virtual HRESULT GetOptionNameText(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                      const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionRegisterNameText(const DqdNodeRef* feature, PCSTR option, DWORD* type,
                                              const BYTE** data, DWORD* size);
    // A value "F.O.rest" becomes "<*Name: of option O of feature F>=rest".
    virtual HRESULT ResolveFeatureOptionReference(const DqdNodeRef* feature, PCSTR keyword,
                                                  DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT ResolveOptionOptionReference(const DqdNodeRef* feature, PCSTR option,
                                                 PCSTR keyword, DWORD* type, const BYTE** data,
                                                 DWORD* size);
    // "*<name>:"; empty for a null name.
    static std::string MakeKeyword(PCSTR name);
    // The cache key of up to three parts (a null part adds nothing).
    static std::string FormatKeywordPattern(PCSTR first, PCSTR second, PCSTR third);
    // See Qzpf::ParseResourceReference.
    virtual bool ParseResourceReference(PCSTR text, std::u16string& dllList, UINT& id);
    virtual HRESULT GetDeviceFontKeywordValueW(PCSTR font, PCSTR keyword, const BYTE** data,
                                               DWORD* size);
    virtual HRESULT GetDeviceFontNameText(PCSTR font, DWORD* type, const BYTE** data, DWORD* size);
    // The one kept UTF-16 copy of a UTF-8 text; valid for the model's life.
    PCWSTR InternWideString(std::string_view text);

    CPrinterDriverSettings& Settings() { return *settings_; }

  private:
    HRESULT FindFeature(PCSTR feature, DqdNodeRef* node);
    HRESULT FindOption(const DqdNodeRef* feature, PCSTR option, DqdNodeRef* node);
    HRESULT FindDeviceFont(PCSTR font, DqdNodeRef* node);
    // The value text of the first child of `node` with `keyword`, after the
    // argument checks both resolvers share.
    HRESULT FindKeywordValue(const DqdNodeRef* node, PCSTR keyword, const BYTE** data, DWORD* size,
                             const char*& text, DWORD& length);
    // Looks `key` up; on a miss runs `compute` and keeps what it answered
    // when it succeeded, handing out the cache's copy.
    template <class Compute>
    HRESULT Cached(const std::string& key, DWORD* type, const BYTE** data, DWORD* size,
                   Compute&& compute);
    HRESULT ResolveReferenceOf(const DqdNodeRef* node, PCSTR keyword, DWORD* type,
                               const BYTE** data, DWORD* size);
    HRESULT ReadOption(std::span<BYTE> devmode, PCSTR feature, PCSTR* option);
    HRESULT WriteOption(std::span<BYTE> devmode, const PRINT_FEATURE_OPTION* pair, DWORD* result);
    bool LoadResourceString(std::string_view reference, std::u16string& text);
    HRESULT AnswerWide(PCWSTR text, DWORD* type, const BYTE** data, DWORD* size);
    HRESULT AnswerFixed(const DqdNodeRef* feature, PCSTR option, PCSTR attribute, DWORD type,
                        const void* value, DWORD valueSize, DWORD* outType, const BYTE** data,
                        DWORD* size);
    PCSTR InternNarrow(std::string text);
    PCWSTR InternWide(std::u16string text);

    CDeviceDescription_PlugIn* description_;
    std::unique_ptr<CPrinterDriverSettings> settings_;
    std::unique_ptr<IResourceHandler> resources_;
    CDataCache cache_;
    // Node-based sets: a kept text never moves.
    std::set<std::u16string, std::less<>> wideTexts_;
    std::set<std::string, std::less<>> narrowTexts_;
    // The last option text read per feature.
    std::map<std::string, std::string, std::less<>> lastOptions_;
};

}  // namespace Qzpf
