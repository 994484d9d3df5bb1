/*
 * Records the job's pages in the encoder's page store and plays them back in the order the output
 * needs: straight, reversed, as booklet sides, as poster tiles, in two manual duplex passes or
 * once per fax destination. The shared state is storeState: BeginStoredPage takes it from 0 to
 * kStoreRecording, CloseStoredPage marks the current page closed, FinishStoredPage counts the page
 * and returns to kStoreRecording, and AbortStoredPage drops back to 0. The window firstStoredPage
 * plus storedCount tells the emission functions which pages to replay, and their output goes
 * through ReplayStoredPage. Around this sit the page, side and sheet counters, the spool jobs of
 * fax destinations, and the folder and fax files.
 */
#include "render/job/page_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "render/drawing/booklet_order.h"
#include "render/drawing/drawer.h"
#include "render/encoder/encoder.h"
#include "render/encoder/file_output.h"
#include "render/encoder/rxlib.h"
#include "render/host/spool_output.h"
#include "render/job/doc_bodies.h"
#include "render/job/folder_prompt.h"
#include "render/job/page_records.h"
#include "render/job/page_sequence.h"
#include "render/settings/job_settings.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"
#include "render/settings/state_helpers.h"

namespace {

// The session is opened with this size and the record reads and writes below pass the same one, so
// a change to PAGE_STORE_RECORD reaches them together.
constexpr uint16_t kRecordSize = sizeof(PAGE_STORE_RECORD);
constexpr uint16_t kRecordCapacity = 32;
constexpr UINT kSavedJobFailureText = 4;
// The fallback when no tray can be computed, and the tray of the fax cover sheet.
constexpr uint16_t kTrayAuto = 7;
// Pages from this tray may leave in another order in manual duplex, see ManualDuplexPageIndex.
constexpr uint16_t kTrayBypass = 4;

PDL_ENCODER* Encoder(RENDER_PDEV* pdev) {
    return pdev ? pdev->encoder : nullptr;
}

// Does not test pdev: callers check IsValidRenderPdev first.
bool Started(const RENDER_PDEV* pdev) {
    return (pdev->pageEmission.emissionFlags & kPageEmissionStarted) != 0;
}

// The library writes to the handle its output record holds: it follows
// the encoder's output from job to job.
void PointLibraryAt(RENDER_PDEV* pdev, HANDLE output) {
    // The handle sits in bytes 4 to 7 of the output record, so a record shorter than 8 bytes is
    // left alone. Four bytes are enough on 64-bit Windows too, where handles carry 32 significant
    // bits.
    PDL_ENCODER* e = Encoder(pdev);
    if (!e || !e->host || e->host->output.size() < 8) return;
    const uint32_t token = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(output));
    std::memcpy(e->host->output.data() + 4, &token, 4);
}

// True for the devices that print two sides in separate fronts and backs passes; it decides
// whether manualDuplexPass has a meaning in the emission functions.
bool IsBrillenManualDuplex(const RENDER_PDEV* pdev) {
    return IsBrillenFamily(pdev) && pdev->jobSettings.manualDuplex;
}

// A text setting item, empty when it cannot be read.
std::u16string ItemText(RENDER_PDEV* pdev, uint16_t item) {
    const WCHAR* text = GetItemText(pdev, item);
    return text ? std::u16string(qz::WView(text)) : std::u16string();
}

// Low byte first: the bytes 02 01 give 0x0102, 258. Reading byte by byte needs no alignment of the
// fax block.
uint16_t Le16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

// ---- the store ----

int OpenPageStore(RENDER_PDEV* pdev) {
    // An encoder left from an earlier open is destroyed first, so the pdev owns one at a time.
    // When creation fails the pointer ends up null and the result is -1.
    if (!IsValidRenderPdev(pdev) || !pdev->core) return -1;
    pdev->pageEmission.storeState = 0;
    if (pdev->encoder) DestroyEncoder(pdev->encoder);
    pdev->encoder = CreateEncoder(pdev->core, pdev->core->GetResourceModule());
    return pdev->encoder ? 0 : -1;
}

// The pointer is cleared after the destroy, so that later calls find no encoder instead of a
// destroyed one.
int ClosePageStore(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    pdev->pageEmission.storeState = 0;
    DestroyEncoder(pdev->encoder);
    pdev->encoder = nullptr;
    return 0;
}

// The two text arguments are ignored; output goes to the printer handle given. The store state and
// colour table are reset so that nothing of an earlier job reaches the first page.
int BeginStoreOutput(RENDER_PDEV* pdev, HANDLE printer, const std::u16string&,
                     const std::u16string&) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
    pdev->pageEmission.storeState = 0;
    pdev->pageEmission.colourTable = PAGE_COLOUR_TABLE{};
    return OpenEncoderOnHandle(pdev->encoder, printer);
}

// Answers 0 when there is no encoder or it is not open, so it may be called again after the output
// has ended. A commit closes the spool job when StartDestinationJob opened one, and otherwise just
// ends the output on the caller's handle.
int EndStoreOutput(RENDER_PDEV* pdev, int commit) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PDL_ENCODER* e = pdev->encoder;
    if (!e || !IsEncoderOpen(e)) return 0;
    if (commit) return e->ownsRawJob ? CloseEncoderRawJob(e) : EndEncoderOutput(e);
    // Nothing more leaves for a job that is not committed; a job this store
    // opened itself is withdrawn from the spooler.
    e->buffered = 0;
    if (e->ownsRawJob && e->core) e->core->AbortRawPrintJob(e->output);
    e->output = nullptr;
    e->ownsRawJob = false;
    e->mode = kModeClosed;
    RefreshDirectLimit(e);
    return 0;
}

// A short write counts as a failure, and nothing is accepted before the job's emission has
// started.
int WriteStoreData(RENDER_PDEV* pdev, uint32_t count, const void* data) {
    if (!IsValidRenderPdev(pdev) || !Started(pdev)) return -1;
    return WriteEncoderBytes(pdev->encoder, count, data) == count ? 0 : -1;
}

// Opens a spool job of its own on the printer for a further fax destination. The library is
// redirected only after the open has succeeded; without that step its bytes would still go to the
// previous handle.
int StartDestinationJob(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
    if (OpenEncoderRawJob(pdev->encoder, pdev->printer, pdev->documentName) != 0) return -1;
    PointLibraryAt(pdev, pdev->encoder->output);
    return 0;
}

// The first destination runs on the output that was already open, later ones on a raw job, and
// ownsRawJob tells the two apart. Withdrawing goes through EndStoreOutput in both cases, which
// aborts the spool job only when the encoder owns it.
int EndDestinationJob(RENDER_PDEV* pdev, int commit) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
    PDL_ENCODER* e = pdev->encoder;
    int r;
    if (!e->ownsRawJob)
        r = commit ? EndEncoderOutput(e) : EndStoreOutput(pdev, 0);
    else
        r = commit ? CloseEncoderRawJob(e) : EndStoreOutput(pdev, 0);
    // The raw job's handle is finished with by now, so the library goes back to the pdev's own
    // printer handle, whatever the result.
    PointLibraryAt(pdev, pdev->printer);
    return r;
}

// Reads, changes and writes back, so that the colour fields of an existing record survive. The
// result of the read is ignored: a page without a record starts from the zeroed one.
int UpdateStoredPageRecord(RENDER_PDEV* pdev, const PAPER_BLOCK& paper, uint32_t orientation,
                           uint16_t page) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STORE_RECORD record{};
    GetStoreRecord(pdev->encoder, page, kRecordSize, &record);
    record.paper = paper;
    record.orientation = orientation;
    return PutStoreRecord(pdev->encoder, page, kRecordSize, &record) == 0 ? 0 : -1;
}

