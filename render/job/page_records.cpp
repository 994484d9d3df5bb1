/*
 * Turns the page state of a RENDER_PDEV into page headers and page, axis and job commands. Start,
 * show, end and axis commands go one of two ways: recorded as control entries while the store
 * takes their kind, or sent to the drawer at once. ReplayStoredPage reads a stored page back,
 * settles its colour and feeds the entries to the same senders. Page starts depend on the header
 * blocks in the encoder's host, so these are filled before the start command on both routes. The
 * cover sheet writers put their data into the store too, and FreeDocumentObjects releases what a
 * document held.
 */
#include "render/job/page_records.h"

#include <algorithm>
#include <cstring>

#include "platform/base/sysinfo.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"
#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_query.h"
#include "render/drawing/booklet_order.h"
#include "render/drawing/draw_convert.h"
#include "render/drawing/drawer.h"
#include "render/encoder/encoder.h"
#include "render/encoder/player.h"
#include "render/encoder/rxlib.h"
#include "render/fonts/text_blocks.h"
#include "render/host/output_state.h"
#include "render/job/cover_sheet.h"
#include "render/job/page_store.h"
#include "render/jobinfo/job_info_comment.h"
#include "render/jobinfo/job_trailer.h"
#include "render/pagedraw/page_frames.h"
#include "render/settings/host_helpers.h"
#include "render/settings/job_settings.h"
#include "render/settings/setting_items.h"

namespace {

// A device paper with this code stands for the surface paper, so size, margins and database record
// are then taken from the input side.
constexpr uint16_t kSameAsInput = 267;
// With this paper code the page's own size travels in the header; with other codes the custom size
// fields stay 0.
constexpr uint16_t kCustomCode = 255;
// Set in storeState just while SendBlankSheetStart runs its page start, and cleared whatever the
// result.
constexpr uint32_t kBlankSheetMark = 0x200;
constexpr uint32_t kCoverChunk = 16384;

PDL_DRAWER* Drawer(RENDER_PDEV* pdev) {
    return pdev ? pdev->drawing.drawer : nullptr;
}

bool EmissionStarted(const RENDER_PDEV* pdev) {
    return (pdev->pageEmission.emissionFlags & kPageEmissionStarted) != 0;
}

// Whether the store records a command of this kind.
bool Records(const RENDER_PDEV* pdev, uint32_t kind) {
    // The closed bits and the bit of the kind must be set together. If either is missing, the
    // caller sends its command directly instead of recording it.
    const uint32_t want = kStoreClosed | kind;
    return (pdev->pageEmission.storeState & want) == want;
}

// Converts tenths of a millimetre to pixels at 254 tenths per inch and keeps the fraction: 2100 at
// 600 dpi gives about 4960.6.
float ToPixels(uint16_t tenths, uint16_t resolution) {
    return static_cast<float>(tenths) * static_cast<float>(resolution) / 254.0f;
}

// Goes back from millimetres to whole tenths. The added half absorbs float error, so 210.0 becomes
// 2100 even if the product lands slightly below it.
int32_t SizeTenths(float millimetres) {
    return static_cast<int32_t>(millimetres * 10.0f + 0.5f);
}

// Items of the page's paper as the job-information list keeps them.
void NotePageForJobInfo(RENDER_PDEV* pdev, uint16_t tray) {
    // The same-as-input code has no size of its own here, so the surface paper is noted in its
    // place.
    const PAPER_BLOCK& p = pdev->pageLayout.devicePaper.paperCode == kSameAsInput
                               ? pdev->pageLayout.surfacePaper
                               : pdev->pageLayout.devicePaper;
    pdev->job.paperWidth = p.width;
    pdev->job.paperLength = p.height;
    pdev->job.paperSource = tray;
    pdev->job.pageContentKind = (pdev->pageEmission.emissionFlags & kPageDrawnOn) ? 1 : 0;
}

}  // namespace

// Computes a * b / c, rounding by the first decimal digit of the remainder. For 2100 * 600 / 254
// the quotient is 4960 and the remainder 160; 160 * 10 / 254 is 6, above 4, so the result is 4961.
// The product is formed in 64 bits, and a zero divisor gives 0.
int32_t RoundHalfUp(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    const int64_t product = a * b;
    int64_t q = product / c;
    if ((product % c) * 10 / c > 4) ++q;
    return static_cast<int32_t>(q);
}

// ---- page start ----

