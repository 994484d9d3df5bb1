/*
 * Answers DeviceCapabilities questions for one printer and keeps the answers for later questions.
 * The handler finds or makes the answer object that serves an index and tells it which DEVMODE is
 * asked about; the object then uses a stored answer or computes one from the model's options. A
 * refresh runs the same objects without an output buffer to store results ahead of time. The
 * objects borrow the handler's model pointer and cache, so the model has to be settled before the
 * first question and the cache has to outlive them.
 */
#include "config/printtime/devcaps.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/devmode/private_devmode.h"
#include "framework/util/settings_queries.h"
#include "framework/util/spooler_info.h"

namespace Qzpf {
namespace {

// ---- the single-value kinds ----------------------------------------------------------------

// An answer of one value that a feature decides (duplex, staple, colour).
class CDevCap_Value : public CDevCaps {
  public:
    // The two strings are kept as bare pointers, so they must outlive the object; the derived
    // classes pass literals.
    CDevCap_Value(IDeviceModelMgr* manager, CDevCapsCache* cache, WORD index, const char* name,
                  const char* flag)
        : CDevCaps(manager, cache, S_OK), index_(index), name_(name), flag_(flag) {}
    bool Supports(WORD index) const override { return index == index_; }
    bool GetCacheName(WORD, std::string& name) override {
        name = name_;
        return true;
    }
    // In compute mode the base Query gets here through ReadLongTerm and, when this returns true,
    // ends without writing a short-term entry. The result of WriteLongTerm is ignored: the answer
    // counts even if it could not be stored.
    bool ComputeAndStoreLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                                 int storeKind) override {
        if (!Compute(index, output, coreResult, result)) return false;
        if (cache_) WriteLongTerm(index, output, *result, storeKind);
        return true;
    }
    bool IsMarkedChanged(WORD, int) override { return IsFlagOn(flag_); }

  private:
    WORD index_;
    const char* name_;
    const char* flag_;
};

class CDevCap_Duplex : public CDevCap_Value {
  public:
    CDevCap_Duplex(IDeviceModelMgr* m, CDevCapsCache* c)
        : CDevCap_Value(m, c, DC_DUPLEX, "DC_DUPLEX", "CapsOtherChanged") {}
    // "True" gives 1 and any other readable option 0. An unreadable option fails, and Query then
    // reports no answer instead of a 0.
    bool Compute(WORD, LPVOID, DWORD, DWORD* result) override {
        std::string option;
        if (!ReadOption("DuplexOption", option)) return false;
        *result = option == "True" ? 1 : 0;
        return true;
    }
};

// An unreadable "Finisher" gives no answer (the core's stands).
class CDevCap_Staple : public CDevCap_Value {
  public:
    CDevCap_Staple(IDeviceModelMgr* m, CDevCapsCache* c)
        : CDevCap_Value(m, c, DC_STAPLE, "DC_STAPLE", "CapsOtherChanged") {}
    bool Compute(WORD, LPVOID, DWORD, DWORD* result) override {
        std::string option;
        if (!ReadOption("Finisher", option)) return false;
        *result = option != "None" ? 1 : 0;
        return true;
    }
};

// Stored only in the printer's data, unstamped, whatever the store asked;
// read back only from there.
class CDevCap_ColorDevice : public CDevCap_Value {
  public:
    CDevCap_ColorDevice(IDeviceModelMgr* m, CDevCapsCache* c)
        : CDevCap_Value(m, c, DC_COLORDEVICE, "DC_COLORDEVICE", "CapsOtherChanged") {}
    // Just the two Mono options give 0; any other readable option, even one unknown here, counts
    // as colour.
    bool Compute(WORD, LPVOID, DWORD, DWORD* result) override {
        std::string option;
        if (!ReadOption("pfsst_ImagerType", option)) return false;
        *result = option == "Mono" || option == "MonoBrillenLM1" ? 0 : 1;
        return true;
    }
    // The store kind and the change flags play no part: each refresh that reaches this object
    // reads the option again and rewrites the printer's entry.
    bool Recompute(WORD index, int, bool) override {
        DWORD result = 0;
        if (!Compute(index, nullptr, 0, &result)) return false;
        return cache_ && cache_->WritePrinterEntry(std::string("DC_COLORDEVICE") + kLongTermSuffix,
                                                   nullptr, 0, result, false);
    }
    // Returning false in compute mode sends Query on to Compute and WriteShortTerm, where the base
    // would have written a long-term user copy. In stored-only mode no stamp is compared, because
    // Recompute writes none.
    bool ReadLongTerm(WORD, LPVOID, DWORD, DWORD* result, int mode) override {
        return mode == kQueryStoredOnly && cache_ &&
               cache_->ReadPrinterEntry(std::string("DC_COLORDEVICE") + kLongTermSuffix, nullptr, 0,
                                        result);
    }
};

// A fixed answer, never stored.
class CDevCap_Fixed : public CDevCaps {
  public:
    // The null cache makes UsesStoredAnswersOnly false, so Query computes the fixed value even in
    // stored-only mode.
    CDevCap_Fixed(IDeviceModelMgr* m, WORD index, DWORD value, HRESULT initial = S_OK)
        : CDevCaps(m, nullptr, initial), index_(index), value_(value) {}
    bool Supports(WORD index) const override { return index == index_; }
    bool Compute(WORD, LPVOID output, DWORD, DWORD* result) override {
        // This index answers with a list of DWORDs: one entry, 1, to match the count of 1. Without
        // a buffer just the count is returned.
        if (index_ == DC_NUP && output) {
            const DWORD one = 1;
            std::memcpy(output, &one, sizeof one);
        }
        *result = value_;
        return true;
    }

