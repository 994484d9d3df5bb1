// What the Unidrv and PostScript core stand-ins share: the feature table of the
// core's GPD or PPD, the chosen options kept in the core part of a DEVMODE (or in
// the helper's own current settings), font substitution, reference counting and
// QueryInterface. Each core adds its file reader and, for PostScript, attributes.
//
// Core part layout (our own; little-endian), at the start of the driver-extra
// area:
//   0   DWORD  signature of the core ("UNIC" Unidrv, "PSCR" PostScript)
//   4   WORD   layout version (1)
//   6   WORD   number of features
//   8.. zero   (PostScript only: bytes 8 to 113, where the real core keeps its
//              own fields)
//   S   WORD   total size of the core part (S = 8 Unidrv, 114 PostScript)
//   S+2 ...    Unidrv: one reserved WORD; then for both, one WORD per feature in
//              table order: the index of its chosen option
//   then one 48-byte NUL-padded ASCII slot per text-valued feature
// A core part is ours only when signature, version, feature count and size all
// match this helper's table; anything else is a foreign core part.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/print_core_helpers.h"
#include "platform/com/xml_dom.h"

namespace qz::core {

struct CorePartLayout {
    DWORD signature;
    size_t sizeOffset;   // the 16-bit size word the plug-ins read
    size_t slotsOffset;  // first option slot
};
// "UNIC" and "PSCR" as bytes in the DEVMODE.
inline constexpr CorePartLayout kUnidrvCorePart{0x43494E55, 8, 12};
inline constexpr CorePartLayout kPostScriptCorePart{0x52435350, 114, 116};
inline constexpr WORD kCorePartVersion = 1;
inline constexpr size_t kTextSlotBytes = 48;
// Bounds that keep every core part within the 16-bit size word.
inline constexpr size_t kMaxCoreFeatures = 1024;
inline constexpr size_t kMaxCoreOptions = 4096;

// Answers the canonical form of an accepted value text, nothing for a refused one.
using TextValueRule = std::function<std::optional<std::string>(std::string_view)>;

struct CoreFeature {
    std::string name;
    std::vector<std::string> options;  // for a text-valued feature: the names it lists
    size_t defaultOption = 0;
    TextValueRule textRule;   // set: the feature's value is a text this rule accepts
    std::string defaultText;  // its default value (canonical form)
};

// Brings the public fields that mirror a core feature (paper size and form,
// duplex, orientation, collation) in line with `option` of `feature`; other features
// change nothing. Only fields within the DEVMODE's dmSize are written.
void SyncPublicFields(DEVMODEW* devmode, std::string_view feature, std::string_view option);
// The same for every such feature of the DEVMODE's core part, as a core does
// when a settings sheet closes with OK (the DEVMODE then keeps what the sheet
// chose through the next merge, which reads the public fields); then the
// fields that follow a core's own option attributes (CoreHelperState::
// SyncOwnPublicFields: the Unidrv core's resolution and paper source).
void SyncPublicFieldsFromCorePart(IPrintCoreHelper* helper, DEVMODEW* devmode, DWORD size);
// The other way, as a core does with an application's DEVMODE: each public
// field of `in` that its dmFields names (paper size, duplex, orientation,
// collation) chooses the core option it stands for in the core part of
// `out` (`size` bytes), over what that part holds; a field no option of the
// core stands for changes nothing.
void TakePublicFields(IPrintCoreHelper* helper, const DEVMODEW& in, DEVMODEW* out, DWORD size);
// The other way: each core option the public fields named in dmFields stand
// for (paper size, 2-sided printing, orientation, collation) is written into
// the DEVMODE's core part (`size`: dmSize + dmDriverExtra), as a core takes
// an application's fields over its own part.
void TakePublicFieldsIntoCorePart(IPrintCoreHelper* helper, DEVMODEW* devmode, DWORD size);

// The non-COM part of a helper: tables, settings, the core part and the fail
// injection switch. Every method answers an HRESULT as the interface gives it.
class CoreHelperState {
  public:
    // `features` must satisfy the bounds above (CheckFeatureTable).
    CoreHelperState(const CorePartLayout& layout, std::vector<CoreFeature> features);
    virtual ~CoreHelperState() = default;
    CoreHelperState(const CoreHelperState&) = delete;
    CoreHelperState& operator=(const CoreHelperState&) = delete;