namespace {

// The page's feed rotation and feed code (1, or 3 for the alternate feed).
int DecideFeedCodes(RENDER_PDEV* pdev, uint16_t* rotation, uint16_t* feed) {
    int32_t alternate = 0;
    *rotation = 0;
    if (DecideFeedRotation(pdev, &pdev->pageLayout, rotation, &alternate) != 0) return -1;
    // Feed code 3 needs every condition at once: bypass on, an even non-zero copy, no booklet, an
    // alternate offered by the rotation decision, and a side other than 0. With the rest met, copy
    // 2 gets 3 and copy 3 gets 1.
    const uint16_t copy = pdev->currentCopy;
    // The bypass setting as the decision just read it.
    const int32_t bypass =
        pdev->feedDecision.valid ? pdev->feedDecision.bypass : ReadSettingItem(pdev, 29308, 0);
    *feed = bypass != 0 && copy != 0 && copy % 2 == 0 && !pdev->jobSettings.booklet && alternate &&
                    pdev->pageEmission.side != 0
                ? 3
                : 1;
    return 0;
}

}  // namespace

// Patches just the rotation and the feed code into header blocks already in the host, leaving
// their other fields alone. When the feed cannot be decided, neither block is touched, unlike in
// FillPageHeaderRecord, which resets both.
int SetPageFeedCodes(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder || !pdev->encoder->host) return -1;
    uint16_t rotation, feed;
    if (DecideFeedCodes(pdev, &rotation, &feed) != 0) return -1;
    RX_CONTEXT* host = pdev->encoder->host;
    // The blocks are raw bytes, so the two 16-bit fields are copied in at their record offsets.
    std::memcpy(host->pageBlockA + offsetof(PAGE_HEADER_RECORD, feedRotation), &rotation, 2);
    std::memcpy(host->pageBlockB + offsetof(PAGE_HEADER_EXTENSION, feedCode), &feed, 2);
    return 0;
}

// Builds both header blocks locally and copies them into the host at the end. `size` is in
// millimetres and counts just for custom paper, `colour` 1 means monochrome, and a `pageValue` of
// 0 marks the page blank.
int FillPageHeaderRecord(const float size[2], RENDER_PDEV* pdev, int colour, uint16_t tray,
                         uint16_t paperCode, uint32_t pageValue) {
    if (!IsValidRenderPdev(pdev) || !size || !pdev->encoder || !pdev->encoder->host) return -1;
    RX_CONTEXT* host = pdev->encoder->host;
    PAGE_HEADER_RECORD h{};
    PAGE_HEADER_EXTENSION x{};
    h.size = sizeof h;
    x.size = sizeof x;
    const PAGE_LAYOUT& l = pdev->pageLayout;
    // The stored page count is given just for more than one copy with a binding set; otherwise the
    // field is 0.
    h.storedPages = pdev->copyCount > 1 && l.binding != 0 ? pdev->encoder->storedPageCount : 0;
    uint16_t rotation, feed;
    if (DecideFeedCodes(pdev, &rotation, &feed) != 0) {
        // The blocks start over even when the feed is not decided.
        std::memcpy(host->pageBlockA, &h, sizeof h);
        std::memcpy(host->pageBlockB, &x, sizeof x);
        return -1;
    }
    h.feedRotation = rotation;
    x.feedCode = feed;

    // Margins, printable area and pixel size all come from this one block, so they stay consistent
    // when the device paper is the same as the input.
    const PAPER_BLOCK& p = l.devicePaper.paperCode == kSameAsInput ? l.surfacePaper : l.devicePaper;
    const uint16_t xr = l.resolutionX, yr = l.resolutionY;
    const bool custom = paperCode == kCustomCode;
    h.paperCode = paperCode;
    h.offsetX = ToPixels(p.left, xr);
    h.offsetY = ToPixels(p.top, yr);
    h.customWidth = custom ? static_cast<uint32_t>(SizeTenths(size[0])) : 0;
    h.customHeight = custom ? static_cast<uint32_t>(SizeTenths(size[1])) : 0;
    h.customUnit = custom ? 2 : 0;
    h.tray = tray;
    RENDER_PDEV::PAGE_HEADER_ITEMS& items = pdev->headerItems;
    // Both settings are read once and kept for as long as the device has the same core. A
    // different core makes them stale and they are read again.
    if (!items.valid || items.core != pdev->core) {
        items.item266 = static_cast<uint16_t>(GetEffectiveItemValue(pdev, 266, 3, 2));
        items.monochrome = ReadSettingItem(pdev, 270, 0) == 1;
        items.core = pdev->core;
        items.valid = true;
    }
    h.item266 = items.item266;
    h.blank = pageValue == 0 ? 1 : 0;
    // Sides are counted from 0: an even side is written as 1 and an odd one as 2. Without duplex
    // binding or booklet the field is 0.
    const bool duplexed = l.binding == 1 || l.binding == 2 || pdev->jobSettings.booklet;
    h.duplexSide = duplexed ? (pdev->pageEmission.side % 2 == 0 ? 1 : 2) : 0;
    h.printableWidth = ToPixels(p.printableWidth, xr);
    h.printableHeight = ToPixels(p.printableHeight, yr);
    const bool monoItem = items.monochrome;
    // The monochrome setting overrides the page's colour. Any other code gives 2, including the
    // combined codes from PreparePageColour, such as 50.
    x.colour = monoItem || colour == 1 ? 1 : 2;
    // The size is stored twice: here as rounded whole pixels, below as unrounded floats.
    x.widthPixels = static_cast<uint16_t>(RoundHalfUp(p.width, xr, 254));
    x.heightPixels = static_cast<uint16_t>(RoundHalfUp(p.height, yr, 254));
    x.width = ToPixels(p.width, xr);
    x.height = ToPixels(p.height, yr);
    std::memcpy(host->pageBlockA, &h, sizeof h);
    std::memcpy(host->pageBlockB, &x, sizeof x);
    // Applies when the page itself is monochrome, not when the setting forced it. The length check
    // covers the two bytes written at offset 54.
    if (colour == 1 && !monoItem && host->colour.size() >= 56) {
        const uint16_t monochrome = 4;
        std::memcpy(host->colour.data() + 54, &monochrome, 2);
    }
    return 0;
}

