/*
 * Takes a print job from its start to its end behind the driver's DDI calls. RenderStartDoc loads
 * the settings and opens the document's drawer, band spool and output, RenderStartPage and
 * RenderSendPage bracket each page, and RenderEndDoc finishes or aborts the job and then closes
 * the document. Two sets of flags in the device record steer this: optionWord follows the DDI
 * calls, and pageEmission.emissionFlags tells whether the document is open, emitting or aborted.
 * The job steps return 0 or -1 and often OR their results, so later steps still run after a
 * failure; the DDI bodies turn the outcome into TRUE or FALSE.
 */
#include "render/job/doc_bodies.h"

#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "render/devicedb/device_utils.h"
#include "render/drawing/draw_convert.h"
#include "render/drawing/drawer.h"
#include "render/drawing/path_convert.h"
#include "render/encoder/encoder.h"
#include "render/encoder/rxlib.h"
#include "render/host/ddi_bodies.h"
#include "render/host/output_state.h"
#include "render/host/render_trace.h"
#include "render/host/temp_file_records.h"
#include "render/job/job_hooks.h"
#include "render/job/page_records.h"
#include "render/job/page_sequence.h"
#include "render/job/page_store.h"
#include "render/jobinfo/job_info_comment.h"
#include "render/raster/band_spool.h"
#include "render/settings/job_settings.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"
#include "render/settings/state_helpers.h"