// Leaves both outputs untouched on failure. BookletPlacement relies on this: it fills in defaults
// first and ignores the result.
int ReadStoredPageRecord(RENDER_PDEV* pdev, PAPER_BLOCK* paper, uint32_t* orientation,
                         uint16_t page) {
    if (!IsValidRenderPdev(pdev) || !paper || !orientation) return -1;
    PAGE_STORE_RECORD record{};
    if (GetStoreRecord(pdev->encoder, page, kRecordSize, &record) != 0) return -1;
    *paper = record.paper;
    *orientation = record.orientation;
    return 0;
}

// Opens a window of stored pages that starts at page. It needs a started job and storeState 0, so
// an open window must be aborted before the next one begins. The last argument is ignored.
int BeginStoredPage(RENDER_PDEV* pdev, uint16_t page, int) {
    if (!IsValidRenderPdev(pdev) || !Started(pdev) || pdev->pageEmission.storeState != 0) return -1;
    PDL_ENCODER* e = pdev->encoder;
    if (!e) return -1;
    if (!IsStoreOpen(e)) {
        // The session is opened once and stays open across windows; a failure here leaves
        // storeState at 0.
        if (BeginStoreSession(e, page, kRecordSize, kRecordCapacity) != 0) return -1;
    } else {
        // A new window over the open store: its pages follow on from here.
        e->firstStoredPage = page;
        e->storedPageCount = 0;
    }
    PAGE_STATE& s = pdev->pageEmission;
    s.storedCount = 0;
    s.firstStoredPage = page;
    s.storeState = kStoreRecording;
    return 0;
}

// Accepts a page only while recording, and a kind only within kStoreKindMask, since kind and
// kStoreClosed share one word. Paper and orientation are recorded now; the colour class and table
// are written by FinishStoredPage and may still change until then.
int CloseStoredPage(RENDER_PDEV* pdev, uint16_t page, int32_t colourClass, uint32_t kind) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if (s.storeState != kStoreRecording || (kind & ~kStoreKindMask) != 0) return -1;
    if (BeginPageStore(pdev->encoder, page) != 0) return -1;
    s.storeState = kind | kStoreClosed;
    s.colourClass = colourClass;
    return UpdateStoredPageRecord(pdev, pdev->pageLayout.surfacePaper,
                                  pdev->pageLayout.sheetOrientation, page);
}

int FinishStoredPage(RENDER_PDEV* pdev, uint16_t page) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    // With no closed page there is nothing to finish and the answer is 0, so callers need not test
    // the state. The bits of kStoreClosed must all be set for the page to count as closed.
    if ((s.storeState & kStoreClosed) != kStoreClosed) return 0;
    int r = 0;
    PAGE_STORE_RECORD record{};
    GetStoreRecord(pdev->encoder, page, kRecordSize, &record);
    record.colourClass = s.colourClass;
    record.colourTable = s.colourTable;
    r |= PutStoreRecord(pdev->encoder, page, kRecordSize, &record);
    r |= EndPageStore(pdev->encoder);
    // Taken before the state is reset. A bit other than the closed bits, the kind and 0x200 makes
    // the result -1, although the page is stored and counted all the same.
    const bool clean = (s.storeState & ~(kStoreClosed | kStoreKindMask | 0x200u)) == 0;
    s.storeState = kStoreRecording;
    // Counted even when a write failed, because NextInWindow expects the window's end to keep step
    // with pageNumber.
    ++s.storedCount;
    return r != 0 || !clean ? -1 : 0;
}

// Gives up the window, not a page: storeState goes to 0 while storedCount stays until
// BeginStoredPage resets it. A closed page must be finished first, otherwise the answer is -1.
int AbortStoredPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if (s.storeState == kStoreRecording) {
        s.storeState = 0;
        return 0;
    }
    return s.storeState == 0 ? 0 : -1;
}

// ---- counting ----

int AdvanceLogicalPage(PAGE_STATE* s, const JOB_SETTINGS* js) {
    // Answers 1 when the page just counted fills the sheet side. With nup 4 four calls give 0, 0,
    // 0, 1; a nup of 0 counts as 1. While holdFlag is set nothing is counted.
    if (!s || !js) return -1;
    if (s->holdFlag) return 0;
    // The count stops at 65535 and is marked invalid instead of wrapping to 0.
    if (s->pageCount == 0xFFFF)
        s->pageCountValid = 0;
    else
        ++s->pageCount;
    ++s->pagesOnSheet;
    return s->pagesOnSheet >= std::max<uint16_t>(js->nup, 1) ? 1 : 0;
}

// Counts a finished sheet side and clears the per-side counters. pageNumber stops at 65535, and
// side grows until AdvanceSheet resets it. A nonzero keep leaves outputPageCounter as it is.
int AdvanceSheetSide(PAGE_STATE* s, const JOB_SETTINGS*, int keep) {
    if (!s) return -1;
    s->pagesOnSheet = 0;
    if (s->pageNumber != 0xFFFF) ++s->pageNumber;
    ++s->side;
    s->perPage = 0;
    if (!keep) ++s->outputPageCounter;
    return 1;
}

// Runs after AdvanceSheetSide. With duplex 2 the call at side 1 changes nothing, and the call at
// side 2 sets side to 0 and counts the sheet. force ends a sheet after its first side; a duplex
// value below 1 counts as 1.
int AdvanceSheet(PAGE_STATE* s, const JOB_SETTINGS* js, int force) {
    if (!s || !js) return -1;
    if (s->side >= std::max<int16_t>(js->duplex, 1) || force) {
        s->side = 0;
        ++s->sheetCounter;
    }
    return 0;
}

// ---- pages as the page bodies close them ----

int BeginStoredPageIfStoring(RENDER_PDEV* pdev) {
    // Does nothing, and answers 0, unless pages are to be stored and no window or closed page is
    // pending.
    if (!IsValidRenderPdev(pdev)) return -1;
    if (!pdev->jobSettings.storePages || pdev->pageEmission.storeState != 0) return 0;
    return BeginStoredPage(pdev, pdev->pageEmission.pageNumber, 80);
}

int BeginBookletStore(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const int r = BeginStoredPage(pdev, pdev->pageEmission.pageNumber, 80);
    // faceUp stays 0 when the query sets nothing, and then the output counts as face down.
    // EmitBookletSubset combines faceDown with reverseOrder to choose the order of the sides.
    int faceUp = 0;
    QueryDeviceCapability(pdev, 0x400, &faceUp);
    if (!faceUp) pdev->jobSettings.faceDown = 1;
    return r;
}

namespace {

// The current page must directly follow the pages already stored: with first 3 and two pages
// stored, page 5 passes. The sum is taken in 32 bits, so it cannot wrap round to a low page
// number.
bool NextInWindow(const RENDER_PDEV* pdev) {
    const PAGE_STATE& s = pdev->pageEmission;
    return static_cast<uint32_t>(s.firstStoredPage) + s.storedCount == s.pageNumber;
}

// A page that is already closed also passes here; CloseStoredPage then refuses it. mode has no
// effect, as BeginStoredPage ignores its last argument.
int OpenIfNeeded(RENDER_PDEV* pdev, int mode) {
    if (pdev->pageEmission.storeState != 0) return 0;
    return BeginStoredPage(pdev, pdev->pageEmission.pageNumber, mode);
}

}  // namespace

