/*
 * Wraps the document calls of the driver: each Run function finds the device object through the
 * surface, does its own bookkeeping and then calls the body it was given. RunStartDoc creates the
 * job object and fills its record before the body runs, and RunEndDoc drops it after the body
 * returns. The helpers that copy texts out of the record or account fields into it therefore work
 * only between those two calls. A document marked as a data carrier at its start skips its page
 * bodies and ends as aborted.
 */
#include "render/job/oem_job.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/util/settings_queries.h"
#include "framework/util/trace_log.h"
#include "render/host/ddi_bodies.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"

namespace {

constexpr DWORD kTraceStartDoc = 0x100000;
constexpr DWORD kTraceStartPage = 0x200000;
constexpr ULONG kForwardedEscape = 0x5007;

// Built on first use, so a loader registered during static initialisation finds the lock ready.
std::mutex& SlotLock() {
    static std::mutex lock;
    return lock;
}
// The escapes' loader (LoadJobInformationFile), set when the module loads.
JobInformationFileLoader g_fileLoader = nullptr;

void Trace(const char* line, COemPDEV* pdev) {
    if (!Qzpf::IsLogSwitchOn(kTraceStartDoc) || !pdev) return;
    Qzpf::LogDevmodeDump(line, nullptr, 0, nullptr);
}

// Copies a wide text into a field when it fits with its terminator.
void CopyField(const Qzpf::CJobInfoRecord& record, int entry, WCHAR* field, DWORD chars) {
    WCHAR text[262] = {};
    if (!record.GetStringW(entry, text, sizeof text)) return;
    const size_t n = std::find(text, text + 262, u'\0') - text;
    // The terminator counts: a 16-character field takes at most 15 characters, and a longer text
    // is dropped whole, leaving the field as it was. With no terminator in the buffer n is 262,
    // too long for every field used here.
    if (n + 1 > chars) return;
    std::copy_n(text, n + 1, field);
}

}  // namespace

// ---- the job object ----

bool COemJob::ApplySettingsBlob(Qzpf::IDeviceModelMgr* manager, DWORD length, const BYTE* bytes) {
    // The bytes are kept even without a manager to apply them to. An empty blob leaves the earlier
    // buffer in place, and the answer is true in every case.
    if (manager && bytes && length) Qzpf::ApplyExternalPrinterData(manager, length, bytes);
    if (bytes && length) settingsBuffer.assign(bytes, bytes + length);
    return true;
}

bool COemJob::ForwardEscape(SURFOBJ* surface, DWORD length, const BYTE* bytes) {
    if (!surface) return false;
    return ForwardRenderEscape(surface, kForwardedEscape, length, const_cast<BYTE*>(bytes), 0,
                               nullptr) == 1;
}

// Answers 1 even when some texts were missing or too long; those fields keep what the caller put
// there.
int CopyJobInfoStrings(COemPDEV* pdev, JOB_STRINGS* block) {
    if (!pdev || !pdev->GetJob() || !block) return 0;
    const Qzpf::CJobInfoRecord& r = pdev->GetJob()->record.info;
    CopyField(r, Qzpf::kJiHostName, block->hostName, 261);
    CopyField(r, Qzpf::kJiHostAddress, block->ipAddress, 16);
    CopyField(r, Qzpf::kJiDocumentName, block->documentName, 261);
    CopyField(r, Qzpf::kJiUserName, block->userName, 257);
    CopyField(r, Qzpf::kJiPrinterName, block->printerName, 261);
    return 1;
}

bool SetJobOwnerInfo(COemPDEV* pdev, DWORD length, const BYTE* record) {
    if (!pdev || !pdev->GetJob() || length != kJobOwnerRecordBytes || !record) return false;
    Qzpf::CJobInfoRecord& r = pdev->GetJob()->record.info;
    uint16_t flags = 0;
    // Copied bytewise because the record pointer need not be aligned for a 16-bit read.
    std::memcpy(&flags, record, 2);
    r.SetShort(Qzpf::kJiAccountReleaseFlags, flags);
    struct Field {
        int entry;
        DWORD offset, size;
    };
    // The fields lie back to back after the two flag bytes: five of 65 bytes end at 2 + 325 = 327,
    // then 261 end at 588 and 262 at 850. Only the exact length check above bounds these reads, so
    // the record size must cover the table.
    static constexpr Field kFields[] = {
        {Qzpf::kJiAccountJoau, 2, 65},    {Qzpf::kJiAccountJoep, 67, 65},
        {Qzpf::kJiAccountAcid, 132, 65},  {Qzpf::kJiAccountAcep, 197, 65},
        {Qzpf::kJiAccountDaid, 262, 65},  {Qzpf::kJiAccountLuna, 327, 261},
        {Qzpf::kJiAccountAcna, 588, 262},
    };
    for (const Field& f : kFields) {
        // A text without its terminator ends at its field, never beyond.
        const char* text = reinterpret_cast<const char*>(record + f.offset);
        const std::string value(text, strnlen(text, f.size));
        r.SetString(f.entry, value.c_str());
    }
    return true;
}

