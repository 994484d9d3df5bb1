/*
 * Answers settings requests that reach a printer driver as raw blocks passed to an escape. A
 * create block yields the object, an open request copies the printer's DEVMODE and builds a
 * settings model on it, and later requests read or change that copy, the model and a few cached
 * lists. HandleRequest decodes the block header, picks a handler by kind and sub-code, and writes
 * the handler's result back into the block. Fonts, user watermarks and the marking block are
 * edited only in the cached lists until a commit writes them out with the DEVMODE and the saved
 * settings. Margins pass through a four-value buffer that one request fills or reads and another
 * moves to or from a paper's entry.
 */
#include "config/printtime/ddm_interface.h"

#include <algorithm>
#include <cstring>

#include "config/printtime/adc_control.h"
#include "config/printtime/adc_interface.h"
#include "config/printtime/ddm_request_ids.h"
#include "config/printtime/print_time_services.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/adapters/ddm_adapter.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/constraints/cst_engine.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/layout_handler.h"
#include "framework/description/resource_handler.h"
#include "framework/devmode/devmode_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/vtg_info.h"
#include "framework/features/font_substitute.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/document_settings_file.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "platform/com/core_helper_base.h"
#include "platform/com/print_core_helpers.h"
#include "platform/gdi/logfont.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// Storage kinds the requests load and save.
constexpr int kStoreDevmode = 0;
constexpr int kStorePrinter = 1;
constexpr int kStoreUser = 2;
constexpr int kStoreTemporary = 4;
constexpr int kStoreDocumentFile = 6;
constexpr int kStoreDeviceConfiguration = 9;

// The capability answers a commit or a device configuration refreshes.
constexpr WORD kRefreshIndices[] = {2, 6, 5, 22, 7, 30};

// Function IDs the values-list set treats on their own.
constexpr WORD kIdOrientation = 8;
constexpr WORD kIdPagesPerSheet = 270;
constexpr WORD kIdLayoutChoice = 9490;
constexpr WORD kIdLayoutOrder = 8240;
constexpr WORD kIdUnidrvSkip1 = 803;
constexpr WORD kIdUnidrvSkip2 = 1428;

// These IDs use the request numbering. IdList translates each one before looking it up among the
// IDs the model serves, but returns it untranslated.
constexpr WORD kPairListIds[] = {297, 299, 300, 301, 302, 303, 304, 455, 456};
constexpr WORD kFixedListIds[] = {545, 546, 547, 548};

// A values list is a header, a table of entries, then the values. An entry holds a WORD id, a WORD
// type, a DWORD size and a DWORD offset counted from the end of the table.
constexpr size_t kValuesEntrySize = 12;
// The header holds a WORD count, two bytes that a get hands back as the caller sent them, and a
// DWORD with the size of the values.
constexpr size_t kValuesHeaderSize = 8;
// In a device configuration block the address text starts at 0 and the community text at this
// fixed offset, so the data area must reach past it even when the address is short.
constexpr size_t kCommunityOffset = 512;

// Copies the bytes instead of casting the pointer, because fields and values in a block can start
// at an offset that does not suit the alignment of T. The caller must have checked that sizeof(T)
// bytes are there.
template <typename T>
T Get(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
// The writing counterpart of Get, with the same freedom from alignment and the same duty on the
// caller to check the room first.
template <typename T>
void Put(BYTE* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// A NUL-terminated narrow text within `area` from `offset`; false when no NUL
// ends it inside.
bool TextAt(std::span<const BYTE> area, size_t offset, std::string& text) {
    // An empty area fails here even for offset 0, so a request without data never yields an empty
    // name by accident.
    if (offset >= area.size()) return false;
    const BYTE* begin = area.data() + offset;
    const BYTE* end = area.data() + area.size();
    const BYTE* nul = std::find(begin, end, BYTE{0});
    if (nul == end) return false;
    text.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(nul - begin));
    return true;
}

// The driver's own watermark definitions: the description's predefined
// watermarks and the user's, through the model's shared lists.
class CDefinitionWatermarkStore final : public IDdmWatermarkStore {
  public:
    // A model without a watermark list counts as having no names, so callers can loop over the
    // result without a check of their own.
    std::vector<std::u16string> PredefinedNames(IDataMgr* data) override {
        CWaterMarkList* list = FindWaterMarkList(data);
        return list ? list->PreDefined()->GetNames() : std::vector<std::u16string>{};
    }
    // Selecting changes the current watermark settings. Callers that only want to read a
    // definition hold a CCurrentWatermarkKeeper around the call.
    bool SelectPredefined(IDataMgr* data, const std::u16string& name) override {
        CWaterMarkList* list = FindWaterMarkList(data);
        return list && list->IsPredefined(name) && list->Select(data, name);
    }
    std::vector<std::u16string> UserNames(IDataMgr* data) override {
        std::vector<std::u16string> names;
        if (CWaterMarkList* list = FindWaterMarkList(data)) list->UserDefined()->GetNames(names);
        return names;
    }
    // The name is checked before the reset, so an unknown name leaves the current watermark
    // settings as they were. After the reset the stored definition is loaded into the current
    // settings.
    bool SelectUser(IDataMgr* data, const std::u16string& name) override {
        CWaterMarkList* list = FindWaterMarkList(data);
        if (!list || !list->UserDefined()->Exists(name)) return false;
        ResetWatermarkSettings(data);
        return SUCCEEDED(list->UserDefined()->Load(data, name));
    }
    void DeleteUser(IDataMgr* data, const std::u16string& name) override {
        if (CWaterMarkList* list = FindWaterMarkList(data)) list->UserDefined()->Delete(name);
    }
    // Stores whatever the current watermark settings are, so the caller first puts the wanted
    // block in place with CWatermarkInfo::SetData.
    bool SaveCurrentUser(IDataMgr* data, const std::u16string& name) override {
        CWaterMarkList* list = FindWaterMarkList(data);
        // A user watermark never takes a predefined one's name.
        return list && !list->IsPredefined(name) &&
               SUCCEEDED(list->UserDefined()->Save(data, name));
    }
};

// Returns the variable itself, so the getter and the setter below share one slot. Null stands for
// the built-in store.
IDdmWatermarkStore*& StoreSlot() {
    static IDdmWatermarkStore* store = nullptr;
    return store;
}

// Saves the current watermark block and "wmName" and puts them back when it
// goes out of scope.
class CCurrentWatermarkKeeper {
  public:
    // Remembers separately whether the block and the name could be read, so the destructor puts
    // back only what was really obtained and does not write an empty block or name over the
    // settings.
    CCurrentWatermarkKeeper(IDataMgr* data, CDeviceModelMgr* model) : data_(data), model_(model) {
        kept_ = CWatermarkInfo(data_).GetData(block_);
        named_ = SUCCEEDED(model_->GetOption("wmName", name_));
    }
    ~CCurrentWatermarkKeeper() {
        if (kept_) CWatermarkInfo(data_).SetData(block_);
        if (named_) model_->SetOption("wmName", name_);
    }
    CCurrentWatermarkKeeper(const CCurrentWatermarkKeeper&) = delete;
    CCurrentWatermarkKeeper& operator=(const CCurrentWatermarkKeeper&) = delete;

  private:
    IDataMgr* data_;
    CDeviceModelMgr* model_;
    WatermarkSettingsBlock block_{};
    std::string name_;
    bool kept_ = false;
    bool named_ = false;
};

}  // namespace

