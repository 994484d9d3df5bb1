// Recording fakes of the core drivers' helper interfaces for the device model
// tests: a table of features with options and current choices, canned
// attribute answers, a count of every call, the arguments of the last
// GetOption and SetOptions, and per-method failures or exceptions (the
// exception stands for a fault inside the core).
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/com/print_core_helpers.h"

namespace Qzpf::modeltest {

// An attribute answer: its type and bytes (texts with their terminator).
struct FakeAttribute {
    // Tells the caller how to read `bytes`; a test that stores another kind of data has to set it
    // to match.
    DWORD type = kADT_ASCII;
    std::vector<BYTE> bytes;

    // Copies the text and adds a zero byte, so "A4" is stored as 3 bytes. The copy lets the
    // caller's text go away afterwards.
    static FakeAttribute Ascii(std::string_view text);
};

// What the fakes record and answer; shared by both kinds.
class FakeCoreState {
  public:
    // Adds a feature (listed in the order added) with its options; the first
    // option is current.
    void AddFeature(const std::string& name, std::vector<std::string> options);
    // Makes the named method answer `hr` (FailIn) or throw (ThrowIn). The
    // names are those of the interface ("GetOption", ...).
    void FailIn(const std::string& method, HRESULT hr) { failures_[method] = hr; }
    // The exception is a std::runtime_error and takes precedence over an error set with FailIn for
    // the same method.
    void ThrowIn(const std::string& method) { throws_.insert(method); }
    // Ends all forced errors and exceptions. Call counts, last arguments, options and attributes
    // stay, so a test can go on with the same state.
    void Heal() {
        failures_.clear();
        throws_.clear();
    }

    // Counts calls since construction, including those that failed or threw. A method that was not
    // called gives 0, and so do the methods that answer E_NOTIMPL directly, because they do not go
    // through Enter.
    int Calls(const std::string& method) const;
    // The reference points into the map, so it shows later changes that SetOptions makes to the
    // same feature.
    const std::string& Current(const std::string& feature) { return current_[feature]; }

    // Arguments of the last GetOption and SetOptions.
    struct GetArgs {
        // Kept only for comparison by address; GetOption answers from current_ whatever DEVMODE is
        // passed.
        const DEVMODEW* devmode = nullptr;
        DWORD size = 0;
        // A null name is recorded as "<null>", which keeps it apart from an empty one.
        std::string feature;
    } lastGet;
    struct SetArgs {
        DEVMODEW* devmode = nullptr;
        DWORD size = 0;
        BOOL resolve = FALSE;
        // Copies of the texts, so they can be checked after the caller's array is gone. Null
        // members appear as "<null>".
        std::vector<std::pair<std::string, std::string>> pairs;
        // The count as passed; it differs from pairs.size() when the caller gave a null array with
        // a count above 0.
        DWORD count = 0;
        // The output addresses themselves, so a test can check that a caller's pointers were
        // passed through unchanged.
        DWORD* pairsWritten = nullptr;
        DWORD* result = nullptr;
    } lastSet;
    // The word SetOptions writes to its result output.
    DWORD resultWord = SETOPTIONS_RESULT_NO_CONFLICT;

    // Filled by the test or by SetFontSubstitution. GetFontSubstitution hands out pointers into
    // the values, which end when the entry is replaced or erased.
    std::map<std::u16string, std::u16string> substitutions;
    // The attribute tables are read only by the PostScript fake; a missing key is answered with
    // E_INVALIDARG.
    std::map<std::string, FakeAttribute> globalAttributes;
    // By (feature, attribute) and (feature, option, attribute).
    std::map<std::pair<std::string, std::string>, FakeAttribute> featureAttributes;
    // The key order is fixed: an entry stored as (option, feature, attribute) would not be found.
    std::map<std::tuple<std::string, std::string, std::string>, FakeAttribute> optionAttributes;

    // Common method bodies.
    HRESULT Enter(const std::string& method);
    // Accepts only options that AddFeature listed for the feature, and handles the pairs in order
    // up to the first bad one.
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result);
    // Gives a borrowed pointer to the current choice, which a later SetOptions on that feature may
    // invalidate.
    HRESULT GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR* option);
    // Lists the names in the order they were added. The array is rebuilt by the next AddFeature,
    // so it must not be kept across one.
    HRESULT EnumFeatures(const PCSTR** features, DWORD* count);
    HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count);
    HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont);
    HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont);
    // Turns a lookup result into the three outputs. `found` may be null, meaning no such
    // attribute, and the data stays owned by the table.
    HRESULT Answer(const FakeAttribute* found, DWORD* type, const BYTE** data, DWORD* size);

  private:
    // Owns the feature names; featureNames_ holds pointers into these strings, so a change here
    // requires rebuilding it.
    std::vector<std::string> order_;
    std::vector<PCSTR> featureNames_;
    std::map<std::string, std::vector<std::string>> options_;
    // Pointers into the strings of options_ under the same key. AddFeature updates both together
    // to keep them in step.
    std::map<std::string, std::vector<PCSTR>> optionNames_;
    // Has no entry for a feature added without options until one is set.
    std::map<std::string, std::string> current_;
    std::map<std::string, int> calls_;
    std::map<std::string, HRESULT> failures_;
    std::set<std::string> throws_;
};

