/*
 * Answers reads and writes of printer settings by feature name, over up to three models: public
 * devmode, printer core and plug-in. A caller hands in the sources through the setters and then
 * runs Initialize, which creates the models, builds one object per feature and turns on the
 * fallback to the core model. Option calls look for the feature object first and go to the core
 * model only when there is none. Attribute reads also resolve '@' macros for several keywords.
 * Loading, saving, default resets and the print-start constraint check are built on those same
 * calls, so they share one feature set, one model container and one lazily made constraint
 * handler.
 */
#include "framework/model/device_model_mgr.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <set>
#include <stdexcept>
#include <typeinfo>

#include "framework/constraints/cst_engine.h"
#include "framework/constraints/cst_handler.h"
#include "framework/constraints/cst_macro.h"
#include "framework/constraints/cst_output_bin.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/layout_handler.h"
#include "framework/devmode/vtg_info.h"
#include "framework/features/attribute_text.h"
#include "framework/features/paper_forms.h"
#include "framework/model/data_mgr.h"
#include "framework/model/dd_attribute.h"
#include "framework/util/customize_info.h"
#include "framework/util/devmode_emulation.h"
#include "framework/util/hex_text.h"
#include "framework/util/settings_queries.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

// The kind decides which path a load or save takes. Kind 5 adds the public and core models under
// the setting name, 7 and 8 lead to the wider resets after a load, and 4 is what the print-start
// check loads.
constexpr int kStorageKindFavorite = 5;
constexpr int kStorageKindPrinterDefaults = 7;
constexpr int kStorageKindPerUserDefaults = 8;
constexpr int kStorageKindSession = 4;
// Layout elements visited at most when settings below a tab are reset.
constexpr size_t kMaxLayoutWalk = 4096;

// These keywords are looked up inside the "*CodeRange:" entry of a feature or option, not as
// attributes of their own.
bool IsCodeRangeKeyword(const std::string& keyword) {
    return keyword == "*MinMaxSb:" || keyword == "*MinMaxDb:" || keyword == "*InhibitCharsSb:" ||
           keyword == "*InhibitCharsDb:" || keyword == "*ErrMsgID:";
}

// Actions with these values carry a "*Target:" in the same entry, so the attribute readers return
// more than one value for them.
bool OpensMenuOrDialog(const std::string& value) {
    return value == "OpenMenu" || value == "OpenDialog";
}

// An attribute answer read as narrow text: up to its first NUL, never past
// the size the model gave.
std::string AnswerText(const BYTE* data, DWORD size) {
    // A null answer reads as empty text. With size 5 and the bytes "ab", NUL, "cd" the result is
    // "ab"; with no NUL within the size, exactly `size` characters are taken.
    if (data == nullptr) return {};
    const auto* text = reinterpret_cast<const char*>(data);
    return std::string(text, strnlen(text, size));
}

// A UTF-16 answer (display names), read without assuming alignment.
std::u16string AnswerWideText(const BYTE* data, DWORD size) {
    std::u16string text;
    if (data == nullptr) return text;
    // The test on `at + 1` drops an odd last byte: with size 5, units are read at offsets 0 and 2
    // and the byte at offset 4 is ignored.
    for (DWORD at = 0; at + 1 < size; at += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, data + at, sizeof unit);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// The `index`-th 32-bit integer of an answer; the caller has checked the size.
LONG AnswerInt(const BYTE* data, size_t index) {
    // Index 2 reads bytes 8 to 11, so the answer must hold at least (index + 1) * 4 bytes.
    LONG value = 0;
    std::memcpy(&value, data + index * sizeof(LONG), sizeof value);
    return value;
}

// The values of `keyword` inside the entry `attribute` is bound to.
void AppendEntryValues(CDDAttribute& attribute, const char* keyword,
                       std::vector<std::string>& values) {
    // Values are added after what the caller already has. An unbound entry or a failed lookup adds
    // nothing and is not reported, so callers that care test IsBound first.
    if (!attribute.IsBound()) return;
    std::list<std::string> found;
    DqdNodeRef node = attribute.Node();
    if (FAILED(attribute.Description()->GetValuesByKeyword(&node, found, keyword, false))) return;
    values.insert(values.end(), std::make_move_iterator(found.begin()),
                  std::make_move_iterator(found.end()));
}

// What the customized-driver detection asks of the manager, over the
// manager's own operations.
class CustomizeSource : public ICustomizeModelMgr {
  public:
    // The manager is borrowed, not owned. The adapter is a local of Initialize, so it does not
    // outlive the manager.
    explicit CustomizeSource(IDeviceModelMgr* manager) : manager_(manager) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        // The manager takes std::string arguments, and building one from a null pointer is
        // undefined, so null names are turned away here.
        if (feature == nullptr || keyword == nullptr) return E_INVALIDARG;
        return manager_->GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        if (keyword == nullptr) return E_INVALIDARG;
        return manager_->GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        if (feature == nullptr) return E_INVALIDARG;
        return manager_->GetOption(feature, option);
    }

  private:
    IDeviceModelMgr* manager_;
};

// A second set-up keeps the features and points the models at the new sources.
void RepointModels(CDeviceModelContainer& container, IPrintCoreHelperPS* helperPS,
                   IPrintCoreHelperUni* helperUni, DEVMODEW* publicDevmode,
                   std::span<BYTE> privateBlock) {
    // A null helper leaves the container's earlier one in place, while the devmode and the private
    // block are passed on even when null or empty.
    if (helperPS != nullptr) container.SetCoreHelperPS(helperPS);
    if (helperUni != nullptr) container.SetCoreHelperUni(helperUni);
    container.SetPublicDevmode(publicDevmode);
    container.SetPrivateDevmode(privateBlock);
}

// Core-only names of the PostScript core ('%' features) have no feature
// object; the PPD model answers them once the session is set up.
CDeviceModel* CoreFallback(const CDeviceModelContainer& container, bool initialized) {
    // Until set-up is complete, and for a GPD container, a name without a feature object has no
    // answer. The option readers and setters then return E_FAIL.
    if (!initialized || container.IsGpd()) return nullptr;
    return container.GetModel(kModelKeyCore);
}

}  // namespace

// Numbers start at 1 in the process, so even a manager without features has a set number above 0.
CDeviceModelMgr::CDeviceModelMgr() {
    NewFeatureSetNumber();
}

CDeviceModelMgr::~CDeviceModelMgr() {
    // Features first: they point at the models of the container.
    NewFeatureSetNumber();
    // The number tables hold raw pointers to the features destroyed here, which is why they were
    // emptied in the step before. The objects released below were given a pointer to this manager,
    // so they go while its members still exist.
    featureSet_ = FeatureSet{};
    cstHandler_.reset();
    vtgInfo_.reset();
    emulation_.reset();
}

