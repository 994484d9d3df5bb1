/*
 * Answers the printer helper calls of a test from tables the test has filled, and records how the
 * helper was used. The calls defined here first pass through Enter, which counts them and may
 * throw or return a forced error before arguments are checked; SetOptions and GetOption save their
 * arguments even earlier. AddFeature fills the option lists and the current choices, SetOptions
 * changes a choice and GetOption reads it back. Texts and arrays go out as pointers into the
 * object's own containers, so callers borrow them and must not keep them across a change of the
 * entry behind them.
 */
#include "framework/model/testing/fake_core_helper.h"

#include <algorithm>
#include <cstring>

namespace Qzpf::modeltest {

FakeAttribute FakeAttribute::Ascii(std::string_view text) {
    FakeAttribute a;
    a.type = kADT_ASCII;
    a.bytes.assign(text.begin(), text.end());
    // The terminator counts towards the size: "Off" gives 4 bytes.
    a.bytes.push_back(0);
    return a;
}

void FakeCoreState::AddFeature(const std::string& name, std::vector<std::string> options) {
    order_.push_back(name);
    // Growing order_ can move its strings, and a short text may be stored inside the string object
    // itself, so all pointers are taken anew instead of adding just the last one.
    featureNames_.clear();
    for (const std::string& n : order_) featureNames_.push_back(n.c_str());
    // The first option has to be read before the list is moved away below. An empty list leaves
    // the current choice as it was.
    if (!options.empty()) current_[name] = options.front();
    options_[name] = std::move(options);
    auto& names = optionNames_[name];
    names.clear();
    for (const std::string& o : options_[name]) names.push_back(o.c_str());
}

int FakeCoreState::Calls(const std::string& method) const {
    const auto it = calls_.find(method);
    return it == calls_.end() ? 0 : it->second;
}

HRESULT FakeCoreState::Enter(const std::string& method) {
    // Counting comes first, so calls that throw or fail are counted too.
    ++calls_[method];
    if (throws_.count(method)) throw std::runtime_error("fault inside the core helper: " + method);
    const auto it = failures_.find(method);
    return it == failures_.end() ? S_OK : it->second;
}

HRESULT FakeCoreState::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                  const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                  DWORD* pairsWritten, DWORD* result) {
    lastSet = SetArgs{devmode, size, resolve, {}, count, pairsWritten, result};
    for (DWORD i = 0; pairs && i < count; ++i)
        lastSet.pairs.emplace_back(pairs[i].pszFeature ? pairs[i].pszFeature : "<null>",
                                   pairs[i].pszOption ? pairs[i].pszOption : "<null>");
    // The arguments are already in lastSet here, so a test can inspect them even when the call is
    // made to fail.
    if (const HRESULT hr = Enter("SetOptions"); hr != S_OK) return hr;
    if (pairs == nullptr || pairsWritten == nullptr || result == nullptr) return E_INVALIDARG;
    DWORD written = 0;
    for (DWORD i = 0; i < count; ++i) {
        // A null feature is looked up as an empty name, which is a miss unless a feature was added
        // under that name.
        const auto it = options_.find(pairs[i].pszFeature ? pairs[i].pszFeature : "");
        if (it == options_.end() || pairs[i].pszOption == nullptr ||
            std::find(it->second.begin(), it->second.end(), pairs[i].pszOption) == it->second.end())
            return E_INVALIDARG;
        // Only the helper's own settings are kept; a DEVMODE's core part is not modelled.
        if (devmode == nullptr) current_[it->first] = pairs[i].pszOption;
        ++written;
    }
    *pairsWritten = written;
    *result = resultWord;
    return S_OK;
}

HRESULT FakeCoreState::GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) {
    lastGet = GetArgs{devmode, size, feature ? feature : "<null>"};
    if (const HRESULT hr = Enter("GetOption"); hr != S_OK) return hr;
    if (feature == nullptr || option == nullptr) return E_INVALIDARG;
    const auto it = current_.find(feature);
    // A feature added without options has no entry in current_ and is refused here like an unknown
    // one.
    if (it == current_.end()) return E_INVALIDARG;
    *option = it->second.c_str();
    return S_OK;
}

HRESULT FakeCoreState::EnumFeatures(const PCSTR** features, DWORD* count) {
    if (const HRESULT hr = Enter("EnumFeatures"); hr != S_OK) return hr;
    if (features == nullptr || count == nullptr) return E_POINTER;
    *features = featureNames_.data();
    *count = static_cast<DWORD>(featureNames_.size());
    return S_OK;
}

HRESULT FakeCoreState::EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count) {
    if (const HRESULT hr = Enter("EnumOptions"); hr != S_OK) return hr;
    if (feature == nullptr || options == nullptr || count == nullptr) return E_POINTER;
    const auto it = optionNames_.find(feature);
    if (it == optionNames_.end()) return E_INVALIDARG;
    *options = it->second.data();
    *count = static_cast<DWORD>(it->second.size());
    return S_OK;
}

HRESULT FakeCoreState::GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) {
    if (const HRESULT hr = Enter("GetFontSubstitution"); hr != S_OK) return hr;
    if (trueTypeFont == nullptr || deviceFont == nullptr) return E_POINTER;
    const auto it = substitutions.find(trueTypeFont);
    // A font without an entry is a plain failure, distinct from the E_POINTER of a null argument.
    if (it == substitutions.end()) return E_FAIL;
    *deviceFont = it->second.c_str();
    return S_OK;
}

HRESULT FakeCoreState::SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) {
    if (const HRESULT hr = Enter("SetFontSubstitution"); hr != S_OK) return hr;
    if (trueTypeFont == nullptr) return E_POINTER;
    if (deviceFont == nullptr)
        substitutions.erase(trueTypeFont);
    else
        substitutions[trueTypeFont] = deviceFont;
    return S_OK;
}

HRESULT FakeCoreState::Answer(const FakeAttribute* found, DWORD* type, const BYTE** data,
                              DWORD* size) {
    // Null outputs are reported before a missing attribute, so E_POINTER wins when both apply.
    if (type == nullptr || data == nullptr || size == nullptr) return E_POINTER;
    if (found == nullptr) return E_INVALIDARG;
    *type = found->type;
    *data = found->bytes.data();
    *size = static_cast<DWORD>(found->bytes.size());
    return S_OK;
}

namespace {

template <class Map, class Key>
const FakeAttribute* Find(const Map& map, const Key& key) {
    // The address of a std::map element stays valid while other entries are added, so the answer
    // can point into the table.
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Lets a null name take part in a lookup, since a std::string must not be built from a null
// pointer.
std::string Text(PCSTR s) {
    return s ? s : "";
}

}  // namespace

HRESULT FakeCoreHelperPS::GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                                             DWORD* size) {
    if (const HRESULT hr = Enter("GetGlobalAttribute"); hr != S_OK) return hr;
    return Answer(Find(globalAttributes, Text(attribute)), type, data, size);
}

HRESULT FakeCoreHelperPS::GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type,
                                              const BYTE** data, DWORD* size) {
    if (const HRESULT hr = Enter("GetFeatureAttribute"); hr != S_OK) return hr;
    return Answer(Find(featureAttributes, std::make_pair(Text(feature), Text(attribute))), type,
                  data, size);
}

HRESULT FakeCoreHelperPS::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute,
                                             DWORD* type, const BYTE** data, DWORD* size) {
    if (const HRESULT hr = Enter("GetOptionAttribute"); hr != S_OK) return hr;
    return Answer(
        Find(optionAttributes, std::make_tuple(Text(feature), Text(option), Text(attribute))), type,
        data, size);
}

}  // namespace Qzpf::modeltest