namespace {

constexpr uint32_t kPdevStartSkipped = 0x100000;  // StartDoc and the first StartPage do nothing
// Any one of these bits makes RenderStartPage answer TRUE without doing anything; kPdevPageOpen is
// among them so that a page already open is not started twice.
constexpr uint32_t kPdevStartPageSkips = 0x400000 | 0x80000 | 0x10000 | kPdevPageOpen;
constexpr uint32_t kPdevClearedAtStart =
    kPdevJobHasPages | kPdevPageOpen | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x400000;
constexpr uint32_t kPdevClearedAtEnd = kPdevDocumentStarted | kPdevItemOverridesLoaded |
                                       kPdevJobHasPages | 0x10000 | kPdevStartSkipped;
constexpr size_t kNameChars = 260;

// Shared entry check of the DDI bodies: a surface without a valid record sets
// ERROR_INVALID_PARAMETER, and the caller then answers FALSE.
RENDER_PDEV* Record(SURFOBJ* surface) {
    RENDER_PDEV* pdev = GetRenderPdev(surface);
    if (IsValidRenderPdev(pdev)) return pdev;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// AbortJob sets this flag, after which beginning, finishing or aborting the job again returns -1.
// Opening or closing a document resets it.
bool Aborted(const RENDER_PDEV* pdev) {
    return (pdev->pageEmission.emissionFlags & kPageAborted) != 0;
}

// True from OpenRenderDocument until the job is finished, aborted or closed, so a second FinishJob
// is refused.
bool Open(const RENDER_PDEV* pdev) {
    return (pdev->pageEmission.emissionFlags & kPageDocumentOpen) != 0;
}

// A name the record keeps: at most 260 characters, else none.
std::u16string KeptName(const WCHAR* name) {
    if (!name) return {};
    const std::u16string_view view = qz::WView(name);
    return view.size() <= kNameChars ? std::u16string(view) : std::u16string();
}

}  // namespace

// Loads the settings first because the later steps work from the record they fill. A failed step
// does not stop the ones after it; the result is -1 if any of them failed.
int SetUpDocument(RENDER_PDEV* pdev, void* jobData) {
    if (!IsValidRenderPdev(pdev)) return -1;
    int r = 0;
    JOB_SETTINGS& js = pdev->jobSettings;
    ClearJobSettings(&js);
    r |=
        LoadJobSettings(&js, pdev, ChooseHeaderVersion(pdev),
                        reinterpret_cast<const DEVMODEW*>(pdev->devmodeArea), pdev->privateDevmode);
    // Has to follow the load, since the settings are cleared and filled anew just above and an
    // earlier value would be lost.
    if (pdev->storeJobRecord[0] != 0) js.storePages = 1;
    ClearPageLayout(&pdev->pageLayout);
    ClearPageState(&pdev->pageEmission);
    // The pointer is only borrowed: CloseRenderDocument sets it to null without freeing what it
    // points to.
    js.jobData = jobData;
    js.jobDataCounter = 0;
    r |= SelectDeviceFontSet(pdev);
    // Fax data of an earlier document is released before the load fills the same place again.
    if (pdev->fax.present) FreeFaxData(pdev);
    r |= LoadFaxData(pdev);
    r |= OpenPageStore(pdev);
    return r != 0 ? -1 : 0;
}

int OpenRenderDocument(RENDER_PDEV* pdev, const std::u16string& documentName,
                       const std::u16string& outputName) {
    if (!IsValidRenderPdev(pdev)) return -1;
    int r = 0;
    PAGE_STATE& s = pdev->pageEmission;
    s.emissionFlags &= ~kPageAborted;
    uint32_t fontStream = 0;
    // The cast gives null when there is no core or it is of another class; the font stream value
    // then stays 0, as it does when item 336 is 1.
    auto* bridge = dynamic_cast<RenderDeviceBridge*>(pdev->core);
    if (ReadSettingItem(pdev, 336, 0) != 1 && bridge) GetFontStreamSetting(bridge, &fontStream);
    // The record may still hold the drawer of an earlier document, so that one goes before its
    // pointer is overwritten.
    DestroyDrawer(pdev->drawing.drawer);
    pdev->drawing.drawer = CreateDrawer(pdev, static_cast<int32_t>(fontStream));
    if (!pdev->drawing.drawer) r = -1;
    if (RENDER_OUTPUT_STATE* state = OutputStateOf(pdev)) {
        // A document left open by a failed start leaves its spool behind.
        FreeBandSpool(&state->bandSpool, &state->bands);
        HMODULE strings = pdev->core ? pdev->core->GetResourceModule() : nullptr;
        if (CreateBandSpool(&state->bandSpool, pdev, &state->bands, strings) != 0) r = -1;
        // The scratch spool is the band spool itself, not a second one, so it has to be set again
        // whenever the band spool is recreated.
        state->scratch = state->bandSpool;
    }
    WCHAR key[kTempFileBaseChars] = {};
    if (pdev->pdevObject &&
        GetDriverRegistryKeyPath(pdev->pdevObject->printer, kTempFileBaseChars, key))
        SetTempFileRegistryBase(key);
    s.storeState = 0;
    // Assigned rather than OR-ed, so that content, sheet and emission flags left by an earlier
    // document are dropped together.
    s.emissionFlags = kPageDocumentOpen;
    pdev->documentName = documentName.size() <= kNameChars ? documentName : std::u16string();
    pdev->outputName = outputName.size() <= kNameChars ? outputName : std::u16string();
    if (pdev->jobInfo) FreeJobInfoComment(pdev->jobInfo);
    pdev->jobInfo = CreateJobInfoComment();
    if (!pdev->jobInfo) r = -1;
    // Output begins only when all the earlier steps succeeded, and it uses the two names stored
    // just above, so they must be set before it.
    if (r == 0) r = BeginStoreOutput(pdev, pdev->printer, pdev->outputName, pdev->documentName);
    return r != 0 ? -1 : 0;
}

// Carries on past failures: the document's objects are freed even when the page store could not be
// closed, and the result then reports it.
int CloseRenderDocument(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    pdev->jobSettings.jobData = nullptr;
    pdev->pageEmission.emissionFlags = 0;
    pdev->pageEmission.storeState = 0;
    // The library's job ends with its document, also when no page started it.
    if (pdev->encoder && pdev->encoder->host) EndRxJob(pdev);
    int r = ClosePageStore(pdev);
    r |= FreeDocumentObjects(pdev);
    return r != 0 ? -1 : 0;
}

// Works once per open document. The second argument 0 ends the output without committing it, where
// FinishJob passes 1 on success. The aborted flag stays set afterwards, while the open and
// emission flags go.
int AbortJob(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || Aborted(pdev) || !Open(pdev)) return -1;
    pdev->pageEmission.emissionFlags |= kPageAborted;
    EndStoreOutput(pdev, 0);
    ClearDocumentOutput(OutputStateOf(pdev));
    pdev->pageEmission.emissionFlags &= ~(kPageDocumentOpen | kPageEmissionStarted);
    return 0;
}