// The setters from here on only store their argument. The models see a new source at the next
// Initialize or Rebind.
void CDeviceModelMgr::SetCoreHelperPS(IPrintCoreHelperPS* helper) {
    helperPS_ = helper;
}
void CDeviceModelMgr::SetCoreHelperUni(IPrintCoreHelperUni* helper) {
    helperUni_ = helper;
}
// Only the building path of Initialize creates the plug-in model from this. A description set once
// features exist does not replace that model, although macro and layout reads use the new pointer
// at once.
void CDeviceModelMgr::SetPlugInDescription(CDeviceDescription_PlugIn* description) {
    description_ = description;
}
void CDeviceModelMgr::SetPublicDevmode(DEVMODEW* devmode) {
    publicDevmode_ = devmode;
}
void CDeviceModelMgr::SetPrivateDevmode(std::span<BYTE> block) {
    privateBlock_ = block;
}

// Works in two ways. Without feature names it builds models and features from nothing; once names
// exist it keeps the features and only points the models at the current sources. A failed build
// leaves no names behind, so the next call builds again.
HRESULT CDeviceModelMgr::Initialize(BYTE mode) {
    // Stays false until the last step, so a set-up that fails halfway leaves the core fallback
    // switched off.
    initialized_ = false;
    mode_ = mode;
    if (!featureSet_.names.empty()) {
        RepointModels(container_, helperPS_, helperUni_, publicDevmode_, privateBlock_);
        initialized_ = true;
        return S_OK;
    }

    // A build that failed earlier may have left its models in the container.
    container_.Clear();
    if (publicDevmode_ != nullptr) container_.CreatePublicModel(publicDevmode_);
    if (helperPS_ != nullptr) {
        container_.CreatePpdModel(helperPS_);
        SetProcessCoreKind(kCoreKindPostScript);
    }
    // With both helpers set, both models are created and the Unidrv kind is set last.
    if (helperUni_ != nullptr) {
        container_.CreateGpdModel(helperUni_);
        SetProcessCoreKind(kCoreKindUnidrv);
    }
    if (description_ != nullptr)
        container_.CreatePlugInModel(description_, privateBlock_, printer_);

    // The detection asks its questions through the models, so it has to follow their creation. No
    // features are built yet, so its feature attribute reads take the core model path of
    // GetFeatureAttributeValues.
    CustomizeSource source(this);
    customizedDriver_ = CDriverCustomizeInfo(&source, nullptr, printer_).IsCustomizedDriver();

    if (FAILED(BuildFeatures())) return E_FAIL;

    // A build can succeed with no feature names, and then the next Initialize comes through here
    // again. The two guards keep the objects that GetVtgInfo and GetDevmodeEmulation may already
    // have handed out.
    if (!vtgInfo_) vtgInfo_ = std::make_unique<CVtgInfo>(this);
    if (!emulation_) {
        // The path is a local, so the pointer passed on is valid only while the emulation object
        // is being constructed.
        const std::u16string cfg = FindDependentFileByExtension(printer_, u".cfg");
        emulation_ = std::make_unique<CDevmodeEmulation>(cfg.c_str(), 1);
    }
    initialized_ = true;
    return S_OK;
}

// Must run before feature objects are destroyed, as both tables refer to them by raw pointer.
// Feature numbers then start at 0 again, so an old number 3 could later mean another feature; the
// set number is what tells the two generations apart.
void CDeviceModelMgr::NewFeatureSetNumber() {
    // Unique in the process: a number kept from another manager never matches.
    static std::atomic<uint64_t> made{0};
    // The increment is atomic, so managers created on different threads at once still get
    // different numbers.
    featureSetNumber_ = ++made;
    numbered_.clear();
    numberOf_.clear();
}

// Gives a feature a small number so that its option can be read later without a search by name. A
// derived manager gets no numbers: GetOptionByNumber goes straight to the feature object and would
// pass by a by-name read that the derived class overrides.
DWORD CDeviceModelMgr::FeatureNumber(const std::string& feature) {
    if (typeid(*this) != typeid(CDeviceModelMgr)) return kNoFeatureNumber;
    // A name without an object is read by name (the core's fallback).
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr) return kNoFeatureNumber;
    // The next free number equals the table's size, so the first feature asked for gets 0 and the
    // second 1. Asking again finds the existing entry and adds nothing, which keeps numbered_[n]
    // and numberOf_ in step.
    const auto [at, added] = numberOf_.try_emplace(object, static_cast<DWORD>(numbered_.size()));
    if (added) numbered_.push_back(object);
    return at->second;
}

HRESULT CDeviceModelMgr::GetOptionByNumber(DWORD number, PCSTR* option) {
    if (option == nullptr) return E_FAIL;
    *option = nullptr;
    // After a new set number the table is empty, so an old number fails here until that many
    // features have been numbered again.
    if (number >= numbered_.size()) return E_FAIL;
    // As GetOption by the feature's name: the object FindFeature answers,
    // read without asking the models that cannot hold its setting.
    const HRESULT hr = numbered_[number]->GetOptionByRoute(option);
    // Success without a text is turned into a failure, so S_OK means that the option pointer is
    // not null.
    if (FAILED(hr) || *option == nullptr) return E_FAIL;
    return S_OK;
}

// The tables are renewed before the old set is dropped because they point into it. On failure a
// half-built set is thrown away, and its empty name list is what sends the next Initialize down
// the building path.
HRESULT CDeviceModelMgr::BuildFeatures() {
    NewFeatureSetNumber();
    featureSet_ = FeatureSet{};
    if (FAILED(BuildFeatureSet(this, &container_, featureSet_))) {
        featureSet_ = FeatureSet{};
        return E_FAIL;
    }
    CreatePublicFeatures();
    return S_OK;
}

// Adds to the existing set instead of replacing it. BuildFeatures calls this last, once the other
// features are in place.
void CDeviceModelMgr::CreatePublicFeatures() {
    // A name read by name before may have an object now.
    NewFeatureSetNumber();
    AddPublicFeatures(this, &container_, featureSet_);
}

// Does what a second Initialize does, but does not build: without features it fails. Mode is
// already changed and the core fallback already off when that happens.
HRESULT CDeviceModelMgr::Rebind(BYTE mode) {
    initialized_ = false;
    mode_ = mode;
    if (featureSet_.names.empty()) return E_FAIL;
    RepointModels(container_, helperPS_, helperUni_, publicDevmode_, privateBlock_);
    initialized_ = true;
    return S_OK;
}

// The object stays owned by the feature set, so the pointer must not be kept across BuildFeatures.
// A null name counts as not found, which lets callers pass names on unchecked.
CFeature* CDeviceModelMgr::FindFeature(const char* feature) const {
    if (feature == nullptr) return nullptr;
    auto it = featureSet_.features.find(feature);
    return it == featureSet_.features.end() ? nullptr : it->second.get();
}

// Raw values exist only on feature objects. A name that the core model could answer as an option
// still fails here.
HRESULT CDeviceModelMgr::GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) {
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr) return E_FAIL;
    return object->GetValue(buffer, size);
}