// The interface methods over a FakeCoreState.
template <class Interface>
class FakeCoreHelperOf : public Interface, public FakeCoreState {
  public:
    // Clears the output even though it refuses, as COM expects, so the caller is not left with a
    // stale pointer.
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant and Release does not delete, so the object's lifetime belongs to the
    // test that made it. It must outlive the code that holds the pointer.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override {
        // The qualified name matters here and in the forwards below: an unqualified call would
        // find this override and recurse without end.
        return FakeCoreState::SetOptions(devmode, size, resolve, pairs, count, pairsWritten,
                                         result);
    }
    HRESULT GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR* option) override {
        return FakeCoreState::GetOption(devmode, size, feature, option);
    }
    // Answers directly without Enter, so neither FailIn nor ThrowIn has an effect under this name.
    HRESULT EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, const PCSTR**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**,
                           DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT EnumFeatures(const PCSTR** features, DWORD* count) override {
        return FakeCoreState::EnumFeatures(features, count);
    }
    HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count) override {
        return FakeCoreState::EnumOptions(feature, options, count);
    }
    HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) override {
        return FakeCoreState::GetFontSubstitution(trueTypeFont, deviceFont);
    }
    HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) override {
        return FakeCoreState::SetFontSubstitution(trueTypeFont, deviceFont);
    }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID,
                                        void** object) override {
        // Callers get a null object along with the error, as with QueryInterface.
        if (object) *object = nullptr;
        return E_NOTIMPL;
    }
};

using FakeCoreHelperUni = FakeCoreHelperOf<IPrintCoreHelperUni>;

// Adds the attribute queries to the shared fake. Each one goes through Enter, looks its key up in
// the matching table and lets Answer write the outputs.
class FakeCoreHelperPS : public FakeCoreHelperOf<IPrintCoreHelperPS> {
  public:
    HRESULT GetBaseAttributeNames(const PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type, const BYTE** data,
                                DWORD* size) override;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override;
};

// --- definitions ---

inline FakeAttribute FakeAttribute::Ascii(std::string_view text) {
    FakeAttribute a;
    a.type = kADT_ASCII;
    a.bytes.assign(text.begin(), text.end());
    a.bytes.push_back(0);
    return a;
}

inline void FakeCoreState::AddFeature(const std::string& name, std::vector<std::string> options) {
    order_.push_back(name);
    // Both pointer lists are rebuilt from the strings that own the text, because a push_back or a
    // replaced list can leave old pointers dangling.
    featureNames_.clear();
    for (const std::string& n : order_) featureNames_.push_back(n.c_str());
    if (!options.empty()) current_[name] = options.front();
    // Adding a known name again replaces its options, yet the name is then listed twice in order_.
    options_[name] = std::move(options);
    auto& names = optionNames_[name];
    names.clear();
    for (const std::string& o : options_[name]) names.push_back(o.c_str());
}

inline int FakeCoreState::Calls(const std::string& method) const {
    const auto it = calls_.find(method);
    return it == calls_.end() ? 0 : it->second;
}

// An S_OK result means the caller may go on to its own argument checks; anything else is returned
// to the client as it is.
inline HRESULT FakeCoreState::Enter(const std::string& method) {
    ++calls_[method];
    if (throws_.count(method)) throw std::runtime_error("fault inside the core helper: " + method);
    const auto it = failures_.find(method);
    // Forcing S_OK through FailIn therefore behaves like no entry at all.
    return it == failures_.end() ? S_OK : it->second;
}

inline HRESULT FakeCoreState::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                         const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                         DWORD* pairsWritten, DWORD* result) {
    lastSet = SetArgs{devmode, size, resolve, {}, count, pairsWritten, result};
    // Testing `pairs` in the loop condition lets a null array be recorded as an empty list instead
    // of being read.
    for (DWORD i = 0; pairs && i < count; ++i)
        lastSet.pairs.emplace_back(pairs[i].pszFeature ? pairs[i].pszFeature : "<null>",
                                   pairs[i].pszOption ? pairs[i].pszOption : "<null>");
    if (const HRESULT hr = Enter("SetOptions"); hr != S_OK) return hr;
    if (pairs == nullptr || pairsWritten == nullptr || result == nullptr) return E_INVALIDARG;
    DWORD written = 0;
    // With pairs {EcoMode=On, NoSuch=X} where only EcoMode is known, the first is applied, the
    // second returns E_INVALIDARG, and both outputs keep their old values. With a count of 0 the
    // loop is skipped and the call succeeds with 0 written.
    for (DWORD i = 0; i < count; ++i) {
        const auto it = options_.find(pairs[i].pszFeature ? pairs[i].pszFeature : "");
        if (it == options_.end() || pairs[i].pszOption == nullptr ||
            std::find(it->second.begin(), it->second.end(), pairs[i].pszOption) == it->second.end())
            return E_INVALIDARG;
        // Only the helper's own settings are kept; a DEVMODE's core part is not modelled.
        if (devmode == nullptr) current_[it->first] = pairs[i].pszOption;
        // Counted for a given DEVMODE as well, although then nothing is stored.
        ++written;
    }
    *pairsWritten = written;
    *result = resultWord;
    return S_OK;
}