  private:
    WORD index_;
    DWORD value_;
};

// PostScript: collation is possible unless the installed memory is too small
// for it and no disk helps; always computed.
class CDevCap_CollateCaps_PS : public CDevCaps {
  public:
    explicit CDevCap_CollateCaps_PS(IDeviceModelMgr* m) : CDevCaps(m, nullptr, S_OK) {}
    bool Supports(WORD index) const override { return index == DC_COLLATE; }
    // Having no cache, the base would go on to compute in stored-only mode as well. This answer
    // depends on the current options, so that mode is refused and the caller has to ask in compute
    // mode.
    bool Query(WORD index, int mode, LPVOID output, DWORD coreResult, DWORD* result) override {
        if (mode == kQueryStoredOnly) return false;
        return CDevCaps::Query(index, mode, output, coreResult, result);
    }
    bool Compute(WORD, LPVOID, DWORD, DWORD* result) override {
        std::string spooling;
        // An unreadable spooling option counts as "False", the one case in which memory and disks
        // can rule collation out.
        if (!ReadOption("%MetafileSpooling", spooling)) spooling = "False";
        std::string hardDisk, ramDisk, memory, jobType;
        manager_->GetOption("HardDisk", hardDisk);
        manager_->GetOption("RamDisk", ramDisk);
        manager_->GetOption("InstalledMemory", memory);
        manager_->GetOption("JobType", jobType);
        CstOptionSet tooSmall;
        // Collects the memory options that are too small. If the installed one is not among them,
        // the disks are not looked at.
        EvaluateConstraintMacro(manager_, "@CM_InstalledMemory_NotEnough_forCollate", "", tooSmall);
        bool possible = true;
        if (std::find(tooSmall.begin(), tooSmall.end(), memory) != tooSmall.end()) {
            // With too little memory, a HardDisk option other than "False" still allows collation.
            // A RAM disk alone helps just for SecurePrint and SamplePrint: HardDisk "False",
            // RamDisk "True" and another job type make it impossible, so the result is 0 if
            // spooling is "False" and 1 otherwise.
            if (hardDisk == "False" && ramDisk == "False")
                possible = false;
            else if (hardDisk == "False" && ramDisk == "True" && jobType != "SecurePrint" &&
                     jobType != "SamplePrint")
                possible = false;
        }
        *result = spooling == "False" && !possible ? 0 : 1;
        return true;
    }
};

bool IsServed(WORD index, BYTE coreKind) {
    return IsSupportedDeviceCapability(index, coreKind == 1);
}

}  // namespace