// Takes the pointer's address so that a repeated call frees null, which does nothing. The memory
// must come from malloc or its kin.
void FreeAndClear(void** object) {
    if (!object) return;
    std::free(*object);
    *object = nullptr;
}

bool IsSpecialPagesTicketOn(Qzpf::IDeviceModelMgr* manager) {
    std::string value;
    // The comparison is exact, so "On" does not count; a missing manager or option means off.
    return manager && manager->GetOption("pfsst_QJTF_SpecialPages", value) == S_OK && value == "ON";
}

void SetJobInformationFileLoader(JobInformationFileLoader loader) {
    std::lock_guard lock(SlotLock());
    g_fileLoader = loader;
}

// ---- the document entries ----

BOOL RunStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId,
                 BOOL (*body)(SURFOBJ*, LPWSTR, DWORD)) {
    COemPDEV* pdev = surface ? GetPdevObject(static_cast<PDEVOBJ>(surface->dhpdev)) : nullptr;
    Trace("<UNI::OEMStartDoc> in", pdev);
    Qzpf::CDeviceModelMgrDdm* manager = pdev ? pdev->GetDeviceModelMgr() : nullptr;
    if (manager) {
        manager->ApplyPrintStartConstraints();
        if (pdev->renderPdev) LoadItemOverrides(pdev->renderPdev, true);
    }
    // Without a job id no job object is made, but the body still runs.
    if (pdev && jobId != 0) {
        // A failed allocation leaves no job, which is why later steps test for it.
        pdev->SetJob(std::unique_ptr<COemJob>(new (std::nothrow) COemJob()));
        LONG kind = 0;
        if (manager && manager->GetOptionInt("DocEventCreateJobType", &kind) == S_OK && kind == 1)
            pdev->dataCarrier = 1;
        if (COemJob* job = pdev->GetJob()) {
            job->record.info.SetDeviceModelMgr(manager);
            job->record.info.SetInt(Qzpf::kJiJobId, static_cast<LONG>(jobId));
        }
        // A job already announced skips the information file; one started alone loads it, unless
        // it is a data carrier.
        if (pdev->state == kPdevStateAnnounced) {
            pdev->state = kPdevStateStartedAnnounced;
        } else {
            pdev->state = kPdevStateStartedAlone;
            JobInformationFileLoader loader;
            {
                // The pointer is copied under the lock and called outside it, so a loader that
                // registers another does not deadlock.
                std::lock_guard lock(SlotLock());
                loader = g_fileLoader;
            }
            if (!pdev->dataCarrier && loader) loader(pdev, jobId);
        }
        // The job record is whole before the body reads the job's type.
        COemJob* job = pdev->GetJob();
        // Settings fill the record only when it was not already received, so received values are
        // not overwritten.
        if (job && !job->record.receivedFromConfig && manager)
            DefaultJobHeaderSource()->FillFromSettings(manager, pdev->printer, &job->record);
    }
    // The document's settings and job record are whole: the page headers
    // read their setting items again.
    if (pdev) ForgetPageHeaderItems(pdev->renderPdev);
    const BOOL result = body(surface, documentName, jobId);
    Trace("<UNI::OEMStartDoc> out", pdev);
    return result;
}

BOOL RunStartPage(SURFOBJ* surface, BOOL (*body)(SURFOBJ*)) {
    COemPDEV* pdev = surface ? GetPdevObject(static_cast<PDEVOBJ>(surface->dhpdev)) : nullptr;
    if (Qzpf::IsLogSwitchOn(kTraceStartPage) && pdev)
        Qzpf::LogDevmodeDump("<UNI::OEMStartPage>\tin", nullptr, 0, nullptr);
    // Answers success without the body, so the application carries on printing.
    if (pdev && pdev->dataCarrier) return TRUE;
    // Set before the body runs, so it stays set even if the page fails to start.
    if (pdev && pdev->GetJob()) pdev->GetJob()->pageStarted = true;
    return body(surface);
}

BOOL RunSendPage(SURFOBJ* surface, BOOL (*body)(SURFOBJ*)) {
    COemPDEV* pdev = surface ? GetPdevObject(static_cast<PDEVOBJ>(surface->dhpdev)) : nullptr;
    if (pdev && pdev->dataCarrier) return TRUE;
    return body(surface);
}

BOOL RunEndDoc(SURFOBJ* surface, FLONG flags, BOOL (*body)(SURFOBJ*, FLONG)) {
    COemPDEV* pdev = surface ? GetPdevObject(static_cast<PDEVOBJ>(surface->dhpdev)) : nullptr;
    if (pdev && pdev->dataCarrier) flags |= ED_ABORTDOC;
    const BOOL result = body(surface, flags);
    // Dropped only now because the body may still read the record, and dropped whether or not the
    // body succeeded.
    if (pdev) pdev->SetJob(nullptr);
    return result;
}