// Expects the header blocks to be filled for this page already, as both callers do. The job
// information is updated after the start command succeeds, so a failed start adds no page to it.
int SendPageStartCommand(const float size[2], RENDER_PDEV* pdev, int, uint16_t tray,
                         uint16_t paperCode) {
    if (!IsValidRenderPdev(pdev) || !size) return -1;
    if (EmitStartPage(Drawer(pdev)) != 0) return -1;
    NotePageForJobInfo(pdev, tray);
    if (pdev->jobInfo) AddJobInfoPageItems(pdev, paperCode == kCustomCode ? 1 : 0);
    return 0;
}

// Fills the header first on either route, so a page whose header cannot be built is neither sent
// nor recorded. A recorded start is filled again at replay, from the values saved in the entry.
int SendPageStart(RENDER_PDEV* pdev, int colour, uint16_t tray, uint16_t paperCode,
                  const float size[2]) {
    if (!IsValidRenderPdev(pdev) || !EmissionStarted(pdev) || !size) return -1;
    const uint32_t pageValue = static_cast<uint32_t>(pdev->pageEmission.pageValue);
    if (FillPageHeaderRecord(size, pdev, colour, tray, paperCode, pageValue) != 0) return -1;
    if (!Records(pdev, kStoreKindPageStart))
        return SendPageStartCommand(size, pdev, colour, tray, paperCode);
    PAGE_START_ENTRY entry{};
    // Colour, tray and paper code are cut to one byte. The whole tray number survives in lastTray:
    // tray 0x0103 is stored as 3, and replay uses lastTray to recover the rest.
    entry.colour = static_cast<uint8_t>(colour);
    entry.tray = static_cast<uint8_t>(tray);
    entry.paperCode = static_cast<uint8_t>(paperCode);
    entry.customWidth = size[0];
    entry.customHeight = size[1];
    // Paper, side and page value are saved with the entry because the device's own state may have
    // moved on by the time the page is replayed.
    entry.devicePaper = pdev->pageLayout.devicePaper;
    entry.lastTray = pdev->pageEmission.lastTray;
    entry.pageValue = pageValue;
    entry.side = pdev->pageEmission.side;
    return WriteStoreControl(pdev->encoder, kEntryPageStart, sizeof entry, &entry) == 0 ? 0 : -1;
}

// Picks the paper code and a size in tenths of a millimetre for a page start. A size of 0 by 0
// means the code alone names the paper. On -1 the outputs may already be changed, so the caller
// has to set them again, as LookUpSheetPaper does.
int ChoosePageStartPaper(const PAPER_BLOCK& p, const DDD_RECORD* record, uint16_t* code,
                         int32_t size[2]) {
    if (!code || !size) return -1;
    *code = kCustomCode;
    size[0] = p.width;
    size[1] = p.height;
    *code =
        record && record->type == 10 ? static_cast<uint16_t>(ddd_GetPaperWord(record) & 0xFF) : 0;
    const DDD_PAIR* first = ddd_GetPaperSizeBlock(record);
    const DDD_PAIR* second = ddd_GetPaperSecondSizeBlock(record);
    if (!first || !second) return -1;
    // Matching size blocks confirm the record's code. A custom code keeps the measured size beside
    // it; any other code drops it.
    if (first->first == second->first && first->second == second->second) {
        if (*code != kCustomCode) size[0] = size[1] = 0;
        return 0;
    }
    // When the blocks differ, a standard code is refused. A custom one is accepted, and 2100 by
    // 2970 (A4) is turned into code 2 without a size.
    if (*code != kCustomCode) return -1;
    if (p.width == 2100 && p.height == 2970) {
        *code = 2;
        size[0] = size[1] = 0;
    }
    return 0;
}