int BeginJobEmission(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || Aborted(pdev) || !Open(pdev)) return -1;
    // All the bits of kStoreClosed must be set for the refusal; a part of them is not enough.
    if ((pdev->pageEmission.storeState & kStoreClosed) == kStoreClosed) return -1;
    pdev->pageEmission.emissionFlags |= kPageEmissionStarted;
    if (PrepareJobLayout(pdev, reinterpret_cast<const DEVMODEW*>(pdev->devmodeArea),
                         pdev->privateDevmode) != 0) {
        AbortJob(pdev);
        return -1;
    }
    // Copies the devmode after the layout has been prepared, so that outputDevmode holds the state
    // the pages are emitted with.
    std::memcpy(pdev->outputDevmode, pdev->devmodeArea, kRenderDevmodeAreaBytes);
    int r = ResetDrawerForPage(pdev, 1);
    JOB_SETTINGS& js = pdev->jobSettings;
    const bool perDestination = pdev->fax.present && pdev->fax.perDestination;
    // Jobs saved to a folder or sent per destination are recorded whole, so no job start is
    // written for them here; FinishJob produces their output from the stored pages.
    if (js.saveToFolder) {
        js.storePages = 1;
    } else if (perDestination) {
        js.storePages = 1;
    } else {
        // A held start is not written here. FinishJob tests the same settings again and writes the
        // start before it replays the stored pages.
        const bool held = js.deferredJobStart || (IsBrillenFamily(pdev) && js.manualDuplex);
        if (!held) r |= WriteJobStart(pdev, 0);
    }
    // The destinations' own jobs carry their cover sheets.
    if (pdev->fax.present && pdev->fax.coverSheet && !perDestination) {
        // The single cover is made from the first destination, record 0, copied into a working
        // block that lives only for this call.
        std::vector<BYTE> block(kFaxWorkingBytes);
        if (GetDestinationRecord(pdev, 0, block.data()) != 0)
            r = -1;
        else
            r |= EmitCoverSheet(pdev, block.data());
        // Counting the cover as a page matters at the end: FinishJob writes nothing more for a job
        // whose pageCount is 0.
        if (pdev->fax.mode == 1) ++pdev->pageEmission.pageCount;
    }
    // Only for jobs sent directly. The two branches above that set storePages therefore also turn
    // this blank cover off.
    if (js.coverMode == 2 && !js.storePages) {
        r |= EmitBlankSheet(pdev, static_cast<uint16_t>(js.coverTray));
        r |= TrayAction(pdev, static_cast<uint16_t>(js.coverTray), 0);
    }
    if (r != 0) {
        AbortJob(pdev);
        return -1;
    }
    return 0;
}