// Sizes are in bytes: a paper name takes 64 UTF-16 units (128 bytes), a bin name 24 (48 bytes).
// Stored lists are checked against count times this size when read back, so changing a size makes
// existing entries fail that check.
DWORD CapabilityRecordSize(WORD index) {
    switch (index) {
        case DC_PAPERS:
        case DC_BINS:
            return 2;
        case DC_PAPERSIZE:
        case DC_ENUMRESOLUTIONS:
            return 8;
        case DC_PAPERNAMES:
            return 128;
        case DC_BINNAMES:
            return 48;
        default:
            return 0;
    }
}

// ---- the answer base -------------------------------------------------------------------------

CDevCaps::CDevCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT initialResult)
    : manager_(manager), cache_(cache), initialResult_(initialResult) {}

HRESULT CDevCaps::GetInitialResult(WORD) {
    return initialResult_;
}

bool CDevCaps::ReadOption(const char* feature, std::string& option) {
    return manager_ && SUCCEEDED(manager_->GetOption(feature, option));
}

// A flag that cannot be read counts as not set.
bool CDevCaps::IsFlagOn(const char* flag) {
    std::string value;
    return ReadOption(flag, value) && value == "On";
}

// Without a cache there is nothing stored to be limited to, so Query computes in either mode.
bool CDevCaps::UsesStoredAnswersOnly(int mode) {
    return mode == kQueryStoredOnly && cache_ != nullptr;
}

// In compute mode ReadLongTerm itself computes and stores, so the lines after it run for kinds
// without a long-term store or after a failed attempt. In stored-only mode a kind with a cache
// answers from its long-term entry or a fresh short-term one; false then means that nothing usable
// is stored.
bool CDevCaps::Query(WORD index, int mode, LPVOID output, DWORD coreResult, DWORD* result) {
    if (ReadLongTerm(index, output, coreResult, result, mode)) return true;
    if (UsesStoredAnswersOnly(mode)) {
        std::string name;
        // The fingerprint ties the entry to the DEVMODE asked about: an answer stored for other
        // settings is not used, even within the time limit.
        if (GetCacheName(index, name) && cache_->IsShortTermFresh(name, Fingerprint()))
            return ReadShortTerm(index, output, coreResult, result);
        return false;
    }
    if (!Compute(index, output, coreResult, result)) return false;
    if (cache_) WriteShortTerm(index, output, *result);
    return true;
}

// An answer that is not marked as changed is a success without work. The null output and the
// scratch result make this a run for the store alone.
bool CDevCaps::Recompute(WORD index, int storeKind, bool onlyChanged) {
    if (onlyChanged && !IsMarkedChanged(index, storeKind)) return true;
    DWORD scratch = 0;
    return ComputeAndStoreLongTerm(index, nullptr, 0, &scratch, storeKind);
}

// False makes a compute-mode Query fall through to Compute and the short-term store, and makes
// Recompute fail for a kind that does not override this.
bool CDevCaps::ComputeAndStoreLongTerm(WORD, LPVOID, DWORD, DWORD*, int) {
    return false;
}

// A kind without a name is not stored: the read and write methods below give up when this returns
// false.
bool CDevCaps::GetCacheName(WORD, std::string&) {
    return false;
}

// Extents take 4 bytes whatever the count. Otherwise it is records times size: 3 paper names need
// 3 * 128 = 384 bytes. A product beyond 32 bits gives 0, which the write methods refuse when there
// is an output buffer.
DWORD CDevCaps::GetOutputSize(WORD index, DWORD count) {
    if (index == DC_MINEXTENT || index == DC_MAXEXTENT) return 4;
    const uint64_t bytes = uint64_t{CapabilityRecordSize(index)} * count;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
}