// The built-in store is created on the first call and lives until the module ends. It is returned
// whenever no other store has been set.
IDdmWatermarkStore* GetDdmWatermarkStore() {
    static CDefinitionWatermarkStore definitions;
    IDdmWatermarkStore* store = StoreSlot();
    return store ? store : &definitions;
}

// Keeps the bare pointer and takes no ownership, so the store must outlive its use here. Passing
// null brings the built-in store back.
void SetDdmWatermarkStore(IDdmWatermarkStore* store) {
    StoreSlot() = store;
}

// One request: the block's header fields and its data area, which lies
// inside the escape's input (the size field is checked against it).
struct CDdmInterface::Request {
    // Header layout: LONG result at offset 0, WORD kind at 4, WORD sub-code at 6, DWORD flags at 8
    // and DWORD data size at 12. The result shares the block with the request and is written last.
    BYTE* block;
    WORD kind;
    WORD code;
    DWORD flags;
    DWORD size;
    // The data area: `size` bytes after the header when they lie inside the
    // input; empty for a block whose size field claims more.
    std::span<BYTE> data;
    // False when the size field claims more than the input holds. Size requests are still served
    // then, since for them the field is only an output.
    bool sizeValid;

    // Writes the answer to a size request into the block's own size field. The `size` member keeps
    // the value the caller sent.
    void SetSize(DWORD value) { Put<DWORD>(block + 12, value); }
};

std::unique_ptr<CDdmInterface> CreateDdmInterface(HANDLE printer, IUnknown* coreHelper, int escape,
                                                  LPVOID input, size_t inputSize) {
    // The length is checked before any header field is read, because the reads below take the
    // header for granted.
    if (escape != kSettingsRequestEscape || !input || inputSize < kDdmHeaderSize) return nullptr;
    BYTE* block = static_cast<BYTE*>(input);
    if (Get<WORD>(block + 4) != kDdmKindControl || Get<WORD>(block + 6) != kDdmCreate)
        return nullptr;
    // Only bit 0 of the flags picks the target: 1 works on the printer-wide defaults, 0 on the
    // current user's. Flags of 3 therefore give target 1, and flags of 2 give target 0.
    auto object = std::make_unique<CDdmInterface>(printer, coreHelper,
                                                  static_cast<int>(Get<DWORD>(block + 8) & 1));
    // Creation does no work on the printer, so it reports success at once. Printer data is first
    // read by the open request.
    Put<LONG>(block, kDdmDone);
    return object;
}

CDdmInterface::CDdmInterface(HANDLE printer, IUnknown* coreHelper, int target)
    : printer_(printer), coreHelper_(coreHelper), target_(target) {}

CDdmInterface::~CDdmInterface() {
    // The temporary settings file is made at most once per object and reused by later DEVMODE
    // gets, so it is deleted here and not after each request.
    if (!tempFile_.empty()) DeleteFileW(Utf8ToWide(tempFile_).c_str());
}

// Returns false when the block is not one of these requests, and then leaves it untouched. True
// means only that it was recognised: success or failure is in the result at the start of the
// block.
bool CDdmInterface::HandleRequest(IUnknown* coreHelper, int escape, LPVOID input, size_t inputSize,
                                  bool postScript) {
    if (escape != kSettingsRequestEscape || !input || inputSize < kDdmHeaderSize) return false;
    // Set before Rebind, because binding the core helper chooses between the PostScript and Unidrv
    // interfaces by this flag.
    postScript_ = postScript;
    BYTE* block = static_cast<BYTE*>(input);
    Request r{block,
              Get<WORD>(block + 4),
              Get<WORD>(block + 6),
              Get<DWORD>(block + 8),
              Get<DWORD>(block + 12),
              {},
              false};
    // The subtraction cannot wrap, since inputs shorter than the header were refused above. Adding
    // the header size to r.size instead could overflow for a huge claimed size.
    r.sizeValid = r.size <= inputSize - kDdmHeaderSize;
    if (r.sizeValid) r.data = {block + kDdmHeaderSize, r.size};

    using Handler = LONG (CDdmInterface::*)(Request&);
    Handler handler = nullptr;
    // Which kinds each sub-code serves: bit k for kind k.
    unsigned kinds = 0;
    // A create block has the control kind too, but it finds no handler here and is reported as not
    // recognised. Only CreateDdmInterface takes it.
    if (r.kind == kDdmKindControl) {
        if (r.code == kDdmOpen) handler = &CDdmInterface::Open;
        if (r.code == kDdmCommit) handler = &CDdmInterface::Commit;
        kinds = 1;
    } else {
        // In the masks below 0b1110 serves kinds 1 to 3, 0b0110 only kinds 1 and 2, and 0b1000
        // only kind 3. Several handlers rely on this and do not test for a kind that the mask
        // already keeps out.
        switch (r.code) {
            case 1:
                handler = &CDdmInterface::ValuesList, kinds = 0b1110;
                break;
            case 2:
                handler = &CDdmInterface::DevmodeRequest, kinds = 0b1110;
                break;
            case 3:
                handler = &CDdmInterface::FontSubstitution, kinds = 0b1110;
                break;
            case 4:
                handler = &CDdmInterface::MarkingRequest, kinds = 0b1110;
                break;
            case 5:
                handler = &CDdmInterface::WatermarkNames, kinds = 0b0110;
                break;
            case 6:
                handler = &CDdmInterface::WatermarkOperation, kinds = 0b1000;
                break;
            case 9:
                handler = &CDdmInterface::MarginsPaperCodes, kinds = 0b0110;
                break;
            case 10:
                handler = &CDdmInterface::MarginsEntryOperation, kinds = 0b1000;
                break;
            case 11:
                handler = &CDdmInterface::MarginsRequest, kinds = 0b1100;
                break;
            case 12:
                handler = &CDdmInterface::DeviceConfiguration, kinds = 0b1000;
                break;
            case 13:
                handler = &CDdmInterface::SupportTest, kinds = 0b0100;
                break;
            case 14:
                handler = &CDdmInterface::IdList, kinds = 0b0110;
                break;
            default:
                break;
        }
    }
    // The test for kinds above 3 must come before the shift, because the kind is a WORD from the
    // caller and shifting by 32 or more is undefined.
    if (!handler || r.kind > 3 || !(kinds & (1u << r.kind))) return false;
    Rebind(coreHelper);
    LONG result = kDdmFailed;
    // Gets and sets work on the data area: one that runs past the input is refused.
    if (r.kind == kDdmKindControl || r.kind == kDdmKindSize || r.sizeValid)
        result = (this->*handler)(r);
    // Written after the handler has returned, so the header stays as the caller sent it while the
    // handler runs, apart from the size field that a size request fills in.
    Put<LONG>(block, result);
    return true;
}

