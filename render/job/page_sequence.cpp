/*
 * Drives a print job from its first page to its trailer. A drawing call enters through
 * EnsurePageContent, which opens the job, a sheet side and a logical page as far as they are not
 * yet open; EndPage closes the logical page and, once the side is full, the side. The bits of
 * pageEmission.emissionFlags carry the state between these calls, and the steps check them to
 * refuse a call out of order. Step results are mostly ORed, so later steps still run after a
 * failure, and BeginPageContent and EndPage turn the failure into an aborted job.
 */
#include "render/job/page_sequence.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "render/devicedb/ddd_query.h"
#include "render/drawing/booklet_order.h"
#include "render/drawing/drawer.h"
#include "render/encoder/rxlib.h"
#include "render/job/doc_bodies.h"
#include "render/job/page_records.h"
#include "render/job/page_store.h"
#include "render/jobinfo/job_info_comment.h"
#include "render/jobinfo/job_trailer.h"
#include "render/settings/host_helpers.h"
#include "render/settings/job_settings.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/paper_blocks.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"
#include "render/settings/state_helpers.h"

namespace {

constexpr uint32_t kOptionJobFailed = 0x8;
constexpr uint16_t kTrayAuto = 7;

bool Aborted(const RENDER_PDEV* pdev) {
    return (pdev->pageEmission.emissionFlags & kPageAborted) != 0;
}

bool DocumentOpen(const RENDER_PDEV* pdev) {
    return (pdev->pageEmission.emissionFlags & kPageDocumentOpen) != 0;
}

bool HasContent(const RENDER_PDEV* pdev) {
    return (pdev->pageEmission.emissionFlags & kPageHasContent) != 0;
}

// Without automatic colour the class is known from the start; with it, only after colourClassSet.
// Until then a side cannot go out as a plain page, so OpenSheetSide and EndSheetSide choose their
// store calls by this answer.
bool ColourKnown(const RENDER_PDEV* pdev) {
    return !pdev->jobSettings.autoColour || pdev->pageEmission.colourClassSet;
}

// The job wrapper record {u32 n + 8, u32 n, n bytes} of a text.
std::vector<uint8_t> WrapperRecord(const std::string& text) {
    std::vector<uint8_t> record(8 + text.size());
    const uint32_t n = static_cast<uint32_t>(text.size());
    // The total counts both length words: a text of 4 bytes gives n = 4, total = 12 and a 12-byte
    // record. An empty text still gives a valid record of 8 bytes.
    const uint32_t total = n + 8;
    std::memcpy(record.data(), &total, 4);
    std::memcpy(record.data() + 4, &n, 4);
    if (n) std::memcpy(record.data() + 8, text.data(), n);
    return record;
}

}  // namespace

// Answers 1 for a tray named explicitly, whatever the paper; the paper's fit counts only under
// automatic selection. An invalid pdev answers 0, the same as a paper that does not fit.
int CheckModeAgainstDevice(RENDER_PDEV* pdev, const PAPER_BLOCK& paper, uint16_t tray) {
    if (!IsValidRenderPdev(pdev)) return 0;
    // Automatic selection takes only a paper the device takes.
    if (tray == kTrayAuto) return paper.fits ? 1 : 0;
    return 1;
}

