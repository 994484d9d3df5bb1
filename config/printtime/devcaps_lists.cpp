// The answers with lists: papers (DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES),
// input bins (DC_BINS, DC_BINNAMES), resolutions (DC_ENUMRESOLUTIONS) and
// paper extents (DC_MINEXTENT, DC_MAXEXTENT), each built from the options of
// one feature and their attributes. A list is built again when a question is
// about another DEVMODE than the one it was built for.
#include <algorithm>
#include <cstring>
#include <optional>

#include "config/printtime/devcaps.h"
#include "framework/constraints/cst_engine.h"
#include "framework/constraints/cst_info.h"
#include "framework/description/dqd_singleton.h"
#include "framework/util/devmode_emulation.h"
#include "framework/util/number_parse.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"

namespace Qzpf {
namespace {

// Goes to the head of the bin list, ahead of the option bins, when "PaperTraySelectionMethod" can
// be read and is something other than "Application".
constexpr WORD kFormSourceBin = 15;
// Paper attributes and spooler forms are in micrometres, while the lists hold tenths of a
// millimetre: 210000 / 100 = 2100 for a 210 mm wide sheet. The division drops any remainder.
constexpr LONG kMicrometresPerTenth = 100;
// Counted in UTF-16 units, not bytes: 64 units make the 128-byte record that the paper FillOutput
// steps by. The two must change together.
constexpr size_t kPaperNameUnits = 64;
// 24 units make the 48-byte record of the bin names, which the bin FillOutput steps by.
constexpr size_t kBinNameUnits = 24;

// Writes `text` as a NUL-terminated field of `units`; a text that does not
// fit with its NUL is written empty.
void PutName(BYTE* at, size_t units, const std::u16string& text) {
    // Clearing the whole field first supplies the NUL, blanks the rest of the record and leaves
    // the field empty when the text is refused below.
    std::memset(at, 0, units * 2);
    // A text of exactly `units` is refused too, because no unit would be left for the NUL. With 64
    // units, 63 fit and 64 do not.
    if (text.size() >= units) return;
    std::memcpy(at, text.data(), text.size() * 2);
}

// Fetches a text attribute of a "PaperSize" option. `size` is in bytes, so it is halved to units,
// and the NULs at the end are stripped. An attribute that holds only NULs still succeeds with an
// empty `text`; false means that the attribute could not be read.
bool AttributeText(IDeviceModelMgr* manager, const std::string& option, const char* keyword,
                   std::u16string& text) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (FAILED(manager->GetOptionAttribute("PaperSize", option.c_str(), keyword, &type, &data,
                                           &size)) ||
        !data)
        return false;
    text.assign(reinterpret_cast<const char16_t*>(data), size / 2);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return true;
}

// Reads a paper's width and height in tenths of a millimetre. The attribute must be exactly two
// LONGs, so a value of another size is refused rather than read short or past its end. On false,
// `width` and `height` keep what the caller put there. For example, 215900 x 279400 becomes 2159 x
// 2794.
bool AttributeDimension(IDeviceModelMgr* manager, const std::string& option, LONG& width,
                        LONG& height) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (FAILED(manager->GetOptionAttribute("PaperSize", option.c_str(), "PaperDimension", &type,
                                           &data, &size)) ||
        !data || size != 2 * sizeof(LONG))
        return false;
    LONG v[2];
    std::memcpy(v, data, sizeof v);
    width = v[0] / kMicrometresPerTenth;
    height = v[1] / kMicrometresPerTenth;
    return true;
}

// A kind whose list is kept until the DEVMODE asked about changes.
class CListCaps : public CDevCaps {
  public:
    using CDevCaps::CDevCaps;

  protected:
    // True when the list must be built (first time, or another DEVMODE).
    bool NeedsBuild(bool empty) {
        // An empty list is built again at every question, even for the same DEVMODE, so a build
        // that failed before adding anything is retried. A filled list is reused as long as the
        // fingerprint stays the same.
        if (!empty && builtFor_ == Fingerprint()) return false;
        builtFor_ = Fingerprint();
        return true;
    }