// S_OK means non-empty text: an option that is empty, or that converts to nothing, is a failure.
// The favourite code relies on this to skip a setting without a name.
HRESULT CDeviceModelMgr::GetOptionW(const std::string& feature, std::u16string& option) {
    option.clear();
    PCSTR text = nullptr;
    if (FAILED(GetOptionSz(feature.c_str(), &text)) || text == nullptr) return E_FAIL;
    option = Utf8ToWide(text);
    return option.empty() ? E_FAIL : S_OK;
}

// Parsing stops at the first character that is no digit, so "12mm" gives 12 and "Auto" gives 0,
// both with S_OK. When the option cannot be read the value is 0 and the call fails.
HRESULT CDeviceModelMgr::GetOptionInt(const std::string& feature, LONG* value) {
    if (value == nullptr) return E_INVALIDARG;
    *value = 0;
    PCSTR text = nullptr;
    if (FAILED(GetOptionSz(feature.c_str(), &text)) || text == nullptr) return E_FAIL;
    *value = static_cast<LONG>(std::strtol(text, nullptr, 10));
    return S_OK;
}

// Copies the text out. A failure clears the caller's string, so an older value cannot be mistaken
// for the current one, and whatever error came back becomes E_FAIL.
HRESULT CDeviceModelMgr::GetOption(const std::string& feature, std::string& option) {
    PCSTR text = nullptr;
    if (FAILED(GetOptionSz(feature.c_str(), &text)) || text == nullptr) {
        option.clear();
        return E_FAIL;
    }
    option = text;
    return S_OK;
}

// The option reads in text, wide and integer form all come through here. When a feature object
// exists its answer is final; a failure from it is not tried again on the core model.
HRESULT CDeviceModelMgr::GetOptionSz(PCSTR feature, PCSTR* option) {
    if (feature == nullptr || option == nullptr) return E_FAIL;
    if (CFeature* object = FindFeature(feature)) return object->GetOption(option);
    if (CDeviceModel* core = CoreFallback(container_, initialized_))
        return core->GetOption(feature, option);
    return E_FAIL;
}

HRESULT CDeviceModelMgr::GetOption(PCSTR feature, PCSTR* option) {
    return GetOptionSz(feature, option);
}

// Chooses between feature object and core model as GetOptionSz does, but the caller's devmode is
// handed along as the place to read from.
HRESULT CDeviceModelMgr::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                              PCSTR* option) {
    if (feature == nullptr || option == nullptr) return E_FAIL;
    if (CFeature* object = FindFeature(feature))
        return object->GetOptionFromDevmode(devmode, size, option);
    if (CDeviceModel* core = CoreFallback(container_, initialized_))
        return core->GetOptionFromDevmode(devmode, size, feature, option);
    return E_FAIL;
}

// The first pair alone picks the feature object, which is then given the whole array. There is no
// core fallback, so a first name without an object fails.
HRESULT CDeviceModelMgr::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                                    const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                    DWORD* pairsWritten, DWORD* result) {
    if (pairs == nullptr || count == 0) return E_INVALIDARG;
    CFeature* object = FindFeature(pairs[0].pszFeature);
    if (object == nullptr) return E_FAIL;
    return object->SetOptions(devmode, size, resolveConflicts, pairs, count, pairsWritten, result);
}

HRESULT CDeviceModelMgr::SetFeatureValue(const std::string& feature, const BYTE* data,
                                         DWORD length) {
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr) return E_FAIL;
    return object->SetValue(data, length);
}

// Text that is empty after conversion is refused before a setter is reached, so the current option
// stays.
HRESULT CDeviceModelMgr::SetOptionW(const std::string& feature, const std::u16string& option) {
    const std::string text = WideToUtf8(option);
    if (text.empty()) return E_FAIL;
    DWORD result = 0;
    return SetOptionSz(feature.c_str(), text.c_str(), &result);
}

HRESULT CDeviceModelMgr::SetOptionInt(const std::string& feature, LONG value) {
    // Room for the longest 32-bit value: "-2147483648" is 11 characters, plus the closing NUL.
    char text[12];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    DWORD result = 0;
    return SetOptionSz(feature.c_str(), text, &result);
}

HRESULT CDeviceModelMgr::SetOption(const std::string& feature, const std::string& option) {
    DWORD result = 0;
    return FAILED(SetOptionSz(feature.c_str(), option.c_str(), &result)) ? E_FAIL : S_OK;
}

// The single-option setters meet here. The pair is checked for null once, and the feature object
// is preferred over the core model, as it is when reading.
HRESULT CDeviceModelMgr::SetOptionPair(const PRINT_FEATURE_OPTION* pair, DWORD* result) {
    if (pair == nullptr || pair->pszFeature == nullptr || pair->pszOption == nullptr)
        return E_INVALIDARG;
    DWORD scratch = 0;
    // Callers may leave out the result, but the setters below are given a usable pointer either
    // way.
    if (result == nullptr) result = &scratch;
    if (CFeature* object = FindFeature(pair->pszFeature))
        return object->SetOption(pair->pszOption, result);
    if (CDeviceModel* core = CoreFallback(container_, initialized_))
        return core->SetOption(pair, result);
    return E_FAIL;
}

// Null names need no check here, as SetOptionPair refuses them.
HRESULT CDeviceModelMgr::SetOptionSz(PCSTR feature, PCSTR option, DWORD* result) {
    const PRINT_FEATURE_OPTION pair{feature, option};
    return SetOptionPair(&pair, result);
}

// Sends a single pair through SetOptions with conflict resolution off, so it shares the limit to
// names that have a feature object.
HRESULT CDeviceModelMgr::SetOptionInDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                            PCSTR option) {
    const PRINT_FEATURE_OPTION pair{feature, option};
    DWORD written = 0;
    DWORD result = 0;
    return SetOptions(devmode, size, FALSE, &pair, 1, &written, &result);
}