inline HRESULT FakeCoreState::GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                        PCSTR* option) {
    // Saved before Enter so that a call made to fail or throw still leaves its arguments for the
    // test.
    lastGet = GetArgs{devmode, size, feature ? feature : "<null>"};
    if (const HRESULT hr = Enter("GetOption"); hr != S_OK) return hr;
    if (feature == nullptr || option == nullptr) return E_INVALIDARG;
    const auto it = current_.find(feature);
    if (it == current_.end()) return E_INVALIDARG;
    *option = it->second.c_str();
    return S_OK;
}

inline HRESULT FakeCoreState::EnumFeatures(const PCSTR** features, DWORD* count) {
    if (const HRESULT hr = Enter("EnumFeatures"); hr != S_OK) return hr;
    // Checked after Enter, so a forced error is what the caller sees even with null outputs.
    if (features == nullptr || count == nullptr) return E_POINTER;
    *features = featureNames_.data();
    *count = static_cast<DWORD>(featureNames_.size());
    return S_OK;
}

inline HRESULT FakeCoreState::EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count) {
    if (const HRESULT hr = Enter("EnumOptions"); hr != S_OK) return hr;
    if (feature == nullptr || options == nullptr || count == nullptr) return E_POINTER;
    const auto it = optionNames_.find(feature);
    // Only an unknown feature fails; one added with an empty list succeeds with a count of 0.
    if (it == optionNames_.end()) return E_INVALIDARG;
    *options = it->second.data();
    *count = static_cast<DWORD>(it->second.size());
    return S_OK;
}

inline HRESULT FakeCoreState::GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) {
    if (const HRESULT hr = Enter("GetFontSubstitution"); hr != S_OK) return hr;
    if (trueTypeFont == nullptr || deviceFont == nullptr) return E_POINTER;
    const auto it = substitutions.find(trueTypeFont);
    if (it == substitutions.end()) return E_FAIL;
    *deviceFont = it->second.c_str();
    return S_OK;
}

inline HRESULT FakeCoreState::SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) {
    if (const HRESULT hr = Enter("SetFontSubstitution"); hr != S_OK) return hr;
    if (trueTypeFont == nullptr) return E_POINTER;
    // A null device font removes the substitution, and removing one that does not exist still
    // succeeds.
    if (deviceFont == nullptr)
        substitutions.erase(trueTypeFont);
    else
        substitutions[trueTypeFont] = deviceFont;
    return S_OK;
}

inline HRESULT FakeCoreState::Answer(const FakeAttribute* found, DWORD* type, const BYTE** data,
                                     DWORD* size) {
    // The outputs are written only after both checks pass, so they are untouched on failure.
    if (type == nullptr || data == nullptr || size == nullptr) return E_POINTER;
    if (found == nullptr) return E_INVALIDARG;
    *type = found->type;
    *data = found->bytes.data();
    *size = static_cast<DWORD>(found->bytes.size());
    return S_OK;
}

namespace detail {

template <class Map, class Key>
inline const FakeAttribute* Find(const Map& map, const Key& key) {
    // Null stands for a miss, which Answer turns into E_INVALIDARG.
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

inline std::string Text(PCSTR s) {
    return s ? s : "";
}

}  // namespace detail

inline HRESULT FakeCoreHelperPS::GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                                                    DWORD* size) {
    if (const HRESULT hr = Enter("GetGlobalAttribute"); hr != S_OK) return hr;
    return Answer(detail::Find(globalAttributes, detail::Text(attribute)), type, data, size);
}

inline HRESULT FakeCoreHelperPS::GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type,
                                                     const BYTE** data, DWORD* size) {
    if (const HRESULT hr = Enter("GetFeatureAttribute"); hr != S_OK) return hr;
    // The null checks on the names are left to detail::Text; a null name simply becomes part of a
    // key that normally has no entry.
    return Answer(detail::Find(featureAttributes,
                               std::make_pair(detail::Text(feature), detail::Text(attribute))),
                  type, data, size);
}

inline HRESULT FakeCoreHelperPS::GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute,
                                                    DWORD* type, const BYTE** data, DWORD* size) {
    if (const HRESULT hr = Enter("GetOptionAttribute"); hr != S_OK) return hr;
    // The key is a temporary, but the pointer found refers to the table's value and outlives it.
    return Answer(
        detail::Find(optionAttributes, std::make_tuple(detail::Text(feature), detail::Text(option),
                                                       detail::Text(attribute))),
        type, data, size);
}

}  // namespace Qzpf::modeltest