    // Empty when the table can be used; else why not.
    static std::string CheckFeatureTable(const std::vector<CoreFeature>& features);

    size_t CorePartSize() const { return corePartSize_; }
    // A core part holding every feature's default.
    std::vector<BYTE> DefaultCorePart() const;
    // Public part (the spooler's defaults for `printerName`) + default core part,
    // dmDriverExtra = the core part's size. Later code appends its private block.
    std::vector<BYTE> BuildDefaultDevMode(std::u16string_view printerName) const;
    const std::vector<CoreFeature>& Features() const { return features_; }
    // Restricts SetFontSubstitution to these device fonts (empty: any name).
    void SetKnownDeviceFonts(std::vector<std::u16string> fonts);

    HRESULT DoSetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                         const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                         DWORD* result);
    HRESULT DoGetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR* option);
    HRESULT DoEnumConstrainedOptions(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                     const PCSTR** options, DWORD* count);
    HRESULT DoWhyConstrained(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR option,
                             const PRINT_FEATURE_OPTION** constraints, DWORD* count);
    HRESULT DoEnumFeatures(const PCSTR** features, DWORD* count);
    HRESULT DoEnumOptions(PCSTR feature, const PCSTR** options, DWORD* count);
    HRESULT DoGetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont);
    HRESULT DoSetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont);

    // Index of a feature by exact name.
    std::optional<size_t> FindFeature(std::string_view name) const {
        const size_t index = FeatureIndex(name);
        if (index == kNoFeatureIndex) return std::nullopt;
        return index;
    }

    // The public fields that follow the options of `devmode`'s core part by
    // what the core's own file says of them; nothing by default.
    virtual void SyncOwnPublicFields(DEVMODEW* devmode, DWORD size) {
        (void)devmode;
        (void)size;
    }

    // Fail injection (see core_helper_seams.h). Throws when `method` is set to
    // throw; answers the injected HRESULT when one is set.
    std::optional<HRESULT> Injected(std::string_view method) {
        // Every method of the interface asks: nothing injected is answered
        // without a search.
        if (injections_.empty()) return std::nullopt;
        return InjectedAt(method);
    }
    bool HasInjections() const { return !injections_.empty(); }
    void InjectFailure(std::string_view method, HRESULT hr);
    void InjectThrow(std::string_view method);
    void ClearInjections();

  private:
    // FindFeature's search, kNoFeatureIndex for none: a plain number is
    // answered in a register, where the optional's flag is written to memory
    // and read back at a stall each call.
    static constexpr size_t kNoFeatureIndex = SIZE_MAX;
    size_t FeatureIndex(std::string_view name) const;
    std::optional<HRESULT> InjectedAt(std::string_view method);
    // The core part to read or write: the current settings for a null DEVMODE,
    // else the DEVMODE's own, checked against `size` and its size fields.
    HRESULT CorePartOf(const DEVMODEW* devmode, DWORD size, std::span<BYTE>* part);
    HRESULT WriteOption(std::span<BYTE> part, std::string_view feature, std::string_view option);
    // DoGetOption past its common case (the feature read last, one of
    // options, from the current settings): `index` is that feature's when
    // its name was found to be the caller's, else kNoFeatureIndex.
    [[gnu::noinline]] HRESULT GetOptionOf(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                          size_t index, PCSTR* option);
    // DoGetOption's answer for a feature of text (its slot read and checked),
    // apart: the options' read needs none of its frame.
    [[gnu::noinline]] HRESULT GetTextOption(std::span<const BYTE> part, size_t index,
                                            PCSTR* option);
    size_t SlotOffset(size_t feature) const { return layout_.slotsOffset + 2 * feature; }
    size_t TextOffset(size_t feature) const;

    CorePartLayout layout_;
    std::vector<CoreFeature> features_;
    std::vector<PCSTR> featureNames_;
    std::vector<std::vector<PCSTR>> optionNames_;
    std::vector<size_t> textSlot_;  // per feature: its text slot number, or SIZE_MAX
    size_t corePartSize_ = 0;
    std::vector<BYTE> current_;
    std::vector<std::string> lastText_;              // per feature: the last text value handed out
    std::atomic<size_t> lastRead_{kNoFeatureIndex};  // the feature GetOption found last
    std::set<std::u16string> fontNames_;             // every device font name handed out
    std::map<std::u16string, const std::u16string*> fontSubstitution_;
    std::set<std::u16string> knownDeviceFonts_;
    struct Injection {
        HRESULT hr;
        bool throws;
    };
    std::map<std::string, Injection, std::less<>> injections_;
};