// Paper and record are picked by the same test, so they describe the same side. If no code can be
// chosen, the sheet is described as custom paper with its own measurements, so the caller gets a
// usable answer either way.
void LookUpSheetPaper(RENDER_PDEV* pdev, uint16_t* code, int32_t size[2]) {
    const bool sameAsInput = pdev->pageLayout.devicePaper.paperCode == kSameAsInput;
    const PAPER_BLOCK& paper =
        sameAsInput ? pdev->pageLayout.surfacePaper : pdev->pageLayout.devicePaper;
    const DDD_RECORD* record =
        sameAsInput ? pdev->inputPaper.paperRecord : pdev->outputPaper.paperRecord;
    if (ChoosePageStartPaper(paper, record, code, size) != 0) {
        *code = kCustomCode;
        size[0] = paper.width;
        size[1] = paper.height;
    }
}

// Starts an empty side through the normal SendPageStart route, so it is recorded or sent like
// other pages.
int SendBlankSheetStart(RENDER_PDEV* pdev, uint16_t tray) {
    if (!IsValidRenderPdev(pdev) || !EmissionStarted(pdev)) return -1;
    const int colour = pdev->jobSettings.autoColour ? 3 : 1;
    // From header version 0x1020000 on, the page value 0 makes FillPageHeaderRecord set the blank
    // field. Older versions get 1 and the field stays 0.
    pdev->pageEmission.pageValue = pdev->jobSettings.headerVersion >= 0x1020000 ? 0 : 1;
    // Must precede SendPageStart, whose stored entry takes lastTray from the page state.
    SelectPageTray(pdev, tray);
    uint16_t code = 0;
    int32_t tenths[2] = {0, 0};
    LookUpSheetPaper(pdev, &code, tenths);
    // SendPageStart takes millimetres, so 2100 tenths become 210.0 here and SizeTenths turns them
    // back.
    const float size[2] = {tenths[0] / 10.0f, tenths[1] / 10.0f};
    pdev->pageEmission.storeState |= kBlankSheetMark;
    // An empty side names its tray as the pages of its sheet do: a stored
    // page start keeps the tray's low byte, and every page leaves from the
    // store.
    int result = SendPageStart(pdev, colour, tray & 0xFF, code, size);
    // The mark and the page value are reset before the result is looked at, so a failed start does
    // not leave them on the next page.
    pdev->pageEmission.storeState &= ~kBlankSheetMark;
    pdev->pageEmission.pageValue = 2;
    return result != 0 ? -1 : 0;
}

// ---- axis and page commands ----

int SendAxis(RENDER_PDEV* pdev, const PAGE_AXIS* axis) {
    if (!IsValidRenderPdev(pdev) || !axis) return -1;
    const float m[6] = {axis->a, axis->b, axis->c, axis->d, axis->e, axis->f};
    return SetAxisIfChanged(Drawer(pdev), m);
}

int SetPageAxis(RENDER_PDEV* pdev, const PAGE_AXIS* axis) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const uint32_t open = kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen;
    // Outside an open document, started page and open sheet side there is nothing to position;
    // that is a quiet success, not an error.
    if ((pdev->pageEmission.emissionFlags & open) != open) return 0;
    if (Records(pdev, kStoreKindAxis)) {
        if (axis) {
            const float m[6] = {axis->a, axis->b, axis->c, axis->d, axis->e, axis->f};
            // While recording, the matrix goes into the store and the drawer just gets it through
            // CacheAxisOnly. The command itself is sent by ReplayAxisEntry, combined with the
            // page's placement on the sheet.
            WriteStoreControl(pdev->encoder, kEntryAxis, sizeof m, m);
            CacheAxisOnly(Drawer(pdev), m);
        }
        return 0;
    }
    SendAxis(pdev, axis);
    return 0;
}

// Refuses a null axis, which SetPageAxis accepts without recording anything when axes are being
// stored.
int SetPageAxisChecked(RENDER_PDEV* pdev, const PAGE_AXIS* axis) {
    if (!pdev || !axis) return -1;
    return SetPageAxis(pdev, axis);
}

int SendShowPage(RENDER_PDEV* pdev) {
    return IsValidRenderPdev(pdev) ? EmitShowPage(Drawer(pdev)) : -1;
}

int SendEndPage(RENDER_PDEV* pdev) {
    return IsValidRenderPdev(pdev) ? EmitEndPage(Drawer(pdev)) : -1;
}

int ShowPageOrRecord(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !EmissionStarted(pdev)) return -1;
    // The entry has no body; ReplayPageEntries rejects a show-page or end-page entry whose length
    // is not 0.
    if (Records(pdev, kStoreKindShowPage))
        return WriteStoreControl(pdev->encoder, kEntryShowPage, 0, nullptr) == 0 ? 0 : -1;
    return SendShowPage(pdev);
}

int EndPageOrRecord(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !EmissionStarted(pdev)) return -1;
    if (Records(pdev, kStoreKindEndPage))
        return WriteStoreControl(pdev->encoder, kEntryEndPage, 0, nullptr) == 0 ? 0 : -1;
    return SendEndPage(pdev);
}