  private:
    // Holds no value before the first build, which keeps "never built" apart from a fingerprint of
    // 0.
    std::optional<uint64_t> builtFor_;
};

// ---- papers ------------------------------------------------------------------------------------

struct PaperEntry {
    // One paper as it is answered. `id` is wider than the WORD that DC_PAPERS gives out, and the
    // sizes are already in tenths of a millimetre, unlike those of SpoolerForm. `formName` is the
    // name answered for PostScript, `displayName` otherwise.
    DWORD id;
    LONG width, height;
    DWORD formType;
    std::string keyword;
    std::u16string formName, displayName;
};

// A form's place in the vector carries meaning: paper number n is looked up as element n - 1, so
// the spooler's order must be kept and no form may be left out.
struct SpoolerForm {
    std::u16string name;
    LONG width, height;  // micrometres
};

// Asks twice, first without a buffer to learn the size and then for the forms themselves. A
// failure of either step gives an empty vector, and the lookups by paper number then find nothing,
// since they check the number against the vector's size.
std::vector<SpoolerForm> ReadSpoolerForms(HANDLE printer) {
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return {};
    std::vector<SpoolerForm> forms;
    // The second condition keeps the copy inside the buffer, even if `count` claimed more records
    // than the buffer can hold.
    for (DWORD i = 0; i < count && (i + 1) * sizeof(FORM_INFO_1W) <= buffer.size(); ++i) {
        FORM_INFO_1W form;
        std::memcpy(&form, buffer.data() + i * sizeof form, sizeof form);
        // The names that EnumFormsW returns lie in `buffer`, so they are copied before it goes
        // away. A form without a name is kept with an empty one, because skipping it would shift
        // the numbers of all forms after it.
        forms.push_back({form.pName ? std::u16string(form.pName) : std::u16string(), form.Size.cx,
                         form.Size.cy});
    }
    return forms;
}