// Opens no window itself: BeginBookletStore must have run, or CloseStoredPage answers -1 because
// nothing is recording.
int CloseBookletStoredPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->jobSettings.booklet || pdev->jobSettings.poster ||
        !NextInWindow(pdev))
        return -1;
    return CloseStoredPage(pdev, pdev->pageEmission.pageNumber, pdev->pageEmission.colourClass,
                           kCloseBooklet);
}

int CloseStoredPageForStore(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || pdev->jobSettings.booklet || pdev->jobSettings.poster)
        return -1;
    // Opening comes before the window test: a new window starts at the current page, so the test
    // then holds. In a window already open, a gap in the page numbers is refused.
    if (OpenIfNeeded(pdev, 80) != 0 || !NextInWindow(pdev)) return -1;
    return CloseStoredPage(pdev, pdev->pageEmission.pageNumber, pdev->pageEmission.colourClass,
                           kCloseStored);
}

// A poster enlarges one page over several sheets, so N-up is refused here.
int ClosePosterStoredPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->jobSettings.poster || pdev->pageLayout.nup != 1 ||
        (pdev->pageEmission.storeState & kStoreClosed) == kStoreClosed)
        return -1;
    if (OpenIfNeeded(pdev, pdev->jobSettings.storePages ? 80 : 1) != 0) return -1;
    return CloseStoredPage(pdev, pdev->pageEmission.pageNumber, pdev->pageEmission.colourClass,
                           kClosePoster);
}

// With storePages the page gets the same kind as in CloseStoredPageForStore, and it waits for the
// job's final order; otherwise it is closed as kClosePlain.
int ClosePlainStoredPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || pdev->jobSettings.booklet || pdev->jobSettings.poster)
        return -1;
    if (OpenIfNeeded(pdev, pdev->jobSettings.storePages ? 80 : 1) != 0) return -1;
    return CloseStoredPage(pdev, pdev->pageEmission.pageNumber, pdev->pageEmission.colourClass,
                           pdev->jobSettings.storePages ? kCloseStored : kClosePlain);
}

// Finishes the page, replays it and gives up the window, so the next page opens a new one. The
// steps run even after a failure, so that the window does not stay open.
int EmitPlainPageNow(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const uint16_t page = pdev->pageEmission.pageNumber;
    int r = FinishStoredPage(pdev, page);
    const PAGE_AXIS identity;
    r |= ReplayStoredPage(pdev, page, kReplayAll, &identity, -1, 0, kNoTrayOverride);
    r |= AbortStoredPage(pdev);
    return r != 0 ? -1 : 0;
}

// For booklet kind 2 a subset leaves as soon as its last page has arrived, which keeps the store
// from holding the whole job. The window is then given up, and EmitBooklet later finds just the
// pages of the unfinished subset.
int EndBookletPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    int r = FinishCurrentStoredPage(pdev);
    const JOB_SETTINGS& js = pdev->jobSettings;
    if (js.storePages || js.bookletKind != 2) return r;
    const PAGE_STATE& s = pdev->pageEmission;
    // FinishCurrentStoredPage has already counted this page: first 0 with 8 stored pages gives
    // last 7.
    const uint16_t last = static_cast<uint16_t>(s.firstStoredPage + s.storedCount - 1);
    if (IsBookletSubsetComplete(s.firstStoredPage, last, js.sheetsPerSubset, js.separateCover) ==
        1) {
        r |= EmitBookletSubset(pdev, s.firstStoredPage, last, 0);
        r |= AbortStoredPage(pdev);
    }
    return r != 0 ? -1 : 0;
}

// With storePages the tiles wait for EmitStoredPagesInOrder; otherwise they are sent now and the
// window is given up.
int EndPosterPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const uint16_t page = pdev->pageEmission.pageNumber;
    int r = FinishCurrentStoredPage(pdev);
    if (pdev->jobSettings.storePages) return r;
    r |= EmitPosterPage(pdev, page);
    r |= AbortStoredPage(pdev);
    return r != 0 ? -1 : 0;
}

int FinishCurrentStoredPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    return FinishStoredPage(pdev, pdev->pageEmission.pageNumber);
}

// Unlike AbortStoredPage, this answers 0 for a closed page and leaves it closed.
int AbortOpenStoredPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    return pdev->pageEmission.storeState == kStoreRecording ? AbortStoredPage(pdev) : 0;
}

int SelectPageTray(RENDER_PDEV* pdev, uint16_t tray) {
    if (!IsValidRenderPdev(pdev)) return -1;
    pdev->pageLayout.tray = tray;
    pdev->pageEmission.lastTray = tray;
    return 0;
}

// Answers a bit set: 1 when the tray changed, 2 when the paper differs from that of the first
// page. An invalid pdev gives 0, the same as no change.
int RefreshPageTrayAndDuplex(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return 0;
    int changed = 0;
    if (pdev->jobSettings.fit || pdev->jobSettings.coverMode == 1) {
        uint16_t tray = kTrayAuto;
        if (ComputePageTray(pdev, &tray) != 0) tray = kTrayAuto;
        if (tray != pdev->pageLayout.tray) changed |= 1;
        pdev->pageLayout.tray = tray;
    }
    PAGE_STATE& s = pdev->pageEmission;
    const PAPER_BLOCK& paper = pdev->pageLayout.surfacePaper;
    // Page 0 sets the reference paper. EmitManualDuplexPass compares the stored pages with it
    // later to decide whether two passes can go on.
    if (s.pageNumber == 0) {
        s.firstPagePaper = paper;
    } else if (!SamePaperBlock(reinterpret_cast<const uint16_t*>(&s.firstPagePaper),
                               reinterpret_cast<const uint16_t*>(&paper))) {
        changed |= 2;
    }
    return changed;
}

// With automatic colour the page's class decides: 0 and 1 give 1, 2 gives 2, and another class
// gives -1. Otherwise the mode decides: 1 gives 1, 2 gives 2, and the rest 3, which includes mode
// 0 without automatic colour.
int GetBandColorCode(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const JOB_SETTINGS& js = pdev->jobSettings;
    if (js.colourMode == 0 && js.autoColour) {
        const int32_t cls = pdev->pageEmission.colourClass;
        return cls == 0 || cls == 1 ? 1 : cls == 2 ? 2 : -1;
    }
    return js.colourMode == 1 ? 1 : js.colourMode == 2 ? 2 : 3;
}

// ---- emission orders ----

int ManualDuplexPageIndex(uint16_t a, uint16_t last, uint16_t h, bool bypassSsf) {
    // Maps a position in the output to a page index. With 8 pages, last 7 and h 4, positions 0 to
    // 3 give 7, 5, 3, 1 and positions 4 to 7 give 0, 2, 4, 6. With bypassSsf the first half runs
    // upwards instead: 1, 3, 5, 7.
    if (a >= h) return 2 * (a - h);
    return bypassSsf ? 2 * a + 1 : last - 2 * a;
}