int SendEndJob(RENDER_PDEV* pdev) {
    return IsValidRenderPdev(pdev) ? EmitEndJob(Drawer(pdev)) : -1;
}

int SendJobStart(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const int32_t d = ReadSettingItem(pdev, 1316, 0) != 0 ? 2 : 0;
    return EmitStartJob(Drawer(pdev), 2, 1, pdev->libraryPageValues[1] & 0xFF, d, 0);
}

int SendSheetAxisAndBorders(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PAGE_AXIS axis;
    // The axis is computed and sent before the borders are drawn; if either step fails, no borders
    // are drawn.
    if (ComputeSheetAxis(pdev, &axis) != 0) return -1;
    if (SendAxis(pdev, &axis) != 0) return -1;
    return DrawPageBorders(pdev, pdev->pageEmission.pagesOnSheet);
}

int DrawPageBorders(RENDER_PDEV* pdev, int count) {
    // The frames are the page decorations' own strokes: styled, inset by half
    // the line width, followed by the identity axis and a fresh drawing state.
    if (!IsValidRenderPdev(pdev) || !pdev->encoder || !Drawer(pdev)) return -1;
    // At most 32 frames are requested, so a count of 40 is passed on as 32.
    return DrawPageFrames(pdev, count < 32 ? count : 32);
}

int SetPatternResolution(RENDER_PDEV* pdev, int32_t value) {
    return IsValidRenderPdev(pdev) ? SetSelectionIfChanged(Drawer(pdev), 1, value) : -1;
}

int SendHeaderExtensionSwitches(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const JOB_SETTINGS& js = pdev->jobSettings;
    // A -1 in either value means the switches are not set: nothing is sent and the call succeeds.
    if (js.headerExtension[0] == -1 || js.headerExtension[1] == -1) return 0;
    // Results are combined with |= so the second switch is sent even if the first fails.
    int r = SetGraphicsModeIfChanged(Drawer(pdev), 1, 1);
    r |= SetAdjustStrokeIfChanged(Drawer(pdev), 0);
    return r != 0 ? -1 : 0;
}

int ShowPageIfManualDuplex(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    return pdev->jobSettings.manualDuplex ? ShowPageOrRecord(pdev) : 0;
}

// ---- replay ----

int ChoosePageColorCode(int* code, int colourFlag, int32_t colourClass) {
    if (!code) return -1;
    // The colour flag wins over the class. Without it, classes 0 and 1 share code 1 and class 2
    // keeps 2; another class fails and leaves `code` unchanged.
    if (colourFlag) {
        *code = 3;
        return 0;
    }
    if (colourClass == 0 || colourClass == 1) {
        *code = 1;
        return 0;
    }
    if (colourClass == 2) {
        *code = 2;
        return 0;
    }
    return -1;
}

int ReadStoredPageColour(RENDER_PDEV* pdev, PAGE_COLOUR_TABLE* table, int32_t* colourClass,
                         int32_t page) {
    if (!IsValidRenderPdev(pdev) || !table || !colourClass) return -1;
    PAGE_STORE_RECORD record{};
    // The outputs are written after the record has been read, so a failed read leaves the caller's
    // values as they were.
    if (GetStoreRecord(pdev->encoder, static_cast<uint32_t>(page), sizeof record, &record) != 0)
        return -1;
    *table = record.colourTable;
    *colourClass = record.colourClass;
    return 0;
}

// Works out the colour code for one stored page or for two combined, and stores the resulting
// table and class in the page state. A negative index means that page is absent.
int PreparePageColour(RENDER_PDEV* pdev, int* code, int32_t page, int32_t other, int colourFlag) {
    if (!IsValidRenderPdev(pdev) || !code) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    if (page < 0 && other < 0) {
        *code = colourFlag ? 3 : 1;
        s.colourTable.count = 0;
        s.colourClass = 1;
        return 0;
    }
    PAGE_COLOUR_TABLE table{};
    int32_t cls = 0;
    int result = 0;
    if (page >= 0 && other >= 0) {
        PAGE_COLOUR_TABLE second{};
        int32_t secondClass = 0;
        result |= ReadStoredPageColour(pdev, &table, &cls, page);
        result |= ReadStoredPageColour(pdev, &second, &secondClass, other);
        // The merged table holds 18 colours at most, the first page's going in first. With 12 and
        // 10 colours, 6 of the second page's are copied; duplicates are not removed.
        const int32_t count = std::clamp(table.count, 0, 18);
        const int32_t more = std::clamp(second.count, 0, 18 - count);
        std::copy_n(second.colours, more, table.colours + count);
        table.count = count + more;
        // One page of class 2 is enough to make the pair class 2.
        cls = cls == 2 || secondClass == 2 ? 2 : 1;
    } else {
        result |= ReadStoredPageColour(pdev, &table, &cls, page >= 0 ? page : other);
    }
    int chosen = 0;
    result |= ChoosePageColorCode(&chosen, colourFlag, cls);
    // For code 2 the number of colours is packed above the low four bits: three colours give 3 *
    // 16 + 2 = 50. With an empty table the code stays 2.
    const bool present = table.count > 0;
    *code = chosen == 2 && present ? table.count * 16 + 2 : chosen;
    s.colourTable = present ? table : PAGE_COLOUR_TABLE{};
    s.colourClass = cls;
    return result != 0 ? -1 : 0;
}