// Answers three questions from one list, so record i of DC_PAPERS, DC_PAPERSIZE and DC_PAPERNAMES
// describes the same paper. PostScript adds second numbers for some papers and a custom size;
// otherwise the DEVMODE's own spooler form may be added.
class CDevCap_PaperCaps : public CListCaps {
  public:
    CDevCap_PaperCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HANDLE printer,
                      bool postScript)
        : CListCaps(manager, cache, kTakePlugInOutput), printer_(printer), postScript_(postScript) {
        // PostScript reads the forms once, here. The other case waits for the first BuildList, so
        // an object that never builds a list does not ask the spooler.
        if (postScript_) forms_ = ReadSpoolerForms(printer_);
    }

    bool Supports(WORD index) const override {
        return index == DC_PAPERS || index == DC_PAPERSIZE || index == DC_PAPERNAMES;
    }
    bool GetCacheName(WORD index, std::string& name) override {
        name = index == DC_PAPERS      ? "DC_PAPERS"
               : index == DC_PAPERSIZE ? "DC_PAPERSIZE"
                                       : "DC_PAPERNAMES";
        return true;
    }

    // A null `output` asks for the count alone. Otherwise the caller must have room for as many
    // records as the list has, because the buffer's size is not passed in and cannot be checked
    // here.
    bool Compute(WORD index, LPVOID output, DWORD, DWORD* result) override {
        if (!BuildList()) return false;
        if (output) FillOutput(index, static_cast<BYTE*>(output));
        *result = static_cast<DWORD>(list_.size());
        return true;
    }

    // Answers the one question, then stores all three paper answers, since they come from the same
    // list. The return value speaks for the answer and not for the storing: without a cache, or
    // after a failed write, it is still true.
    bool ComputeAndStoreLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                                 int storeKind) override {
        if (!Compute(index, output, coreResult, result)) return false;
        if (!cache_) return true;
        for (WORD each : {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES}) {
            // FillOutput steps by its own 2, 8 and 128 bytes, so CapabilityRecordSize must give
            // the same sizes or the scratch buffer would not fit. Ten papers need 20, 80 and 1280
            // bytes. With no papers, a null pointer and a count of 0 are stored.
            std::vector<BYTE> scratch(list_.size() * CapabilityRecordSize(each));
            FillOutput(each, scratch.data());
            if (!WriteLongTerm(each, scratch.empty() ? nullptr : scratch.data(),
                               static_cast<DWORD>(list_.size()), storeKind))
                break;
        }
        // Paper answers also depend on the system's forms, so the forms time is recorded in the
        // same place as the entries. The readers compare it before they use them.
        if (storeKind == kStorePrinter)
            cache_->StampPrinterForms();
        else
            cache_->StampUserForms();
        return true;
    }

    // Serves two modes: computing and storing now, or reading what was stored. In the first, false
    // can also mean that the answer was computed but the caller should go on. Other modes get
    // false.
    bool ReadLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                      int mode) override {
        // Stored papers can be trusted only against the time of the forms, so without a cache, a
        // local printer and a reliable forms time there is no long-term answer.
        if (!cache_ || !cache_->IsLocalPrinter() || cache_->IsFormsTimeUnreliable()) return false;
        if (mode == kQueryCompute) {
            const bool answered = ComputeAndStoreLongTerm(index, output, coreResult, result, 2);
            // A spooler form that is no predefined paper: stored, but asked again
            // so that the short-term entry of this DEVMODE is written too.
            return answered && !(postScript_ == false && IsSpoolerFormPaper());
        }
        if (mode != kQueryStoredOnly) return false;
        std::string name;
        GetCacheName(index, name);
        const std::string longName = name + kLongTermSuffix;
        auto* buffer = static_cast<BYTE*>(output);
        std::u16string userPath;
        // Once the user's printer key exists, only the user's copy counts: if it is out of date
        // the answer is false, with no fallback to the printer's data. The printer's entry is read
        // only when that key does not exist.
        if (cache_->GetUserPrinterPath(userPath)) {
            if (!cache_->IsUserCopyCurrent(userPath, longName, true)) return false;
            return cache_->ReadUserEntry(longName, buffer, CapabilityRecordSize(index), result);
        }
        if (!cache_->IsPrinterFormsStampCurrent()) return false;
        return cache_->ReadPrinterEntry(longName, buffer, CapabilityRecordSize(index), result);
    }

    // For the printer's own store, an outdated forms stamp counts as a change even when the flag
    // is off, because the forms can change without the printer's options changing. Other stores go
    // by the flag alone.
    bool IsMarkedChanged(WORD, int storeKind) override {
        if (storeKind == kStorePrinter && cache_ && !cache_->IsPrinterFormsStampCurrent())
            return true;
        return IsFlagOn("CapsPapersChanged");
    }

  private:
    // The DEVMODE the question was asked with comes before the manager's own. The result may still
    // be null, so callers check it.
    const DEVMODEW* Document() const {
        return askedDevmode_ ? askedDevmode_ : manager_->GetPublicDevmode();
    }
    // True for paper numbers outside 0 to 118 other than 256, the number AddCustomSize uses: 9 and
    // 256 give false, 119 gives true. `dmPaperSize` is signed, so a negative number gives true as
    // well. Without a DEVMODE the answer is false.
    bool IsSpoolerFormPaper() const {
        const DEVMODEW* devmode = Document();
        if (!devmode) return false;
        const SHORT paper = devmode->dmPaperSize;
        return !(paper >= 0 && paper <= 118) && paper != 256;
    }

    // Takes the papers from the options first and the extra entries after them, since
    // AddDevmodeForm must see the finished list to avoid a duplicate.
    bool BuildList() {
        if (!NeedsBuild(list_.empty())) return true;
        list_.clear();
        // `formsRead_` is set even if no forms came back, so the spooler is asked once per object
        // and not at every new DEVMODE.
        if (!postScript_ && !formsRead_) {
            forms_ = ReadSpoolerForms(printer_);
            formsRead_ = true;
        }
        std::vector<std::string> options;
        // The list is still empty at this point, so a failure here leads to a fresh build at the
        // next question.
        if (FAILED(manager_->GetOptionNames("PaperSize", options, 23))) return false;
        for (const std::string& option : options) AddOption(option);
        // Adding the DEVMODE's form is optional and cannot fail the build. For PostScript the
        // custom size is required, and its result becomes the result of the build.
        if (!postScript_) return AddDevmodeForm(), true;
        return AddCustomSize();
    }

    // Adds the paper of one option. An option without a decimal "FormID", a display name, a
    // "FormName" or a valid dimension is passed over, and the others are still listed.
    void AddOption(const std::string& option) {
        std::vector<std::string> ids;
        DWORD id = 0;
        std::u16string display, formName;
        if (FAILED(manager_->GetOptionAttributeValues("PaperSize", option, "FormID", ids)) ||
            ids.empty() || !ParseUnsignedDecimal(ids.front().c_str(), &id) ||
            !manager_->GetOptionDisplayName("PaperSize", option, display) ||
            !AttributeText(manager_, option, "FormName", formName))
            return;
        PaperEntry entry{id, 0, 0, 0, option, formName, display};
        if (!AttributeDimension(manager_, option, entry.width, entry.height)) return;
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (SUCCEEDED(manager_->GetOptionAttribute("PaperSize", option.c_str(), "FormType", &type,
                                                   &data, &size)) &&
            data && size == 4)
            std::memcpy(&entry.formType, data, 4);
        list_.push_back(entry);
        // For PostScript, a paper whose form type is 0, which includes one with no usable
        // "FormType", may also be listed under its "*dmPaperSize:" number. With FormID 300 and
        // number 9, a second entry with id 9 takes its size and form name from forms_[8] and keeps
        // the option's display name. A number equal to the FormID adds nothing, and 0 or a number
        // beyond the forms would index outside the vector.
        if (!postScript_ || entry.formType != 0) return;
        std::vector<std::string> dm;
        DWORD number = 0;
        if (FAILED(manager_->GetOptionAttributeValues("PaperSize", option, "*dmPaperSize:", dm)) ||
            dm.empty() || !ParseUnsignedDecimal(dm.front().c_str(), &number) || number == id ||
            number == 0 || number > forms_.size())
            return;
        const SpoolerForm& form = forms_[number - 1];
        list_.push_back({number, form.width / kMicrometresPerTenth,
                         form.height / kMicrometresPerTenth, entry.formType, entry.keyword,
                         form.name, entry.displayName});
    }

    // Makes sure that a spooler form chosen in the DEVMODE appears in the list although no option
    // has its number. With 130 forms, paper 120 is taken from forms_[119]; with 100 forms nothing
    // is added.
    void AddDevmodeForm() {
        const DEVMODEW* devmode = Document();
        if (!devmode) return;
        const SHORT paper = devmode->dmPaperSize;
        // The test for zero and below must come before the cast, which would turn a negative
        // number into a huge one. It also keeps `id - 1` from wrapping.
        if (paper <= 0 || paper == 256 || static_cast<size_t>(paper) > forms_.size()) return;
        const DWORD id = static_cast<DWORD>(paper);
        if (std::any_of(list_.begin(), list_.end(),
                        [&](const PaperEntry& e) { return e.id == id; }))
            return;
        std::string option;
        if (FAILED(manager_->GetOption("PaperSize", option))) return;
        const SpoolerForm& form = forms_[id - 1];
        list_.push_back({id, form.width / kMicrometresPerTenth, form.height / kMicrometresPerTenth,
                         0, option, form.name, form.name});
    }

    // Lists the custom size as paper 256. Its extents are those of the feature's default paper,
    // and its display name serves as the form name too.
    bool AddCustomSize() {
        std::vector<std::string> defaults;
        std::u16string display;
        LONG width = 0, height = 0;
        if (FAILED(manager_->GetFeatureAttributeValues("PaperSize", "DefaultOption", defaults)) ||
            defaults.empty() || !AttributeDimension(manager_, defaults.front(), width, height) ||
            !manager_->GetOptionDisplayName("PaperSize", "SpecifySize", display))
            return false;
        list_.push_back({256, width, height, 0, "SpecifySize", display, display});
        return true;
    }

    // Writes one record per list entry, packed without gaps, and relies on the caller for the
    // room. The records are copied bytewise, so `out` needs no alignment.
    void FillOutput(WORD index, BYTE* out) const {
        for (size_t i = 0; i < list_.size(); ++i) {
            const PaperEntry& e = list_[i];
            if (index == DC_PAPERS) {
                // DC_PAPERS records are WORDs, so only the low 16 bits of the id are given out.
                const WORD id = static_cast<WORD>(e.id);
                std::memcpy(out + 2 * i, &id, 2);
            } else if (index == DC_PAPERSIZE) {
                const LONG size[2] = {e.width, e.height};
                std::memcpy(out + 8 * i, size, 8);
            } else {
                PutName(out + 128 * i, kPaperNameUnits, postScript_ ? e.formName : e.displayName);
            }
        }
    }

    HANDLE printer_;
    bool postScript_;
    bool formsRead_ = false;
    std::vector<SpoolerForm> forms_;
    std::vector<PaperEntry> list_;
};

