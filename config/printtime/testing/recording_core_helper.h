// A core helper as far as the PrintTicket provider uses it, for tests,
// fuzz targets and benchmarks: SetOptions recorded and answered from a
// script, the namespace manager made by the platform.
#pragma once

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/com/print_core_helpers.h"
#include "platform/com/xml_dom.h"

namespace qztest {

// The PostScript helper's own methods, none of which the provider calls.
template <typename Core>
struct CoreExtras : Core {};
// This specialization gives bodies to the extra virtual methods that IPrintCoreHelperPS declares;
// without them RecordingHelperOf<IPrintCoreHelperPS> would stay abstract and could not be
// instantiated. The primary template adds nothing, so the other core needs just the overrides of
// RecordingHelperOf.
template <>
struct CoreExtras<IPrintCoreHelperPS> : IPrintCoreHelperPS {
    HRESULT GetBaseAttributeNames(const PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetGlobalAttribute(PCSTR, DWORD*, const BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFeatureAttribute(PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, const BYTE**, DWORD*) override {
        return E_NOTIMPL;
    }
};

// Either core's: `Core` is IPrintCoreHelperUni or IPrintCoreHelperPS.
template <typename Core>
class RecordingHelperOf final : public CoreExtras<Core> {
  public:
    static constexpr bool kPostScript = std::is_same_v<Core, IPrintCoreHelperPS>;
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // The base interfaces are answered for both cores, but each core-specific one only by its
        // own instantiation, so a caller that probes for the core gets one success and one
        // E_NOINTERFACE.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintCoreHelper) ||
            (IsEqualIID(iid, IID_IPrintCoreHelperUni) && !kPostScript) ||
            (IsEqualIID(iid, IID_IPrintCoreHelperPS) && kPostScript)) {
            *object = static_cast<Core*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is kept but nothing is deleted when it reaches zero, so a helper may live on the
    // stack and a test can read `refs` after the last release. Balanced use brings it back to its
    // starting value of 1.
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT SetOptions(DEVMODEW*, DWORD size, BOOL resolve, const PRINT_FEATURE_OPTION* pairs,
                       DWORD count, DWORD* written, DWORD* result) override {
        // `pairs` must hold at least one entry with non-null strings. Just the first pair is
        // recorded: Feature "Duplex", option "None", size 220 with resolve gives "Duplex=None 220
        // resolve".
        calls.push_back(std::string(pairs[0].pszFeature) + "=" + pairs[0].pszOption + " " +
                        std::to_string(size) + (resolve ? " resolve" : ""));
        // All pairs are reported as written even when `answer` is a failure; a null out pointer is
        // skipped.
        if (written) *written = count;
        if (result) *result = answerResult;
        return answer;
    }
    HRESULT GetOption(const DEVMODEW*, DWORD, PCSTR, PCSTR*) override { return E_NOTIMPL; }
    HRESULT EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, const PCSTR**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**,
                           DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT EnumFeatures(const PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT EnumOptions(PCSTR, const PCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_NOTIMPL; }
    HRESULT SetFontSubstitution(PCWSTR, PCWSTR) override { return E_NOTIMPL; }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown*, DWORD, REFIID iid,
                                        void** object) override {
        *object = nullptr;
        if (!managerAvailable || !IsEqualGUID(clsid, CLSID_MXNamespaceManager60) ||
            !IsEqualIID(iid, IID_IMXNamespaceManager))
            return E_NOTIMPL;
        // Starts null, so a failure that leaves it untouched hands null to the caller. No
        // reference is added or dropped here; the one from the creation passes on.
        IXmlNamespaceManager* manager = nullptr;
        const HRESULT hr = CreateXmlNamespaceManager(&manager);
        *object = manager;
        return hr;
    }

    std::atomic<LONG> refs{1};
    // False makes the manager request answer E_NOTIMPL, for testing a caller without one.
    bool managerAvailable = true;
    HRESULT answer = S_OK;
    // Reported through `result` independently of `answer`, so a script can combine a successful
    // call with a conflict.
    DWORD answerResult = SETOPTIONS_RESULT_NO_CONFLICT;
    std::vector<std::string> calls;
};

using RecordingHelper = RecordingHelperOf<IPrintCoreHelperUni>;
using RecordingHelperPS = RecordingHelperOf<IPrintCoreHelperPS>;

}  // namespace qztest