// Sends the half of the window that belongs to one manual duplex pass. kPassCount sends nothing
// and just adds the pages to sideCounter for CountManualDuplexSides.
int EmitManualDuplexPass(uint16_t first, uint16_t last, RENDER_PDEV* pdev, int32_t kind) {
    if (!IsValidRenderPdev(pdev) || last < first) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    const uint16_t count = static_cast<uint16_t>(last - first + 1);
    if (kind == kPassCount) {
        s.sideCounter = static_cast<uint16_t>(s.sideCounter + count);
        return 0;
    }
    const uint16_t h = count / 2;
    char type[8] = {};
    const bool ssf =
        pdev->pageLayout.tray == kTrayBypass &&
        GetSettingValueA(pdev->pdevObject, "pfsst_BypassTrayType", sizeof type, type) &&
        std::strcmp(type, "SSF") == 0;
    // The fronts pass takes positions 0 to h - 1 and the backs pass h to count - 1;
    // ManualDuplexPageIndex turns each position into a page.
    const uint16_t from = kind == kPassFronts ? 0 : h;
    const uint16_t to = kind == kPassFronts ? h : count;
    const uint16_t lastIndex = static_cast<uint16_t>(count - 1);
    const PAGE_AXIS identity;
    int r = 0;
    for (uint16_t a = from; a < to; ++a) {
        const int index = ManualDuplexPageIndex(a, lastIndex, h, ssf);
        if (index < 0 || index >= count) continue;
        const uint16_t page = static_cast<uint16_t>(first + index);
        PAPER_BLOCK paper{};
        uint32_t orientation = 0;
        // A page on other paper ends manual duplex while the fronts pass
        // runs: the pages it has not sent leave at once, in order, each
        // once, and no backs pass follows (the job's copy is complete). The
        // backs pass checks nothing: the other sides of its sheets are out.
        if (kind == kPassFronts && ReadStoredPageRecord(pdev, &paper, &orientation, page) == 0 &&
            !SamePaperBlock(reinterpret_cast<const uint16_t*>(&paper),
                            reinterpret_cast<const uint16_t*>(&s.firstPagePaper))) {
            // The flag makes EmitStoredPagesInOrder send further copies in plain order and
            // ReplayStoredJob leave out the backs pass.
            s.manualDuplexPass |= kPassAbandoned;
            // Rebuilt from the positions already passed. With 8 pages and other paper found at
            // position 2 (index 3), indexes 7 and 5 are out, so 0, 1, 2, 3, 4 and 6 follow.
            std::vector<bool> sent(count, false);
            for (uint16_t b = from; b < a; ++b) {
                const int done = ManualDuplexPageIndex(b, lastIndex, h, ssf);
                if (done >= 0 && done < count) sent[static_cast<size_t>(done)] = true;
            }
            for (uint16_t i = 0; i < count; ++i)
                if (!sent[i])
                    r |= ReplayStoredPage(pdev, static_cast<uint16_t>(first + i), kReplayAll,
                                          &identity, -1, 0, kNoTrayOverride);
            break;
        }
        r |= ReplayStoredPage(pdev, page, kReplayAll, &identity, -1, 0, kNoTrayOverride);
    }
    return r != 0 ? -1 : 0;
}

int EmitStoredPagesInOrder(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const PAGE_STATE& s = pdev->pageEmission;
    if (s.storedCount == 0) return 0;
    const uint16_t first = s.firstStoredPage;
    const uint16_t last = static_cast<uint16_t>(first + s.storedCount - 1);
    // The low three bits hold the running pass, with kPassAbandoned kept beside them. Once that
    // flag is set the pages fall through to the plain order below.
    if (IsBrillenManualDuplex(pdev) && s.manualDuplexPass != 0 &&
        !(s.manualDuplexPass & kPassAbandoned))
        return EmitManualDuplexPass(first, last, pdev, s.manualDuplexPass & 7);
    const PAGE_AXIS identity;
    int r = 0;
    // With first 3 and four stored pages the order is 3, 4, 5, 6, or 6, 5, 4, 3 when reversed.
    for (uint32_t i = 0; i < s.storedCount; ++i) {
        const uint16_t page =
            static_cast<uint16_t>(pdev->jobSettings.reverseOrder ? last - i : first + i);
        if (pdev->jobSettings.poster)
            r |= EmitPosterPage(pdev, page);
        else
            r |= ReplayStoredPage(pdev, page, kReplayAll, &identity, -1, 0, kNoTrayOverride);
    }
    return r != 0 ? -1 : 0;
}

namespace {

// The placement of a stored page on one half of a booklet sheet side.
PAGE_PLACEMENT BookletPlacement(RENDER_PDEV* pdev, uint16_t page, int half, int flip,
                                uint16_t pagesOnSide, uint16_t lastSheet, uint16_t sheet) {
    const PAGE_LAYOUT& l = pdev->pageLayout;
    // The current layout's paper and orientation are the defaults, and they stay when the page has
    // no readable record.
    PAPER_BLOCK paper = l.surfacePaper;
    uint32_t orientation = l.sheetOrientation;
    ReadStoredPageRecord(pdev, &paper, &orientation, page);
    const PAPER_BLOCK& o = l.devicePaper;
    // The third argument selects the direction, 1 across and 2 down, since the two resolutions may
    // differ.
    auto x = [&](float v) { return TenthMmToPixelsF(&l, v, 1); };
    auto y = [&](float v) { return TenthMmToPixelsF(&l, v, 2); };
    PAGE_PLACEMENT p;
    p.pageWidth = x(paper.width);
    p.pageHeight = y(paper.height);
    p.printableX0 = x(paper.left);
    p.printableY0 = y(paper.top);
    // Far edges are added up in tenths of a millimetre before the conversion: left 50 and
    // printable width 2000 give an edge at 2050.
    p.printableX1 = x(static_cast<float>(paper.left + paper.printableWidth));
    p.printableY1 = y(static_cast<float>(paper.top + paper.printableHeight));
    p.orientation = static_cast<int32_t>(orientation);
    p.sheetWidth = x(o.width);
    p.sheetHeight = y(o.height);
    p.areaX0 = x(o.left);
    p.areaY0 = y(o.top);
    p.areaX1 = x(static_cast<float>(o.left + o.printableWidth));
    p.areaY1 = y(static_cast<float>(o.top + o.printableHeight));
    p.landscape = l.landscape;
    p.marginLeft = x(paper.marginLeft);
    p.marginRight = x(paper.marginRight);
    p.marginTop = y(paper.marginTop);
    p.marginBottom = y(paper.marginBottom);
    p.cellAlignment = l.finishing;
    p.resolutionX = l.resolutionX;
    p.resolutionY = l.resolutionY;
    p.gutter = x(l.gutter);
    p.creepMargin = x(l.creepMarginSize);
    p.creepSize = x(l.creepSize);
    p.half = half;
    p.flip = flip;
    p.rotate180 = static_cast<uint8_t>(l.rotate180);
    p.creepMarginOn = l.creepMargin;
    p.stampKind = l.stampKind;
    p.stampX = x(l.stamp[0]);
    p.stampY = x(l.stamp[1]);
    p.pagesOnSide = pagesOnSide;
    p.lastSheet = lastSheet;
    p.sheet = sheet;
    return p;
}

// Replays one stored page on its half of a booklet side. other is the page sharing the side, or -1
// when there is none. When no axis can be computed nothing is sent.
int PlaceStoredPage(RENDER_PDEV* pdev, int half, int flip, uint16_t page, int kind, int other,
                    uint16_t tray, uint16_t pagesOnSide, uint16_t lastSheet, uint16_t sheet) {
    const PAGE_PLACEMENT p =
        BookletPlacement(pdev, page, half, flip, pagesOnSide, lastSheet, sheet);
    PAGE_AXIS axis;
    if (ComputeBookletSideAxis(&axis, p) != 0) return -1;
    return ReplayStoredPage(pdev, page, static_cast<uint32_t>(kind), &axis, other,
                            pdev->jobSettings.colourMode == 0 ? 0 : 1, tray);
}

}  // namespace