// Copies settings, layout and page counters into pdev->job and brings them into range on the way:
// copies, poster rows and columns and pages per sheet are at least 1, so a nup of 0 is reported as
// 1. The copy is a snapshot, so it has to be taken again after the counters move.
void FillJobInfoState(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return;
    const JOB_SETTINGS& js = pdev->jobSettings;
    const PAGE_LAYOUT& l = pdev->pageLayout;
    RENDER_JOB_STATE& j = pdev->job;
    // Drops the lowest byte of the version: 0x01010903 becomes 0x010109.
    j.pdlVersion = js.headerVersion >> 8;
    j.formRegistration = js.saveToFolder != 0;
    // A fax is reported through faxJob below, so its job mode is entered here as 0.
    j.storedJobMode = js.jobMode == kJobModeFax ? 0 : js.jobMode;
    j.copies = std::max<int16_t>(js.copies, 1);
    j.collate = js.collate != 0;
    j.booklet = js.booklet != 0;
    j.bookletSubsetMode = js.bookletKind == 1 ? 1 : js.bookletKind == 2 ? 2 : 0;
    j.sheetsPerSubset = js.sheetsPerSubset;
    j.poster = js.poster != 0;
    j.posterAcross = static_cast<uint16_t>(std::max<int16_t>(js.posterColumns, 1));
    j.posterDown = static_cast<uint16_t>(std::max<int16_t>(js.posterRows, 1));
    j.reverseOrder = js.reverseOrder != 0;
    j.tonerSave = js.tonerSave != 0;
    j.jobColour = js.colourMode == 1 ? 1 : js.colourMode == 2 ? 2 : 0;
    j.landscape = l.landscape != 0;
    j.faxJob = js.jobMode == kJobModeFax;
    j.faxCoverSheet = pdev->fax.coverSheet != 0;
    j.duplexMode = l.binding;
    j.pagesPerSheet = std::max<int32_t>(l.nup, 1);
    j.nupOrder = l.layoutOrder;
    j.pageSettingsValid = true;
    j.logicalPages = pdev->pageEmission.pageCount;
    j.logicalPagesValid = pdev->pageEmission.pageCountValid != 0;
    j.physicalPages = pdev->pageEmission.pageNumber;
}

// Picks the tray for the next page from items 13 and 265, with item 457 deciding which is asked
// first, then lets a booklet, n-up or cover page override it. It also changes settings (coverMode,
// separateCover, bodyTray), so a call is not a mere query, and the call at page 0 must come before
// those of later pages.
int ComputePageTray(RENDER_PDEV* pdev, uint16_t* out) {
    if (!IsValidRenderPdev(pdev) || !out) return -1;
    JOB_SETTINGS& js = pdev->jobSettings;
    const uint16_t item13 = static_cast<uint16_t>(ReadSettingItem(pdev, 13, kTrayAuto));
    const uint16_t item265 = static_cast<uint16_t>(ReadSettingItem(pdev, 265, kTrayAuto));
    uint16_t t;
    bool fromItem13;
    // Either item can hand over to the other: with item 457 at 2, a value of 258 in item 265 means
    // item 13 decides; otherwise a 15 in item 13 means item 265 decides. For example 457 = 0, 13 =
    // 15 and 265 = 3 gives tray 3 with fromItem13 false.
    if (ReadSettingItem(pdev, 457, 0) == 2) {
        t = item265;
        fromItem13 = t == 258;
        if (fromItem13) t = item13;
    } else {
        t = item13;
        fromItem13 = t != 15;
        if (!fromItem13) t = item265;
    }
    // A tray that comes from item 13 overrules the cover tray for the rest of the job, since
    // coverMode is cleared in the settings themselves.
    if (fromItem13 && js.coverMode == 1) js.coverMode = 0;
    const PAGE_STATE& s = pdev->pageEmission;
    // The first page fixes the body tray. It also decides whether the cover stays alone: when the
    // cover tray is automatic and the device paper does not fit, separateCover keeps page 1 off
    // the cover tray.
    if (s.pageNumber == 0) {
        pdev->bodyTray = t;
        if (js.coverMode == 1 && !CheckModeAgainstDevice(pdev, pdev->pageLayout.devicePaper,
                                                         static_cast<uint16_t>(js.coverTray)))
            js.separateCover = 1;
    }
    // Booklets and n-up sheets keep the tray found at page 0, so a later change of the tray items
    // does not reach them.
    if (js.booklet || pdev->pageLayout.nup > 1) {
        *out = pdev->bodyTray;
        return 0;
    }
    if (js.coverMode == 1) {
        // One-sided, only page 0 is the cover; otherwise pages 0 and 1 share the cover sheet
        // unless separateCover is set. The first page beyond that clears coverMode, which ends the
        // cover for good.
        const bool cover = js.duplex == 1
                               ? s.pageNumber == 0
                               : s.pageNumber == 0 || (s.pageNumber == 1 && !js.separateCover);
        if (cover) {
            *out = static_cast<uint16_t>(js.coverTray);
            return 0;
        }
        js.coverMode = 0;
    }
    // Any other page takes the tray its settings name now: a ResetDC that
    // changes the tray changes it from the next page on.
    *out = t;
    return 0;
}