// ---- input bins ---------------------------------------------------------------------------------

struct BinEntry {
    WORD number;
    std::u16string name;
};

// Answers bin numbers and bin names from one list, so both have the same order. The numbers are
// those an application puts into its DEVMODE, which can differ from the driver's own when
// emulation is on.
class CDevCap_InputBinCaps : public CListCaps {
  public:
    CDevCap_InputBinCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HANDLE printer)
        : CListCaps(manager, cache, kTakePlugInOutput), printer_(printer) {}

    bool Supports(WORD index) const override { return index == DC_BINS || index == DC_BINNAMES; }
    bool GetCacheName(WORD index, std::string& name) override {
        name = index == DC_BINS ? "DC_BINS" : "DC_BINNAMES";
        return true;
    }
    bool Compute(WORD index, LPVOID output, DWORD, DWORD* result) override {
        if (!BuildList()) return false;
        if (output) FillOutput(index, static_cast<BYTE*>(output));
        *result = static_cast<DWORD>(list_.size());
        return true;
    }
    // Stores both bin answers whichever was asked, so numbers and names come from the same build.
    // A failed write ends the storing but does not change the answer.
    bool ComputeAndStoreLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                                 int storeKind) override {
        if (!Compute(index, output, coreResult, result)) return false;
        if (!cache_) return true;
        for (WORD each : {DC_BINS, DC_BINNAMES}) {
            std::vector<BYTE> scratch(list_.size() * CapabilityRecordSize(each));
            FillOutput(each, scratch.data());
            if (!WriteLongTerm(each, scratch.empty() ? nullptr : scratch.data(),
                               static_cast<DWORD>(list_.size()), storeKind))
                break;
        }
        return true;
    }
    bool IsMarkedChanged(WORD, int) override { return IsFlagOn("CapsInputBinsChanged"); }

  private:
    // Hidden bins are removed by number from the finished list, so the removal must come after all
    // bins have been added.
    bool BuildList() {
        if (!NeedsBuild(list_.empty())) return true;
        list_.clear();
        std::vector<std::string> options;
        if (FAILED(manager_->GetOptionNames("InputBin", options, 0))) return false;
        AddOptions(options);
        RemoveHiddenBins(options);
        return true;
    }

    // The emulated numbers of the paper-source item: (option bin, emulated bin).
    std::vector<DmeValuePair> EmulationPairs() {
        // Uses the emulation that the manager already holds, if there is one. Otherwise it is
        // loaded from the printer's ".cfg" file, and `loaded` keeps it alive until the pairs have
        // been copied.
        auto* model = dynamic_cast<CDeviceModelMgr*>(manager_);
        CDevmodeEmulation* emulation = model ? model->GetDevmodeEmulation() : nullptr;
        std::unique_ptr<CDevmodeEmulation> loaded;
        if (!emulation) {
            const std::u16string cfg = FindDependentFileByExtension(printer_, u".cfg");
            loaded = std::make_unique<CDevmodeEmulation>(cfg.c_str(), 1);
            emulation = loaded.get();
        }
        std::string on;
        // An empty result means that no numbers are changed, and AddOptions then lists the bins as
        // they are.
        if (emulation->GetHeaderWord() == 0 || !ReadOption("DevmodeEmulation", on) || on != "On")
            return {};
        DWORD count = 0;
        DmeValuePair* pairs = nullptr;
        if (emulation->GetChangedValueMap(kDmeBin, &count, &pairs) != kDmeSuccess || !pairs)
            return {};
        // The array belongs to this function after the call, so it is copied and then released
        // with GlobalFree.
        std::vector<DmeValuePair> out(pairs, pairs + count);
        GlobalFree(pairs);
        return out;
    }

    // Collects the option bins first and then applies the emulation pairs to them. An option
    // without "*DdmMap:" or a display name is left out.
    void AddOptions(const std::vector<std::string>& options) {
        std::string method;
        if (ReadOption("PaperTraySelectionMethod", method) && method != "Application") {
            std::u16string name;
            manager_->GetOptionDisplayName("DefaultSource", "FormSource", name);
            list_.push_back({kFormSourceBin, name});
        }
        const std::vector<DmeValuePair> pairs = EmulationPairs();
        std::vector<BinEntry> bins;
        for (const std::string& option : options) {
            std::vector<std::string> map;
            std::u16string name;
            if (FAILED(manager_->GetOptionAttributeValues("InputBin", option, "*DdmMap:", map)) ||
                map.empty() || !manager_->GetOptionDisplayName("InputBin", option, name))
                continue;
            bins.push_back({static_cast<WORD>(ParseIntAutoBase(map.front().c_str())), name});
        }
        if (pairs.empty()) {
            list_.insert(list_.end(), bins.begin(), bins.end());
            return;
        }
        // Bins whose number is some pair's incoming value are left out, since that number now
        // stands for another bin. With bins 1, 2 and 260 and the pair incoming 2, driver 260, this
        // keeps 1 and 260. The loop below then adds number 2 with the name of bin 260, so that bin
        // appears under both numbers.
        for (const BinEntry& bin : bins)
            if (std::none_of(pairs.begin(), pairs.end(), [&](const DmeValuePair& p) {
                    return static_cast<WORD>(p.incomingValue) == bin.number;
                }))
                list_.push_back(bin);
        for (const DmeValuePair& pair : pairs) {
            auto it = std::find_if(bins.begin(), bins.end(), [&](const BinEntry& b) {
                return b.number == static_cast<WORD>(pair.driverValue);
            });
            // A pair whose driver value matches no bin adds nothing, as there is no name to give
            // it.
            if (it != bins.end())
                list_.push_back({static_cast<WORD>(pair.incomingValue), it->name});
        }
    }

    // Takes out the bins that the constraints report with state 10. Without a handler, or if the
    // constraints cannot be read, the list stays as it is.
    void RemoveHiddenBins(const std::vector<std::string>& options) {
        std::unique_ptr<CCstHandler> handler =
            CreateCstHandler(CDQDSingleton::GetInstance()->GetDescription(printer_), manager_);
        if (!handler) return;
        CCstOptionsInfo constrained;
        if (FAILED(handler->GetConstrainedOptions(0, 0, "InputBin", constrained))) return;
        for (const CstOptionState& state : constrained.GetList()) {
            if (state.state != 10 ||
                std::find(options.begin(), options.end(), state.option) == options.end())
                continue;
            std::vector<std::string> map;
            if (FAILED(manager_->GetOptionAttributeValues("InputBin", state.option,
                                                          "*DdmMap:", map)) ||
                map.empty())
                continue;
            const WORD hidden = static_cast<WORD>(ParseIntAutoBase(map.front().c_str()));
            // Goes by number and not by option, so every entry with this number disappears.
            std::erase_if(list_, [&](const BinEntry& b) { return b.number == hidden; });
        }
    }

    void FillOutput(WORD index, BYTE* out) const {
        for (size_t i = 0; i < list_.size(); ++i) {
            if (index == DC_BINS)
                std::memcpy(out + 2 * i, &list_[i].number, 2);
            else
                PutName(out + 48 * i, kBinNameUnits, list_[i].name);
        }
    }

    HANDLE printer_;
    std::vector<BinEntry> list_;
};