// Sends the sides of one booklet subset, first and last being page numbers of the store. For each
// side it finds up to two pages, chooses the tray, and places the pages or feeds a blank side.
// indexBase shifts the sheet number used for creep.
int EmitBookletSubset(RENDER_PDEV* pdev, uint16_t first, uint16_t last, int32_t indexBase) {
    if (!IsValidRenderPdev(pdev) || last < first) return -1;
    const JOB_SETTINGS& js = pdev->jobSettings;
    const bool family = IsBrillenFamily(pdev) && IsPellorOem(pdev);
    const int apart = js.separateCover;
    const int sides = CountBookletSides(first, last, apart, family);
    // The two settings cancel out: face-down output that is also reversed is ordered like face-up
    // output.
    const int faceDown = js.faceDown ^ js.reverseOrder;
    // Numbers the sheets from 0: 8 sides give 3.
    const uint16_t highestSheet = static_cast<uint16_t>((sides - 1) / 2);
    // Manual duplex on the devices that run it in passes: the sides are
    // counted whole sheets at a time (a subset of an odd count of sides
    // ends with an empty back side), the counting pass only counts them,
    // and each pass sends its own sides, a side without a page as an empty
    // side, so that both passes feed every sheet of the subset once.
    PAGE_STATE& s = pdev->pageEmission;
    const bool manual = IsBrillenManualDuplex(pdev) && s.manualDuplexPass != 0 &&
                        !(s.manualDuplexPass & kPassAbandoned);
    const int pass = s.manualDuplexPass & 7;
    // 7 sides become 8. The even count also matters to ManualDuplexPageIndex: the first half of
    // the positions then yields only odd sides and the second half only even ones.
    const int sheetSides = manual ? (sides + 1) / 2 * 2 : sides;
    if (manual && pass == kPassCount) {
        s.sideCounter = static_cast<uint16_t>(s.sideCounter + sheetSides);
        return 0;
    }
    char type[8] = {};
    const bool ssf =
        manual && pdev->pageLayout.tray == kTrayBypass &&
        GetSettingValueA(pdev->pdevObject, "pfsst_BypassTrayType", sizeof type, type) &&
        std::strcmp(type, "SSF") == 0;
    int r = 0;
    for (int position = 0; position < sheetSides; ++position) {
        int u = position;
        if (manual) {
            u = ManualDuplexPageIndex(static_cast<uint16_t>(position),
                                      static_cast<uint16_t>(sheetSides - 1),
                                      static_cast<uint16_t>(sheetSides / 2), ssf);
            // The loop runs over the positions of both passes, and this test keeps those of the
            // current one: odd sides for fronts, even sides for backs.
            if (u < 0 || u >= sheetSides || (u & 1) != (pass == kPassFronts ? 1 : 0)) continue;
        }
        const int flip = u & 1;
        int pages[2] = {kBlankPosition, kBlankPosition};
        // The side added to complete a sheet lies beyond sides, so both of its halves stay at
        // kBlankPosition.
        for (int e = 0; e < 2 && u < sides; ++e)
            pages[e] =
                GetBookletPageIndex(first, last, static_cast<uint16_t>(u),
                                    pdev->pageLayout.bookletBinding, e, faceDown, apart, family);
        // A body tray that is set takes precedence over the layout's tray; the cover tray below
        // can still replace it.
        uint16_t tray = pdev->bodyTray ? pdev->bodyTray : pdev->pageLayout.tray;
        // In cover mode 1 the side with stored page 0 comes from the cover tray, and so does the
        // side with page 1 unless the cover is printed apart. Page numbers run through the whole
        // job, so later subsets keep the body tray.
        if (js.coverMode == 1) {
            for (int page : pages)
                if (page == 0 || (page == 1 && !apart)) tray = static_cast<uint16_t>(js.coverTray);
        }
        SelectPageTray(pdev, tray);
        pdev->pageEmission.side = static_cast<uint16_t>(flip);
        uint16_t sheet = static_cast<uint16_t>(u / 2);
        // The subset that starts with page 0 keeps its own sheet numbers. For a later one with
        // indexBase 3, side 5 lies on sheet 2 + 3 = 5.
        if (pdev->pageLayout.creepMargin && first != 0)
            sheet = static_cast<uint16_t>(sheet + indexBase);
        const bool two = pages[0] != kBlankPosition && pages[1] != kBlankPosition;
        if (two) {
            // The higher page number is sent first, while each page keeps its half. For halves {7,
            // 0}, page 7 goes to half 0 as kPlaceFirst and then page 0 to half 1 as kPlaceSecond.
            const int high = std::max(pages[0], pages[1]), low = std::min(pages[0], pages[1]);
            const int highHalf = high == pages[0] ? 0 : 1;
            r |= PlaceStoredPage(pdev, highHalf, flip, static_cast<uint16_t>(high), kPlaceFirst,
                                 low, tray, 2, highestSheet, sheet);
            r |= PlaceStoredPage(pdev, 1 - highHalf, flip, static_cast<uint16_t>(low), kPlaceSecond,
                                 high, tray, 2, highestSheet, sheet);
        } else if (pages[0] != kBlankPosition || pages[1] != kBlankPosition) {
            const int half = pages[0] != kBlankPosition ? 0 : 1;
            r |= PlaceStoredPage(pdev, half, flip, static_cast<uint16_t>(pages[half]), kPlaceAlone,
                                 -1, tray, 1, highestSheet, sheet);
        } else if (!faceDown || manual) {
            // A side without pages is still fed in a manual duplex pass, so that the sheets of
            // both passes match. Outside the passes it is left out when the order is face down.
            r |= EmitBlankSheet(pdev, tray);
        }
    }
    pdev->pageEmission.side = 0;
    return r != 0 ? -1 : 0;
}

// Splits the window into subsets and sends them one by one: a fixed number of sheets for booklet
// kind 2, the ranges of SplitBookletSubsets for kind 1, and otherwise one subset. Answers 0 when
// there is no booklet to send.
int EmitBooklet(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const JOB_SETTINGS& js = pdev->jobSettings;
    const PAGE_STATE& s = pdev->pageEmission;
    if (!js.booklet || js.poster || !(s.storeState & kStoreRecording)) return 0;
    const uint16_t c = s.storedCount;
    const uint16_t first = s.firstStoredPage;
    if (c == 0) return 0;
    const int sheets = js.sheetsPerSubset;
    // A folded sheet carries four pages: 4 sheets per subset give S = 16.
    const int S = sheets * 4;
    const int apart = js.separateCover;
    // The fronts pass of manual duplex runs the subsets from the last (its
    // sides leave last first), unless the sheets come from the manual-feed
    // tray.
    const bool frontsPass = IsBrillenManualDuplex(pdev) &&
                            (s.manualDuplexPass & (7 | kPassAbandoned)) == kPassFronts &&
                            pdev->pageLayout.tray != kTrayBypass;
    const int reverse = js.reverseOrder || frontsPass ? 1 : 0;
    int r = 0;
    if (js.bookletKind == 2 && sheets > 0) {
        // The subset of the job's first page holds S - 2 pages when the cover
        // is printed apart (as a complete subset is counted while the pages
        // arrive); every other subset S, the last the rest. The pages
        // stored here may be the tail of a job whose earlier subsets left
        // as they were complete: then no subset is the cover's.
        const bool cover = apart && first == 0;
        // Rounds up, counting the two pages the cover's subset lacks. With S 16 and 30 pages, a
        // cover gives 47 / 16 = 2 subsets, pages 0 to 13 and 14 to 29; without one it is 45 / 16 =
        // 2, pages 0 to 15 and 16 to 29.
        const int count = cover ? (c + S + 1) / S : (c + S - 1) / S;
        for (int i = 0; i < count; ++i) {
            // Only the order of sending is turned round. Start and end follow from index, so the
            // subsets hold the same pages either way, and the short one is the last by index.
            const int index = reverse ? count - 1 - i : i;
            const int start = index == 0 ? 0 : S * index - (cover ? 2 : 0);
            int end = index == 0 && cover ? S - 3 : start + S - 1;
            if (index == count - 1) end = c - 1;
            if (end < start) return -1;
            r |= EmitBookletSubset(pdev, static_cast<uint16_t>(first + start),
                                   static_cast<uint16_t>(first + end), 0);
        }
    } else if (js.bookletKind == 1 && sheets > 0) {
        std::vector<BOOKLET_RANGE> ranges;
        if (SplitBookletSubsets(c, reverse, static_cast<uint16_t>(sheets), &ranges) < 1) return -1;
        // The base follows the job's own order: a pass that runs the
        // subsets the other way round still shifts each sheet as the other pass does.
        const BOOKLET_RANGE& listed = reverse != js.reverseOrder ? ranges.back() : ranges.front();
        // The number of the highest sheet in that range: pages 0 to 15 give 15 / 4 = 3. The ranges
        // count from the start of the window, so first is added below.
        const int32_t base = (listed.last - listed.first) / 4;
        for (const BOOKLET_RANGE& range : ranges)
            r |= EmitBookletSubset(pdev, static_cast<uint16_t>(first + range.first),
                                   static_cast<uint16_t>(first + range.last), base);
    } else {
        r |= EmitBookletSubset(pdev, first, static_cast<uint16_t>(first + c - 1),
                               sheets > 0 ? sheets - 1 : 0);
    }
    return r != 0 ? -1 : 0;
}

