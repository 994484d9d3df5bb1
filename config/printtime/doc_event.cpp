/*
 * Handles the document events of one print job, from the creation of its DC to its pages, on
 * behalf of the printing application. Dispatch hands each event to its handler, and the handlers
 * share a kept copy of the DEVMODE, a settings model that reads this copy in place, and the state
 * of the exchange with the render side. The start of the document fetches the render side's
 * DEVMODE, binds the model to it and runs the job checks. The event after it fills the job
 * information and sends it as one packet, so it relies on the model bound before. A later DC reset
 * fetches the DEVMODE again, at once or at the end of the page.
 */
#include "config/printtime/doc_event.h"

#include <algorithm>
#include <cstring>

#include "config/printtime/doc_prop_file.h"
#include "config/printtime/fax_cover_sheet.h"
#include "config/printtime/job_data_transport.h"
#include "config/printtime/render_escapes.h"
#include "config/printtime/user_id_entry.h"
#include "framework/description/dqd_singleton.h"
#include "framework/description/resource_handler.h"
#include "framework/devmode/job_info_file.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/vtg_info.h"
#include "framework/jobheader/check_string_code.h"
#include "framework/jobheader/dokvis_client.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/display_text.h"
#include "framework/util/host_identity.h"
#include "framework/util/settings_queries.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/docevent.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// The string of the description's resources put between the mailbox's
// display name and its number.
constexpr UINT kMailboxSeparatorString = 26100;

// Field offsets and widths of the account record (entry 16) that the
// user-identification server fills.
using Account = JobAccountRecord;