// Appends copies of the names to what the caller already holds. The copies stay valid when the
// feature set is rebuilt, unlike the list from EnumFeatures.
HRESULT CDeviceModelMgr::GetFeatureNames(std::vector<std::string>& names) {
    const PCSTR* list = nullptr;
    DWORD count = 0;
    if (FAILED(EnumFeatures(&list, &count))) return E_FAIL;
    names.insert(names.end(), list, list + count);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetFeatureNameList(std::list<std::string>& names) {
    const PCSTR* list = nullptr;
    DWORD count = 0;
    if (FAILED(EnumFeatures(&list, &count))) return E_FAIL;
    names.insert(names.end(), list, list + count);
    return S_OK;
}

// Hands out the feature set's own array, which is valid until the set is changed or rebuilt. An
// empty set is a success with a count of 0.
HRESULT CDeviceModelMgr::EnumFeatures(const PCSTR** names, DWORD* count) {
    if (names == nullptr || count == nullptr) return E_INVALIDARG;
    *names = featureSet_.names.data();
    *count = static_cast<DWORD>(featureSet_.names.size());
    return S_OK;
}

// Options are appended, not replaced, so a caller that reuses its vector has to clear it first.
HRESULT CDeviceModelMgr::GetOptionNames(const std::string& feature,
                                        std::vector<std::string>& options, DWORD filter) {
    const PCSTR* list = nullptr;
    DWORD count = 0;
    if (FAILED(EnumOptions(feature.c_str(), &list, &count, filter))) return E_FAIL;
    options.insert(options.end(), list, list + count);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetOptionNameList(const std::string& feature,
                                           std::list<std::string>& options, DWORD filter) {
    const PCSTR* list = nullptr;
    DWORD count = 0;
    if (FAILED(EnumOptions(feature.c_str(), &list, &count, filter))) return E_FAIL;
    options.insert(options.end(), list, list + count);
    return S_OK;
}

// Lists come from feature objects alone. A core-only name can have a readable option and still
// fail here.
HRESULT CDeviceModelMgr::EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count,
                                     DWORD filter) {
    if (feature == nullptr || options == nullptr || count == nullptr) return E_INVALIDARG;
    CFeature* object = FindFeature(feature);
    if (object == nullptr) return E_FAIL;
    return object->EnumOptions(options, count, filter);
}

// Only ASCII answers are accepted; another type gives E_INVALIDARG and leaves the caller's text as
// it was.
HRESULT CDeviceModelMgr::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetGlobalAttribute(keyword.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    if (type != kADT_ASCII) return E_INVALIDARG;
    text = AnswerText(data, size);
    // The result is not needed: a macro that cannot be evaluated leaves the text as written.
    ResolveMacroText(text);
    return S_OK;
}

// The plug-in is asked first, so its answer hides one from the core, and the core's hides the
// public one. Only S_OK ends the search. Otherwise the result of the last model asked is returned,
// or E_FAIL when there are no models.
HRESULT CDeviceModelMgr::GetGlobalAttribute(PCSTR keyword, DWORD* type, const BYTE** data,
                                            DWORD* size) {
    HRESULT hr = E_FAIL;
    for (int key : {kModelKeyPlugIn, kModelKeyCore, kModelKeyPublic}) {
        CDeviceModel* model = container_.GetModel(key);
        if (model == nullptr) continue;
        hr = model->GetGlobalAttribute(keyword, type, data, size);
        if (hr == S_OK) return hr;
    }
    return hr;
}

HRESULT CDeviceModelMgr::GetGlobalAttributes(PCSTR keyword, CDDAttribute* attributes) {
    CDeviceModel* plugIn = container_.GetModel(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->GetGlobalKeywordAttribute(keyword, attributes);
}

// The keyword decides how many values are added: "*Action:" gives one to three, the two bitmap
// keywords give two, code-range keywords give whatever the entry holds, and the others give one.
// Callers read them by position.
HRESULT CDeviceModelMgr::GetFeatureAttributeValues(const std::string& feature,
                                                   const std::string& keyword,
                                                   std::vector<std::string>& values) {
    CFeature* object = FindFeature(feature.c_str());
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;

    // Unlike an option read, this fallback does not wait for initialized_, which is what lets it
    // work during the customized-driver detection. The text is added without macro resolution.
    if (object == nullptr) {
        CDeviceModel* core = container_.GetModel(kModelKeyCore);
        if (core == nullptr) return E_FAIL;
        const HRESULT hr =
            core->GetFeatureAttribute(feature.c_str(), keyword.c_str(), &type, &data, &size);
        if (FAILED(hr)) return hr;
        values.push_back(AttributeText(type, data, size));
        return S_OK;
    }

    // A bound "*CodeRange:" entry settles the matter even when the keyword is not in it: the call
    // succeeds with nothing added. Without such an entry the keyword is read as a plain attribute
    // below.
    if (IsCodeRangeKeyword(keyword)) {
        CDDAttribute range;
        if (object->GetAttributeValues("*CodeRange:", &range) == S_OK && range.IsBound()) {
            AppendEntryValues(range, keyword.c_str(), values);
            return S_OK;
        }
    }

    HRESULT hr = object->GetAttribute(keyword.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    std::string value = AttributeText(type, data, size);

    if (keyword == "*Action:") {
        if (!OpensMenuOrDialog(value)) {
            values.push_back(value);
            return S_OK;
        }
        // Menu and dialog actions give the action, then the target, then the active page. The
        // target is added even when empty so that the page, if there is one, stays at the third
        // position. If the entry cannot be read, nothing is added.
        CDDAttribute entry;
        hr = object->GetAttributeValues("*Action:", &entry);
        if (SUCCEEDED(hr)) {
            std::string target;
            std::string page;
            entry.GetValue("*Target:", target);
            entry.GetValue("*ActivePage:", page);
            ResolveMacroText(target);
            ResolveMacroText(page);
            values.push_back(value);
            values.push_back(target);
            if (!page.empty()) values.push_back(page);
        }
        return hr;
    }

    if (keyword == "*Bitmap:" || keyword == "*Bitmap2:") {
        // Splits at the first '=' only: "a=b=c" gives "a" and "b=c". Without a '=' the whole value
        // comes first and an empty second value keeps the count at two.
        const size_t equals = value.find('=');
        values.push_back(value.substr(0, equals));
        values.push_back(equals == std::string::npos ? std::string() : value.substr(equals + 1));
        return S_OK;
    }

    // A default is given as hex text when its "*DataType:" list has at least two parts and the
    // first is "BYTE", because such an answer is raw bytes and not text. In other cases the value
    // read above stays.
    if (keyword == "DefaultOption" && description_ != nullptr) {
        DWORD typeOfType = 0;
        DWORD sizeOfType = 0;
        const BYTE* dataType = nullptr;
        if (SUCCEEDED(object->GetAttribute("*DataType:", &typeOfType, &dataType, &sizeOfType))) {
            std::list<std::string> parts;
            const std::string declared = AnswerText(dataType, sizeOfType);
            if (description_->SplitList(declared.c_str(), parts) && parts.size() >= 2 &&
                parts.front() == "BYTE" && data != nullptr)
                value = BytesToHexString(data, size);
        }
    }
    // A default written as a macro is evaluated here, so ResetFeatureToDefault can pass the first
    // value straight to SetOption.
    ResolveMacroText(value);
    values.push_back(value);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetFeatureAttribute(PCSTR feature, PCSTR keyword, DWORD* type,
                                             const BYTE** data, DWORD* size) {
    if (CFeature* object = FindFeature(feature))
        return object->GetAttribute(keyword, type, data, size);
    CDeviceModel* core = container_.GetModel(kModelKeyCore);
    if (core == nullptr) return E_FAIL;
    return core->GetFeatureAttribute(feature, keyword, type, data, size);
}

// Differs from the feature version in its details: sizes are split into numbers, an action has no
// active page, and a code range has no plain-attribute fallback.
HRESULT CDeviceModelMgr::GetOptionAttributeValues(const std::string& feature,
                                                  const std::string& option,
                                                  const std::string& keyword,
                                                  std::vector<std::string>& values) {
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;

    if (keyword == "PaperDimension" || keyword == "ImageableArea") {
        const bool area = keyword == "ImageableArea";
        // An area needs 4 * 4 = 16 bytes and a dimension 2 * 4 = 8. Shorter answers are refused
        // here because AnswerInt does not check the size itself.
        const DWORD needed = (area ? 4 : 2) * sizeof(LONG);
        if (FAILED(GetOptionAttribute(feature.c_str(), option.c_str(), keyword.c_str(), &type,
                                      &data, &size)) ||
            data == nullptr || size < needed)
            return E_FAIL;
        // The imageable area comes as left, top, right, bottom; callers
        // read it as top, bottom, right, left.
        static constexpr size_t kAreaOrder[] = {1, 3, 2, 0};
        static constexpr size_t kDimensionOrder[] = {0, 1};
        if (area) {
            // An answer of left 10, top 20, right 600, bottom 800 is added as "20", "800", "600",
            // "10".
            for (size_t index : kAreaOrder)
                values.push_back(std::to_string(AnswerInt(data, index)));
        } else {
            for (size_t index : kDimensionOrder)
                values.push_back(std::to_string(AnswerInt(data, index)));
        }
        return S_OK;
    }

    if (keyword == "*Action:") {
        CFeature* object = FindFeature(feature.c_str());
        // A feature without an object is a success with nothing added, so the caller has to look
        // at the vector and not only at the result.
        if (object == nullptr) return S_OK;
        HRESULT hr = object->GetOptionAttribute(option.c_str(), "*Action:", &type, &data, &size);
        if (FAILED(hr)) return hr;
        const std::string value = AnswerText(data, size);
        if (!OpensMenuOrDialog(value)) {
            values.push_back(value);
            return S_OK;
        }
        // Both lookups must succeed before anything is added, so a failure leaves the caller's
        // vector unchanged.
        CDDAttribute entry;
        hr = object->GetOptionAttributeValues(option.c_str(), "*Action:", &entry);
        if (FAILED(hr)) return hr;
        std::string target;
        hr = entry.GetValue("*Target:", target);
        if (FAILED(hr)) return hr;
        ResolveMacroText(target);
        values.push_back(value);
        values.push_back(target);
        return S_OK;
    }

    if (IsCodeRangeKeyword(keyword)) {
        CFeature* object = FindFeature(feature.c_str());
        if (object == nullptr) return S_OK;
        CDDAttribute range;
        // A failed lookup is returned as it is. An entry that is found but not bound is a success
        // that adds nothing.
        const HRESULT hr = object->GetOptionAttributeValues(option.c_str(), "*CodeRange:", &range);
        if (SUCCEEDED(hr)) AppendEntryValues(range, keyword.c_str(), values);
        return hr;
    }

    if (FAILED(GetOptionAttribute(feature.c_str(), option.c_str(), keyword.c_str(), &type, &data,
                                  &size)))
        return E_FAIL;
    std::string value;
    // Numbers are given in decimal, so a DWORD of 300 becomes "300". The bytes are copied out
    // because the answer need not be aligned, and one too short for a DWORD goes to the text
    // conversion instead.
    if (type == kADT_DWORD && data != nullptr && size >= sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data, sizeof number);
        value = std::to_string(number);
    } else {
        value = AttributeText(type, data, size);
    }
    ResolveMacroText(value);
    values.push_back(value);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                                            const BYTE** data, DWORD* size) {
    if (CFeature* object = FindFeature(feature))
        return object->GetOptionAttribute(option, keyword, type, data, size);
    CDeviceModel* core = container_.GetModel(kModelKeyCore);
    if (core == nullptr) return E_FAIL;
    return core->GetOptionAttribute(feature, option, keyword, type, data, size);
}

DWORD CDeviceModelMgr::GetFeatureType(const std::string& feature) {
    return GetFeatureTypeSz(feature.c_str());
}

// A null or unknown name gives the "none" type, so callers need no check that the feature exists.
DWORD CDeviceModelMgr::GetFeatureTypeSz(PCSTR feature) {
    CFeature* object = FindFeature(feature);
    return object == nullptr ? kFeatureTypeNone : object->GetFeatureType();
}

DWORD CDeviceModelMgr::GetInputType(const std::string& feature) {
    return GetInputTypeSz(feature.c_str());
}

DWORD CDeviceModelMgr::GetInputTypeSz(PCSTR feature) {
    CFeature* object = FindFeature(feature);
    return object == nullptr ? kInputTypeNone : object->GetInputType();
}

DWORD CDeviceModelMgr::GetOptionIndex(const std::string& feature, const std::string& option) {
    return GetOptionIndexSz(feature.c_str(), option.c_str());
}

// A missing option gives the count, one past the last index. With "A", "B", "C", asking for "B"
// gives 1, while "X" or a null option gives 3. A list that cannot be read gives 0. The comparison
// is case-sensitive.
DWORD CDeviceModelMgr::GetOptionIndexSz(PCSTR feature, PCSTR option) {
    const PCSTR* list = nullptr;
    DWORD count = 0;
    if (FAILED(EnumOptions(feature, &list, &count, 0)) || list == nullptr) return 0;
    if (option == nullptr) return count;
    for (DWORD index = 0; index < count; ++index) {
        if (list[index] != nullptr && std::strcmp(list[index], option) == 0) return index;
    }
    return count;
}

// Copies the name into the caller's string, which is left alone when the call returns false.
bool CDeviceModelMgr::GetFeatureDisplayName(const std::string& feature, std::u16string& name) {
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr) return false;
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;
    if (FAILED(object->GetAttribute("DisplayName", &type, &data, &size)) || data == nullptr)
        return false;
    name = AnswerWideText(data, size);
    return true;
}

// Passes on the pointer of the attribute answer instead of a copy.
HRESULT CDeviceModelMgr::GetFeatureDisplayNameSz(PCSTR feature, const BYTE** data) {
    if (feature == nullptr || data == nullptr) return E_INVALIDARG;
    CFeature* object = FindFeature(feature);
    if (object == nullptr) return E_FAIL;
    DWORD type = 0;
    DWORD size = 0;
    return object->GetAttribute("DisplayName", &type, data, &size);
}

bool CDeviceModelMgr::GetOptionDisplayName(const std::string& feature, const std::string& option,
                                           std::u16string& name) {
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr) return false;
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;
    if (FAILED(object->GetOptionAttribute(option.c_str(), "DisplayName", &type, &data, &size)) ||
        data == nullptr)
        return false;
    name = AnswerWideText(data, size);
    return true;
}

HRESULT CDeviceModelMgr::GetOptionDisplayNameSz(PCSTR feature, PCSTR option, const BYTE** data) {
    if (feature == nullptr || option == nullptr || data == nullptr) return E_INVALIDARG;
    CFeature* object = FindFeature(feature);
    if (object == nullptr) return E_FAIL;
    DWORD type = 0;
    DWORD size = 0;
    return object->GetOptionAttribute(option, "DisplayName", &type, data, &size);
}

// Takes a snapshot that ApplySettings can write back later. Features whose option cannot be read
// are left out, so applying the snapshot does not touch them.
std::unique_ptr<SettingsMap> CDeviceModelMgr::GetCurrentSettings() {
    auto settings = std::make_unique<SettingsMap>();
    for (PCSTR name : featureSet_.names) {
        PCSTR option = nullptr;
        if (SUCCEEDED(GetOptionSz(name, &option)) && option != nullptr)
            settings->emplace(name, option);
    }
    return settings;
}

// Writes only what differs from the current option, and also tries features whose option cannot be
// read. Features missing from the map keep their setting, and a failed write does not stop the
// rest.
void CDeviceModelMgr::ApplySettings(const SettingsMap& settings) {
    for (const auto& [feature, option] : settings) {
        std::string current;
        // The zoom value is always written: setting it recomputes the
        // values that follow from it even when the text is unchanged.
        if (FAILED(GetOption(feature, current)) || current != option ||
            feature == "SpecifyZoomValue")
            SetOption(feature, option);
    }
}

// The result speaks for the plug-in store alone; the public and core favourites and the marking
// block do not affect it.
bool CDeviceModelMgr::SaveSettings(HANDLE printer, int storageKind) {
    if (storageKind == kStorageKindFavorite) {
        std::u16string setName;
        // Without a setting name there is nothing to file the public and core options under, so
        // those two are skipped and the plug-in store is still written.
        if (GetOptionW("SettingName", setName) == S_OK) {
            for (int key : {kModelKeyPublic, kModelKeyCore}) {
                if (CDeviceModel* model = container_.GetModel(key))
                    model->SaveOptionsToFavorite(printer, setName.c_str());
            }
        }
    }
    CDeviceModel* plugIn = container_.GetModel(kModelKeyPlugIn);
    const bool saved = plugIn != nullptr && plugIn->SaveStore(printer, storageKind);
    // The marking block goes with the settings; it writes only what changed.
    if (vtgInfo_) vtgInfo_->Save(printer, storageKind);
    return saved;
}

// The result tells whether the plug-in store was read. The reset and the note of the storage kind
// happen either way.
bool CDeviceModelMgr::LoadSettings(HANDLE printer, int storageKind, bool markLoaded, bool reset) {
    if (storageKind == kStorageKindFavorite) {
        std::u16string setName;
        if (GetOptionW("SettingName", setName) == S_OK) {
            for (int key : {kModelKeyPublic, kModelKeyCore}) {
                if (CDeviceModel* model = container_.GetModel(key))
                    model->LoadOptionsFromFavorite(printer, setName.c_str());
            }
        }
    }
    CDeviceModel* plugIn = container_.GetModel(kModelKeyPlugIn);
    const bool loaded = plugIn != nullptr && plugIn->LoadStore(printer, storageKind);
    // Has to come after the loads: it puts defaults over some of the loaded values, and a load
    // that ran later would overwrite them again.
    ResetAfterLoad(storageKind, reset);
    // False leaves the flag as it was; it does not mark the settings as unloaded.
    if (markLoaded) settingsLoaded_ = true;
    SetLastLoadedStorageKind(storageKind);
    return loaded;
}

// Only the handle's value is kept. The manager's destructor does not close it.
void CDeviceModelMgr::SetPrinterHandle(HANDLE printer) {
    if (printer != printer_) printer_ = printer;
}
HANDLE CDeviceModelMgr::GetPrinterHandle() {
    return printer_;
}
CDeviceDescription_PlugIn* CDeviceModelMgr::GetPlugInDescription() {
    return description_;
}
bool CDeviceModelMgr::IsSettingsLoaded() {
    return settingsLoaded_;
}

// Font substitution lives in the core model alone, so without one both the read and the write
// fail.
HRESULT CDeviceModelMgr::GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) {
    CDeviceModel* core = container_.GetModel(kModelKeyCore);
    if (core == nullptr) return E_FAIL;
    return core->GetFontSubstitution(trueTypeFont, deviceFont);
}