// Tells whether a half-printed two-sided sheet must get an empty back. Kind 2 asks about a sheet
// from the cover tray and ignores which side is current; the other kinds need side 1, a front just
// printed, and no booklet.
int NeedsBlankBackSide(RENDER_PDEV* pdev, int kind) {
    if (!IsValidRenderPdev(pdev)) return 0;
    const JOB_SETTINGS& js = pdev->jobSettings;
    if (js.duplex != 2) return 0;
    const PAPER_BLOCK& paper = pdev->pageLayout.devicePaper;
    if (kind == 2)
        return CheckModeAgainstDevice(pdev, paper, static_cast<uint16_t>(js.coverTray)) ? 1 : 0;
    if (pdev->pageEmission.side != 1 || js.booklet) return 0;
    // The job goes out two-sided (its header says so and its sides are
    // numbered front and back), so the device pairs the sides into sheets
    // whatever its database says of the paper: a sheet that the order
    // leaves half printed needs its blank back, or the next page lands there.
    if (js.reverseOrder || js.manualDuplex) return 1;
    // With kind 1 the driver's own collation needs the blank only below this header version:
    // 0x01010902 still gets it, 0x01010903 does not.
    return kind == 1 && js.driverCollation && js.headerVersion < 0x01010903 ? 1 : 0;
}

// Ends a sheet of which only the front is printed, so that the next page starts on a new one. On
// any other side it does nothing and answers 0. The side counter moves on even when no blank is
// sent, because the next page must count as a front either way.
int CompleteDuplexSheet(RENDER_PDEV* pdev, int force) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if (s.side != 1) return 0;
    const JOB_SETTINGS& js = pdev->jobSettings;
    int r = 0;
    // The stored front is closed before the blank is sent and finished after it, so the blank
    // falls between the two store calls.
    if (js.storePages) r |= CloseStoredPage(pdev, s.pageNumber, s.colourClass, kCloseStored);
    if (force || js.reverseOrder || js.manualDuplex) {
        // The empty back is the back of the sheet whose front was just
        // printed: a device feeds one sheet for both sides, so it names the
        // front's tray, not the tray a ResetDC has named since for the next
        // page, which keeps its own.
        const uint16_t next = pdev->pageLayout.tray;
        r |= EmitBlankSheet(pdev, s.lastTray);
        pdev->pageLayout.tray = next;
    }
    if (js.storePages) r |= FinishStoredPage(pdev, s.pageNumber);
    if (AdvanceSheetSide(&s, &js, 1) != 1) return -1;
    return r != 0 ? -1 : 0;
}

int TrayAction(RENDER_PDEV* pdev, uint16_t tray, int kind) {
    if (!IsValidRenderPdev(pdev)) return -1;
    if (pdev->jobSettings.newSectionCommand) return 0;
    if (kind != 1 && NeedsBlankBackSide(pdev, kind) == 1) return EmitBlankSheet(pdev, tray);
    return 0;
}