// Sends one stored page as columns times rows sheets. The whole page is replayed for each tile
// under an axis of its own, which moves one part of it onto the paper. A page whose record cannot
// be read sends nothing.
int EmitPosterPage(RENDER_PDEV* pdev, uint16_t page) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAPER_BLOCK paper{};
    uint32_t orientation = 0;
    if (ReadStoredPageRecord(pdev, &paper, &orientation, page) != 0) return -1;
    const PAGE_LAYOUT& l = pdev->pageLayout;
    const int columns = std::max<int16_t>(l.posterColumns, 1);
    const int rows = std::max<int16_t>(l.posterRows, 1);
    const int32_t tileWidth = TenthMmToPixels(&l, l.devicePaper.printableWidth, 1);
    const int32_t tileHeight = TenthMmToPixels(&l, l.devicePaper.printableHeight, 2);
    const int tiles = columns * rows;
    // The stored page carries its own placement on the sheet, which the
    // replay applies before the tile's: the tile axis undoes it, enlarges
    // the page and moves the tile's part of it onto the sheet.
    PAGE_AXIS recorded, undo;
    int r = ComputeCurrentPageAxis(pdev, &recorded);
    r |= InvertAxis(&undo, recorded);
    for (int i = 0; i < tiles; ++i) {
        const int tile = pdev->jobSettings.reverseOrder ? tiles - 1 - i : i;
        // Tiles run row by row: with 2 columns, tile 3 is column 1 of row 1, and the page moves
        // left by one tile width and up by one tile height.
        const int column = tile % columns, row = tile / columns;
        PAGE_AXIS axis;
        // The enlargement follows from the columns alone: 2 columns double the page.
        MultiplyAxis(&axis, undo, ScaleAxis(static_cast<float>(columns)));
        PAGE_AXIS placement;
        r |= ComputePosterTileAxis(pdev, &placement, -column * tileWidth, -row * tileHeight,
                                   static_cast<int>(orientation));
        MultiplyAxis(&axis, axis, placement);
        r |= ReplayStoredPage(pdev, page, kPlaceFirst, &axis, -1, 0, kNoTrayOverride);
    }
    return r != 0 ? -1 : 0;
}

// Feeds a side with no page data. The sheet side is marked open while it is sent, and then the
// earlier flags are put back, so the page sequence around it goes on as if nothing had happened.
int EmitBlankSheet(RENDER_PDEV* pdev, uint16_t tray) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    const uint32_t flags = s.emissionFlags;
    s.emissionFlags |= kPageSheetSideOpen;
    int r = SendBlankSheetStart(pdev, tray);
    r |= ShowPageOrRecord(pdev);
    r |= EndPageOrRecord(pdev);
    s.emissionFlags = flags;
    return r != 0 ? -1 : 0;
}

// Answers sheets over all copies, not sides. It runs the emission code with kPassCount, which adds
// up sides without sending them, so the count follows the same splitting and padding as the real
// passes.
int CountManualDuplexSides(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    s.sideCounter = 0;
    const int32_t pass = s.manualDuplexPass;
    s.manualDuplexPass = kPassCount;
    if (IsBrillenManualDuplex(pdev))
        pdev->jobSettings.booklet ? EmitBooklet(pdev) : EmitStoredPagesInOrder(pdev);
    else
        s.sideCounter = s.storedCount;
    // Puts back the running pass together with its kPassAbandoned flag.
    s.manualDuplexPass = pass;
    const int copies =
        pdev->jobSettings.driverCollation ? std::max<int16_t>(pdev->jobSettings.copies, 1) : 1;
    // Two sides make a sheet: 8 sides and 3 collated copies give 3 * 4 = 12.
    return copies * (s.sideCounter / 2);
}

// Sends the stored window with its copies, cover and end sheets. With manual duplex the outer loop
// runs twice, the copies of the fronts pass before those of the backs pass; otherwise it stops
// after one round.
int ReplayStoredJob(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if (!(s.storeState & kStoreRecording)) return -1;
    const JOB_SETTINGS& js = pdev->jobSettings;
    const int copies = js.driverCollation ? std::max<int16_t>(js.copies, 1) : 1;
    // Setting the flag hands back its old value, so it is read by setting 0 and putting the value
    // back at once. The replays may change it, which is why it is set again at the end.
    const uint32_t saved = SetAxisValidFlag(pdev->drawing.drawer, 0);
    SetAxisValidFlag(pdev->drawing.drawer, saved);
    const bool passes = IsBrillenManualDuplex(pdev);
    int r = 0;
    for (int32_t pass : {kPassFronts, kPassBacks}) {
        // A manual duplex the fronts pass ended has sent every page already.
        if (passes && pass == kPassBacks && (s.manualDuplexPass & kPassAbandoned)) break;
        // Keeps kPassAbandoned while the pass number changes; the test above and the emission
        // functions depend on it.
        if (passes) s.manualDuplexPass = (s.manualDuplexPass & kPassAbandoned) | pass;
        for (int c = 0; c < copies; ++c) {
            if (c > 0) r |= TrayAction(pdev, pdev->pageLayout.tray, 0);
            // Copies count from 1 during the replay; the 0 set after the loops stands for no copy.
            pdev->currentCopy = static_cast<uint16_t>(c + 1);
            // Reversed output swaps the two extra sheets: normally cover, pages, end sheet;
            // reversed end sheet, pages, cover.
            if (js.reverseOrder && js.endSheet) r |= EmitBlankSheet(pdev, js.endSheetTray);
            if (!js.reverseOrder && js.coverMode == 2)
                r |= EmitBlankSheet(pdev, static_cast<uint16_t>(js.coverTray));
            r |= js.booklet ? EmitBooklet(pdev) : EmitStoredPagesInOrder(pdev);
            if (js.reverseOrder && js.coverMode == 2)
                r |= EmitBlankSheet(pdev, static_cast<uint16_t>(js.coverTray));
            if (!js.reverseOrder && js.endSheet) r |= EmitBlankSheet(pdev, js.endSheetTray);
        }
        if (!passes) break;
    }
    pdev->currentCopy = 0;
    SetAxisValidFlag(pdev->drawing.drawer, saved);
    return r != 0 ? -1 : 0;
}