HRESULT CDeviceModelMgr::SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) {
    CDeviceModel* core = container_.GetModel(kModelKeyCore);
    if (core == nullptr) return E_FAIL;
    return core->SetFontSubstitution(trueTypeFont, deviceFont);
}

DEVMODEW* CDeviceModelMgr::GetPublicDevmode() {
    return publicDevmode_;
}

HRESULT CDeviceModelMgr::GetDeviceFontNames(std::vector<std::string>& names) {
    CDeviceModel* plugIn = container_.GetModel(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    const PCSTR* list = nullptr;
    DWORD count = 0;
    if (FAILED(plugIn->EnumDeviceFonts(&list, &count))) return E_FAIL;
    // A null list counts as no fonts and is still a success.
    if (list != nullptr) names.insert(names.end(), list, list + count);
    return S_OK;
}

// Finds the font's "*SubstFont:" entry first and then collects the "*rcNameID:" values inside it.
// An entry without such values is a success with nothing added.
HRESULT CDeviceModelMgr::GetSubstituteFontNames(const std::string& deviceFont,
                                                std::vector<std::string>& names) {
    CDeviceModel* plugIn = container_.GetModel(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    CDDAttribute entry;
    if (FAILED(plugIn->GetDeviceFontKeywordAttribute(deviceFont.c_str(), "*SubstFont:", &entry)) ||
        !entry.IsBound())
        return E_FAIL;
    AppendEntryValues(entry, "*rcNameID:", names);
    return S_OK;
}

// The value is the plain text up to its first NUL, without the macro resolution that feature
// values get.
HRESULT CDeviceModelMgr::GetDeviceFontAttributeValues(const std::string& font,
                                                      const std::string& keyword,
                                                      std::vector<std::string>& values) {
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetDeviceFontAttribute(font.c_str(), keyword.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    values.push_back(AnswerText(data, size));
    return hr;
}

HRESULT CDeviceModelMgr::GetDeviceFontAttribute(PCSTR font, PCSTR keyword, DWORD* type,
                                                const BYTE** data, DWORD* size) {
    CDeviceModel* plugIn = container_.GetModel(kModelKeyPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    return plugIn->GetDeviceFontAttribute(font, keyword, type, data, size);
}

int CDeviceModelMgr::GetLastLoadedStorageKind() {
    return lastLoadedStorageKind_;
}
BYTE CDeviceModelMgr::GetMode() {
    return mode_;
}

// Emulation counts as on unless the option reads exactly "Off", so a missing or unreadable option
// leaves it on. It also needs the object that the building path of Initialize creates, and that
// object's form database mode.
bool CDeviceModelMgr::IsDevmodeEmulationActive() {
    PCSTR option = nullptr;
    const bool off = SUCCEEDED(GetOptionSz("DevmodeEmulation", &option)) && option != nullptr &&
                     std::strcmp(option, "Off") == 0;
    return !off && emulation_ != nullptr && emulation_->IsFormDbMode();
}

// The marking-feature information has no class yet.
CVtgInfo* CDeviceModelMgr::GetVtgInfo() {
    // Null until Initialize has gone through its building path once. The manager keeps ownership.
    return vtgInfo_.get();
}
bool CDeviceModelMgr::IsCustomizedDriver() {
    return customizedDriver_;
}

CDevmodeEmulation* CDeviceModelMgr::GetDevmodeEmulation() {
    return emulation_.get();
}
IPrintCoreHelperPS* CDeviceModelMgr::GetCoreHelperPS() {
    return helperPS_;
}
IPrintCoreHelperUni* CDeviceModelMgr::GetCoreHelperUni() {
    return helperUni_;
}

// Function IDs are served by the function-ID manager that derives from this one.
HRESULT CDeviceModelMgr::DdmSetValue(DEVMODEW*, DWORD, WORD, LONG) {
    return E_FAIL;
}
// These base versions leave their output arguments untouched, so the result has to be tested
// before an output is read.
HRESULT CDeviceModelMgr::DdmGetValue(DEVMODEW*, DWORD, WORD, LONG*) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::DdmSetStringA(DEVMODEW*, DWORD, WORD, PCSTR, DWORD) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::DdmGetStringPtr(DEVMODEW*, DWORD, WORD, PCWSTR*) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::DdmGetBytes(DEVMODEW*, DWORD, WORD, BYTE*, DWORD*) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::DdmSetLogFontW(WORD, LOGFONTW) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::DdmSetLogFontA(WORD, LOGFONTA) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::DdmGetLogFontW(WORD, LOGFONTW*) {
    return E_FAIL;
}
HRESULT CDeviceModelMgr::DdmGetLogFontA(WORD, LOGFONTA*) {
    return E_FAIL;
}
// With no function IDs to report, the caller's list stays as it was.
void CDeviceModelMgr::DdmEnumFunctionIds(std::vector<WORD>&) {}
DWORD CDeviceModelMgr::DdmGetSize(WORD, DWORD*) {
    return 0;
}
bool CDeviceModelMgr::DdmEnumValues(WORD, std::vector<LONG>&) {
    return false;
}

// Loads the session settings, works out what the start rules demand and writes those options. True
// means that the evaluation ran to its end, not that an option changed.
bool CDeviceModelMgr::ApplyPrintStartConstraints() {
    // Kind 4 with the reset flag off skips the group resets, so loaded paper settings stay. On a
    // customized driver the temporary features are still reset.
    LoadSettings(printer_, kStorageKindSession, false, false);
    if (IsPrintStartCheckSuppressed() != 0) return false;
    CFinalSolutionsInfo solutions;
    if (!EvaluateStartConstraints(solutions)) return false;
    return ApplySolutions(solutions);
}

CDeviceDescription_PlugIn* CDeviceModelMgr::LoadedDescription() {
    // The plug-in description is the cache's description of this printer.
    if (description_ != nullptr) return description_;
    // Without a printer handle there is no key for the lookup. Callers see an exception from the
    // lookup as null too, so one test covers both cases.
    if (printer_ == nullptr) return nullptr;
    try {
        return CDQDSingleton::GetInstance()->GetDescription(printer_);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Creates the handler once but refreshes its state on each successful call. CheckConstraint and
// EvaluateStartConstraints come here only while there is no handler, so they do not trigger this
// refresh for an existing one.
bool CDeviceModelMgr::InitConstraintHandler() {
    if (!cstHandler_) {
        CDeviceDescription_PlugIn* description = LoadedDescription();
        if (description == nullptr) return false;
        cstHandler_ = CreateCstHandler(description, this);
        if (!cstHandler_) return false;
    }
    cstHandler_->RefreshConstraintState();
    return true;
}

// A feature counts as allowed when no handler can be made. Otherwise states below kCstDimOut are
// allowed, and that state and those above it are not.
bool CDeviceModelMgr::CheckConstraint(const std::string& feature) {
    if (!cstHandler_ && !InitConstraintHandler()) return true;
    return cstHandler_->GetFeatureConstraintState(feature.c_str()) < kCstDimOut;
}

void CDeviceModelMgr::SetContextPair(WORD value16, DWORD value32) {
    context16_ = value16;
    context32_ = value32;
}

// Either pointer may be null when only the other half is wanted.
void CDeviceModelMgr::GetContextPair(WORD* value16, DWORD* value32) {
    if (value16 != nullptr) *value16 = context16_;
    if (value32 != nullptr) *value32 = context32_;
}

// Zero lets the start check go on. A nonzero answer makes ApplyPrintStartConstraints return false,
// after the session settings have already been loaded.
DWORD CDeviceModelMgr::IsPrintStartCheckSuppressed() {
    return 0;
}

// Three steps in a fixed order: settle the output bin, put the binding sizes right, then evaluate
// the start rules. The first two write options directly, so the last one works on the corrected
// settings; its own solutions are only collected for ApplySolutions to write.
bool CDeviceModelMgr::EvaluateStartConstraints(CFinalSolutionsInfo& solutions) {
    if (LoadedDescription() == nullptr) return false;
    if (!cstHandler_ && !InitConstraintHandler()) return false;
    {
        CCstHandler_OutputBin outputBin(cstHandler_.get(), this);
        CFinalSolutionsInfo local;
        outputBin.ResolveConstraints(0, 0, "", "", local);
        const std::vector<CstSolution>& list = local.GetSolutionList();
        // Several solutions leave no single answer, so the evaluation stops and nothing is set.
        // Exactly one is applied at once; none means the output bin needs no change.
        if (list.size() > 1) return false;
        if (list.size() == 1) SetOption(list.front().feature, list.front().option);
    }
    std::string binding;
    // Must come before the start rules, which would otherwise be judged against sizes that are
    // about to be reset.
    if (GetOption("EnablePerfectBinding", binding) == S_OK && binding == "True")
        ResetPerfectBindingSizes();
    cstHandler_->ResolveConstraints(0, 0, "Printing", "START", solutions);
    return true;
}

// Checks the three binding sizes, and if one of them is not listed or is constrained, resets every
// feature found below the perfect binding tab that has a default, not just the size at fault.
void CDeviceModelMgr::ResetPerfectBindingSizes() {
    static constexpr const char* kSizes[] = {"FinishingSize", "BodyPaperSize", "CoverPaperSize"};
    // Declared before the facade, which is given its address, so that it is destroyed after the
    // facade.
    CLayoutHandler layout;
    layout.Init(description_, this);
    CDataMgr facade;
    facade.SetDeviceModelMgr(this);
    facade.SetCstHandler(cstHandler_.get());
    facade.SetLayoutHandler(&layout);
    CForm::GetInstance(this);

    bool reset = false;
    // Stops asking at the first size that is not listed. The constraint checks below run only when
    // all three are listed.
    for (const char* feature : kSizes) reset = reset || !IsCurrentOptionListed(&facade, feature);
    if (!reset) {
        for (const char* feature : kSizes)
            reset = reset || IsCurrentOptionConstrained(&facade, feature);
    }
    if (!reset) return;
    // The layout answers names that are no elements with an exception.
    auto children = [&facade](const std::string& name, std::list<std::string>& out) {
        try {
            facade.EnumLayout(name.c_str(), out, false);
        } catch (const std::exception&) {
        }
    };
    // If the tab is not in the layout, the enumeration throws and no setting is changed.
    std::list<std::string> containers;
    try {
        facade.EnumDescendants("TAB_T018_PerfectBinding", containers, false);
    } catch (const std::exception&) {
        return;
    }
    // The elements below each container, at any depth, in document order;
    // the set bounds the walk over elements that hold each other.
    std::set<std::string> seen;
    // A feature can appear under several elements; this set makes sure it is reset just once.
    std::set<std::string> done;
    for (const std::string& container : containers) {
        std::list<std::string> pending;
        children(container, pending);
        // The set of seen elements is shared by all containers, so the limit of 4096 holds for the
        // whole walk and not for each container.
        while (!pending.empty() && seen.size() < kMaxLayoutWalk) {
            const std::string element = std::move(pending.front());
            pending.pop_front();
            // An element met before is skipped together with its children, which is what ends a
            // loop of elements that hold each other.
            if (!seen.insert(element).second) continue;
            // Stays empty when the element's features cannot be listed; the elements below it are
            // still visited.
            std::vector<std::string> features;
            try {
                facade.EnumLayoutFeatures(element.c_str(), features);
            } catch (const std::exception&) {
            }
            for (const std::string& feature : features) {
                if (!done.insert(feature).second) continue;
                std::vector<std::string> defaults;
                if (GetFeatureAttributeValues(feature, "DefaultOption", defaults) == S_OK &&
                    !defaults.empty())
                    SetOption(feature, defaults.front());
            }
            std::list<std::string> below;
            children(element, below);
            // Children join the end of the queue, so the walk goes level by level. If a container
            // holds A and B, and A holds C, the order is A, B, C.
            pending.splice(pending.end(), below);
        }
    }
}

// Writes the options in list order. A write that fails does not stop the others or change the
// result, and an empty list is a success.
bool CDeviceModelMgr::ApplySolutions(CFinalSolutionsInfo& solutions) {
    for (const CstSolution& solution : solutions.GetSolutionList())
        SetOption(solution.feature, solution.option);
    return true;
}

void CDeviceModelMgr::SetLastLoadedStorageKind(int kind) {
    lastLoadedStorageKind_ = kind;
}

// Text without a leading '@', such as "A4", is left alone and counts as resolved. A macro is
// replaced by the first option it yields; if it yields none the text stays and the result is still
// true. False means that the evaluation failed, again with the text unchanged.
bool CDeviceModelMgr::ResolveMacroText(std::string& text) {
    if (text.empty() || text.front() != '@') return true;
    CstOptionSet options;
    if (!EvaluateCstMacro(description_, this, text.c_str(), "", options)) return false;
    if (!options.empty()) text = options.front();
    return true;
}

void CDeviceModelMgr::ResetFeatureGroup(int storageKind, bool flag) {
    // The store index is used only for kind 8, where it tells GetStoreInfo where to look for the
    // feature.
    struct GroupMember {
        const char* feature;
        int storeIndex;
    };
    static constexpr GroupMember kDefaultsGroup[] = {
        {"AccountingSystem", 1},     {"wmLogfont", 5},       {"FormFolder", 5},
        {"RegionalPaperSetting", 7}, {"SwitchPaperSize", 7},
    };
    static constexpr const char* kPaperGroup[] = {"SPPaperSize", "SPPaperSize2nd",
                                                  "wmPreviewPaperSize", "Units"};

    // Kinds 7 and 8 return from their own branches, so the flag has no effect on them and the
    // paper group is not reset.
    if (storageKind == kStorageKindPrinterDefaults) {
        for (const GroupMember& member : kDefaultsGroup) ResetFeatureToDefault(member.feature);
        return;
    }
    if (storageKind == kStorageKindPerUserDefaults) {
        CDeviceModel* plugIn = container_.GetModel(kModelKeyPlugIn);
        if (plugIn == nullptr) return;
        for (const GroupMember& member : kDefaultsGroup) {
            // For kind 8 a default is set only where the plug-in's store reports nothing for the
            // feature. "FormFolder", for instance, is asked for under index 5 and keeps its loaded
            // value unless the state is 0 or kStoreInfoNone.
            const int state = plugIn->GetStoreInfo(member.storeIndex, member.feature);
            if (state == 0 || state == kStoreInfoNone) ResetFeatureToDefault(member.feature);
        }
        return;
    }
    // Kinds 1 to 3 reset the paper features regardless of the flag. Kinds 4 and 5 do so only when
    // the caller asks for it.
    if (flag || storageKind == 1 || storageKind == 2 || storageKind == 3) {
        for (const char* feature : kPaperGroup) ResetFeatureToDefault(feature);
    }
}

// The group reset runs for all drivers. A customized driver then also gets its customized defaults
// back: for all features after kinds 7 and 8, and for temporary ones after other kinds.
void CDeviceModelMgr::ResetAfterLoad(int storageKind, bool flag) {
    ResetFeatureGroup(storageKind, flag);
    if (!customizedDriver_) return;
    if (storageKind == kStorageKindPrinterDefaults || storageKind == kStorageKindPerUserDefaults)
        ResetAllFeatures();
    else
        ResetTemporaryFeatures();
}

void CDeviceModelMgr::ResetAllFeatures() {
    std::vector<std::string> names;
    // The names are copied first, so the loop that sets options does not depend on an iterator
    // into the feature set.
    for (const auto& entry : featureSet_.features) names.push_back(entry.first);
    for (const std::string& name : names) ResetCustomizedFeature(name);
}

// Only features whose "*OEMDataType:" is "TEMPORARY" are reset, so the others keep what was just
// loaded.
void CDeviceModelMgr::ResetTemporaryFeatures() {
    std::vector<std::string> names;
    for (const auto& entry : featureSet_.features) names.push_back(entry.first);
    for (const std::string& name : names) {
        std::vector<std::string> dataType;
        if (SUCCEEDED(GetFeatureAttributeValues(name, "*OEMDataType:", dataType)) &&
            !dataType.empty() && dataType.front() == "TEMPORARY")
            ResetCustomizedFeature(name);
    }
}

// Features without a customized default are left alone, which keeps a reset over all features from
// undoing loaded settings that the customization does not cover.
void CDeviceModelMgr::ResetCustomizedFeature(const std::string& feature) {
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr || !object->GetCustomizeInfo().state.HasCustomizedDefault()) return;
    ResetFeatureToDefault(feature);
}

// Unknown names are dropped first because GetFeatureAttributeValues would otherwise ask the core
// model about them. The first default value is written after macros or raw bytes have been turned
// into text; without a default the setting stays.
void CDeviceModelMgr::ResetFeatureToDefault(const std::string& feature) {
    if (FindFeature(feature.c_str()) == nullptr) return;
    std::vector<std::string> defaults;
    if (FAILED(GetFeatureAttributeValues(feature, "DefaultOption", defaults)) || defaults.empty())
        return;
    SetOption(feature, defaults.front());
}

// Null until InitConstraintHandler has succeeded once. The manager keeps ownership.
ICstHandler* CDeviceModelMgr::GetCstHandler() const {
    return cstHandler_.get();
}

}  // namespace Qzpf