void CDdmInterface::Rebind(IUnknown* coreHelper) {
    // The helper may differ from one request to the next. An unchanged pointer costs nothing, and
    // before the open request the new one is merely stored, since Open binds it when it builds the
    // model.
    if (coreHelper == coreHelper_) return;
    coreHelper_ = coreHelper;
    if (!model_) return;
    BindCoreHelper();
    // The model is initialised again so that it works from the new helper and not from what it set
    // up with the previous one.
    model_->Initialize(0);
}

void CDdmInterface::BindCoreHelper() {
    // Without a helper the model is left unbound, and a helper that lacks the wanted interface is
    // passed over without an error.
    if (!coreHelper_ || !model_) return;
    if (postScript_) {
        IPrintCoreHelperPS* ps = nullptr;
        if (SUCCEEDED(coreHelper_->QueryInterface(IID_IPrintCoreHelperPS,
                                                  reinterpret_cast<void**>(&ps)))) {
            model_->SetCoreHelperPS(ps);
            ps->Release();
        }
    } else {
        IPrintCoreHelperUni* uni = nullptr;
        if (SUCCEEDED(coreHelper_->QueryInterface(IID_IPrintCoreHelperUni,
                                                  reinterpret_cast<void**>(&uni)))) {
            model_->SetCoreHelperUni(uni);
            uni->Release();
        }
    }
}

void CDdmInterface::PublicFieldsFromCorePart() {
    // Both the PostScript and the Unidrv helper interfaces derive from IPrintCoreHelper, so one
    // base pointer can hold either.
    IPrintCoreHelper* helper = nullptr;
    // A DEVMODE shorter than the full public structure is skipped, since the sync is handed the
    // buffer as a whole DEVMODEW.
    if (!coreHelper_ || devmode_.size() < sizeof(DEVMODEW) ||
        FAILED(coreHelper_->QueryInterface(
            postScript_ ? IID_IPrintCoreHelperPS : IID_IPrintCoreHelperUni,
            reinterpret_cast<void**>(&helper))) ||
        !helper)
        return;
    qz::core::SyncPublicFieldsFromCorePart(helper, Dm(), DmSize());
    helper->Release();
}

std::span<BYTE> CDdmInterface::PrivateBlock() {
    // The span points into devmode_, so it is good only while that buffer is not reallocated. The
    // DEVMODE set request keeps the size and overwrites the bytes in place for this reason.
    return FindPrivateDevmodeBytes(std::span<BYTE>(devmode_),
                                   postScript_ ? kCorePostScript : kCoreUnidrv);
}

// ---- open and commit ------------------------------------------------------------------------

LONG CDdmInterface::Open(Request&) {
    // One object opens once. The buffer is filled before the model is built, so an attempt that
    // fails after that point also blocks a second one.
    if (!devmode_.empty()) return kDdmFailed;
    // Level 8 carries the printer-wide default DEVMODE, and level 2 is used for the per-user
    // target. Commit writes back through level 8 or 9 to match.
    const DWORD level = target_ == 1 ? 8 : 2;
    DWORD needed = 0;
    // The first call has no buffer and serves only to learn the size, so its failure is expected
    // and `needed` is what gets tested.
    GetPrinterW(printer_, level, nullptr, 0, &needed);
    if (needed == 0) return kDdmFailed;
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer_, level, info.data(), needed, &needed)) return kDdmFailed;
    const DEVMODEW* source = level == 8
                                 ? reinterpret_cast<const PRINTER_INFO_8W*>(info.data())->pDevMode
                                 : reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    // dmSize and dmDriverExtra lie before dmFields in the structure. A DEVMODE that ends earlier
    // could not be measured for the copy below.
    if (!source || source->dmSize < offsetof(DEVMODEW, dmFields)) return kDdmFailed;
    const auto* bytes = reinterpret_cast<const BYTE*>(source);
    // The source points into `info`, which dies with this call. The copy spans the public part and
    // the driver's private part, for example 220 + 1000 = 1220 bytes.
    devmode_.assign(bytes, bytes + source->dmSize + source->dmDriverExtra);

    LONG result = kDdmFailed;
    CDeviceDescription_PlugIn* description = CDQDSingleton::GetInstance()->GetDescription(printer_);
    if (description) {
        // The core's helper as the handler takes it, asked for by interface.
        IPrintCoreHelper* helper = nullptr;
        if (coreHelper_)
            coreHelper_->QueryInterface(
                postScript_ ? IID_IPrintCoreHelperPS : IID_IPrintCoreHelperUni,
                reinterpret_cast<void**>(&helper));
        CDevmodeHandler handler(printer_, 2);
        // Brings the settings held in the DEVMODE into shape before the model is pointed at the
        // same two buffers.
        handler.LoadSettingsFromDevmode(Dm(), PrivateBlock(), helper);
        model_ = std::make_unique<CDeviceModelMgrDdm>();
        model_->SetPlugInDescription(description);
        BindCoreHelper();
        model_->SetPublicDevmode(Dm());
        model_->SetPrivateDevmode(PrivateBlock());
        model_->SetPrinterHandle(printer_);
        // The data manager is tied to the model just made. The watermark, font and configuration
        // steps reach the settings through it.
        data_ = std::make_unique<CDataMgr>();
        data_->SetDeviceModelMgr(model_.get());
        const HRESULT initialized = model_->Initialize(0);
        if (helper) helper->Release();
        if (SUCCEEDED(initialized)) {
            // Stored settings are loaded only once the model is initialised, from the printer
            // store or the user store according to the target.
            model_->LoadSettings(printer_, target_ == 1 ? kStorePrinter : kStoreUser, true, false);
            result = kDdmDone;
        }
    }
    FillLists();
    return result;
}