// ---- resolutions -----------------------------------------------------------------------------

// "DPI600", "DPI1200", "DPI300", "DPI400", "DPI200"; and an option named by its
// resolution alone ("600"), as the sample's are. Any other keyword gives 0 (no pair).
LONG DpiOfOption(const std::string& option) {
    static constexpr std::pair<const char*, LONG> kNamed[] = {
        {"DPI600", 600}, {"DPI1200", 1200}, {"DPI300", 300}, {"DPI400", 400}, {"DPI200", 200}};
    for (const auto& [name, dpi] : kNamed)
        if (option == name) return dpi;
    DWORD value = 0;
    // At most five characters keep the value at 99999 or below, so it fits a LONG. "600" gives
    // 600, while "DPI2400" is neither in the table nor a plain number and gives 0.
    if (option.empty() || option.size() > 5 || !ParseUnsignedDecimal(option.c_str(), &value))
        return 0;
    return static_cast<LONG>(value);
}

// The list is flat, with two LONGs for each resolution, so its size is twice the answer. Options
// "600" and "1200" give {600, 600, 1200, 1200}: 16 bytes and a count of 2.
class CDevCap_EnumResolutions : public CListCaps {
  public:
    CDevCap_EnumResolutions(IDeviceModelMgr* manager, CDevCapsCache* cache)
        : CListCaps(manager, cache, kTakePlugInOutput) {}