// Sends the stored job once for each fax destination, as a complete job with header, optional
// cover sheet, pages and trailer. With no destinations nothing is sent and the answer is 0.
int EmitPerDestination(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    std::vector<BYTE> block;
    // An allocation failure becomes the usual -1 instead of an exception that leaves the function.
    try {
        block.assign(kFaxWorkingBytes, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const uint16_t count = GetFaxDestinationCount(pdev);
    int result = 0;
    for (uint16_t i = 0; i < count; ++i) {
        int r = 0;
        if (pdev->fax.coverSheet) r |= GetDestinationRecord(pdev, i, block.data());
        // The first destination uses the output that is already open. When a later job cannot be
        // opened, that destination is skipped and the rest still go, with -1 as the final answer.
        if (i > 0 && StartDestinationJob(pdev) != 0) {
            result = -1;
            continue;
        }
        // Each destination's job stands alone: the device starts it with
        // its own state, so the job-level settings are sent again.
        if (i > 0) r |= ResetDrawerForPage(pdev, 1);
        r |= WriteJobStart(pdev, 0);
        if (pdev->fax.coverSheet) r |= EmitCoverSheet(pdev, block.data());
        r |= ReplayStoredJob(pdev);
        r |= WriteJobEnd(pdev);
        // A destination that went wrong is withdrawn; the others still go.
        r |= EndDestinationJob(pdev, r == 0 ? 1 : 0);
        r |= ReleasePendingDocHandle(pdev);
        result |= r;
    }
    return result != 0 ? -1 : 0;
}

// ---- folders and files ----

bool IsBareFileName(std::u16string_view name) {
    // The colon keeps out drive prefixes and named streams. U+00A5 is refused as well, because
    // CreateFolderPath treats it as a backslash.
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"\\/:\u00A5") == std::u16string_view::npos;
}

namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/' || c == u'\u00A5';
}