// The offset counts bytes, the width counts 16-bit units. The field is cleared first, and a text
// that does not fit with its terminator leaves it empty instead of cut: 32 characters fit a field
// of 33 units, 33 characters do not. Units are written low byte first, one byte at a time, so the
// field needs no alignment.
void PutWideField(BYTE* record, DWORD offset, DWORD units, std::u16string_view text) {
    std::memset(record + offset, 0, units * 2);
    if (text.size() + 1 > units) return;
    for (size_t i = 0; i < text.size(); ++i) {
        record[offset + 2 * i] = static_cast<BYTE>(text[i]);
        record[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

// The bytes of the escape's input as the application gave them.
size_t InputBytes(const DOCEVENT_ESCAPE& escape) {
    // A null pointer, a zero count and a negative count all give 0, so the signed count never
    // turns into a huge size_t.
    return escape.pvInData && escape.cjInput > 0 ? static_cast<size_t>(escape.cjInput) : 0;
}

// Stops at the first null or after the given units, so a field filled to its last unit without a
// terminator is not read past its end.
std::u16string BufferText(const WCHAR* begin, size_t units) {
    size_t n = 0;
    while (n < units && begin[n]) ++n;
    return std::u16string(begin, n);
}

}  // namespace

CDocEvent::CDocEvent(HANDLE printer, int coreKind)
    : printer_(printer), coreKind_(coreKind), jobInfo_(&model_) {}

CDocEvent::~CDocEvent() = default;

INT CDocEvent::Dispatch(INT event, HDC dc, ULONG inputSize, LPVOID input, ULONG outputSize,
                        LPVOID output, IUnknown* coreHelper) {
    // The exchange with the render side goes through this DC, so it is stored before any handler
    // runs.
    dc_ = dc;
    // A different core helper is put into the model before the event is handled, so that the
    // handler already reads settings through the new one. The same pointer again costs nothing.
    if (coreHelper != coreHelper_) {
        coreHelper_ = coreHelper;
        ApplyToModel();
    }
    switch (event) {
        case DOCUMENTEVENT_CREATEDCPRE:
            return OnCreateDCPre(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_CREATEDCPOST:
            return OnCreateDCPost(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_RESETDCPRE:
            return OnResetDCPre(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_RESETDCPOST:
            return OnResetDCPost(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_STARTDOC:
            return OnStartDoc(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_STARTPAGE:
            return OnStartPage(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_ENDPAGE:
            return OnEndPage(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_ENDDOC:
            return OnEndDoc(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_ABORTDOC:
            return OnAbortDoc(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_DELETEDC:
            return OnDeleteDC(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_ESCAPE:
            return OnEscape(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_ENDDOCPOST:
            return OnEndDocPost(inputSize, input, outputSize, output);
        case DOCUMENTEVENT_STARTDOCPOST:
            return OnStartDocPost(inputSize, input, outputSize, output);
        default:
            return DOCUMENTEVENT_UNSUPPORTED;
    }
}

INT CDocEvent::OnCreateDCPre(ULONG inputSize, LPVOID input, ULONG, LPVOID) {
    // An input that is missing or too short is not an error: nothing is kept and the event still
    // succeeds. The same holds for a DEVMODE whose dmDriverExtra is 0, as it carries no driver
    // settings.
    if (!input || inputSize < sizeof(DOCEVENT_CREATEDCPRE)) return DOCUMENTEVENT_SUCCESS;
    const auto* pre = static_cast<const DOCEVENT_CREATEDCPRE*>(input);
    const DEVMODEW* devmode = pre->pdm;
    // The application's DEVMODE comes without a size: its own two sizes tell it.
    if (devmode && devmode->dmDriverExtra != 0)
        KeepDevmode(devmode, size_t{devmode->dmSize} + devmode->dmDriverExtra, true);
    return DOCUMENTEVENT_SUCCESS;
}

INT CDocEvent::OnCreateDCPost(ULONG, LPVOID, ULONG, LPVOID) {
    return DOCUMENTEVENT_SUCCESS;
}
// No work is done before the reset; the new DEVMODE is picked up in OnResetDCPost.
INT CDocEvent::OnResetDCPre(ULONG, LPVOID, ULONG, LPVOID) {
    return DOCUMENTEVENT_UNSUPPORTED;
}
INT CDocEvent::OnStartPage(ULONG, LPVOID, ULONG, LPVOID) {
    return DOCUMENTEVENT_UNSUPPORTED;
}
INT CDocEvent::OnAbortDoc(ULONG, LPVOID, ULONG, LPVOID) {
    return DOCUMENTEVENT_UNSUPPORTED;
}
INT CDocEvent::OnEndDoc(ULONG, LPVOID, ULONG, LPVOID) {
    return DOCUMENTEVENT_UNSUPPORTED;
}
INT CDocEvent::OnEndDocPost(ULONG, LPVOID, ULONG, LPVOID) {
    return DOCUMENTEVENT_UNSUPPORTED;
}
INT CDocEvent::OnDeleteDC(ULONG, LPVOID, ULONG, LPVOID) {
    return DOCUMENTEVENT_UNSUPPORTED;
}

INT CDocEvent::OnEscape(ULONG inputSize, LPVOID input, ULONG, LPVOID) {
    if (!input || inputSize < sizeof(DOCEVENT_ESCAPE)) return DOCUMENTEVENT_UNSUPPORTED;
    const auto* escape = static_cast<const DOCEVENT_ESCAPE*>(input);
    // The first escape creates the request object and later ones go to that same object. When
    // creation gives nothing, request_ stays empty and the next escape tries to create it again.
    if (request_)
        return request_->HandleRequest(coreHelper_, escape->iEscape, escape->pvInData,
                                       InputBytes(*escape), coreKind_ == kDocEventCorePS)
                   ? DOCUMENTEVENT_SUCCESS
                   : DOCUMENTEVENT_UNSUPPORTED;
    request_ = CreateDdmInterface(printer_, coreHelper_, escape->iEscape, escape->pvInData,
                                  InputBytes(*escape));
    return request_ ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_UNSUPPORTED;
}

// ---- DEVMODE keeping and the print-time model ---------------------------------------------

DWORD CDocEvent::KeepDevmode(const DEVMODEW* devmode, size_t size, bool keepPrivatePart) {
    // dmSize and dmDriverExtra lie before dmFields, so this much must be present before either may
    // be read. Returning 0 leaves the earlier copy, its private block and the model as they were.
    if (!devmode || size < offsetof(DEVMODEW, dmFields)) return 0;
    const size_t total = size_t{devmode->dmSize} + devmode->dmDriverExtra;
    // The DEVMODE's own sizes must fit the bytes given: 220 public and 1000 private bytes in an
    // answer of 1100 are refused.
    if (devmode->dmSize < offsetof(DEVMODEW, dmFields) || total > size) return 0;
    // Room for a whole public part even when the DEVMODE is an older, shorter
    // one: readers of the public fields never leave the copy.
    std::vector<BYTE> copy(std::max(total, sizeof(DEVMODEW)), 0);
    std::memcpy(copy.data(), devmode, total);
    // With an earlier copy whose private block is known, keepPrivatePart puts the old private
    // bytes over the new ones, provided both have the same length. The two public parts may differ
    // in size, so each private part is found by its own dmSize.
    if (!keptDevmode_.empty()) {
        const auto* old = reinterpret_cast<const DEVMODEW*>(keptDevmode_.data());
        if (!privateBlock_.empty() && keepPrivatePart &&
            old->dmDriverExtra == devmode->dmDriverExtra)
            std::memcpy(copy.data() + devmode->dmSize, keptDevmode_.data() + old->dmSize,
                        devmode->dmDriverExtra);
        // Cleared so that the private block is located again below, in the new copy. On a very
        // first call with keepPrivatePart set, this branch is skipped and the block stays empty
        // until a later call.
        keepPrivatePart = false;
    }
    keptDevmode_ = std::move(copy);
    // The length the DEVMODE states, without the zero padding: 156 public and 10 private bytes
    // give 166 here, although the vector holds sizeof(DEVMODEW), 220 bytes.
    keptSize_ = total;
    // The old view pointed into the copy just replaced, so it must go before anything can read it.
    privateBlock_ = {};
    if (!keepPrivatePart) {
        const std::span<const BYTE> kept(keptDevmode_.data(), total);
        // Private bytes beyond the core's own part are needed for a plug-in block to exist. With
        // dmDriverExtra 1000 and a core part of 1000 there is nothing to locate, and privateBlock_
        // stays empty.
        if (GetCorePrivateSize(kept) < devmode->dmDriverExtra) LocatePrivateDevmode();
    }
    FollowKeptDevmode();
    return static_cast<DWORD>(total);
}

// The model reads the kept bytes in place: once it was set up on an earlier
// copy it follows the new one at once, and without a private block it goes
// on without private settings, never reading the freed copy.
void CDocEvent::FollowKeptDevmode() {
    // Before the first ApplyToModel the model holds no pointer to a kept copy, so there is nothing
    // to move.
    if (!modelBound_) return;
    model_.SetPublicDevmode(reinterpret_cast<DEVMODEW*>(keptDevmode_.data()));
    model_.SetPrivateDevmode(privateBlock_);
    model_.Rebind(model_.GetMode());
}

// May be called repeatedly: the description and the printer handle are set once, the core helper
// and the DEVMODE each time. It fails only when the model's Initialize fails; without a DEVMODE or
// a private block it succeeds and leaves the model uninitialized.
INT CDocEvent::ApplyToModel() {
    if (!modelBound_) {
        description_ = CDQDSingleton::GetInstance()->GetDescription(printer_);
        model_.SetPlugInDescription(description_);
        model_.SetPrinterHandle(printer_);
    }
    if (coreHelper_) {
        if (coreKind_ == kDocEventCorePS) {
            IPrintCoreHelperPS* ps = nullptr;
            if (SUCCEEDED(coreHelper_->QueryInterface(IID_IPrintCoreHelperPS,
                                                      reinterpret_cast<void**>(&ps)))) {
                model_.SetCoreHelperPS(ps);
                // Gives back the reference that QueryInterface added. When the helper lacks the
                // interface, the model keeps what it had.
                ps->Release();
            }
        } else if (coreKind_ >= 2 && coreKind_ <= 4) {
            IPrintCoreHelperUni* uni = nullptr;
            if (SUCCEEDED(coreHelper_->QueryInterface(IID_IPrintCoreHelperUni,
                                                      reinterpret_cast<void**>(&uni)))) {
                model_.SetCoreHelperUni(uni);
                uni->Release();
            }
        }
    }
    DEVMODEW* devmode =
        keptDevmode_.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(keptDevmode_.data());
    if (devmode) model_.SetPublicDevmode(devmode);
    if (!privateBlock_.empty()) model_.SetPrivateDevmode(privateBlock_);
    HRESULT hr = S_OK;
    // Initialize needs both the public and the private part. The printer's stored settings and the
    // marking data are loaded only after it has succeeded.
    if (devmode && !privateBlock_.empty()) {
        hr = model_.Initialize(1);
        if (SUCCEEDED(hr)) {
            model_.LoadSettings(printer_, 4, true, false);
            if (CVtgInfo* marking = model_.GetVtgInfo()) marking->Load(printer_, 4);
        }
    }
    // Set even when Initialize failed, because the model now holds pointers into the kept copy and
    // FollowKeptDevmode has to move them when that copy is replaced.
    modelBound_ = true;
    return FAILED(hr) ? DOCUMENTEVENT_FAILURE : DOCUMENTEVENT_SUCCESS;
}

// An empty answer leaves the kept DEVMODE in use. Otherwise KeepDevmode checks the sizes inside
// the answer against its real length before copying. The request code comes from the derived
// class.
void CDocEvent::FetchRenderDevmode(bool keepPrivatePart) {
    const std::vector<BYTE> answer =
        FetchFromRender(dc_, GetRenderDevmodeCode(), kPublicDevmodeSize);
    if (answer.empty()) return;
    KeepDevmode(reinterpret_cast<const DEVMODEW*>(answer.data()), answer.size(), keepPrivatePart);
}

void CDocEvent::FetchRenderSettings() {
    // Fetched at most once per job. The flag is set only after a block arrived, so an empty answer
    // is asked for again on the next call, and OnStartDoc clears it for the next job.
    if (renderSettingsFetched_) return;
    const std::vector<BYTE> block = FetchFromRender(dc_, kQzdmSettings, 1);
    if (block.empty()) return;
    ParseNameValuePairs(&model_, static_cast<DWORD>(block.size()), block.data());
    renderSettingsFetched_ = true;
}

bool CDocEvent::ReadCreateJobType(LONG& value) {
    // OnStartDoc and OnStartDocPost ignore the return value and go by the number alone;
    // OnResetDCPost treats a failed read as a failure of the event.
    value = 0;
    return SUCCEEDED(model_.GetOptionInt("DocEventCreateJobType", &value));
}

bool CDocEvent::IsPrintHost() {
    // hostTest_ remembers the answer: 0 is not asked yet, 1 is no, 2 is yes.
    if (hostTest_ == 0) hostTest_ = IsSplwow64Host() ? 2 : 1;
    return hostTest_ == 2;
}

// ---- the job flow ----------------------------------------------------------------------------

INT CDocEvent::OnStartDoc(ULONG, LPVOID, ULONG, LPVOID) {
    // Clears what an earlier job on this object left behind. renderDevmodeFetched_ is set because
    // the DEVMODE is fetched below, which makes a later reset wait for the end of the page instead
    // of fetching at once.
    jobStarted_ = false;
    renderSettingsFetched_ = false;
    refetchAtNextPage_ = false;
    renderDevmodeFetched_ = true;
    {
        CDocPropFile files(printer_);
        files.RemoveStaleFiles();
    }
    // The announcement comes before any request. Whether the render side took it up is asked in
    // OnStartDocPost.
    AnnounceToRender(dc_);
    exchangeState_ = kExchangeAnnounced;
    FetchRenderDevmode(false);
    INT result = ApplyToModel();
    jobInfo_.SetDeviceModelMgr(&model_);
    LONG createJobType = 0;
    ReadCreateJobType(createJobType);
    if (createJobType == 0) {
        DetermineJobType();
        result = RunStartJobChecks();
        // The account and mailbox checks run only when the first checks passed, so an earlier
        // refusal is the one returned.
        if (result == DOCUMENTEVENT_SUCCESS) result = RunAccountAndMailboxChecks();
    }
    return result;
}

INT CDocEvent::OnStartDocPost(ULONG inputSize, LPVOID input, ULONG, LPVOID) {
    // The answer decides how job data travels later: SendJobData and OnResetDCPost both look for
    // kExchangeRenderWaits.
    exchangeState_ = AskRender(dc_, kQzdmAnnounced) == kRenderAnnounced ? kExchangeRenderWaits
                                                                        : kExchangeRenderOwnJob;
    // The job ID is the first four bytes of the input. With fewer bytes jobId_ keeps its value.
    if (inputSize > 3 && input) std::memcpy(&jobId_, input, sizeof jobId_);
    LONG createJobType = 0;
    ReadCreateJobType(createJobType);
    if (createJobType == 0) {
        if (!CheckFormRegistration()) {
            SetLastError(ERROR_PRINT_CANCELLED);
            return DOCUMENTEVENT_FAILURE;
        }
        // The order matters: the job information is filled first, the document monitor then adds
        // its client ID to it, and only then does BuildRenderSendData serialize it into the
        // packet.
        PrepareJobInfo(jobId_);
        RegisterDocumentMonitor();
        if (IsFeatureOptionEqual("pfsst_ManualDuplex", "True")) LaunchManualDuplexProgram();
        if (BuildRenderSendData() == DOCUMENTEVENT_FAILURE) return DOCUMENTEVENT_FAILURE;
        if (IsFeatureOptionEqual("LaunchWebBrowser", "On")) OpenAccountingWebPage();
    }
    // From here on OnResetDCPost may send the job data again; before this it stops after
    // refreshing the DEVMODE.
    jobStarted_ = true;
    if (IsFeatureOptionEqual("pfsst_ZW8813", "On") &&
        (!CheckStringCodeSetting("TWBMName") || !CheckStringCodeSetting("PLORName"))) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return DOCUMENTEVENT_FAILURE;
    }
    return DOCUMENTEVENT_SUCCESS;
}

bool CDocEvent::CheckStringCodeSetting(const std::string& setting) {
    std::u16string text;
    // A setting that cannot be read counts as not allowed, which cancels the job in
    // OnStartDocPost.
    if (FAILED(model_.GetOptionW(setting, text))) return false;
    return CCheckStringCode(&model_, setting).IsAllowedString(text, false);
}

void CDocEvent::PrepareJobInfo(DWORD jobId) {
    BuildDestinationText();
    jobInfo_.SetInt(kJiJobId, static_cast<LONG>(jobId));
    jobInfo_.FillFromSettings(printer_);
    // The account record is overwritten only when the server identified the user; otherwise it
    // stays as FillFromSettings left it.
    if (!identifiedByServer_) return;
    BYTE record[Account::kSize] = {};
    if (!jobInfo_.GetBytes(kJiAccountRecord, record, sizeof record)) return;
    // The flags are the record's first four bytes. They are copied out and back because the byte
    // array need not be aligned, and the OR keeps the flags already set.
    DWORD flags = 0;
    std::memcpy(&flags, record, sizeof flags);
    flags |= Account::kEnteredAtPrintTime;
    std::memcpy(record, &flags, sizeof flags);
    // userData_ holds three fields, terminators included: the owner name in units 0 to 32, the
    // password in 33 to 49 and the account ID in 50 to 82. A field without its terminator would
    // fill the whole width and be stored empty by PutWideField.
    PutWideField(record, Account::kOwnerName, 33, BufferText(userData_, 33));
    PutWideField(record, Account::kAccountId, 33, BufferText(userData_ + 50, 33));
    // The identification stored the password in its protected form already.
    PutWideField(record, Account::kOwnerPassword, 17, BufferText(userData_ + 33, 17));
    PutWideField(record, Account::kBillingId, 33, u"");
    PutWideField(record, Account::kBillingPassword, 17, u"");
    jobInfo_.SetBytes(kJiAccountRecord, record);
}

void CDocEvent::BuildDestinationText() {
    std::string jobType;
    if (FAILED(model_.GetOption("JobType", jobType))) jobType.clear();
    std::u16string text;
    if (jobType == "SaveToMailBox") {
        std::u16string name;
        // The separator is added only after a display name, so without one the text is the mailbox
        // number alone.
        if (model_.GetFeatureDisplayName("MailboxNumber", name)) {
            text = RemoveMnemonics(name);
            std::u16string separator;
            if (description_ &&
                CResourceHandler(description_->GetDirectory())
                    .LoadDefaultString(description_, kMailboxSeparatorString, separator))
                text += separator;
        }
        std::u16string number;
        if (SUCCEEDED(model_.GetOptionW("MailboxNumber", number))) text += number;
    } else if (jobType == "Form") {
        model_.GetOptionW("FormName", text);
    } else {
        const char* feature = "OutputMethod";
        if (coreKind_ != kDocEventCorePS) {
            // The user's default output method is applied to the model first, so that the bin read
            // below already reflects it.
            if (IsFeatureOptionEqual("MailboxTray", "True")) ApplyUserDefaultOutputMethod();
            feature = "OutputBin";
        }
        std::string option;
        if (SUCCEEDED(model_.GetOption(feature, option)))
            model_.GetOptionDisplayName(feature, option, text);
    }
    jobInfo_.SetStringW(kJiOutputDestination, text.c_str());
}

INT CDocEvent::ApplyUserDefaultOutputMethod() {
    // Level 9 is the user's own default DEVMODE for this printer. When it is absent or names no
    // output method, the job goes on unchanged.
    CPrinterInfoBuffer info(printer_, 9);
    if (!info.Refresh()) return DOCUMENTEVENT_SUCCESS;
    const auto* level9 = reinterpret_cast<const PRINTER_INFO_9W*>(info.GetBuffer());
    DEVMODEW* devmode = level9 ? level9->pDevMode : nullptr;
    if (!devmode) return DOCUMENTEVENT_SUCCESS;
    PCSTR method = nullptr;
    if (SUCCEEDED(model_.GetOptionFromDevmode(devmode, devmode->dmSize + devmode->dmDriverExtra,
                                              "OutputMethod", &method)) &&
        method) {
        jobInfo_.SetString(kJiDefaultOutputMethod, method);
        ApplyMailBinOutputMethod(&model_, method);
    }
    return DOCUMENTEVENT_SUCCESS;
}

// The document monitor follows the spooler job itself: the job is handed to
// it (its records, and the client ID into the job information), the monitor
// is shown, and the session is let go before anything is printed.
void CDocEvent::RegisterDocumentMonitor() {
    if (!HasDescriptionCapability(&model_, "CapSupport_DOKVIS") || !IsDocumentMonitorAvailable())
        return;
    if (IsFeatureOptionEqual("PDLKind", "PCL") && IsFeatureOptionEqual("JobType", "Form")) return;
    if (!IsFeatureOptionEqual("UseDocumentMonitor", "On")) return;
    CDokvisJobClient client;
    // The monitor is shown only when the session started and took the data; Release runs in every
    // case.
    if (client.Start(&jobInfo_, &model_) && client.SendData()) client.ShowMonitor();
    client.Release();
}

bool CDocEvent::IsDocumentMonitorAvailable() {
    // A session is opened just to see whether one can be had and is closed at once. The job client
    // starts its own.
    const uintptr_t session = InitializeDokvis(0);
    if (session == 0) return false;
    UnInitializeDokvis(session);
    return true;
}

INT CDocEvent::OnResetDCPost(ULONG, LPVOID, ULONG, LPVOID) {
    INT result = DOCUMENTEVENT_SUCCESS;
    if (!renderDevmodeFetched_) {
        // When the render side reports a started job, its DEVMODE is taken whole. Otherwise the
        // private settings kept so far are carried over into the fetched one.
        if (AskRender(dc_, kQzdmJobStarted) == 1) {
            renderDevmodeFetched_ = true;
            exchangeState_ = kExchangeRenderWaits;
            FetchRenderDevmode(false);
        } else {
            FetchRenderDevmode(true);
        }
        ApplyToModel();
    } else {
        // The job's DEVMODE was fetched already, so the new one is put off until OnEndPage.
        refetchAtNextPage_ = true;
    }
    if (!jobStarted_) return result;
    // The changed settings are sent again only when the render side waits for them and this
    // process is not the print host.
    if (exchangeState_ == kExchangeRenderWaits && !IsPrintHost()) {
        LONG createJobType = 0;
        if (!ReadCreateJobType(createJobType))
            result = DOCUMENTEVENT_FAILURE;
        else if (createJobType == 0 && BuildRenderSendData() == DOCUMENTEVENT_FAILURE)
            return DOCUMENTEVENT_FAILURE;
    }
    // For a form job on a shared network printer the render side is also told to register the
    // form. An escape result below 1 fails the event.
    if (!IsFeatureOptionEqual("PDLKind", "PCL") && IsFeatureOptionEqual("JobType", "Form") &&
        exchangeState_ == kExchangeRenderWaits && IsSharedNetworkPrinter(printer_)) {
        BYTE one[4] = {1, 0, 0, 0};
        if (SendEscape(dc_, kEscapeFormRegistration, one, {}) < 1) result = DOCUMENTEVENT_FAILURE;
    }
    return result;
}

INT CDocEvent::OnEndPage(ULONG, LPVOID, ULONG, LPVOID) {
    if (IsFeatureOptionEqual("JobType", "Fax") && IsFeatureOptionEqual("PDLKind", "RXPL")) {
        std::string nup;
        if (SUCCEEDED(model_.GetOption("MultipleUp", nup))) {
            // pageCount_ holds the pages finished before this one, so the quotient plus 1 is the
            // sheet this page falls on. With 4 pages per sheet the fifth page gives 4 / 4 + 1 = 2.
            const LONG perSheet = NupNameToCount(nup);
            if (pageCount_ / perSheet + 1 > kFaxSheetLimit) faxSheetLimitExceeded_ = true;
        }
        ++pageCount_;
    }
    if (refetchAtNextPage_) {
        FetchRenderDevmode(false);
        ApplyToModel();
        refetchAtNextPage_ = false;
    }
    return DOCUMENTEVENT_SUCCESS;
}

bool CDocEvent::IsFeatureOptionEqual(const std::string& feature, const std::string& option) {
    std::string value;
    // A feature that cannot be read equals no option, so a negated test such as "not PCL" is true
    // for it as well.
    return SUCCEEDED(model_.GetOption(feature, value)) && value == option;
}

// ---- the render data packet -------------------------------------------------------------------

INT CDocEvent::BuildRenderSendData() {
    CRenderSendData packet;
    // The results of the three calls are ignored on purpose: an item that has nothing to carry is
    // left out, and only the sending decides whether the job fails.
    AddJobInfoItem(packet);
    AddExternalPrinterDataItem(packet);
    AddFaxCoverSheetItem(packet);
    return SendRenderSendData(packet);
}

INT CDocEvent::AddJobInfoItem(CRenderSendData& packet) {
    const DWORD size = jobInfo_.GetBlobSize();
    if (size == 0) return DOCUMENTEVENT_FAILURE;
    std::vector<BYTE> blob(size);
    const DWORD written = jobInfo_.Serialize(blob.data(), size);
    // The item's length is what Serialize reports as written, not the size the buffer was given.
    packet.AddItem(kItemJobInfo, written, blob.data());
    return DOCUMENTEVENT_SUCCESS;
}

INT CDocEvent::AddExternalPrinterDataItem(CRenderSendData& packet) {
    std::vector<BYTE> bytes;
    if (!CollectExternalPrinterData(bytes)) return DOCUMENTEVENT_FAILURE;
    packet.AddItem(kItemExternalPrinterData, static_cast<DWORD>(bytes.size()), bytes.data());
    return DOCUMENTEVENT_SUCCESS;
}

bool CDocEvent::CollectExternalPrinterData(std::vector<BYTE>& bytes) {
    bytes.clear();
    std::vector<std::string> features;
    if (FAILED(model_.GetFeatureNames(features))) return false;
    for (const std::string& feature : features) {
        if (!IsExternalPrinterDataFeature(&model_, feature)) continue;
        std::string option;
        if (FAILED(model_.GetOption(feature, option))) continue;
        // Each feature is stored as name, null, option, null, and one more null ends the list.
        // "Tray" set to "On" alone takes 5 + 3 + 1 = 9 bytes.
        bytes.insert(bytes.end(), feature.begin(), feature.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), option.begin(), option.end());
        bytes.push_back(0);
    }
    // Without any pair there is no item at all, rather than one holding only the final null.
    if (bytes.empty()) return false;
    bytes.push_back(0);
    return true;
}

// The fax cover sheet page is not generated by this driver yet: no item.
INT CDocEvent::AddFaxCoverSheetItem(CRenderSendData& packet) {
    DWORD wanted = 0;
    if (!faxCover_.GetCoverSheetFlag(wanted) || wanted == 0) return DOCUMENTEVENT_FAILURE;
    CDataMgr data;
    data.SetDeviceModelMgr(&model_);
    std::unique_ptr<CResourceHandler> resources;
    if (description_) {
        resources = std::make_unique<CResourceHandler>(description_->GetDirectory());
        data.SetResourceHandler(resources.get());
    }
    CFaxCoverBuffer page;
    const DEVMODEW* devmode =
        keptDevmode_.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(keptDevmode_.data());
    CFaxCoverSheetJobGenerator().Generate(page, &data, printer_, faxCover_, devmode);
    const std::vector<BYTE> item = page.ToItem();
    packet.AddItem(kItemFaxCoverSheet, static_cast<DWORD>(item.size()), item.data());
    return DOCUMENTEVENT_SUCCESS;
}

INT CDocEvent::SendRenderSendData(CRenderSendData& packet) {
    DWORD size = 0;
    const BYTE* data = nullptr;
    packet.GetPacket(&size, &data);
    // A job whose settings and job information did not reach the render
    // side would print without its job type, user and accounting: it fails.
    return SendJobData(std::span<const BYTE>(data, size)) ? DOCUMENTEVENT_SUCCESS
                                                          : DOCUMENTEVENT_FAILURE;
}

bool CDocEvent::SendJobData(std::span<const BYTE> packet) {
    if (packet.empty()) return false;
    // Outside the print host, or when the render side does not wait, the packet goes straight
    // through the DC.
    if (!IsPrintHost() || exchangeState_ != kExchangeRenderWaits)
        return SendRenderPacket(dc_, packet);
    // In the print host the job information file is tried first. If it may not be written here or
    // the writing fails, a data carrier job takes the packet along with the kept DEVMODE.
    if (CanWriteJobInfoFileLocally() && WriteJobInfoFile(packet)) return true;
    CDataCarrierJob carrier(printer_, coreKind_, jobId_, KeptBytes());
    return SUCCEEDED(carrier.Send(packet));
}

bool CDocEvent::CanWriteJobInfoFileLocally() {
    if (exchangeState_ != kExchangeRenderWaits) return true;
    return CanWriteJobInfoFileFor(printer_);
}

bool CDocEvent::WriteJobInfoFile(std::span<const BYTE> packet) {
    CJobInfo job(printer_, jobId_, 1);
    // The file is created from the spooler's record of the job, so a job that cannot be looked up
    // gives false and SendJobData falls back to the carrier job.
    if (!job.Refresh() || !job.GetInfo1()) return false;
    return SUCCEEDED(CreateJobInfoFile(*job.GetInfo1(), packet));
}

// ---- the two kinds ----------------------------------------------------------------------------

void CDocEventPS::LocatePrivateDevmode() {
    // The block found is a view into the kept bytes, not a copy, so KeepDevmode calls this only
    // after the new copy is in place.
    SetPrivateBlock(FindPrivateDevmodeBytes(KeptBytes(), kCorePostScript));
}

size_t CDocEventPS::GetCorePrivateSize(std::span<const BYTE> devmode) const {
    // When no core part is recognized the size is 0, so in KeepDevmode any private bytes at all
    // lead to a search for the plug-in's block.
    return GetCorePartSize(devmode, kCorePostScript).value_or(0);
}

DWORD CDocEventPS::GetRenderDevmodeCode() const {
    return kQzdmPostScriptDevmode;
}

}  // namespace Qzpf