// Takes snapshots that the list requests answer from, so those requests do not go back to the
// stores. Names are converted to narrow text because that is the form used in the blocks.
void CDdmInterface::FillLists() {
    if (!model_) return;
    if (auto substitute = CreateFontSubstitute(data_.get(), printer_)) {
        FontSubstitutionMap table;
        substitute->GetTable(table);
        for (const auto& [face, device] : table) fonts_[WideToAnsi(face)] = WideToAnsi(device);
    }
    {
        // A definition can be read only by making it current, so both loops below overwrite the
        // current watermark. The inner scope makes the keeper restore it before the remaining
        // lists are filled.
        CCurrentWatermarkKeeper keeper(data_.get(), model_.get());
        IDdmWatermarkStore* store = GetDdmWatermarkStore();
        WatermarkSettingsBlock block{};
        // A predefined watermark that cannot be selected or read is left out of the map, so its
        // name is not offered later either.
        for (const std::u16string& name : store->PredefinedNames(data_.get()))
            if (store->SelectPredefined(data_.get(), name) &&
                CWatermarkInfo(data_.get()).GetData(block))
                predefinedWatermarks_[WideToAnsi(name)] = block;
        for (const std::u16string& name : store->UserNames(data_.get()))
            if (store->SelectUser(data_.get(), name) && CWatermarkInfo(data_.get()).GetData(block))
                userWatermarks_[WideToAnsi(name)] = block;
    }
    model_->GetOptionNames("MarginsEntryList", marginsEntries_, 0);
    // Without a marking object marking_ stays empty. Its size is then reported as 0, and Commit
    // leaves the marking store alone unless a set request has supplied a block.
    if (CVtgInfo* marking = model_->GetVtgInfo()) {
        marking->Load(printer_, target_ == 1 ? kStorePrinter : kStoreUser);
        marking_ = marking->GetBlock();
    }
}

// Writes the DEVMODE first and the settings, fonts, watermarks and marking block after it. When
// SetPrinterW refuses the DEVMODE, the later stores have not been touched.
LONG CDdmInterface::Commit(Request& r) {
    if (!model_) return kDdmFailed;
    HANDLE handle = printer_;
    HANDLE opened = nullptr;
    // Flag 1 asks for a handle opened afresh with full access. The printer's name comes from level
    // 4, and if no name can be had the original handle is used.
    if (r.flags & 1) {
        DWORD needed = 0;
        GetPrinterW(printer_, 4, nullptr, 0, &needed);
        std::vector<BYTE> info(std::max<DWORD>(needed, 1));
        if (needed && GetPrinterW(printer_, 4, info.data(), needed, &needed)) {
            const auto* four = reinterpret_cast<const PRINTER_INFO_4W*>(info.data());
            if (four->pPrinterName) {
                PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
                if (!OpenPrinterW(four->pPrinterName, &opened, &defaults)) return kDdmFailed;
                if (opened) handle = opened;
            }
        }
    } else if (target_ == 1) {
        // Printer-wide defaults are written only through a freshly opened handle, so a commit for
        // target 1 without flag 1 is refused.
        return kDdmFailed;
    }
    // Closes only the handle opened here, on the early returns as well as at the end. It holds
    // null when printer_ itself is in use.
    struct Closer {
        HANDLE h;
        ~Closer() {
            if (h) ClosePrinter(h);
        }
    } closer{opened};

    if (target_ == 0) model_->SetOptionInDevmode(Dm(), DmSize(), "PrinterPreference", "True");
    // The requests set the options the core keeps (paper, orientation,
    // 2-sided printing...) in its part of the DEVMODE: the public fields that
    // mirror them follow, as a core leaves its DEVMODE when its sheet closes
    // with OK, so the next document starts from what was set.
    PublicFieldsFromCorePart();
    // PRINTER_INFO_8 and PRINTER_INFO_9 each consist of a single DEVMODE pointer, so the address
    // of this local variable serves as the whole structure.
    DEVMODEW* devmode = Dm();
    if (!SetPrinterW(handle, target_ == 1 ? 8 : 9, reinterpret_cast<LPBYTE>(&devmode), 0))
        return kDdmFailed;
    model_->SaveSettings(handle, kStoreDevmode);
    model_->SaveSettings(handle, kStoreTemporary);
    model_->SaveSettings(handle, target_ == 1 ? kStorePrinter : kStoreUser);

    if (auto substitute = CreateFontSubstitute(data_.get(), handle)) {
        FontSubstitutionMap table;
        // The table is built from the complete cached list, which holds the pairs read by Open
        // together with those that set requests added or changed.
        for (const auto& [face, device] : fonts_) table[AnsiToWide(face)] = AnsiToWide(device);
        substitute->SetTable(table);
        substitute->Save();
    }
    {
        CCurrentWatermarkKeeper keeper(data_.get(), model_.get());
        IDdmWatermarkStore* store = GetDdmWatermarkStore();
        // UserNames returns its own vector, so deleting from the store does not disturb the loop.
        // A stored watermark missing from the map was erased by a request and is removed here.
        for (const std::u16string& name : store->UserNames(data_.get()))
            if (!userWatermarks_.count(WideToAnsi(name))) store->DeleteUser(data_.get(), name);
        // The store can save only the current settings, so each block is made current before it is
        // saved under its name. The keeper then brings the caller's watermark back.
        for (const auto& [name, block] : userWatermarks_)
            if (CWatermarkInfo(data_.get()).SetData(block))
                store->SaveCurrentUser(data_.get(), AnsiToWide(name));
    }
    if (!marking_.empty()) {
        if (CVtgInfo* marking = model_->GetVtgInfo()) {
            marking->SetBlock(marking_);
            marking->Save(handle, target_ == 1 ? kStorePrinter : kStoreUser);
        }
    }
    RefreshCapabilities(handle, (r.flags & 1) ? 1 : 2);
    return kDdmDone;
}

// When no handler can be created the refresh is skipped, and the calling request still reports
// success.
void CDdmInterface::RefreshCapabilities(HANDLE printer, int mode) {
    if (auto handler = CreateDevCapsHandler(model_.get(), postScript_, printer, 1, false))
        handler->Refresh(kRefreshIndices, std::size(kRefreshIndices), mode, 0);
}

// ---- values list ----------------------------------------------------------------------------