// The COM object: the interface `Interface` (IPrintCoreHelperUni or
// IPrintCoreHelperPS) over a CoreHelperState. Created with one reference.
template <class Interface>
class CoreHelperObject : public Interface, public CoreHelperState {
  public:
    CoreHelperObject(const IID& ownIid, const CorePartLayout& layout,
                     std::vector<CoreFeature> features)
        : CoreHelperState(layout, std::move(features)), ownIid_(ownIid) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (auto hr = Injected("QueryInterface")) return *hr;
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintCoreHelper) ||
            IsEqualIID(iid, ownIid_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                       DWORD* result) override {
        if (auto hr = Injected("SetOptions")) return *hr;
        return DoSetOptions(devmode, size, resolveConflicts, pairs, count, pairsWritten, result);
    }
    HRESULT GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR* option) override {
        // A dialog reads settings one after another: with nothing injected
        // the read is passed on without a frame of its own.
        if (HasInjections()) [[unlikely]]
            return GetOptionInjected(devmode, size, feature, option);
        return DoGetOption(devmode, size, feature, option);
    }
    HRESULT EnumConstrainedOptions(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                   const PCSTR** options, DWORD* count) override {
        if (auto hr = Injected("EnumConstrainedOptions")) return *hr;
        return DoEnumConstrainedOptions(devmode, size, feature, options, count);
    }
    HRESULT WhyConstrained(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR option,
                           const PRINT_FEATURE_OPTION** constraints, DWORD* count) override {
        if (auto hr = Injected("WhyConstrained")) return *hr;
        return DoWhyConstrained(devmode, size, feature, option, constraints, count);
    }
    HRESULT EnumFeatures(const PCSTR** features, DWORD* count) override {
        if (auto hr = Injected("EnumFeatures")) return *hr;
        return DoEnumFeatures(features, count);
    }
    HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count) override {
        if (auto hr = Injected("EnumOptions")) return *hr;
        return DoEnumOptions(feature, options, count);
    }
    HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) override {
        if (auto hr = Injected("GetFontSubstitution")) return *hr;
        return DoGetFontSubstitution(trueTypeFont, deviceFont);
    }
    HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) override {
        if (auto hr = Injected("SetFontSubstitution")) return *hr;
        return DoSetFontSubstitution(trueTypeFont, deviceFont);
    }
    // The XML namespace manager (the only object asked for); E_NOTIMPL for others.
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid,
                                        void** object) override {
        if (auto hr = Injected("CreateInstanceOfMSXMLObject")) return *hr;
        if (object != nullptr) *object = nullptr;
        if (!object || outer || !IsEqualGUID(clsid, CLSID_MXNamespaceManager60) ||
            !IsEqualIID(iid, IID_IMXNamespaceManager))
            return E_NOTIMPL;
        IXmlNamespaceManager* manager = nullptr;
        const HRESULT hr = CreateXmlNamespaceManager(&manager);
        *object = manager;
        return hr;
    }

  protected:
    ~CoreHelperObject() override = default;

  private:
    // GetOption with something injected.
    [[gnu::noinline]] HRESULT GetOptionInjected(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                                PCSTR* option) {
        if (auto hr = Injected("GetOption")) return *hr;
        return DoGetOption(devmode, size, feature, option);
    }
    IID ownIid_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace qz::core