// The folder's components must not climb out of it.
bool HasParentComponent(std::u16string_view folder) {
    size_t start = 0;
    // Compares whole components: "a\..\b" is caught and "a..b" is not. Using <= also covers an
    // empty last component, after which start passes the size and the loop ends.
    while (start <= folder.size()) {
        size_t end = start;
        while (end < folder.size() && !IsSeparator(folder[end])) ++end;
        if (folder.substr(start, end - start) == u"..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Makes the missing folders from the outside in and answers 0 or the Windows error code. For
// "C:\a\b" it makes "C:\a", then "C:\a\b"; a level that already exists is no error.
DWORD CreateFolderPath(const std::u16string& folder) {
    size_t at = 0;
    if (folder.size() >= 2 && folder[1] == u':') at = 2;  // a drive prefix
    if (at == 0 && folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
        // A server and share are not made: skip both.
        at = 2;
        // For "\\server\share\a" the first round passes the server and the second the share, so
        // "\\server\share\a" is the first folder made.
        for (int skip = 0; skip < 2; ++skip) {
            while (at < folder.size() && !IsSeparator(folder[at])) ++at;
            if (at < folder.size()) ++at;
        }
    }
    while (at < folder.size()) {
        while (at < folder.size() && IsSeparator(folder[at])) ++at;
        if (at >= folder.size()) break;
        size_t end = at;
        while (end < folder.size() && !IsSeparator(folder[end])) ++end;
        std::u16string path = folder.substr(0, end);
        for (char16_t& c : path)
            if (c == u'/' || c == u'\u00A5') c = u'\\';
        if (!CreateDirectoryW(path.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            // An error code of 0 would read as success to the caller, so it is replaced.
            if (error != ERROR_ALREADY_EXISTS) return error ? error : ERROR_PATH_NOT_FOUND;
        }
        at = end;
    }
    return 0;
}

int StoreJobToFolder(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
    const std::u16string folder = ItemText(pdev, 1829);
    const std::u16string name = ItemText(pdev, 338);
    // The job is saved only inside the folder the user chose, under a bare
    // file name: a name with a folder, a drive or ".." is refused.
    if (folder.empty() || !IsBareFileName(name) || HasParentComponent(folder)) return -1;
    if (CreateFolderPath(folder) != 0) {
        // When the user chooses to go on, the answer is 0 with no copy begun and savedJobPath
        // unchanged.
        return AskFolderFailure(pdev->core ? pdev->core->GetResourceModule() : nullptr) ? 0 : -1;
    }
    WCHAR shortPath[MAX_PATH] = {};
    // The short path exists only for a folder that exists, so this must follow CreateFolderPath. A
    // result of MAX_PATH or more is the size needed, not a path written.
    const DWORD n = GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return -1;
    std::u16string path(shortPath, n);
    if (!IsSeparator(path.back())) path += u'\\';
    path += name + u".qfd";
    pdev->savedJobPath = path;
    pdev->encoder->failureTextNumber = kSavedJobFailureText;
    return BeginCopyWhilePrinting(pdev->encoder, path) == 0 ? 0 : -1;
}

// Writes the saved job: header, the page start of the first stored page, and trailer. The copy is
// begun before WriteJobStart, so that the file receives the header too.
int FinishSavedJob(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    int r = FinishCurrentStoredPage(pdev);
    r |= StoreJobToFolder(pdev);
    r |= WriteJobStart(pdev, 0);
    const PAGE_AXIS identity;
    r |= ReplayStoredPage(pdev, pdev->pageEmission.firstStoredPage, kReplayPageStart, &identity, -1,
                          0, kNoTrayOverride);
    r |= WriteJobEnd(pdev);
    // The copy may not have been started, for instance when its folder could not be made, so it is
    // ended only while the encoder writes to both outputs.
    if (pdev->encoder && pdev->encoder->mode == kModeBoth) r |= EndCopyWhilePrinting(pdev->encoder);
    return r != 0 ? -1 : 0;
}

// Deletes the file that LoadFaxData reads. Names that are refused and a failed delete both answer
// 0, so the job does not fail over a file left behind.
int DeleteFaxOutputFile(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const std::u16string folder = ItemText(pdev, 1829);
    const std::u16string name = ItemText(pdev, 375);
    // Only a bare file of the folder the user chose is ever deleted.
    if (folder.empty() || !IsBareFileName(name) || HasParentComponent(folder)) return 0;
    std::u16string path = folder;
    if (!IsSeparator(path.back())) path += u'\\';
    DeleteFileW((path + name).c_str());
    return 0;
}

// Gives the encoder a new temporary file as its copy file and keeps the name in
// folderStoreFileName, an array the pdev owns; the name of an earlier file is freed here.
int OpenFolderStoreTempFile(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
    WCHAR name[kTempFileNameChars];
    // Made and held in one step: another process's sweep of left-over
    // temporary files never finds it empty and unheld.
    HANDLE file = CreateTempFileOpen(name, nullptr, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return -1;
    delete[] pdev->folderStoreFileName;
    const size_t n = qz::WStrLen(name);
    pdev->folderStoreFileName = new (std::nothrow) WCHAR[n + 1];
    if (!pdev->folderStoreFileName) {
        // The encoder has not taken the handle yet, so it is closed here, and the file is deleted
        // because its name could not be kept.
        CloseHandle(file);
        DeleteFileW(name);
        return -1;
    }
    std::copy_n(name, n + 1, pdev->folderStoreFileName);
    return AdoptCopyFile(pdev->encoder, file) == 0 ? 0 : -1;
}

// The call has to be given a place for the size, which is not used here. The name in
// folderStoreFileName stays.
int CloseFolderStoreTempFile(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
    uint32_t size = 0;
    return CloseCopyFile(pdev->encoder, &size) == 0 ? 0 : -1;
}

// ---- fax destinations ----

int SetFaxData(RENDER_PDEV* pdev, const BYTE* block, uint32_t size) {
    if (!IsValidRenderPdev(pdev) || !block || size < kFaxFirstDestination) return -1;
    // The count is checked against the block: every record it announces
    // must lie inside the bytes given.
    const uint16_t count = Le16(block + kFaxCountOffset);
    // The first test made size at least kFaxFirstDestination, so the subtraction cannot wrap, and
    // the product is taken in 64 bits. A count of 0 is refused.
    if (count == 0 ||
        static_cast<uint64_t>(count) * kFaxDestinationBytes > size - kFaxFirstDestination)
        return -1;
    // The old data goes only after the new block has passed the checks, so a refused block leaves
    // the earlier one in place.
    FreeFaxData(pdev);
    BYTE* copy = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, size));
    if (!copy) return -1;
    std::memcpy(copy, block, size);
    pdev->fax.block = copy;
    pdev->fax.size = size;
    pdev->fax.present = 1;
    pdev->fax.perDestination = 1;
    pdev->fax.coverSheet = ReadSettingItem(pdev, 1804, 0) != 0 ? 1 : 0;
    pdev->fax.mode = 0;
    return 0;
}

// Answers 0 when there is nothing to load: no fax job, no usable name or no file that opens. Once
// the file is open, a bad size, a short read or a block that SetFaxData refuses gives -1.
int LoadFaxData(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || pdev->jobSettings.jobMode != kJobModeFax) return 0;
    const std::u16string folder = ItemText(pdev, 1829);
    const std::u16string name = ItemText(pdev, 375);
    if (folder.empty() || !IsBareFileName(name) || HasParentComponent(folder)) return 0;
    std::u16string path = folder;
    if (!IsSeparator(path.back())) path += u'\\';
    path += name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) return 0;
    // The destination count has 16 bits, so no valid file is longer than the header part plus
    // 65535 records. The limit also bounds the buffer allocated below.
    constexpr DWORD kLargest = kFaxFirstDestination + 0xFFFF * kFaxDestinationBytes;
    const DWORD size = GetFileSize(file, nullptr);
    std::vector<BYTE> bytes;
    int r = -1;
    if (size != INVALID_FILE_SIZE && size <= kLargest) {
        bytes.resize(size);
        DWORD read = 0;
        if (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size)
            r = SetFaxData(pdev, bytes.data(), size);
    }
    CloseHandle(file);
    return r;
}

// Resets the whole structure, so a second call finds no block to free, and the counting and lookup
// functions answer 0.
int FreeFaxData(RENDER_PDEV* pdev) {
    if (!pdev) return -1;
    if (pdev->fax.block) GlobalFree(pdev->fax.block);
    pdev->fax = RENDER_FAX_DATA{};
    return 0;
}

uint16_t GetFaxDestinationCount(const RENDER_PDEV* pdev) {
    if (!pdev || !pdev->fax.block || pdev->fax.size < kFaxFirstDestination) return 0;
    return Le16(pdev->fax.block + kFaxCountOffset);
}

// Answers 1 or 0, not 0 or -1. The entry points into the pdev's own block and is valid until
// FreeFaxData; without byIndex it is the start of the block and index is ignored.
int GetDestinationEntry(bool byIndex, const RENDER_PDEV* pdev, uint16_t index, const BYTE** entry) {
    if (!entry) return 0;
    *entry = nullptr;
    if (!pdev || !pdev->fax.block) return 0;
    if (!byIndex) {
        *entry = pdev->fax.block;
        return 1;
    }
    // SetFaxData took the block only when every counted record lies in it.
    if (index >= GetFaxDestinationCount(pdev)) return 0;
    *entry = pdev->fax.block + kFaxFirstDestination + size_t{index} * kFaxDestinationBytes;
    return 1;
}

// header must have room for kFaxFirstDestination bytes, the part of the block before the first
// destination.
int CopyFaxHeader(const RENDER_PDEV* pdev, BYTE* header) {
    const BYTE* data = nullptr;
    if (!header || !GetDestinationEntry(false, pdev, 0, &data) ||
        pdev->fax.size < kFaxFirstDestination)
        return 0;
    std::memcpy(header, data, kFaxFirstDestination);
    return 1;
}

int CopyDestinationEntry(const RENDER_PDEV* pdev, uint16_t i, BYTE* record) {
    const BYTE* entry = nullptr;
    if (!record || !GetDestinationEntry(true, pdev, i, &entry)) return 0;
    std::memcpy(record, entry, kFaxDestinationBytes);
    return 1;
}

// Builds the working block of one destination: its record first, then the two header texts, the
// second at byte 824. block needs kFaxWorkingBytes bytes. It is zeroed first because
// EmitPerDestination reuses one block, and the last destination's bytes must not remain.
int GetDestinationRecord(const RENDER_PDEV* pdev, uint16_t i, BYTE* block) {
    if (!block || i >= GetFaxDestinationCount(pdev)) return -1;
    std::memset(block, 0, kFaxWorkingBytes);
    CopyDestinationEntry(pdev, i, block);
    const BYTE* data = pdev->fax.block;
    std::memcpy(block + kFaxDestinationBytes, data + kFaxText1Offset,
                kFaxText2Offset - kFaxText1Offset);
    std::memcpy(block + 824, data + kFaxText2Offset, kFaxHeaderBytes - kFaxText2Offset);
    return 0;
}

// Sends the fax cover sheet as a side of its own ahead of the pages. The layout and the emission
// flags are changed for this sheet and put back even after a failure, so that the stored pages
// keep their own resolution and tray.
int EmitCoverSheet(RENDER_PDEV* pdev, const BYTE* destination) {
    if (!IsValidRenderPdev(pdev) || !destination) return -1;
    const PAGE_LAYOUT saved = pdev->pageLayout;
    PAGE_STATE& s = pdev->pageEmission;
    const uint32_t flags = s.emissionFlags;
    s.emissionFlags |= kPageSheetSideOpen;
    pdev->pageLayout.resolutionX = pdev->pageLayout.resolutionY = 600;
    SelectPageTray(pdev, kTrayAuto);
    uint16_t code = 0;
    int32_t tenths[2] = {0, 0};
    LookUpSheetPaper(pdev, &code, tenths);
    // The lookup gives tenths of a millimetre and the page start takes millimetres: 2100 becomes
    // 210.0.
    const float size[2] = {tenths[0] / 10.0f, tenths[1] / 10.0f};
    int r = SendPageStart(pdev, 2, kTrayAuto, code, size);
    r |= WriteCoverSheetFile(pdev);
    r |= WriteCoverSheetText(pdev);
    r |= WriteCoverSheetRecord(pdev, destination);
    r |= FlushEncoderOutput(pdev->encoder);
    r |= ShowPageOrRecord(pdev);
    r |= EndPageOrRecord(pdev);
    s.emissionFlags = flags;
    pdev->pageLayout = saved;
    // A cover sheet that went wrong aborts the whole job, after the layout and flags are back.
    if (r != 0) AbortJob(pdev);
    return r != 0 ? -1 : 0;
}

// Only forgets the pointer; nothing is closed or freed here.
int ReleasePendingDocHandle(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    pdev->jobIdPair.pendingDocument = nullptr;
    return 0;
}