LONG CDdmInterface::ValuesList(Request& r) {
    if (!model_) return kDdmFailed;
    if (r.kind == kDdmKindSet) {
        // The count and data size are readable only if the header itself fits, so this comes
        // before the first Get.
        if (r.size < kValuesHeaderSize) return kDdmFailed;
        const BYTE* area = r.data.data();
        const size_t count = Get<WORD>(area);
        const size_t dataSize = Get<DWORD>(area + 4);
        const size_t table = kValuesHeaderSize + kValuesEntrySize * count;
        // The sizes must agree exactly. With 2 entries and 8 bytes of values the table ends at 8 +
        // 12 * 2 = 32, so the request must be 40 bytes long.
        if (size_t{r.size} != table + dataSize) return kDdmFailed;
        const std::span<const BYTE> values(area + table, dataSize);
        const bool unidrv = !postScript_;
        // The values before the change are read ahead of the loop, because the entries are applied
        // one by one and the comparisons below need the old state.
        LONG pagesBefore = 0;
        model_->DdmGetValue(Dm(), DmSize(), kIdPagesPerSheet, &pagesBefore);
        LONG skipBefore[2] = {};
        const WORD skipIds[2] = {RequestToDevmodeId(kIdUnidrvSkip1),
                                 RequestToDevmodeId(kIdUnidrvSkip2)};
        if (unidrv)
            for (int i = 0; i < 2; ++i)
                model_->DdmGetValue(Dm(), DmSize(), skipIds[i], &skipBefore[i]);
        bool orientationSeen = false, pagesChanged = false, layoutChoiceSeen = false;
        LONG orientation = 0, pages = 0, layoutChoice = 0;
        for (size_t i = 0; i < count; ++i) {
            const BYTE* entry = area + kValuesHeaderSize + kValuesEntrySize * i;
            const WORD id = Get<WORD>(entry);
            const WORD type = Get<WORD>(entry + 2);
            const DWORD size = Get<DWORD>(entry + 4);
            const DWORD offset = Get<DWORD>(entry + 8);
            // Every value lies inside the data area (the block's own counts are outside input).
            const auto fits = [&](size_t bytes) {
                // Tests the offset first and then compares with what remains, so a huge offset
                // cannot wrap a sum. With 8 bytes of values and offset 6 only 2 remain, and a
                // 4-byte LONG is refused.
                return offset <= values.size() && bytes <= values.size() - offset;
            };
            const WORD devmodeId = RequestToDevmodeId(id);
            if (type == 1) {
                // An entry that does not fit is skipped and the rest are still applied. An integer
                // is taken as four bytes whatever its size field says, and a font as one whole
                // LOGFONTA.
                if (!fits(sizeof(LONG))) continue;
                const LONG value = Get<LONG>(values.data() + offset);
                // On Unidrv these two settings are written only when the value differs from the
                // one held before the request, so sending back an unchanged list does not set them
                // again.
                if (unidrv && (id == kIdUnidrvSkip1 || id == kIdUnidrvSkip2) &&
                    value == skipBefore[id == kIdUnidrvSkip1 ? 0 : 1])
                    continue;
                // Only a change to a count from 4 to 9 needs the follow-up after the loop. It
                // cannot be done here, because the layout choice may come later in the table.
                if (id == kIdPagesPerSheet && value >= 4 && value <= 9 && value != pagesBefore) {
                    pagesChanged = true;
                    pages = value;
                }
                if (id == kIdLayoutChoice) {
                    layoutChoiceSeen = true;
                    layoutChoice = value;
                }
                model_->DdmSetValue(Dm(), DmSize(), devmodeId, value);
                if (id == kIdOrientation) {
                    orientationSeen = true;
                    orientation = value;
                }
            } else if (type == 2) {
                if (!fits(size) || size == 0) continue;
                model_->DdmSetStringA(Dm(), DmSize(), devmodeId,
                                      reinterpret_cast<PCSTR>(values.data() + offset), size);
            } else if (type == 3) {
                if (!fits(sizeof(LOGFONTA))) continue;
                LOGFONTA font;
                std::memcpy(&font, values.data() + offset, sizeof font);
                model_->DdmSetLogFontA(devmodeId, font);
            }
        }
        // Set once more after the whole table, so the requested orientation stands even if a later
        // entry altered it.
        if (orientationSeen)
            model_->DdmSetValue(Dm(), DmSize(), RequestToDevmodeId(kIdOrientation), orientation);
        // With layout choice 1 the count becomes an order index: 6 pages gives 6 - 4 = 2.
        // Otherwise the earlier pages-per-sheet value is put back, so going from 1 to 6 without
        // that choice ends at 1 again.
        if (pagesChanged) {
            if (layoutChoiceSeen && layoutChoice == 1)
                model_->DdmSetValue(Dm(), DmSize(), RequestToDevmodeId(kIdLayoutOrder), pages - 4);
            else
                model_->DdmSetValue(Dm(), DmSize(), RequestToDevmodeId(kIdPagesPerSheet),
                                    pagesBefore);
        }
        return kDdmDone;
    }

    std::vector<WORD> ids;
    model_->DdmEnumFunctionIds(ids);
    // Sizes and kinds are asked for once and kept, so the total and the entries written below rest
    // on the same figures.
    std::vector<std::pair<DWORD, DWORD>> sizes;  // size, kind
    size_t total = kValuesHeaderSize + kValuesEntrySize * ids.size();
    for (WORD id : ids) {
        DWORD kind = kDdmKindInteger;
        const DWORD size = model_->DdmGetSize(id, &kind);
        sizes.emplace_back(size, kind);
        total += size;
    }
    if (r.kind == kDdmKindSize) {
        r.SetSize(static_cast<DWORD>(total));
        return kDdmDone;
    }
    // The size must match exactly, so a caller whose earlier size answer no longer holds has to
    // ask again. The count is stored in a WORD, hence the limit of 0xFFFF entries.
    if (size_t{r.size} != total || ids.size() > 0xFFFF) return kDdmFailed;
    // Built aside and copied at the end: a failure writes nothing.
    std::vector<BYTE> out(total, 0);
    Put<WORD>(out.data(), static_cast<WORD>(ids.size()));
    // These two header bytes are carried over from the caller's block, so the copy at the end
    // leaves them unchanged.
    std::memcpy(out.data() + 2, r.data.data() + 2, 2);
    const size_t table = kValuesHeaderSize + kValuesEntrySize * ids.size();
    Put<DWORD>(out.data() + 4, static_cast<DWORD>(total - table));
    size_t offset = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto [size, kind] = sizes[i];
        BYTE* entry = out.data() + kValuesHeaderSize + kValuesEntrySize * i;
        BYTE* value = out.data() + table + offset;
        // The model enumerates IDs in DEVMODE numbering, so they are translated to request
        // numbering for the caller. The set path translates the other way.
        Put<WORD>(entry, DevmodeToRequestId(ids[i]));
        Put<DWORD>(entry + 4, size);
        Put<DWORD>(entry + 8, static_cast<DWORD>(offset));
        if (kind == kDdmKindInteger) {
            if (size != sizeof(LONG)) return kDdmFailed;
            Put<WORD>(entry + 2, 1);
            LONG v = 0;
            model_->DdmGetValue(Dm(), DmSize(), ids[i], &v);
            Put<LONG>(value, v);
        } else if (kind == kDdmKindText) {
            Put<WORD>(entry + 2, 2);
            // `length` goes in as the room available and comes back as the length used. A larger
            // value means the text no longer matches the size planned for it.
            DWORD length = size;
            if (size) model_->DdmGetBytes(Dm(), DmSize(), ids[i], value, &length);
            if (length > size) return kDdmFailed;
        } else if (kind == kDdmKindFont) {
            if (size != sizeof(LOGFONTA)) return kDdmFailed;
            Put<WORD>(entry + 2, 3);
            LOGFONTA font{};
            model_->DdmGetLogFontA(ids[i], &font);
            std::memcpy(value, &font, sizeof font);
        } else {
            return kDdmFailed;
        }
        offset += size;
    }
    std::memcpy(r.data.data(), out.data(), total);
    return kDdmDone;
}