// Recomputes the papers only while no content is on the page and only when the geometry flag is
// set. EndLogicalPage clears that flag, so the work is done once for each change.
int RefreshPageGeometry(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || HasContent(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if (!(s.emissionFlags & kPageGeometryChanged)) return 0;
    PAGE_LAYOUT& l = pdev->pageLayout;
    const JOB_SETTINGS& js = pdev->jobSettings;
    // This must come first: it sets paperCheck, which decides below whether the device paper is
    // computed again.
    int r = ComputeSurfacePaperBlock(pdev, &l.surfacePaper, &l.sheetOrientation, &l.paperCheck);
    if (l.paperCheck && js.outputSizeEqualsPaper)
        r |= ComputeDevicePaperBlock(pdev, &l.devicePaper);
    else if (js.jobMode == kJobModeFax && js.fit)
        ApplyFaxScaling(pdev);
    return r != 0 ? -1 : 0;
}

void ApplyFaxScaling(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return;
    PAGE_LAYOUT& l = pdev->pageLayout;
    const PAPER_BLOCK& page = l.surfacePaper;
    const PAPER_BLOCK& sheet = l.devicePaper;
    // One dimension reaching the sheet's is enough: on a sheet 2100 wide, a page 2100 wide takes
    // this branch even if it is shorter. Only a page smaller both ways is centred.
    if (page.width >= sheet.width || page.height >= sheet.height) {
        // A page as large as the fax paper: the job's own scaling and place.
        l.scaling = ReadSettingItem(pdev, 1281, 0) != 0 ? 1 : 0;
        const int32_t scale = ReadSettingItem(pdev, 263, 100);
        // The snapshot took only scales of 25 to 400 percent.
        l.scale = static_cast<int16_t>(l.scaling && scale >= 25 && scale <= 400 ? scale : 100);
        const int32_t finishing = ReadSettingItem(pdev, 382, 0);
        l.finishing = finishing >= 1 && finishing <= 4 ? finishing : 0;
        return;
    }
    // A smaller page is sent at its own size, centred on the fax paper.
    if (!l.scaling) {
        // A scaling already in force keeps its scale; only an unscaled page is given 100 percent.
        l.scaling = 1;
        l.scale = 100;
    }
    l.finishing = 4;
}

int SendSheetSideSetup(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !(pdev->pageEmission.emissionFlags & kPageEmissionStarted))
        return -1;
    const int colour = GetBandColorCode(pdev);
    const uint16_t tray = pdev->pageLayout.tray;
    SelectPageTray(pdev, tray);
    uint16_t code = 0;
    int32_t tenths[2] = {0, 0};
    LookUpSheetPaper(pdev, &code, tenths);
    int r = 0;
    // SendPageStart takes millimetres, the lookup gives tenths: 2100 x 2970 becomes 210.0 x 297.0.
    const float size[2] = {tenths[0] / 10.0f, tenths[1] / 10.0f};
    // A negative colour code, meaning none could be determined, is sent as 3.
    r |= SendPageStart(pdev, colour < 0 ? 3 : colour, tray, code, size);
    return r != 0 ? -1 : 0;
}