// The buffer comes without a size, so the caller must have room for the stored number of records.
// Freshness is not tested here; Query does that first.
bool CDevCaps::ReadShortTerm(WORD index, LPVOID output, DWORD, DWORD* result) {
    std::string name;
    if (!cache_ || !GetCacheName(index, name)) return false;
    return cache_->ReadUserEntry(name, static_cast<BYTE*>(output), CapabilityRecordSize(index),
                                 result);
}

bool CDevCaps::ReadLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result, int mode) {
    // The 2 is kStoreUser: an answer computed for a question goes to the user's copy, not to the
    // printer's data.
    if (mode == kQueryCompute) return ComputeAndStoreLongTerm(index, output, coreResult, result, 2);
    if (mode != kQueryStoredOnly || !cache_) return false;
    std::string name;
    if (!GetCacheName(index, name)) return false;
    const std::string longName = name + kLongTermSuffix;
    std::u16string userPath;
    // Where the user has a key for this printer, just the user's copy is considered; a stale one
    // is not replaced by the printer's entry. The check also notes the stamp of the printer's
    // entry, which WriteLongTerm later puts on a new copy.
    if (cache_->GetUserPrinterPath(userPath)) {
        if (!cache_->IsUserCopyCurrent(userPath, longName, false)) return false;
        return cache_->ReadUserEntry(longName, static_cast<BYTE*>(output),
                                     CapabilityRecordSize(index), result);
    }
    return cache_->ReadPrinterEntry(longName, static_cast<BYTE*>(output),
                                    CapabilityRecordSize(index), result);
}

void CDevCaps::WriteShortTerm(WORD index, LPVOID output, DWORD result) {
    std::string name;
    if (!cache_ || !GetCacheName(index, name)) return;
    const DWORD size = GetOutputSize(index, result);
    // A size of 0 with a buffer means no records, a kind without records or an overflow, and
    // nothing is stored. Without a buffer the result alone is written.
    if (output && size == 0) return;
    // For kinds whose output replaces the core's, a count asked without a buffer is written
    // unstamped, so this write does not by itself make an entry without its list pass as fresh.
    const bool countOnly = initialResult_ == kTakePlugInOutput && !output;
    cache_->WriteUserEntry(name, static_cast<const BYTE*>(output), size, result, !countOnly,
                           Fingerprint());
}

bool CDevCaps::WriteLongTerm(WORD index, LPVOID output, DWORD count, int storeKind) {
    std::string name;
    if (!cache_ || !GetCacheName(index, name)) return false;
    const DWORD size = GetOutputSize(index, count);
    if (output && size == 0) return false;
    const std::string longName = name + kLongTermSuffix;
    const auto* data = static_cast<const BYTE*>(output);
    if (storeKind == kStorePrinter)
        return cache_->WritePrinterEntry(longName, data, size, count, true);
    // The copy is written first and then gets the printer entry's stamp, as last read by
    // IsUserCopyCurrent on this cache; equal stamps are what make it current. If no such check
    // came before, there is no stamp to copy and the entry is written without one.
    if (!cache_->WriteUserEntry(longName, data, size, count, false)) return false;
    cache_->StampUserEntryFromPrinter(longName);
    return true;
}

bool CDevCaps::IsMarkedChanged(WORD, int) {
    return IsFlagOn("CapsOtherChanged");
}

// ---- the handler -------------------------------------------------------------------------------

CDevCaps_Handler::CDevCaps_Handler(IDeviceModelMgr* manager, BYTE coreKind, HANDLE printer,
                                   bool stamp)
    : manager_(manager), coreKind_(coreKind), printer_(printer), cache_(printer, stamp) {}

// Members are destroyed in reverse order of declaration, so cache_ would go before objects_.
// Clearing here destroys the objects while the cache they point to still exists.
CDevCaps_Handler::~CDevCaps_Handler() {
    objects_.clear();
}