// ---- DEVMODE --------------------------------------------------------------------------------

LONG CDdmInterface::DevmodeRequest(Request& r) {
    if (!model_) return kDdmFailed;
    if (r.kind == kDdmKindSize) {
        r.SetSize(DmSize());
        return kDdmDone;
    }
    if (r.kind == kDdmKindGet) {
        // A larger buffer is accepted and only the DEVMODE's own bytes are written. The set path,
        // in contrast, insists on the exact size.
        if (r.size < DmSize()) return kDdmTooSmall;
        PCSTR named = nullptr;
        std::string earlier;
        if (r.flags & 3) {
            if (FAILED(model_->GetOptionFromDevmode(Dm(), DmSize(), "DocPropFileName", &named)))
                return kDdmFailed;
            // Kept as a copy of its own, because flag 2 overwrites this option and has to put the
            // old name back at the end.
            earlier = named ? named : "";
        }
        // Flag 2 hands out a DEVMODE that names a temporary settings file. The option is set
        // before the save and the copy, so both see the temporary name. Flag 2 takes precedence
        // over flag 1.
        if (r.flags & 2) {
            if (tempFile_.empty()) {
                // Made in the driver's own per-user folder, the only place a
                // document-properties file is written.
                const std::u16string folder = GetDocumentSettingsFolder();
                WCHAR name[MAX_PATH] = {};
                if (!folder.empty()) SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
                // With 0 as the unique number GetTempFileNameW picks an unused name and creates
                // the file, so the name is reserved from here on.
                if (folder.empty() || !GetTempFileNameW(folder.c_str(), u"ddm", 0, name))
                    return kDdmFailed;
                tempFile_ = WideToUtf8(name);
            }
            if (FAILED(model_->SetOptionInDevmode(Dm(), DmSize(), "DocPropFileName",
                                                  tempFile_.c_str())))
                return kDdmFailed;
            model_->SaveSettings(printer_, kStoreDocumentFile);
        } else if ((r.flags & 1) && !earlier.empty()) {
            // A name the caller put into the DEVMODE is written only inside
            // the driver's per-user folder.
            if (!IsAllowedDocumentSettingsPath(Utf8ToWide(earlier))) return kDdmFailed;
            model_->SaveSettings(printer_, kStoreDocumentFile);
        }
        std::memcpy(r.data.data(), devmode_.data(), devmode_.size());
        // Only the caller's copy keeps the temporary name. The DEVMODE held here gets its earlier
        // name back, which may be empty.
        if ((r.flags & 2) &&
            FAILED(model_->SetOptionInDevmode(Dm(), DmSize(), "DocPropFileName", earlier.c_str())))
            return kDdmFailed;
        return kDdmDone;
    }
    if (r.size != DmSize()) return kDdmWrongDevmodeSize;
    const auto* given = reinterpret_cast<const DEVMODEW*>(r.data.data());
    // The copy keeps its own shape: the sizes inside must agree with it.
    if (r.size < offsetof(DEVMODEW, dmFields) ||
        size_t{given->dmSize} + given->dmDriverExtra != r.size || given->dmSize != Dm()->dmSize)
        return kDdmWrongDevmodeSize;
    // The model still refers to the old contents, so it is given both parts again and initialised
    // before the new settings are used. The checks above guarantee that the sizes match.
    std::memcpy(devmode_.data(), r.data.data(), devmode_.size());
    model_->SetPublicDevmode(Dm());
    model_->SetPrivateDevmode(PrivateBlock());
    if (FAILED(model_->Initialize(0))) return kDdmFailed;
    if (r.flags & 1) {
        PCSTR named = nullptr;
        if (FAILED(model_->GetOptionFromDevmode(Dm(), DmSize(), "DocPropFileName", &named)))
            return kDdmFailed;
        // Flag 1 also loads the settings file named in the new DEVMODE. No name is not an error,
        // but a name outside the permitted place fails the request.
        if (named && *named) {
            if (!IsAllowedDocumentSettingsPath(Utf8ToWide(named))) return kDdmFailed;
            model_->LoadSettings(printer_, kStoreDocumentFile, false, false);
        }
    }
    return kDdmDone;
}

// ---- lists ----------------------------------------------------------------------------------

LONG CDdmInterface::FontSubstitution(Request& r) {
    if (r.kind == kDdmKindSet) {
        // Reads pairs of NUL-terminated texts, face then device, up to an empty face. Pairs are
        // merged into the list: a known face gets the new device font, and faces not mentioned
        // keep theirs.
        const std::span<const BYTE> area = r.data;
        size_t at = 0;
        while (true) {
            // Running out of data without the closing empty text is a failure, so an empty data
            // area fails while a single NUL byte succeeds and changes nothing.
            if (at >= area.size()) return kDdmFailed;
            if (area[at] == 0) return kDdmDone;
            std::string face, device;
            if (!TextAt(area, at, face)) return kDdmFailed;
            at += face.size() + 1;
            if (!TextAt(area, at, device)) return kDdmFailed;
            at += device.size() + 1;
            fonts_[face] = device;
        }
    }
    // Each pair takes both texts and two NULs, and one more NUL ends the list. A 2-letter face
    // with a 3-letter device font gives 1 + 2 + 3 + 2 = 8 bytes.
    size_t total = 1;
    for (const auto& [face, device] : fonts_) total += face.size() + device.size() + 2;
    if (r.kind == kDdmKindSize) {
        r.SetSize(static_cast<DWORD>(total));
        return kDdmDone;
    }
    if (r.size < total) return kDdmTooSmall;
    BYTE* out = r.data.data();
    for (const auto& [face, device] : fonts_) {
        for (const std::string* text : {&face, &device}) {
            std::memcpy(out, text->data(), text->size());
            out += text->size();
            *out++ = 0;
        }
    }
    *out = 0;
    return kDdmDone;
}

LONG CDdmInterface::MarkingRequest(Request& r) {
    if (r.kind == kDdmKindSet) {
        // An empty block is refused because an empty marking_ means there is nothing to save at
        // commit.
        if (r.size == 0) return kDdmFailed;
        // The bytes are taken over as they come and reach the marking object only when Commit
        // runs.
        marking_.assign(r.data.begin(), r.data.end());
        return kDdmDone;
    }
    if (r.kind == kDdmKindSize) {
        r.SetSize(static_cast<DWORD>(marking_.size()));
        return kDdmDone;
    }
    if (r.size < marking_.size()) return kDdmTooSmall;
    std::copy(marking_.begin(), marking_.end(), r.data.begin());
    return kDdmDone;
}