// Opens a sheet side: settles colour, tray and duplex, completes a sheet those changes cut short,
// inserts interposer sheets, closes the stored page if one is needed and sends the page start. It
// refuses a side that is already open or a page that has content.
int OpenSheetSide(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if ((s.emissionFlags & kPageSheetSideOpen) || HasContent(pdev)) return -1;
    s.emissionFlags |= kPageSheetSideOpen;
    JOB_SETTINGS& js = pdev->jobSettings;
    int r = RefreshPageColorClass(pdev);
    const int changed = RefreshPageTrayAndDuplex(pdev);
    // A new tray or duplex setting cannot apply to the back of a sheet already begun, so that
    // sheet is completed before the counters advance.
    if (changed && js.duplex == 2) r |= CompleteDuplexSheet(pdev, NeedsBlankBackSide(pdev, 0));
    if (s.pageNumber != 0) AdvanceSheet(&s, &js, 0);
    bool closed = false;
    if (js.interposerBack) {
        for (int i = 0; i < kInterposerPages; ++i) {
            // An entry names the sheet it precedes: with sheetCounter at 2, an entry of 3 puts the
            // interposer in now. The entry is zeroed afterwards so that it is not inserted again.
            if (js.interposerPages[i] != s.sheetCounter + 1) continue;
            const uint32_t flags = s.emissionFlags;
            // The stored page is closed once, before the first interposer sheet; the flag also
            // keeps the plain branch below from closing it a second time.
            if (!closed) {
                closed = true;
                r |= ColourKnown(pdev) ? ClosePlainStoredPage(pdev)
                     : js.storePages   ? CloseStoredPageForStore(pdev)
                                       : 0;
            }
            ResetDrawerForPage(pdev, 0);
            r |= EmitBlankSheet(pdev, static_cast<uint16_t>(js.interposerBackTray));
            if (NeedsBlankBackSide(pdev, 2) == 1)
                r |= EmitBlankSheet(pdev, static_cast<uint16_t>(js.interposerBackTray));
            js.interposerPages[i] = 0;
            // Sending blank sheets may change the flags, so the open mark of the side being opened
            // is put back; without it BeginPageContent would open the side again.
            if (flags & kPageSheetSideOpen) s.emissionFlags |= kPageSheetSideOpen;
        }
    }
    if (js.reservedAfterFit != 0) return -1;
    if (js.poster) {
        r |= ClosePosterStoredPage(pdev);
    } else if (js.booklet) {
        if (!(s.storeState & kStoreRecording)) r |= BeginBookletStore(pdev);
        r |= CloseBookletStoredPage(pdev);
    } else if (!closed) {
        if (ColourKnown(pdev))
            r |= ClosePlainStoredPage(pdev);
        else if (js.storePages)
            r |= CloseStoredPageForStore(pdev);
    }
    // The page start comes last because the store state decides whether it is recorded or sent,
    // and the calls above set that state.
    r |= SendSheetSideSetup(pdev);
    return r != 0 ? -1 : 0;
}

// Closes a sheet side once its last logical page is over. The content flag must already be
// cleared, or the call is refused.
int EndSheetSide(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || HasContent(pdev)) return -1;
    const JOB_SETTINGS& js = pdev->jobSettings;
    PAGE_STATE& s = pdev->pageEmission;
    int r = 0;
    // The frames around the side's logical pages (item 1337).
    if (ReadSettingItem(pdev, 1337, 0) != 0) r |= SendSheetAxisAndBorders(pdev);
    if (js.saveToFolder != 1) {
        r |= ShowPageOrRecord(pdev);
        r |= EndPageOrRecord(pdev);
        // The page's clean-up: the device starts every sheet side with its
        // own graphics state, so the next side sends its state afresh.
        r |= ResetDrawerForPage(pdev, 0);
    }
    // Both bits must be set: 0x8000 alone is a store that records without a closed page, and there
    // is nothing to finish. The order of the tests matters, as storePages takes precedence over
    // booklet and poster. A closed page that none of the branches can finish is an error.
    if ((s.storeState & kStoreClosed) == kStoreClosed) {
        if (js.storePages)
            r |= FinishCurrentStoredPage(pdev);
        else if (js.booklet)
            r |= EndBookletPage(pdev);
        else if (js.poster)
            r |= EndPosterPage(pdev);
        else if (ColourKnown(pdev))
            r |= EmitPlainPageNow(pdev);
        else
            r = -1;
    }
    if (AdvanceSheetSide(&s, &js, 0) != 1) return -1;
    s.emissionFlags &= ~kPageSheetSideOpen;
    return r != 0 ? -1 : 0;
}