// An object takes manager_ as it is at this moment; a later SetManager does not reach objects
// already made. Null means the index has no answer here, which GetInitialResult turns into
// E_NOTIMPL.
std::unique_ptr<CDevCaps> CDevCaps_Handler::Create(WORD index) {
    const bool postScript = coreKind_ == 1;
    switch (index) {
        case DC_PAPERS:
        case DC_PAPERSIZE:
        case DC_PAPERNAMES:
            return CreatePaperCaps(manager_, &cache_, printer_, postScript);
        case DC_MINEXTENT:
        case DC_MAXEXTENT:
            return CreateExtentCaps(manager_, &cache_);
        case DC_BINS:
        case DC_BINNAMES:
            return CreateInputBinCaps(manager_, &cache_, printer_);
        case DC_DUPLEX:
            return std::make_unique<CDevCap_Duplex>(manager_, &cache_);
        case DC_ENUMRESOLUTIONS:
            return CreateEnumResolutions(manager_, &cache_);
        case DC_TRUETYPE:
            return std::make_unique<CDevCap_Fixed>(manager_, DC_TRUETYPE, 7);
        case DC_ORIENTATION:
            return std::make_unique<CDevCap_Fixed>(manager_, DC_ORIENTATION, 90);
        case DC_COLLATE:
            if (postScript) return std::make_unique<CDevCap_CollateCaps_PS>(manager_);
            return std::make_unique<CDevCap_Fixed>(manager_, DC_COLLATE, 1);
        case DC_STAPLE:
            return std::make_unique<CDevCap_Staple>(manager_, &cache_);
        case DC_COLORDEVICE:
            if (postScript) return nullptr;
            return std::make_unique<CDevCap_ColorDevice>(manager_, &cache_);
        case DC_NUP:
            return std::make_unique<CDevCap_Fixed>(manager_, DC_NUP, 1, kTakePlugInOutput);
        default:
            return nullptr;
    }
}