LONG CDdmInterface::WatermarkNames(Request& r) {
    // Predefined names come first, then the user's, each ended by a NUL, with one extra NUL to
    // close the list. With no names at all the answer is that single byte.
    size_t total = 1;
    for (const auto* map : {&predefinedWatermarks_, &userWatermarks_})
        for (const auto& entry : *map) total += entry.first.size() + 1;
    if (r.kind == kDdmKindSize) {
        r.SetSize(static_cast<DWORD>(total));
        return kDdmDone;
    }
    if (r.size < total) return kDdmTooSmall;
    BYTE* out = r.data.data();
    for (const auto* map : {&predefinedWatermarks_, &userWatermarks_})
        for (const auto& entry : *map) {
            std::memcpy(out, entry.first.data(), entry.first.size());
            out += entry.first.size();
            *out++ = 0;
        }
    *out = 0;
    return kDdmDone;
}

LONG CDdmInterface::WatermarkOperation(Request& r) {
    std::string name;
    if (!model_ || !TextAt(r.data, 0, name)) return kDdmFailed;
    // Flags are tested from the lowest up and the first match decides, so flags of 3 select a
    // watermark and do not store one. A predefined name is found before a user's one of the same
    // spelling.
    if (r.flags & 1) {
        const WatermarkSettingsBlock* block = nullptr;
        if (auto it = predefinedWatermarks_.find(name); it != predefinedWatermarks_.end())
            block = &it->second;
        else if (auto user = userWatermarks_.find(name); user != userWatermarks_.end())
            block = &user->second;
        if (!block) return kDdmNoWatermark;
        if (!CWatermarkInfo(data_.get()).SetData(*block) ||
            FAILED(model_->SetOption("wmName", AnsiToUtf8(name))))
            return kDdmFailed;
        return kDdmDone;
    }
    if (r.flags & 2) {
        // Storing under a predefined name is refused. Under an existing user name the block is
        // replaced, and the stored definitions follow only at commit.
        if (predefinedWatermarks_.count(name)) return kDdmFailed;
        WatermarkSettingsBlock block{};
        if (!CWatermarkInfo(data_.get()).GetData(block)) return kDdmFailed;
        userWatermarks_[name] = block;
        return kDdmDone;
    }
    if (r.flags & 4) return userWatermarks_.erase(name) ? kDdmDone : kDdmNoWatermark;
    return kDdmFailed;
}

LONG CDdmInterface::MarginsPaperCodes(Request& r) {
    if (!model_) return kDdmFailed;
    std::vector<std::string> codes;
    for (const std::string& entry : marginsEntries_) {
        // This entry has no paper size of its own. It is reported through the fixed code "0" that
        // closes the list, which MarginsEntryOperation accepts for the same entry.
        if (entry == "MarginsEntry_OtherSize") continue;
        std::string option;
        if (FAILED(model_->GetOption(entry, option)) || option == "NotDefined") continue;
        codes.push_back(MapPaperSizeThroughDdmMap(model_.get(), option));
    }
    // The 3 bytes are the code "0" with its NUL and the NUL that ends the list. Codes "9" and "11"
    // add 2 and 3, which makes 8.
    size_t total = 3;
    for (const std::string& code : codes) total += code.size() + 1;
    if (r.kind == kDdmKindSize) {
        r.SetSize(static_cast<DWORD>(total));
        return kDdmDone;
    }
    if (r.size < total) return kDdmTooSmall;
    BYTE* out = r.data.data();
    for (const std::string& code : codes) {
        std::memcpy(out, code.data(), code.size());
        out += code.size();
        *out++ = 0;
    }
    *out++ = '0';
    *out++ = 0;
    *out = 0;
    return kDdmDone;
}

bool CDdmInterface::LoadMargins(const std::string& base) {
    // All four sides are read before margins_ is touched, so a side that cannot be read leaves the
    // previous margins in place.
    LONG values[4] = {};
    const char* sides[4] = {"_Left", "_Top", "_Right", "_Bottom"};
    for (int i = 0; i < 4; ++i)
        if (FAILED(model_->GetOptionInt(base + sides[i], &values[i]))) return false;
    PCSTR orientation = nullptr;
    const bool portrait =
        SUCCEEDED(model_->GetOptionFromDevmode(Dm(), DmSize(), "Orientation", &orientation)) &&
        orientation && std::string_view(orientation) == "Portrait";
    // Landscape: the page's left edge is the paper's bottom, and so on round.
    const int order[4] = {portrait ? 0 : 3, portrait ? 1 : 0, portrait ? 2 : 1, portrait ? 3 : 2};
    // In portrait the order stays as it is. In landscape, stored left 10, top 20, right 30 and
    // bottom 40 arrive as 40, 10, 20, 30. An orientation that cannot be read counts as landscape.
    for (int i = 0; i < 4; ++i) margins_[i] = static_cast<WORD>(values[order[i]]);
    return true;
}

bool CDdmInterface::StoreMargins(const std::string& base) {
    PCSTR orientation = nullptr;
    const bool portrait =
        SUCCEEDED(model_->GetOptionFromDevmode(Dm(), DmSize(), "Orientation", &orientation)) &&
        orientation && std::string_view(orientation) == "Portrait";
    const char* sides[4] = {"_Left", "_Top", "_Right", "_Bottom"};
    // The same table as in LoadMargins, used on the target side, so storing undoes the rotation:
    // in landscape margins_[0] goes to "_Bottom" and margins_[1] to "_Left".
    const int order[4] = {portrait ? 0 : 3, portrait ? 1 : 0, portrait ? 2 : 1, portrait ? 3 : 2};
    for (int i = 0; i < 4; ++i)
        if (FAILED(model_->SetOptionInt(base + sides[order[i]], margins_[i]))) return false;
    return true;
}