namespace {

int ReplayPageStartEntry(const STORE_CONTROL_HEAD& head, RENDER_PDEV* pdev, bool apply, int colour,
                         uint16_t trayOverride) {
    if (head.length != sizeof(PAGE_START_ENTRY)) return -1;
    PAGE_START_ENTRY entry{};
    // The body is read even when the entry is not applied, so that its bytes are not taken for the
    // next entry.
    if (ReadStoreBytes(pdev->encoder, sizeof entry, &entry) != sizeof entry) return -1;
    if (!apply) return 0;
    // The header takes the tray's low byte, from the caller's override if there is one.
    const uint16_t tray = trayOverride != kNoTrayOverride ? trayOverride & 0xFF : entry.tray;
    pdev->pageLayout.devicePaper = entry.devicePaper;
    pdev->pageEmission.lastTray = entry.lastTray;
    pdev->pageEmission.pageValue = static_cast<int32_t>(entry.pageValue);
    // In a booklet the side already in the page state is kept; otherwise the recorded side is
    // restored for the header's duplex field and the feed decision.
    if (!pdev->jobSettings.booklet) pdev->pageEmission.side = entry.side;
    const float size[2] = {entry.customWidth, entry.customHeight};
    // The feed is decided for the page's own tray, as when the page was
    // started, not for the tray the job's settings name by the time the page
    // is sent again: the caller's tray, else the tray the page start selected
    // (kept whole beside the entry's low byte).
    const uint16_t layoutTray = pdev->pageLayout.tray;
    // With entry tray 3 and lastTray 0x0103 the low bytes agree, so the feed is decided for
    // 0x0103. If they differ, the one-byte tray is used.
    if (trayOverride != kNoTrayOverride)
        pdev->pageLayout.tray = trayOverride;
    else
        pdev->pageLayout.tray = (entry.lastTray & 0xFF) == entry.tray ? entry.lastTray : tray;
    const int filled =
        FillPageHeaderRecord(size, pdev, colour, tray, entry.paperCode, entry.pageValue);
    // The layout tray is replaced just for the header fill and goes back before the result is
    // checked, so a failure does not leave the page's tray in the layout.
    pdev->pageLayout.tray = layoutTray;
    if (filled != 0) return -1;
    return SendPageStartCommand(size, pdev, colour, tray, entry.paperCode);
}

int ReplayAxisEntry(const STORE_CONTROL_HEAD& head, RENDER_PDEV* pdev, bool apply,
                    const PAGE_AXIS* axis) {
    float m[6];
    // The body must be exactly six floats. An axis has to be passed even when the entry will be
    // skipped.
    if (head.length != sizeof m || !axis) return -1;
    if (ReadStoreBytes(pdev->encoder, sizeof m, m) != sizeof m) return -1;
    if (!apply) return 0;
    PAGE_AXIS composed;
    // The stored matrix is the first factor and the page's placement the second. Matrix products
    // depend on order, so swapping them would move and scale the page differently.
    MultiplyAxis(&composed, PAGE_AXIS{m[0], m[1], m[2], m[3], m[4], m[5]}, *axis);
    return SendAxis(pdev, &composed);
}

}  // namespace

// Alternates between playing stored drawing commands and handling the control entry that follows
// them. `flags` chooses which kinds of control entry are sent again; the others are still read and
// checked. The first failure ends the loop.
int ReplayPageEntries(RENDER_PDEV* pdev, int32_t page, uint32_t flags, int colour,
                      const PAGE_AXIS* axis, uint16_t tray) {
    if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
    PDL_ENCODER* e = pdev->encoder;
    int answer = -1;
    if (page >= 0 && IsStoreOpen(e) && BeginPageReplay(e, static_cast<uint32_t>(page)) == 0)
        answer = 0;
    // Clears the drawer's axis-valid flag for the replay and keeps the old value, which is put
    // back on every way out of the loop.
    const uint32_t saved = SetAxisValidFlag(Drawer(pdev), 0);
    uint8_t buffer[1024];
    while (answer == 0) {
        if (PlayStoredCommands(e, sizeof buffer, buffer) != 0) {
            answer = -1;
            break;
        }
        STORE_CONTROL_HEAD head{};
        const int r = ReadControlEntry(e, &head);
        // The page-end mark is the normal way out and leaves the answer at 0.
        if (r == kStorePageEnd) break;
        if (r != 0) {
            answer = -1;
            break;
        }
        switch (head.code) {
            case kEntryPageStart:
                answer = ReplayPageStartEntry(head, pdev, flags & kReplayPageStart, colour, tray);
                break;
            case kEntryShowPage:
                if (head.length != 0)
                    answer = -1;
                else if (flags & kReplayShowPage)
                    answer = SendShowPage(pdev);
                break;
            case kEntryEndPage:
                if (head.length != 0)
                    answer = -1;
                else if (flags & kReplayEndPage)
                    answer = SendEndPage(pdev);
                break;
            case kEntryAxis:
                answer = ReplayAxisEntry(head, pdev, flags & kReplayAxis, axis);
                break;
            default:
                // An unknown entry code fails the page instead of being skipped.
                answer = -1;
                break;
        }
    }
    // A replay that stopped early leaves no reading open on the store.
    if (e->cursor.state == 1) CursorEndRead(&e->cursor);
    SetAxisValidFlag(Drawer(pdev), saved);
    return answer;
}

