// Recording fakes of the core drivers' helper interfaces for the device model
// tests: a table of features with options and current choices, canned
// attribute answers, a count of every call, the arguments of the last
// GetOption and SetOptions, and per-method failures or exceptions (the
// exception stands for a fault inside the core).
#pragma once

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
    DWORD type = kADT_ASCII;
    std::vector<BYTE> bytes;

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
    void ThrowIn(const std::string& method) { throws_.insert(method); }
    void Heal() {
        failures_.clear();
        throws_.clear();
    }

    int Calls(const std::string& method) const;
    const std::string& Current(const std::string& feature) { return current_[feature]; }

    // Arguments of the last GetOption and SetOptions.
    struct GetArgs {
        const DEVMODEW* devmode = nullptr;
        DWORD size = 0;
        std::string feature;
    } lastGet;
    struct SetArgs {
        DEVMODEW* devmode = nullptr;
        DWORD size = 0;
        BOOL resolve = FALSE;
        std::vector<std::pair<std::string, std::string>> pairs;
        DWORD count = 0;
        DWORD* pairsWritten = nullptr;
        DWORD* result = nullptr;
    } lastSet;
    // The word SetOptions writes to its result output.
    DWORD resultWord = SETOPTIONS_RESULT_NO_CONFLICT;

    std::map<std::u16string, std::u16string> substitutions;
    std::map<std::string, FakeAttribute> globalAttributes;
    // By (feature, attribute) and (feature, option, attribute).
    std::map<std::pair<std::string, std::string>, FakeAttribute> featureAttributes;
    std::map<std::tuple<std::string, std::string, std::string>, FakeAttribute> optionAttributes;

    // Common method bodies.
    HRESULT Enter(const std::string& method);
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result);
    HRESULT GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR* option);
    HRESULT EnumFeatures(const PCSTR** features, DWORD* count);
    HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count);
    HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont);
    HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont);
    HRESULT Answer(const FakeAttribute* found, DWORD* type, const BYTE** data, DWORD* size);

  private:
    std::vector<std::string> order_;
    std::vector<PCSTR> featureNames_;
    std::map<std::string, std::vector<std::string>> options_;
    std::map<std::string, std::vector<PCSTR>> optionNames_;
    std::map<std::string, std::string> current_;
    std::map<std::string, int> calls_;
    std::map<std::string, HRESULT> failures_;
    std::set<std::string> throws_;
};

// The interface methods over a FakeCoreState.
template <class Interface>
class FakeCoreHelperOf : public Interface, public FakeCoreState {
  public:
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override {
        return FakeCoreState::SetOptions(devmode, size, resolve, pairs, count, pairsWritten,
                                         result);
    }
    HRESULT GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR* option) override {
        return FakeCoreState::GetOption(devmode, size, feature, option);
    }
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
        if (object) *object = nullptr;
        return E_NOTIMPL;
    }
};

using FakeCoreHelperUni = FakeCoreHelperOf<IPrintCoreHelperUni>;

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

}  // namespace Qzpf::modeltest