// Existing objects are asked first, so they are reused for the life of the handler. A new kind
// must return true from Supports for the index it was created for, or each call would add another
// object.
CDevCaps* CDevCaps_Handler::Find(WORD index) {
    for (const auto& object : objects_)
        if (object->Supports(index)) return object.get();
    std::unique_ptr<CDevCaps> object;
    // Running out of memory while creating is reported like an index without an answer.
    try {
        object = Create(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!object) return nullptr;
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

HRESULT CDevCaps_Handler::GetInitialResult(WORD index) {
    CDevCaps* object = Find(index);
    return object ? object->GetInitialResult(index) : E_NOTIMPL;
}

bool CDevCaps_Handler::Query(int mode, WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                             const DEVMODEW* devmode) {
    CDevCaps* object = Find(index);
    if (!object || !result) return false;
    // Set for each question because objects are reused. Just the pointer is kept, so the DEVMODE
    // must stay valid during the query.
    object->SetAskedDevmode(devmode);
    return object->Query(index, mode, output, coreResult, result);
}

void CDevCaps_Handler::RefreshAnswers(const WORD* indices, size_t count, int storeKind,
                                      bool onlyChanged) {
    for (size_t i = 0; i < count; ++i) {
        if (!IsServed(indices[i], coreKind_)) continue;
        if (CDevCaps* object = Find(indices[i])) {
            // Drops the DEVMODE of an earlier question, so the refresh is about the model's own
            // settings.
            object->SetAskedDevmode(nullptr);
            object->Recompute(indices[i], storeKind, onlyChanged);
        }
    }
    // The flags are cleared after the loop because IsMarkedChanged reads them for each index;
    // clearing them earlier would make later answers look unchanged. A full refresh leaves them as
    // they are.
    if (onlyChanged && manager_)
        for (const char* flag : kCapsChangeFlags) manager_->SetOption(flag, "Off");
}

// ---- the handler over the printer's default DEVMODE ------------------------------------------

CDevCaps_HandlerForDevice::CDevCaps_HandlerForDevice(IDeviceModelMgr* manager, BYTE coreKind,
                                                     HANDLE printer, bool stamp)
    : CDevCaps_Handler(manager, coreKind, printer, stamp) {
    CPrinterInfoBuffer info(printer, 8);
    const auto* level8 =
        info.Refresh() ? reinterpret_cast<const PRINTER_INFO_8W*>(info.GetBuffer()) : nullptr;
    auto* caller = dynamic_cast<CDeviceModelMgr*>(manager);
    // Without a default DEVMODE, or a concrete model to copy helpers from, the handler stays on
    // the caller's model, which the base already holds.
    if (!level8 || !level8->pDevMode || !caller) return;
    const DEVMODEW* source = level8->pDevMode;
    const size_t size = size_t{source->dmSize} + source->dmDriverExtra;
    // A DEVMODE can be shorter than the current DEVMODEW; the zero-filled rest lets the copy be
    // read as a full structure.
    devmode_.assign(std::max(size, sizeof(DEVMODEW)), 0);
    std::memcpy(devmode_.data(), source, size);
    const int core = coreKind == 1 ? kCorePostScript : kCoreUnidrv;
    const std::span<BYTE> whole(devmode_.data(), size);
    // The core's private data lies between the public part and the plug-in's. With dmSize 220,
    // 1000 extra bytes and a core part of 600, the plug-in's part starts at 820 and has 400 bytes.
    // An unknown core size counts as 0, and a core part that does not fit leaves the private part
    // empty.
    const size_t corePart = GetCorePartSize(whole, core).value_or(0);
    std::span<BYTE> privatePart;
    if (source->dmSize + corePart <= size) privatePart = whole.subspan(source->dmSize + corePart);
    own_ = std::make_unique<CDeviceModelMgr>();
    own_->SetPrinterHandle(caller->GetPrinterHandle());
    // The model is handed views into devmode_, so the vector must not be resized from here on. It
    // is declared before own_ and therefore destroyed after it.
    own_->SetPrivateDevmode(privatePart);
    own_->SetPublicDevmode(reinterpret_cast<DEVMODEW*>(devmode_.data()));
    if (coreKind == 1)
        own_->SetCoreHelperPS(caller->GetCoreHelperPS());
    else
        own_->SetCoreHelperUni(caller->GetCoreHelperUni());
    own_->SetPlugInDescription(caller->GetPlugInDescription());
    own_->Initialize(1);
    own_->LoadSettings(printer, 0, false, false);
    // Copied after LoadSettings so that the caller's flags stand over whatever was loaded;
    // RefreshAnswers reads and clears them in this model.
    for (const char* flag : kCapsChangeFlags) {
        std::string value;
        if (SUCCEEDED(caller->GetOption(flag, value))) own_->SetOption(flag, value);
    }
    // No answer object exists yet, so those made later take the new model.
    SetManager(own_.get());
}

// own_ is destroyed before the base destructor clears the answer objects, so an answer object must
// not use its model while it is being destroyed.
CDevCaps_HandlerForDevice::~CDevCaps_HandlerForDevice() = default;

bool IsDevCapsRefreshNeeded(HANDLE printer, IDeviceModelMgr* manager) {
    if (manager)
        for (const char* flag : kCapsChangeFlags) {
            std::string value;
            if (SUCCEEDED(manager->GetOption(flag, value)) && value == "On") return true;
        }
    // A printer without a recorded forms time also counts as needing a refresh.
    CDevCapsCache cache(printer, true);
    return !cache.IsPrinterFormsStampCurrent();
}

// ---- the entries of the plug-in object ---------------------------------------------------------

std::unique_ptr<CDevCapsHandlerBase> CreateDevCapsHandler(IDeviceModelMgr* manager, bool postScript,
                                                          HANDLE printer, int flag,
                                                          bool forDevice) {
    const BYTE core = postScript ? 1 : 0;
    if (forDevice)
        return std::make_unique<CDevCaps_HandlerForDevice>(manager, core, printer, flag != 0);
    return std::make_unique<CDevCaps_Handler>(manager, core, printer, flag != 0);
}

bool HaveCapabilitiesChanged(HANDLE printer, IDeviceModelMgr* manager) {
    return IsDevCapsRefreshNeeded(printer, manager);
}

}  // namespace Qzpf