// Replays the entries of `page`; `other` contributes just its colours through PreparePageColour. A
// store that is not recording has nothing to replay, which counts as success.
int ReplayStoredPage(RENDER_PDEV* pdev, int32_t page, uint32_t flags, const PAGE_AXIS* axis,
                     int32_t other, int colourFlag, uint16_t tray) {
    if (!IsValidRenderPdev(pdev) || !EmissionStarted(pdev)) return -1;
    if (!(pdev->pageEmission.storeState & kStoreRecording)) return 0;
    // Naming the same page twice is refused, while -1 for both passes because the index is then
    // negative.
    if (static_cast<int16_t>(page) >= 0 && page == other) return -1;
    int colour = 0;
    int r = PreparePageColour(pdev, &colour, page, other, colourFlag);
    // The replay runs even if the colour could not be prepared; either failure makes the result
    // -1.
    r |= ReplayPageEntries(pdev, page, flags, colour, axis, tray);
    return r != 0 ? -1 : 0;
}

// Sends the page being recorded straight away, allowed while no page is stored yet. The store page
// is finished if still closed, replayed with its page start but without show or end, and then
// abandoned. The |= chain makes sure AbortStoredPage is reached after an earlier failure.
int EmitClosedPageNow(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || pdev->pageEmission.storedCount != 0) return -1;
    int r = 0;
    if ((pdev->pageEmission.storeState & kStoreClosed) == kStoreClosed)
        r |= FinishStoredPage(pdev, pdev->pageEmission.pageNumber);
    r |= ReplayStoredPage(pdev, pdev->pageEmission.firstStoredPage, kReplayPageStart, nullptr, -1,
                          0, kNoTrayOverride);
    r |= AbortStoredPage(pdev);
    return r != 0 ? -1 : 0;
}

int FlushClosedPage(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const uint32_t open =
        kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen | kPageHasContent;
    // The document, the emission, the sheet side and page content must all be open or present;
    // unlike in SetPageAxis, a missing one is an error here.
    if ((pdev->pageEmission.emissionFlags & open) != open) return -1;
    const PAGE_STATE& s = pdev->pageEmission;
    // A page start that could not be sent fails the drawing call that needed it.
    if ((s.storeState & kStoreClosed) == kStoreClosed && !(s.storeState & 0x2) &&
        s.colourClass != 0 && s.colourTable.count == 0)
        return EmitClosedPageNow(pdev);
    return 0;
}

// ---- job-level values ----

uint16_t GetPatternResolution(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return 200;
    // Item 386 decides the source: at 1 the value is setting 14, otherwise item 348. Just the low
    // 16 bits count, and if they are 0 the result is 200, the same as for an invalid device.
    const int32_t value = (GetEffectiveItemValue(pdev, 386, 3, 2) & 0xFFFF) == 1
                              ? ReadSettingItem(pdev, 14, 0)
                              : static_cast<int32_t>(GetEffectiveItemValue(pdev, 348, 3, 2));
    return (value & 0xFFFF) == 0 ? 200 : static_cast<uint16_t>(value);
}

int QueryDeviceCapability(RENDER_PDEV* pdev, uint32_t capability, int* flag) {
    if (!IsValidRenderPdev(pdev) || !flag) return -1;
    *flag = IsCapabilitySupported(pdev->pdevObject, capability) == 1 ? 1 : 0;
    return 0;
}

int GetTrayDeviceCode(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t tray, uint8_t* code) {
    if (!ddd || !cdd || !code) return -1;
    uint16_t type = 0, key = tray, value = 0;
    DDD_RECORD* record = nullptr;
    if (ddd_QueryRecord(true, ddd, cdd, 0x8002, &key, &type, &record) != 0 || !record) return -1;
    // The record must be of type 5 and yield a word, whose low byte becomes the code. `code` is
    // written on success alone, and the record is freed in both cases.
    const int r = record->type == 5 && ddd_GetListRecordWord(record, &value) == 0 ? 0 : -1;
    if (r == 0) *code = static_cast<uint8_t>(value);
    ddd_FreeRecord(&record, 0xFFFF);
    return r;
}