    bool Supports(WORD index) const override { return index == DC_ENUMRESOLUTIONS; }
    bool GetCacheName(WORD, std::string& name) override {
        name = "DC_ENUMRESOLUTIONS";
        return true;
    }
    bool Compute(WORD, LPVOID output, DWORD, DWORD* result) override {
        if (!BuildList()) return false;
        if (output) std::memcpy(output, list_.data(), list_.size() * sizeof(LONG));
        *result = static_cast<DWORD>(list_.size() / 2);
        return true;
    }
    // Kept only in the printer's data, unstamped, whatever the store asked.
    bool Recompute(WORD index, int, bool) override {
        // The call with a null output serves to fill `list_` and get the count. The bytes written
        // must equal count times record size, or ReadPrinterEntry would refuse the entry later.
        DWORD count = 0;
        if (!Compute(index, nullptr, 0, &count) || !cache_) return false;
        return cache_->WritePrinterEntry(std::string("DC_ENUMRESOLUTIONS") + kLongTermSuffix,
                                         reinterpret_cast<const BYTE*>(list_.data()),
                                         static_cast<DWORD>(list_.size() * sizeof(LONG)), count,
                                         false);
    }
    // The entry carries no stamp, so it is used without a check of its age, and the user's key is
    // not consulted. Modes other than the stored-only one get false.
    bool ReadLongTerm(WORD index, LPVOID output, DWORD, DWORD* result, int mode) override {
        return mode == kQueryStoredOnly && cache_ &&
               cache_->ReadPrinterEntry(std::string("DC_ENUMRESOLUTIONS") + kLongTermSuffix,
                                        static_cast<BYTE*>(output), CapabilityRecordSize(index),
                                        result);
    }