int FinishJob(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || Aborted(pdev) || !Open(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    JOB_SETTINGS& js = pdev->jobSettings;
    // The flag, not the return value, tells whether the page really ended. If it is still set, the
    // function returns before any output is committed.
    if (s.emissionFlags & kPageHasContent) {
        EndLogicalPage(pdev);
        if (s.emissionFlags & kPageHasContent) return -1;
    }
    if (s.emissionFlags & kPageSheetSideOpen) {
        EndSheetSide(pdev);
        if (s.emissionFlags & kPageSheetSideOpen) return -1;
    }
    int r = 0;
    if (NeedsBlankBackSide(pdev, 1) == 1) r |= CompleteDuplexSheet(pdev, 1);
    ++s.sheetCounter;
    if (s.pageCount != 0) {
        // Recorded pages have not been sent yet. They go out in one of three ways: as a saved job,
        // as one job per destination, or as a replay between job start and job end.
        if (s.storeState & kStoreRecording) {
            if (js.saveToFolder) {
                r |= FinishSavedJob(pdev);
            } else if (pdev->fax.present && pdev->fax.perDestination) {
                r |= EmitPerDestination(pdev);
            } else {
                if (js.folderStore) r |= OpenFolderStoreTempFile(pdev);
                const bool held = IsBrillenFamily(pdev)
                                      ? js.deferredJobStart == 1 || js.manualDuplex
                                      : js.deferredJobStart != 0;
                if (held) r |= WriteJobStart(pdev, 0);
                if (js.storePages)
                    r |= ReplayStoredJob(pdev);
                else if (js.booklet)
                    r |= EmitBooklet(pdev);
                else
                    r = -1;
                // Recorded pages with neither storePages nor booklet set have no way out and make
                // the job fail, but the job end is still written and the temporary file closed.
                r |= WriteJobEnd(pdev);
                // A job stored whole goes out through the marking pass when
                // it asks for marked copies, else whole to its folder
                // destination.
                if (js.folderStore) {
                    r |= CloseFolderStoreTempFile(pdev);
                    r |= JobAsksForMarkedCopies(pdev) ? JobSendStoredJobMarked(pdev)
                                                      : JobCopyToFolderDestination(pdev);
                }
            }
            r |= AbortOpenStoredPage(pdev);
        } else {
            // The pages have already gone out as they came, so what remains is the optional
            // interposer sheet and, after it, the job end.
            if (js.interposerFront) {
                r |= ResetDrawerForPage(pdev, 0);
                if (static_cast<uint16_t>(js.interposerFrontTray) == pdev->pageLayout.tray)
                    r |= TrayAction(pdev, static_cast<uint16_t>(js.interposerFrontTray), 0);
                r |= EmitBlankSheet(pdev, static_cast<uint16_t>(js.interposerFrontTray));
            }
            r |= WriteJobEnd(pdev);
        }
        if (pdev->fax.present) r |= DeleteFaxOutputFile(pdev);
    }
    // The output is committed only when every step succeeded; the job's end
    // says so either way.
    if (r == 0) {
        // A commit that fails turns the result into -1 as well, although the flags below are
        // cleared in either case.
        r |= EndStoreOutput(pdev, 1);
        r |= ReleasePendingDocHandle(pdev);
    } else {
        EndStoreOutput(pdev, 0);
    }
    pdev->pesc.overridesApplied = 0;
    s.emissionFlags &= ~(kPageDocumentOpen | kPageEmissionStarted);
    return r != 0 ? -1 : 0;
}

int InitPescRecord(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    pdev->pesc = PESC_RECORD{};
    pdev->pesc.headerVersion = pdev->jobSettings.headerVersion;
    pdev->pesc.item4103 = ReadSettingItem(pdev, 4103, 0);
    auto* bridge = dynamic_cast<RenderDeviceBridge*>(pdev->core);
    uint16_t type = 0;
    if (!bridge || GetColorDeviceType(bridge, &type) != 0) return -1;
    // Only device type 2 counts as colour; for example, types 0, 1 and 3 all give 0.
    pdev->pesc.colourDevice = type == 2 ? 1 : 0;
    return 0;
}

// Both records are checked but only the new one is changed. It is refused once its page has
// content, because the geometry can then no longer change for that page.
int MarkGeometryChanged(RENDER_PDEV* newPdev, RENDER_PDEV* oldPdev) {
    if (!IsValidRenderPdev(newPdev) || !IsValidRenderPdev(oldPdev) || Aborted(oldPdev) ||
        Aborted(newPdev) || (newPdev->pageEmission.emissionFlags & kPageHasContent))
        return -1;
    newPdev->pageEmission.emissionFlags |= kPageGeometryChanged;
    return 0;
}

// Applies to fax jobs in the RXPL page language only. Every call past the limit sets
// kPdevPageLimit and returns 1, while the trace and the job status are written once per document,
// since RenderStartDoc resets pageLimitReported.
int IsPageLimitReached(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || pdev->jobSettings.jobMode != kJobModeFax) return 0;
    if (pdev->pageEmission.pageNumber < kFaxSideLimit) return 0;
    char pdl[16] = {};
    if (!GetSettingValueA(pdev->pdevObject, "PDLKind", sizeof pdl, pdl) ||
        std::strcmp(pdl, "RXPL") != 0)
        return 0;
    pdev->optionWord |= kPdevPageLimit;
    if (!pdev->pageLimitReported) {
        // The pages past the limit are not sent: the job and the log say so
        // instead of the job looking whole.
        pdev->pageLimitReported = 1;
        TracePrintf("fax job %u: the sheet-side limit of %u is reached; later pages are not sent",
                    pdev->spoolJobId, static_cast<unsigned>(kFaxSideLimit));
        DWORD needed = 0;
        // The first call passes no buffer and only asks for the size; the second fills a buffer of
        // that size.
        GetJobW(pdev->printer, pdev->spoolJobId, 1, nullptr, 0, &needed);
        std::vector<BYTE> info(needed ? needed : 1);
        if (needed && GetJobW(pdev->printer, pdev->spoolJobId, 1, info.data(), needed, &needed)) {
            auto* job = reinterpret_cast<JOB_INFO_1W*>(info.data());
            // The status pointer refers to this string's own memory, so the string has to live
            // until SetJobW has returned.
            std::u16string text = u"Fax page limit reached: only the first 250 pages are sent";
            job->pStatus = text.data();
            SetJobW(pdev->printer, pdev->spoolJobId, 1, info.data(), 0);
        }
    }
    return 1;
}

// ---- the DDI bodies ----