// Marks the page as having content before anything is sent, then sets its axis. With bit 0x20 of
// secondFlags the computation is skipped and the default axis is sent.
int BeginLogicalPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || HasContent(pdev)) return -1;
    pdev->pageEmission.emissionFlags |= kPageHasContent;
    PAGE_AXIS axis;
    int r = 0;
    if (!(pdev->pageEmission.secondFlags & 0x20)) r |= ComputeCurrentPageAxis(pdev, &axis);
    r |= SetPageAxis(pdev, &axis);
    r |= SendHeaderExtensionSwitches(pdev);
    return r != 0 ? -1 : 0;
}

int BeginPageContent(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || Aborted(pdev) || !pdev->drawing.drawer || !DocumentOpen(pdev) ||
        HasContent(pdev))
        return -1;
    if (!(pdev->optionWord & kPdevItemOverridesLoaded)) LoadItemOverrides(pdev, true);
    if (!(pdev->pageEmission.emissionFlags & kPageEmissionStarted)) {
        // The result of starting the job is read from the abort flag, not from a return value.
        BeginJobEmission(pdev);
        if (Aborted(pdev)) return -1;
    }
    // In this fax mode success is returned without marking content; EnsurePageContent sees the
    // missing mark and answers -1, so the caller does not draw, yet the job is not marked failed.
    if (pdev->fax.present && pdev->fax.mode == 1) return 0;
    int r = RefreshPageGeometry(pdev);
    if (!(pdev->pageEmission.emissionFlags & kPageSheetSideOpen)) r |= OpenSheetSide(pdev);
    r |= BeginLogicalPage(pdev);
    if (r != 0) {
        AbortJob(pdev);
        return -1;
    }
    return 0;
}

// The gate before drawing: 0 lets the caller go on, anything else stops it. A -1 from opening the
// page or flushing a closed one is also noted in optionWord as a failed job.
int EnsurePageContent(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    if (Aborted(pdev) || !DocumentOpen(pdev)) {
        pdev->optionWord |= kOptionJobFailed;
        return -1;
    }
    pdev->pageEmission.emissionFlags |= kPageDrawnOn;
    // Layer drawing and pages past the limit answer 0 without opening a page, though the page
    // already counts as drawn on.
    if (IsLayerDrawingActive(pdev) || IsPageLimitReached(pdev)) return 0;
    if (!HasContent(pdev)) {
        const int r = BeginPageContent(pdev);
        if (r != 0) {
            if (r == -1) pdev->optionWord |= kOptionJobFailed;
            return r;
        }
        // Pages that are not drawn (a fax that sends only its cover sheet).
        if (!HasContent(pdev)) return -1;
        return 0;
    }
    // A closed page waiting for its colour goes out once the colour is known.
    const int r = FlushClosedPage(pdev);
    if (r == -1) pdev->optionWord |= kOptionJobFailed;
    return r;
}

// Ends one logical page, and the sheet side with it when AdvanceLogicalPage answers 1. A page
// nothing was drawn on is either dropped, leaving the counters alone, or opened here so that it
// comes out blank.
int EndLogicalPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if (!HasContent(pdev)) {
        if (pdev->jobSettings.dropEmptyPages) {
            s.perPage = 0;
            return 0;
        }
        if (EnsurePageContent(pdev) != 0) return -1;
    }
    // The content flag has to go before EndSheetSide, which refuses a page that still has content.
    s.emissionFlags &= ~(kPageHasContent | kPageGeometryChanged);
    int r = 0;
    if (AdvanceLogicalPage(&s, &pdev->jobSettings) == 1) r |= EndSheetSide(pdev);
    s.perPage = 0;
    return r != 0 ? -1 : 0;
}

int EndPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || Aborted(pdev) || !pdev->drawing.drawer) return -1;
    if (pdev->fax.present && pdev->fax.mode == 1) {
        if (pdev->pageEmission.pageCount == 0) BeginJobEmission(pdev);
        return 0;
    }
    const int r = EndLogicalPage(pdev);
    // The saved layout returns and storing is switched on after the page has ended, even if ending
    // it failed.
    if (pdev->pageEmission.holdFlag) {
        pdev->jobSettings.storePages = 1;
        pdev->pageLayout = pdev->savedLayout;
    }
    if (r != 0) {
        AbortJob(pdev);
        return -1;
    }
    return 0;
}