  private:
    bool BuildList() {
        if (!NeedsBuild(list_.empty())) return true;
        list_.clear();
        std::vector<std::string> options;
        if (FAILED(manager_->GetOptionNames("Resolution", options, 0))) return false;
        for (const std::string& option : options)
            if (const LONG dpi = DpiOfOption(option)) list_.insert(list_.end(), {dpi, dpi});
        return true;
    }

    std::vector<LONG> list_;
};

// ---- extents -----------------------------------------------------------------------------------

class CDevCap_xxxExtentCaps : public CListCaps {
  public:
    CDevCap_xxxExtentCaps(IDeviceModelMgr* manager, CDevCapsCache* cache)
        : CListCaps(manager, cache, S_OK) {}

    bool Supports(WORD index) const override {
        return index == DC_MINEXTENT || index == DC_MAXEXTENT;
    }
    bool GetCacheName(WORD index, std::string& name) override {
        name = index == DC_MINEXTENT ? "DC_MINEXTENT" : "DC_MAXEXTENT";
        return true;
    }
    // An extent fits into the result itself, so the output buffer is not used and the stored
    // entries carry no records.
    bool Compute(WORD index, LPVOID, DWORD, DWORD* result) override {
        if (!BuildList()) return false;
        *result = index == DC_MAXEXTENT ? GetMaxExtent() : GetMinExtent();
        return true;
    }
    bool ComputeAndStoreLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                                 int storeKind) override {
        if (!Compute(index, output, coreResult, result)) return false;
        if (cache_) {
            WriteLongTerm(DC_MAXEXTENT, nullptr, GetMaxExtent(), storeKind);
            WriteLongTerm(DC_MINEXTENT, nullptr, GetMinExtent(), storeKind);
        }
        return true;
    }
    bool IsMarkedChanged(WORD, int) override { return IsFlagOn("CapsExtentChanged"); }

  private:
    // Papers without a valid dimension are skipped, so they cannot pull the minimum down to zero.
    bool BuildList() {
        if (!NeedsBuild(list_.empty())) return true;
        list_.clear();
        std::vector<std::string> options;
        if (FAILED(manager_->GetOptionNames("PaperSize", options, 1))) return false;
        for (const std::string& option : options) {
            LONG width = 0, height = 0;
            if (AttributeDimension(manager_, option, width, height))
                list_.push_back({width, height});
        }
        return true;
    }
    // Packs the width into the low word and the height into the high word. Each is the largest on
    // its own, so together they need not match a real paper: 2100 x 2970 and 1050 x 4000 give 2100
    // x 4000, which is 0x0FA00834.
    DWORD GetMaxExtent() const {
        WORD width = 0, height = 0;
        for (const auto& [w, h] : list_) {
            width = std::max(width, static_cast<WORD>(w));
            height = std::max(height, static_cast<WORD>(h));
        }
        return DWORD{height} << 16 | width;
    }
    DWORD GetMinExtent() const {
        // Starting at the largest WORD lets the first paper replace both values. The papers 2100 x
        // 2970 and 1050 x 4000 give 1050 x 2970, packed as 0x0B9A041A.
        WORD width = 65535, height = 65535;
        for (const auto& [w, h] : list_) {
            width = std::min(width, static_cast<WORD>(w));
            height = std::min(height, static_cast<WORD>(h));
        }
        return DWORD{height} << 16 | width;
    }

    // Width and height of each paper, in tenths of a millimetre.
    std::vector<std::pair<LONG, LONG>> list_;
};

}  // namespace

// `cache` may be null, in which case answers are computed but not stored. The object keeps
// `printer` and, unless `postScript` is set, reads the forms from it at the first build, so the
// handle must still be open then.
std::unique_ptr<CDevCaps> CreatePaperCaps(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                          HANDLE printer, bool postScript) {
    return std::make_unique<CDevCap_PaperCaps>(manager, cache, printer, postScript);
}
// The handle is used at every build, for the emulation file and the constraints, so it must stay
// open as long as questions are asked.
std::unique_ptr<CDevCaps> CreateInputBinCaps(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                             HANDLE printer) {
    return std::make_unique<CDevCap_InputBinCaps>(manager, cache, printer);
}
std::unique_ptr<CDevCaps> CreateEnumResolutions(IDeviceModelMgr* manager, CDevCapsCache* cache) {
    return std::make_unique<CDevCap_EnumResolutions>(manager, cache);
}
std::unique_ptr<CDevCaps> CreateExtentCaps(IDeviceModelMgr* manager, CDevCapsCache* cache) {
    return std::make_unique<CDevCap_xxxExtentCaps>(manager, cache);
}

}  // namespace Qzpf