// ---- cover sheet ----

int WriteCoverSheetFile(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    // The database's resource file (a bare name of the driver's folder).
    HANDLE file = OpenResourceFile(pdev);
    // Both a null handle and INVALID_HANDLE_VALUE are treated as a failed open.
    if (file == INVALID_HANDLE_VALUE || !file) return -1;
    std::vector<uint8_t> chunk(kCoverChunk);
    int result = 0;
    for (;;) {
        // The file is read to its end (a read of 0 or -1 closes it) even
        // after a write failed.
        const int32_t read = ReadFileChunk(file, kCoverChunk, chunk.data());
        if (read < 0) return -1;
        if (read == 0) break;
        // After the first failed write the remaining chunks are read but not written, and that
        // first error is returned.
        if (result == 0) result = WriteStoreData(pdev, static_cast<uint32_t>(read), chunk.data());
    }
    return result;
}

int WriteCoverSheetText(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    const int32_t size = MeasureNameBlock(pdev);
    // A measured size of 0 means there is no text to add, which is success; a negative size is an
    // error.
    if (size == 0) return 0;
    if (size < 0) return -1;
    std::vector<uint8_t> block(static_cast<size_t>(size), 0);
    if (WriteNameBlock(pdev, block.data(), static_cast<uint32_t>(size)) <= 0) return 0;
    // The zero-filled block is written at its full measured size, not at the length WriteNameBlock
    // reports.
    return WriteStoreData(pdev, static_cast<uint32_t>(size), block.data());
}

int WriteCoverSheetRecord(RENDER_PDEV* pdev, const BYTE* destination) {
    if (!IsValidRenderPdev(pdev) || !destination) return -1;
    FAX_COVER_ITEMS cover;
    FAX_SENDER_ITEMS sender;
    PAPER_BLOCK paper;
    // Cover items, paper and sender items are all read before the combined result is checked; one
    // failure stops the record before anything is allocated.
    int r = ReadFaxCoverItems(pdev, &cover);
    r |= GetCoverSheetPaper(pdev, &paper);
    r |= ReadFaxSenderItems(pdev, &sender);
    if (r != 0) return -1;
    TEXT_ITEM* items = nullptr;
    int rows = 0;
    const HMODULE strings = pdev->core ? pdev->core->GetResourceModule() : nullptr;
    if (!BuildTextItemBlock(destination, &cover, &sender, strings, &items, &rows)) return -1;
    const int32_t size = MeasureTextBlock(items, static_cast<uint32_t>(rows));
    // Starts as a failure, so an empty measurement or a failed text write gives -1 without a
    // separate branch.
    int result = -1;
    if (size > 0) {
        // The block goes out at its measured size: the bytes the text did
        // not take (double-byte characters) stay zero, which the device skips.
        std::vector<uint8_t> block(static_cast<size_t>(size), 0);
        FONT_CONTEXT font;
        if (WriteTextBlock(items, static_cast<uint32_t>(rows), pdev, &font, block.data(),
                           static_cast<uint32_t>(size)) >= 0)
            result = WriteStoreData(pdev, static_cast<uint32_t>(size), block.data());
    }
    // The item block from BuildTextItemBlock belongs to this function and is released whether or
    // not the text was written.
    GlobalFree(items);
    return result;
}

// Releases the document's objects and resets their pointers, so a second call finds them empty.
// The device itself stays usable for another document.
int FreeDocumentObjects(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    int result = 0;
    if (RENDER_OUTPUT_STATE* state = OutputStateOf(pdev)) {
        ClearDocumentOutput(state);
        if (FreeBandSpool(&state->bandSpool, &state->bands) != 0) result = -1;
        state->scratch = nullptr;
    }
    // The pending document is just forgotten here; this function does not free it.
    if (pdev->jobIdPair.pendingDocument) {
        pdev->jobIdPair.pendingDocument = nullptr;
    }
    DestroyDrawer(pdev->drawing.drawer);
    pdev->drawing.drawer = nullptr;
    if (pdev->faxData[1]) result = FreeFaxData(pdev);
    if (pdev->jobInfo) {
        FreeJobInfoComment(pdev->jobInfo);
        pdev->jobInfo = nullptr;
    }
    // The block's data is freed before the entry is reset to zero length and null, as the pointer
    // would otherwise be lost.
    if (pdev->markingBlocks[0].data) GlobalFree(pdev->markingBlocks[0].data);
    pdev->markingBlocks[0] = {0, nullptr};
    pdev->markingValue = 0;
    return result;
}