// ---- job header and trailer ----

int WriteJobWrapper(RENDER_PDEV* pdev, int header, int32_t) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder || !pdev->encoder->host) return -1;
    std::string text;
    text.reserve(4096);
    if (header) {
        const JOB_SETTINGS& js = pdev->jobSettings;
        RENDER_HEADER_VALUES& values = pdev->headerValues;
        // The count is taken from the index of the last page, so 10 pages pass 9. The test for
        // more than 0 pages keeps 0 - 1 from becoming 65535 in 16 bits.
        values.booklet =
            js.bookletDeviceFinishing == 1 && pdev->pageEmission.pageCount > 0
                ? CountBookletSides(0, static_cast<uint16_t>(pdev->pageEmission.pageCount - 1),
                                    js.separateCover)
                : 0;
        // 0xFFFF stands for no manual duplex; otherwise the number of sides plus 1 is passed.
        values.manualDuplex =
            js.manualDuplex ? static_cast<uint16_t>(CountManualDuplexSides(pdev) + 1) : 0xFFFF;
        const PjlPageInfo page{values.booklet, values.manualDuplex};
        char* bytes = nullptr;
        uint32_t length = 0;
        if (!GetJobHeaderText(pdev->pdevObject, &bytes, &length, 1, &page)) return -1;
        text.assign(bytes, length);
        // The text is copied first, since the buffer from GetJobHeaderText is released here.
        FreeHeaderText(bytes);
    } else {
        const int r = WriteJobTrailer(pdev, [&text](const char* piece, uint32_t count) {
            text.append(piece, count);
            return 0;
        });
        if (r != 0) return -1;
    }
    const std::vector<uint8_t> record = WrapperRecord(text);
    // The host takes the bare text and adds its own length words, so the 8 bytes in front are
    // skipped; the drawer gets the whole record.
    if (SetRxJobRecord(pdev->encoder->host, header, record.data() + 8,
                       static_cast<uint32_t>(text.size())) != 0)
        return -1;
    return EmitJobHeaderRecord(pdev->drawing.drawer, static_cast<uint32_t>(record.size()),
                               record.data(), header);
}

// Sends the start command, then the header record, then the pattern resolution, and stops at the
// first failure. A job saved to a folder gets no resolution selection.
int WriteJobStart(RENDER_PDEV* pdev, int32_t value) {
    if (!IsValidRenderPdev(pdev)) return -1;
    if (SendJobStart(pdev) != 0) return -1;
    if (WriteJobWrapper(pdev, 1, value) != 0) return -1;
    if (!pdev->jobSettings.saveToFolder &&
        SetSelectionIfChanged(pdev->drawing.drawer, 1, GetPatternResolution(pdev)) != 0)
        return -1;
    return 0;
}

// Refreshes the job state before the job items are built and the trailer is written, so they can
// reflect the final page counts. The end command is sent even when the trailer fails.
int WriteJobEnd(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    FillJobInfoState(pdev);
    BuildJobInfoJobItems(pdev);
    int r = WriteJobWrapper(pdev, 0, 0);
    r |= SendEndJob(pdev);
    return r != 0 ? -1 : 0;
}

// Capability 0x800 takes precedence: set 0 is chosen only when 0x1000 is supported and 0x800 is
// not. A device with both or neither gets set 1.
int SelectDeviceFontSet(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const bool ryobi = IsCapabilitySupported(pdev->pdevObject, 0x800) == 1;
    const bool heisei = !ryobi && IsCapabilitySupported(pdev->pdevObject, 0x1000) == 1;
    // 0: the 7-entry table, 1: the 15-entry table.
    pdev->fonts.deviceFontSet = !ryobi && heisei ? 0 : 1;
    return 0;
}