BOOL RenderStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
    if (!surface) return FALSE;
    RENDER_PDEV* pdev = Record(surface);
    if (!pdev) return FALSE;
    DumpRenderDevmode(0x80000, "<INPUT  DEVMODE>", pdev);
    pdev->optionWord |= kPdevDocumentStarted;
    // A job id of 0 keeps the id already in the record.
    if (jobId != 0) pdev->spoolJobId = jobId;
    if (pdev->optionWord & kPdevStartSkipped) return TRUE;
    pdev->pageLimitReported = 0;
    InitPescRecord(pdev);
    int r = SetUpDocument(pdev, nullptr);
    r |= OpenRenderDocument(pdev, KeptName(documentName), std::u16string());
    StoreJobId(pdev, jobId);
    pdev->optionWord &= ~kPdevClearedAtStart;
    // The library's job is started only for a document that opened completely; a failure of either
    // kind marks the job failed, so RenderStartPage refuses its pages and RenderEndDoc answers
    // FALSE unless it is told to abort.
    if (r == 0 && StartRxJob(pdev) == -1) r = -1;
    if (r != 0) {
        pdev->optionWord |= kPdevJobFailed;
        return FALSE;
    }
    return TRUE;
}

BOOL RenderStartPage(SURFOBJ* surface) {
    if (!surface) return FALSE;
    RENDER_PDEV* pdev = Record(surface);
    if (!pdev) return FALSE;
    DumpRenderDevmode(0x100000, "<INPUT  DEVMODE>", pdev);
    if (pdev->optionWord & kPdevJobFailed) return FALSE;
    if (pdev->optionWord & kPdevStartPageSkips) return TRUE;
    const uint32_t emitting = kPageDocumentOpen | kPageEmissionStarted;
    // Runs until the document is emitting. kPdevJobHasPages is what later makes RenderEndDoc
    // finish the job instead of just closing it.
    if ((pdev->pageEmission.emissionFlags & emitting) != emitting) {
        ResetRxPageState(pdev);
        pdev->optionWord |= kPdevJobHasPages;
    }
    ResetClipCache(pdev);
    // The limit is marked page by page: each new page starts without the bit, and
    // IsPageLimitReached sets it again if need be.
    pdev->optionWord &= ~kPdevPageLimit;
    pdev->optionWord |= kPdevPageOpen;
    if (pdev->optionWord & kPdevStartSkipped) pdev->optionWord &= ~(kPdevStartSkipped | 0x800000);
    return TRUE;
}

BOOL RenderSendPage(SURFOBJ* surface) {
    if (!surface) return FALSE;
    RENDER_PDEV* pdev = Record(surface);
    if (!pdev) return FALSE;
    BOOL answer = TRUE;
    // The bands still queued belong to this page: they go out before its end.
    if (!Aborted(pdev) && (pdev->pageEmission.emissionFlags & kPageEmissionStarted) &&
        EmitPendingBands(pdev) != 0)
        answer = FALSE;
    // The page is ended even when its bands failed, and the open bit is cleared either way, so
    // that the next RenderStartPage is not skipped.
    if (EndPage(pdev) != 0) answer = FALSE;
    pdev->optionWord &= ~kPdevPageOpen;
    return answer;
}

BOOL RenderEndDoc(SURFOBJ* surface, FLONG flags) {
    if (!surface) return FALSE;
    RENDER_PDEV* pdev = Record(surface);
    if (!pdev) return FALSE;
    BOOL answer = TRUE;
    if (flags & ED_ABORTDOC) {
        AbortJob(pdev);
    } else if (pdev->optionWord & kPdevJobHasPages) {
        // A job whose end failed is not reported as printed; nor is one that
        // failed on the way (a page's start that could not be sent): its
        // output is withdrawn.
        if (pdev->optionWord & kPdevJobFailed) {
            AbortJob(pdev);
            answer = FALSE;
        } else {
            if (FinishJob(pdev) != 0) answer = FALSE;
            // Comes after FinishJob, which may still emit pages, and runs also when that failed.
            if (EndRxJob(pdev) != 0) answer = FALSE;
        }
    } else if (pdev->optionWord & kPdevJobFailed) {
        answer = FALSE;
    }
    // Reached on every path, including abort and a job without pages, so the store and the
    // document's objects are released each time. Its result does not change the answer.
    CloseRenderDocument(pdev);
    pdev->optionWord &= ~kPdevClearedAtEnd;
    return answer;
}