// Works on the entry for one paper code: flag 1 loads its margins into margins_, flag 2 stores
// them from there, flag 4 gives the entry up. The lowest flag set decides.
LONG CDdmInterface::MarginsEntryOperation(Request& r) {
    std::string code;
    if (!model_ || !TextAt(r.data, 0, code)) return kDdmFailed;
    // `base` is the option prefix that the side names are added to, `free` marks an entry with no
    // paper assigned, and `paperSize` is false only for the other-size entry.
    struct Entry {
        std::string name, base, code;
        bool paperSize;
        bool free;
    };
    std::vector<Entry> entries;
    for (const std::string& name : marginsEntries_) {
        if (name.find("_OtherSize") != std::string::npos) {
            // The margins for other sizes live under "Margins_Left" and its siblings and answer to
            // code "0".
            entries.push_back({name, "Margins", "0", false, false});
            continue;
        }
        const size_t at = name.find("_PaperSize");
        if (at == std::string::npos) continue;
        std::string option;
        if (FAILED(model_->GetOption(name, option))) return kDdmFailed;
        if (option == "NotDefined") {
            // The prefix is the name up to "_PaperSize", so "X_PaperSize" keeps its margins in
            // "X_Left", "X_Top" and so on.
            entries.push_back({name, name.substr(0, at), "", true, true});
            continue;
        }
        entries.push_back({name, name.substr(0, at),
                           MapPaperSizeThroughDdmMap(model_.get(), option), true, false});
    }
    // Free entries have an empty code, so they are excluded explicitly. Otherwise a request with
    // an empty code would match one of them.
    auto match = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& e) { return !e.free && e.code == code; });
    if (r.flags & 1) {
        if (match == entries.end()) return kDdmFailed;
        return LoadMargins(match->base) ? kDdmDone : kDdmFailed;
    }
    if (r.flags & 2) {
        if (match != entries.end()) return StoreMargins(match->base) ? kDdmDone : kDdmFailed;
        // A paper without an entry takes the first free one. The code is translated to a paper
        // name before the entry is claimed, so an unknown code uses none up.
        auto free =
            std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.free; });
        if (free == entries.end()) return kDdmFailed;
        const std::string paper = MapDdmCodeToPaperSize(model_.get(), code);
        if (paper == "NotDefined" || paper.empty()) return kDdmUnknownPaper;
        if (FAILED(model_->SetOption(free->name, paper))) return kDdmFailed;
        return StoreMargins(free->base) ? kDdmDone : kDdmFailed;
    }
    if (r.flags & 4) {
        // The other-size entry cannot be given up, since it has no paper option to clear. For the
        // others only the paper is reset, which makes the entry free again.
        if (match == entries.end() || !match->paperSize) return kDdmFailed;
        return SUCCEEDED(model_->SetOption(match->name, "NotDefined")) ? kDdmDone : kDdmFailed;
    }
    return kDdmFailed;
}

LONG CDdmInterface::MarginsRequest(Request& r) {
    // Four WORDs of 2 bytes make 8, in the order left, top, right, bottom as seen on the page. The
    // values stay in margins_ until an entry operation stores them.
    if (r.size < 8) return kDdmTooSmall;
    if (r.kind == kDdmKindGet) {
        for (int i = 0; i < 4; ++i) Put<WORD>(r.data.data() + 2 * i, margins_[i]);
    } else {
        for (int i = 0; i < 4; ++i) margins_[i] = Get<WORD>(r.data.data() + 2 * i);
    }
    return kDdmDone;
}

LONG CDdmInterface::DeviceConfiguration(Request& r) {
    std::string address, community;
    // Both texts end inside the data area.
    if (!model_ || !TextAt(r.data, 0, address) || !TextAt(r.data, kCommunityOffset, community))
        return kDdmFailed;
    CDeviceDescription_PlugIn* description = model_->GetPlugInDescription();
    if (!description) return kDdmFailed;
    // A separate data manager is built over the same model for the retrieval, with resource,
    // layout and constraint handlers that last only for this call. What is retrieved ends up in
    // the shared model, from which it is saved below.
    CDataMgr data;
    data.SetDeviceModelMgr(model_.get());
    CResourceHandler resources(description->GetDirectory());
    data.SetResourceHandler(&resources);
    CLayoutHandler layout;
    layout.Init(description, model_.get());
    data.SetLayoutHandler(&layout);
    std::unique_ptr<ICstHandler> constraints = CreateCstHandler(description, model_.get());
    data.SetCstHandler(constraints.get());
    const DWORD reason =
        CADCInfomationControl(nullptr, &data).RetrieveForRequest(address, community);
    // Reasons 1 to 8 map to consecutive codes going down from kDdmRetrievalFailed: reason 1 gives
    // that value itself and reason 3 gives it minus 2. Other non-zero reasons become the general
    // failure.
    if (reason >= 1 && reason <= 8) return kDdmRetrievalFailed - static_cast<LONG>(reason - 1);
    if (reason != 0) return kDdmFailed;
    DWORD needed = 0;
    GetPrinterW(printer_, 4, nullptr, 0, &needed);
    std::vector<BYTE> info(std::max<DWORD>(needed, 1));
    HANDLE handle = nullptr;
    if (needed && GetPrinterW(printer_, 4, info.data(), needed, &needed)) {
        const auto* four = reinterpret_cast<const PRINTER_INFO_4W*>(info.data());
        // Saving needs a handle with full access, so the printer is reopened by name. If that
        // fails, the handle stays null and the result tells the caller the printer cannot be
        // written.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (four->pPrinterName) OpenPrinterW(four->pPrinterName, &handle, &defaults);
    }
    if (!handle) return kDdmPrinterNotWritable;
    model_->SaveSettings(handle, kStoreDeviceConfiguration);
    // The refresh uses the reopened handle, so it has to come before ClosePrinter.
    RefreshCapabilities(handle, 1);
    ClosePrinter(handle);
    return kDdmDone;
}

LONG CDdmInterface::SupportTest(Request& r) {
    // Only the low 16 bits are compared, and they must equal 1 exactly: 0x10001 is accepted and 3
    // is not.
    if ((r.flags & 0xFFFF) != 1) return kDdmBadSupportFlags;
    std::string option;
    if (!model_ || FAILED(model_->GetOption("SWSupportInfo_PUFC", option))) return kDdmFailed;
    return option == "True" ? kDdmDone : kDdmNotSupported;
}

LONG CDdmInterface::IdList(Request& r) {
    std::vector<WORD> list;
    // The flags are compared as whole values here, not bit by bit, so 6 selects neither list.
    if (r.flags == 2) {
        if (!model_) return kDdmFailed;
        std::vector<WORD> served;
        model_->DdmEnumFunctionIds(served);
        for (WORD id : kPairListIds)
            if (std::find(served.begin(), served.end(), RequestToDevmodeId(id)) != served.end())
                list.push_back(id);
    } else if (r.flags == 4) {
        list.assign(std::begin(kFixedListIds), std::end(kFixedListIds));
    } else {
        return r.kind == kDdmKindSize ? kDdmFailed : kDdmBadListFlags;
    }
    // Two bytes per ID and no terminator, so the four fixed IDs take 8 bytes. A list that comes
    // out empty is reported as size 0.
    const DWORD total = static_cast<DWORD>(2 * list.size());
    if (r.kind == kDdmKindSize) {
        r.SetSize(total);
        return kDdmDone;
    }
    if (r.size < total) return kDdmTooSmall;
    for (size_t i = 0; i < list.size(); ++i) Put<WORD>(r.data.data() + 2 * i, list[i]);
    return kDdmDone;
}

}  // namespace Qzpf
