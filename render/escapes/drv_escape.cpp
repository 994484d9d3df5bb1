/*
 * Answers the escape calls that reach the driver through HandleDrvEscape. That entry finds the
 * RENDER_PDEV, turns a support query into the number asked about, and hands both to Dispatch,
 * which answers the standard escapes, passes 0x1071 to 0x1086 to HandlePrivateJobEscape and sends
 * the named 0x50xx numbers to PageLayerEscape. State lives on the pdev between calls, so order
 * matters: the page information answer stores the sheet number that 0x500d and 0x5006 report
 * later, and stamp mode saves the axis that header mode sets again. Answers are 1 for done, 0 for
 * not supported and -1 for refused.
 */
#include "render/escapes/drv_escape.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/jobheader/render_escape_codes.h"
#include "platform/base/lasterror.h"
#include "platform/kernel/heapapi.h"
#include "render/devicedb/device_utils.h"
#include "render/drawing/drawer.h"
#include "render/drawing/image_band.h"
#include "render/drawing/page_transform.h"
#include "render/drawing/path_convert.h"
#include "render/escapes/escape_fields.h"
#include "render/escapes/private_job_escapes.h"
#include "render/host/render_trace.h"
#include "render/job/page_records.h"
#include "render/job/page_sequence.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"
#include "render/settings/state_helpers.h"

namespace {

constexpr ULONG kQueryEscSupport = 8;
constexpr uint16_t kSetCopyCount = 17;
constexpr uint16_t kPassThrough = 19;
constexpr uint16_t kGetTechnology = 20;
constexpr ULONG kTechnologyAnswer = 4209;
// Leaves HandleDrvEscape as a ULONG, so a caller that compares unsigned sees 0xFFFFFFFF.
constexpr int kRefused = -1;

// The table does more than serve the trace: Dispatch accepts a 0x50xx number only when it has a
// row here, so removing a row also turns that escape off.
struct EscapeName {
    uint16_t number;
    const char* name;
};
// Searched in this order.
constexpr EscapeName kNames[] = {
    {20, "GETTECHNOLOGY"},
    {0x1071, "PESC_PRIVATEGATE"},
    {0x1072, "PESC_DIRECT_BLT"},
    {0x1073, "PESC_SET_PAGE_COLORMODE"},
    {0x1074, "PESC_LAYOUT"},
    {0x1078, "PESC_VTG_INTERACTION"},
    {0x1080, "PESC_JOBOWNER"},
    {0x1081, "PESC_ACCOUNTID"},
    {0x1082, "PESC_JOBOWNERPASSWORD"},
    {0x1083, "PESC_BILLINGID"},
    {0x1084, "PESC_BILLINGIDPASSWORD"},
    {0x1085, "PESC_LOGINNAME"},
    {0x1086, "PESC_DOCNAME"},
    {17, "SETCOPYCOUNT"},
    {0x5001, "ZLTESC_GETPAGEINFO"},
    {0x5003, "ZLTESC_GETSETSTAMPMODE"},
    {0x5004, "ZLTESC_SETPAPEROFFSET"},
    {0x5006, "ZLTESC_GETHEADERFOOTER"},
    {0x5007, "ZLTESC_SETHEADERFOOTER"},
    {0x5008, "ZLTESC_GETSETHEADERMODE"},
    {0x500d, "ZLTESC_GETHEADERFOOTERPAGENUM"},
    {0x5028, "ZLTESC_GETPESC_STATUS"},
    {0x5029, "ZLTESC_SETPESC_STATUS"},
    {0x502b, "ZLTESC_DISABLEFORMFILE"},
    {0x502e, "ZLTESC_GET_VTGDATA"},
    {0x5033, "ZLTESC_SET_JOBOWNERINFO"},
    {0x5034, "ZLTESC_GET_JOBOWNERINFO"},
    {0x5043, "ZLTESC_GET_JOBID"},
    {0x5044, "ZLTESC_GETSETCALLSTARTPAGE"},
    {19, "PASSTHROUGH"},
};
// Adding or removing a row fails to compile until this count is changed as well.
static_assert(std::size(kNames) == 30);

using escfield::I32;
using escfield::U16;
void WriteI32(void* at, int32_t v) {
    escfield::Put(at, v);
}
void WriteU16(void* at, uint16_t v) {
    escfield::Put(at, v);
}
void WriteF32(void* at, float v) {
    escfield::Put(at, v);
}

// An optional 4-byte input: present only with exactly 4 bytes.
bool OptionalInput(ULONG inSize, const void* in, int32_t* value) {
    // On false the target is left untouched, so callers preset it to 0 and a missing input then
    // acts like an explicit 0 unless they test the result.
    if (!in || inSize != 4) return false;
    *value = I32(in);
    return true;
}

bool SheetOpen(const RENDER_PDEV* pdev) {
    const uint32_t open = kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen;
    // Comparing with the whole mask demands all three flags; a plain non-zero test would pass with
    // just one of them set.
    return (pdev->pageEmission.emissionFlags & open) == open;
}

int32_t TenthMmToUnits(int32_t t) {
    // A tenth of a millimetre is 100 microns: 254 becomes 25400 microns, one inch.
    return MicronsToUnits(t * 100);
}
// 1/18432 inch to pixels at `resolution`, signed.
float UnitsToPixelsF(int32_t u, int32_t resolution) {
    // The inner cast drops the fraction toward zero, so the float holds whole pixels: 100 units at
    // 600 give 3.26 and return 3, and -100 return -3.
    return static_cast<float>(
        static_cast<int32_t>(static_cast<float>(u) * static_cast<float>(resolution) / 18432.0f));
}
float TenthMmToPixelsX(const PAGE_LAYOUT& l, float t) {
    // Starts at 0 so that a conversion that writes nothing yields 0 rather than an undefined
    // value.
    float out = 0;
    TenthMmToPixelsByAxis(&l, &out, t, 1);
    return out;
}

HEADER_FOOTER_BLOCK* HeaderFooter(RENDER_PDEV* pdev) {
    // The pdev holds the block as an untyped pointer. This cast must name the type that
    // EscSetHeaderFooter allocates, because FreeHeaderFooterBlock deletes through it.
    return static_cast<HEADER_FOOTER_BLOCK*>(pdev->headerFooterBlock);
}

// The part's first element is non-zero: it is to be copied.
bool PartGiven(const BYTE* record, size_t offset) {
    // A part that starts with zero is skipped rather than cleared, so what an earlier record
    // stored for it stays.
    return U16(record + offset) != 0;
}

// Copies `size` bytes into part `index` (made on first use); false when it
// cannot be had.
bool StorePart(HEADER_FOOTER_BLOCK* block, int index, const BYTE* from, size_t size,
               size_t at = 0) {
    if (!block->parts[index]) {
        // The trailing parentheses zero the whole part, so bytes that a shorter or later copy does
        // not reach read as 0.
        block->parts[index] = new (std::nothrow) BYTE[kHeaderFooterPartSizes[index]]();
        if (!block->parts[index]) return false;
    }
    // Nothing checks the range here: the caller must keep at + size within
    // kHeaderFooterPartSizes[index].
    std::memcpy(block->parts[index] + at, from, size);
    return true;
}

// The user name setting that replaces part B, or null to keep the record's.
const WCHAR* PartBReplacement(RENDER_PDEV* pdev) {
    // Mode selects the group of items consulted below: 5164 and 5127 for 0, 5165 and 5178
    // otherwise.
    const intptr_t mode = GetEffectiveItemValue(pdev, 5163, 1, 4);
    uint16_t textItem = 0;
    auto item = [&](uint16_t n) { return GetEffectiveItemValue(pdev, n, 1, 4); };
    // With this capability a value of 1 in the first item wins and leads to text item 5174, and
    // any non-zero mode uses the second group. Without it only modes 0 and 1 can name a
    // replacement, and 5174 is never chosen.
    if (IsCapabilitySupported(pdev->pdevObject, 0x2000000)) {
        if (mode == 0)
            textItem = item(5164) == 1 ? 5174 : item(5127) == 7 ? 5121 : 0;
        else
            textItem = item(5165) == 1 ? 5174 : item(5178) == 7 ? 5150 : 0;
    } else if (mode == 0 && item(5127) == 7) {
        textItem = 5121;
    } else if (mode == 1 && item(5178) == 7) {
        textItem = 5150;
    }
    if (!textItem) return nullptr;
    const WCHAR* text = GetItemText(pdev, textItem);
    // An empty setting counts as no replacement, so the name from the record survives.
    return text && text[0] ? text : nullptr;
}

}  // namespace

const char* GetEscapeName(uint32_t number) {
    // Only the low 16 bits are compared, so 0x15001 finds the row of 0x5001.
    for (const EscapeName& row : kNames)
        if (row.number == (number & 0xFFFF)) return row.name;
    return nullptr;
}

void FreeHeaderFooterBlock(RENDER_PDEV* pdev) {
    if (!pdev) return;
    if (HEADER_FOOTER_BLOCK* block = HeaderFooter(pdev)) {
        // Parts that were never stored are null, which delete[] accepts.
        for (BYTE* part : block->parts) delete[] part;
        delete block;
    }
    // Clearing the pointer makes a second call harmless and lets the next EscSetHeaderFooter build
    // a new block.
    pdev->headerFooterBlock = nullptr;
}

// ---- standard escapes ----

int EscSetCopyCount(const void* in, ULONG inSize, RENDER_PDEV* pdev, void* out, ULONG outSize) {
    if (!in || inSize < 4) return kRefused;
    uint32_t requested;
    std::memcpy(&requested, in, 4);
    uint16_t maximum = 0;
    RenderDeviceBridge* bridge = pdev->core ? pdev->core->GetDeviceBridge() : nullptr;
    // A failed query counts as maximum 0, which means no limit is known; the request is then
    // ignored and the count already held stays.
    if (GetMaxCopies(bridge, &maximum) != 0) maximum = 0;
    // The request is compared unsigned. With a maximum of 99, a request of 150 gives 99, and -1
    // reads as a huge number and also gives 99. A request of 0 passes here and is raised to 1 on
    // the next line.
    if (maximum != 0) pdev->copyCount = std::min<uint32_t>(requested, maximum);
    if (pdev->copyCount < 1) pdev->copyCount = 1;
    // The caller gets the count really in force, after limiting, not the one it asked for.
    if (out && outSize >= 4) std::memcpy(out, &pdev->copyCount, 4);
    const uint16_t low = static_cast<uint16_t>(pdev->copyCount);
    // The settings item keeps its own 16-bit copy of the count, so it is updated together with the
    // pdev to keep the two in step.
    SetSettingItemValue(pdev, 12, 2, 2, &low);
    return 1;
}

// ---- page information ----

int EscGetPageInfo(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out) {
    if (!out || outSize != Qzpf::kPagePlaceRecordSize) return kRefused;
    int32_t F = 0;
    OptionalInput(inSize, in, &F);
    BYTE* record = static_cast<BYTE*>(out);
    // Without an open sheet side the call still succeeds, with a record of zeros: no marks to draw
    // and empty rectangles.
    if (!SheetOpen(pdev)) {
        std::memset(record, 0, Qzpf::kPagePlaceRecordSize);
        return 1;
    }
    const JOB_SETTINGS& js = pdev->jobSettings;
    const PAGE_LAYOUT& l = pdev->pageLayout;
    PAGE_STATE& s = pdev->pageEmission;
    const uint32_t N = js.nup;
    // Guards the remainder operations below against division by zero.
    if (N == 0) return kRefused;
    uint32_t S = s.pageNumber;
    uint32_t P = s.pageCount;
    uint32_t r;
    // F == 0 asks about the page after those counted, any other value about the pages counted so
    // far. With N = 4 and 3 pages counted, F == 0 makes P = 4 and r = 0, so the side fills and S
    // goes up by one. The counters stop at 0xFFFF instead of wrapping to 0.
    if (F == 0) {
        if (P != 0xFFFF) ++P;
        r = P % N;
        if (r == 0 && S != 0xFFFF) ++S;
    } else {
        r = P % N;
        // A remainder means a side is begun but not full, so it counts as one more: 3 pages at N =
        // 4 add one to S, while 4 pages leave it alone.
        if (r != 0 && S != 0xFFFF) ++S;
    }
    // The headers and footers drawn after this answer show the sheet side's
    // number (0x500d, 0x5006).
    s.headerFooterPage = static_cast<uint16_t>(S);
    const bool hasContent = (s.emissionFlags & kPageHasContent) != 0;
    // The side counts as finished when its last place is filled and, if empty pages are dropped,
    // something was drawn on it.
    const bool last = r == 0 && (js.dropEmptyPages == 0 || hasContent);
    int32_t pageMark = F == 0 ? 1 : 0;
    // The two kinds of call share out the sheet mark: F == 0 marks a side that this page
    // completes, the other kind marks one left partly filled. A full side is therefore not marked
    // a second time by the closing call.
    int32_t sheetMark = F == 0 ? last : !last;
    const int32_t sheetFlag = js.annotation[0], pageFlag = js.annotation[1],
                  firstOnly = js.annotation[2];
    if (!(pageFlag && hasContent && (firstOnly == 0 || P == 1))) pageMark = 0;
    if (!(s.emissionFlags & kPageDrawnOn)) sheetMark = 0;
    int32_t headerFooter = 0;
    if (sheetMark) {
        // Taken before the sheet mark may be cleared below, so headers and footers are still
        // reported when the sheet annotation is off or limited to the first sheet.
        headerFooter = js.headerFooter;
        if (!(sheetFlag && (firstOnly == 0 || S == 1))) sheetMark = 0;
    }
    const int32_t D = static_cast<int32_t>(GetEffectiveItemValue(pdev, 20, 2, 2));
    int16_t mL = 0, mR = 0, mT = 0, mB = 0;
    // When neither condition holds the margins stay 0, and the page rectangle becomes the whole
    // input paper.
    if (pageMark || js.layoutHeader) {
        const PAPER_BLOCK& p = l.surfacePaper;
        const int16_t X0 = p.left, Y0 = p.top;
        if (l.sheetOrientation == 0) {
            mL = static_cast<int16_t>(p.marginLeft - X0);
            mR = static_cast<int16_t>(p.marginRight - X0);
            mT = static_cast<int16_t>(p.marginTop - Y0);
            mB = static_cast<int16_t>(p.marginBottom - Y0);
        } else {
            // On a turned sheet the edges change roles: bottom supplies the left margin, top the
            // right, left the top and right the bottom.
            mL = static_cast<int16_t>(p.marginBottom - Y0);
            mR = static_cast<int16_t>(p.marginTop - Y0);
            mT = static_cast<int16_t>(p.marginLeft - X0);
            mB = static_cast<int16_t>(p.marginRight - X0);
        }
    }
    // The logical page is the surface the application draws on: the input
    // paper; the sheet area its imageable rectangle.
    const PAPER_INFO& paper = pdev->inputPaper;
    // Entries 0 to 3 are the page rectangle and 4 to 7 the sheet area, each as left, top, right,
    // bottom. The code below relies on these positions.
    float f[8] = {
        UnitsToPixelsF(0 + TenthMmToUnits(mL), D),
        UnitsToPixelsF(0 + TenthMmToUnits(mT), D),
        UnitsToPixelsF(paper.width - TenthMmToUnits(mR), D),
        UnitsToPixelsF(paper.height - TenthMmToUnits(mB), D),
        UnitsToPixelsF(paper.imageableLeft, D),
        UnitsToPixelsF(paper.imageableTop, D),
        UnitsToPixelsF(paper.imageableRight, D),
        UnitsToPixelsF(paper.imageableBottom, D),
    };
    if (l.bookletCover && s.headerMode) {
        const float a = TenthMmToPixelsX(l, l.devicePaper.printableWidth);
        const float b = TenthMmToPixelsX(l, l.devicePaper.printableHeight);
        float k = 0;
        // No scale without a printable area: the sheet area stays as it is.
        if (FitHalfSheetScale(&k, a, b) == 0 && k > 0) {
            // All four edges are copied first because the new f[7] and f[6] are computed from the
            // old values.
            const int32_t left = static_cast<int32_t>(f[4]), top = static_cast<int32_t>(f[5]),
                          right = static_cast<int32_t>(f[6]), bottom = static_cast<int32_t>(f[7]);
            // The axes trade places: the bottom edge comes from the width and the right edge from
            // half the height, both divided by k. With left 100, top 50, right 1100, bottom 1450
            // and k = 0.5, f[7] is 100 + 1000 / 0.5 = 2100 and f[6] is 50 + 700 / 0.5 = 1450.
            f[7] = static_cast<float>(left) + static_cast<float>(right - left) / k;
            f[6] = static_cast<float>(top) +
                   ((static_cast<float>(top + bottom) * 0.5f) - static_cast<float>(top)) / k;
            if (l.bookletCoverPages)
                f[6] = static_cast<float>(static_cast<int32_t>(f[6])) -
                       TenthMmToPixelsX(l, l.gutter) / k;
            if (l.creep && l.creepMargin)
                f[6] = static_cast<float>(static_cast<int32_t>(f[6])) -
                       TenthMmToPixelsX(l, l.creepMarginSize) / k;
        }
    }
    // Done last, since the booklet step above indexes the edges in their unswapped order. Only the
    // sheet area is swapped, not the page rectangle.
    if (IsSheetRotated(pdev) == 1) {
        std::swap(f[4], f[5]);
        std::swap(f[6], f[7]);
    }
    WriteI32(record, sheetMark);
    WriteI32(record + 4, pageMark);
    WriteI32(record + 8, headerFooter);
    // Three 4-byte integers take bytes 0 to 11, so the eight floats fill bytes 12 to 43.
    for (int i = 0; i < 8; ++i) WriteF32(record + 12 + 4 * i, f[i]);
    return 1;
}

// ---- the stamp and header layers ----

int EscGetSetStampMode(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out) {
    const JOB_SETTINGS& js = pdev->jobSettings;
    if (out && outSize == 4) {
        // Answered before any change, so a caller that passes both buffers gets the previous state
        // and can put it back later.
        const int32_t value = pdev->stampMode ? (js.annotation[0] || js.annotation[1] ? 1 : 0)
                                              : pdev->pageEmission.headerMode;
        WriteI32(out, value);
    }
    int32_t mode = 0;
    // No valid input means the call was only a question, and the layer mode stays as it is.
    if (!OptionalInput(inSize, in, &mode)) return 1;
    int r = 0;
    if (mode == 1) {
        const PAGE_LAYOUT& l = pdev->pageLayout;
        const bool clip = (js.layoutHeader && js.annotation[0]) ||
                          (l.layoutOrder == 2 && js.annotation[1]) ||
                          (js.nup > 1 && js.annotation[1]);
        if (clip) {
            const int32_t pw = l.surfacePaper.printableWidth, ph = l.surfacePaper.printableHeight;
            int32_t width, height;
            if (l.sheetOrientation == 0) {
                // Sizes in tenths of a millimetre become pixels, 254 of them to the inch: 2100 at
                // 600 gives 4960, with the fraction dropped. Multiplying first keeps the
                // precision.
                width = pw * l.resolutionX / 254;
                height = ph * l.resolutionY / 254;
            } else {
                // On a turned sheet the sides swap, and each keeps the resolution of its own axis.
                width = ph * l.resolutionY / 254;
                height = pw * l.resolutionX / 254;
            }
            PDL_DRAWER* d = pdev->drawing.drawer;
            // The axis is saved before the layer changes it, and EscGetSetHeaderMode sets it
            // again. A missing drawer adds -1 to r, but the later steps still run, and any failure
            // turns the final answer into a refusal.
            r |= d ? GetCurrentAxis(d, pdev->savedAxis) : -1;
            r |= d ? EmitInitClip(d) : -1;
            // The clip cache no longer knows the device's clip: the next
            // drawing's clip is sent without InitClip, narrowing the layer's.
            pdev->clip.state = CLIP_STATE_NONE;
            r |= d ? SetRectangleClip(d, RECTL{0, 0, width, height}) : -1;
        }
        r |= SetLayerMode(pdev, 1, 0);
    } else {
        r |= SetLayerMode(pdev, 0, 0);
    }
    return r != 0 ? kRefused : 1;
}

// Works like the stamp escape except that a missing input is not a mere question: it counts as
// mode 0 and switches both layers off.
int EscGetSetHeaderMode(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out) {
    if (out && outSize == 4) WriteI32(out, pdev->pageEmission.headerMode);
    int32_t mode = 0;
    OptionalInput(inSize, in, &mode);
    int r = 0;
    if (mode == 1) {
        // These settings are among those for which EscGetSetStampMode saves the axis, so that
        // escape has to come first for savedAxis to hold a current value.
        if (pdev->jobSettings.layoutHeader && pdev->jobSettings.annotation[0]) {
            const float* a = pdev->savedAxis;
            const PAGE_AXIS axis{a[0], a[1], a[2], a[3], a[4], a[5]};
            r |= SetPageAxis(pdev, &axis);
        }
        r |= SetLayerMode(pdev, 0, 1);
    } else {
        r |= SetLayerMode(pdev, 0, 0);
    }
    return r != 0 ? kRefused : 1;
}

int EscSetPaperOffset(RENDER_PDEV* pdev, ULONG inSize, const void* in) {
    // Another size is ignored (and answered 1), as the sender expects.
    if (!in || inSize != 8) return 1;
    const int32_t x = I32(in), y = I32(static_cast<const BYTE*>(in) + 4);
    int r = 0;
    PAGE_STATE& s = pdev->pageEmission;
    // Content and bands are dealt with before any axis is set, so whatever these calls send is
    // still placed by the old axis.
    if (!(s.emissionFlags & kPageHasContent)) r |= EnsurePageContent(pdev);
    FlushBandsForEscape(pdev);
    const JOB_SETTINGS& js = pdev->jobSettings;
    const PAGE_LAYOUT& l = pdev->pageLayout;
    const int rotated = IsSheetRotated(pdev);
    PAGE_AXIS axis;
    // For a stamp on a booklet cover the axis is first set without offset and the logical page is
    // clipped under it; the axis with the real offset follows below.
    if (l.bookletCover && js.annotation[0] && pdev->stampMode) {
        r |= ComputeOverlayAxis(pdev, &axis, 0, 0, rotated);
        const int32_t saved = s.secondFlags;
        // The extra flags apply to this one SetPageAxis call and are restored right after it, so
        // later axis changes do not see them.
        s.secondFlags |= 0x180;
        r |= SetPageAxis(pdev, &axis);
        s.secondFlags = saved;
        RECTL rect{};
        if (GetLogicalPageRect(pdev, &rect, 0) == 0 && pdev->drawing.drawer) {
            LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
            // The clip is given in the turned coordinates of the axis just set, so width and
            // height trade places.
            if (rotated == 1) std::swap(w, h);
            r |= SetRectangleClip(pdev->drawing.drawer, RECTL{0, 0, w, h});
        } else {
            r = -1;
        }
    }
    r |= ComputeOverlayAxis(pdev, &axis, x, y, rotated);
    if (l.bookletCover && s.headerMode) {
        const int32_t saved = s.secondFlags;
        s.secondFlags |= 0x80;
        r |= SetPageAxis(pdev, &axis);
        s.secondFlags = saved;
    } else {
        // Outside the booklet header case the axis goes straight to the drawer, without the
        // page-level handling or the temporary flag.
        const float m[6] = {axis.a, axis.b, axis.c, axis.d, axis.e, axis.f};
        r |= pdev->drawing.drawer ? SetAxisIfChanged(pdev->drawing.drawer, m) : -1;
    }
    // With both settings on, the clip that stamp mode set up must stay in force. Otherwise it is
    // reset, and the cached state with it, so that the next drawing does not rely on a clip the
    // device has dropped.
    if (!(js.layoutHeader && js.annotation[0])) {
        r |= pdev->drawing.drawer ? EmitInitClip(pdev->drawing.drawer) : -1;
        pdev->clip.state = CLIP_STATE_NONE;
    }
    return r != 0 ? kRefused : 1;
}

// ---- the header/footer record ----

int EscSetHeaderFooter(RENDER_PDEV* pdev, ULONG inSize, const void* in) {
    if (!in || inSize != Qzpf::kHeaderFooterRecordSize) return kRefused;
    // Parts start at bytes 16, 144, 210, 734 and 756. The integers before byte 16 and the page
    // number at 732 are not read here, because EscGetHeaderFooter fills them from the job and page
    // state.
    const BYTE* rec = static_cast<const BYTE*>(in);
    if (!pdev->headerFooterBlock) {
        pdev->headerFooterBlock = new (std::nothrow) HEADER_FOOTER_BLOCK();
        if (!pdev->headerFooterBlock) return kRefused;
    }
    HEADER_FOOTER_BLOCK* block = HeaderFooter(pdev);
    // A part that cannot be stored turns the answer into a refusal, but the remaining parts are
    // still tried and those already stored are kept.
    int answer = 1;
    if (PartGiven(rec, 16) && !StorePart(block, 0, rec + 16, 128)) answer = kRefused;
    if (PartGiven(rec, 144)) {
        // Part B: the user name, or the setting that replaces it (its first
        // 32 characters and the value after them, read within its length).
        BYTE b[66] = {};
        std::memcpy(b, rec + 144, 64);
        std::memcpy(b + 64, rec + 208, 2);
        if (const WCHAR* text = PartBReplacement(pdev)) {
            std::memset(b, 0, sizeof b);
            size_t n = 0;
            while (n < 33 && text[n]) ++n;
            // A three-character name copies 6 bytes into the zeroed buffer. A long one stops at 33
            // units, which is 66 bytes and fills b exactly.
            std::memcpy(b, text, std::min<size_t>(n, 33) * 2);
        }
        if (!StorePart(block, 1, b, 66)) answer = kRefused;
    }
    if (PartGiven(rec, 210)) {
        // Text and the word after it lie next to each other in the part, 520 bytes and then 2, so
        // part 2 needs room for 522 bytes.
        if (!StorePart(block, 2, rec + 210, 520) || !StorePart(block, 2, rec + 730, 2, 520))
            answer = kRefused;
    }
    block->word = 0;
    if (PartGiven(rec, 734)) {
        if (!StorePart(block, 3, rec + 734, 20) || !StorePart(block, 3, rec + 754, 2, 20))
            answer = kRefused;
    }
    if (PartGiven(rec, 756) && !StorePart(block, 4, rec + 756, 12)) return kRefused;
    return answer;
}

int EscGetHeaderFooter(RENDER_PDEV* pdev, ULONG outSize, void* out) {
    if (!out || outSize != Qzpf::kHeaderFooterRecordSize) return kRefused;
    BYTE* rec = static_cast<BYTE*>(out);
    static constexpr size_t kFirstWords[] = {16, 144, 210, 734, 756};
    const HEADER_FOOTER_BLOCK* block = HeaderFooter(pdev);
    // Before any record was stored the call is refused, yet the buffer still gets a zero flag,
    // empty parts and the current page number, so a caller that ignores the answer finds no stale
    // text.
    if (!block) {
        WriteI32(rec, 0);
        for (size_t at : kFirstWords) WriteU16(rec + at, 0);
        WriteU16(rec + 732, pdev->pageEmission.pageNumber);
        return kRefused;
    }
    const JOB_SETTINGS& js = pdev->jobSettings;
    WriteI32(rec, js.headerFooter);
    std::memcpy(rec + 4, js.headerFooterContent, 12);
    auto used = [&](int position) {
        // 0xFFFF marks a position with nothing assigned. Position 3 has no stored part, which is
        // why parts 3 and 4 belong to positions 4 and 5.
        return static_cast<uint16_t>(js.headerFooterContent[position]) != 0xFFFF;
    };
    auto copy = [&](int part, size_t at, size_t size, size_t from = 0) {
        if (block->parts[part])
            std::memcpy(rec + at, block->parts[part] + from, size);
        else
            std::memset(rec + at, 0, size);
    };
    // Empties every part first, so an unused position reads as an empty one; the bytes behind its
    // first word keep what the caller had there.
    for (int part = 0; part < 5; ++part) WriteU16(rec + kFirstWords[part], 0);
    if (used(0)) copy(0, 16, 128);
    if (used(1)) {
        copy(1, 144, 64);
        copy(1, 208, 2, 64);
    }
    if (used(2)) {
        // The document name the job received at its start.
        std::memset(rec + 210, 0, 520);
        // The field holds 260 characters in 520 bytes. Stopping at 259 leaves the last one zero,
        // so a longer name is cut but still terminated.
        const size_t n = std::min<size_t>(pdev->documentName.size(), 259);
        std::memcpy(rec + 210, pdev->documentName.data(), n * 2);
        WriteU16(rec + 730, 0);
    }
    WriteU16(rec + 732, pdev->pageEmission.headerFooterPage);
    if (used(4)) {
        copy(3, 734, 20);
        copy(3, 754, 2, 20);
    }
    if (used(5)) copy(4, 756, 12);
    return 1;
}

// ---- marking data, job owner, call start page ----

int EscGetVtgData(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out) {
    if (!in || inSize != 2 || !out) return kRefused;
    const auto& block = pdev->markingBlocks[1];
    // A two-step exchange: selector 0 returns the size, and selector 1 then copies the data into a
    // buffer of exactly that size. A larger buffer is refused too.
    switch (U16(in)) {
        case 0:
            if (outSize != 4) return kRefused;
            WriteI32(out, static_cast<int32_t>(block.size));
            return 1;
        case 1:
            if (!block.data || outSize != block.size) return kRefused;
            std::memcpy(out, block.data, block.size);
            return 1;
        default:
            return kRefused;
    }
}

int EscSetJobOwnerInfo(RENDER_PDEV* pdev, ULONG inSize, const void* in) {
    if (!in || inSize != Qzpf::kJobOwnerRecordSize) return kRefused;
    std::memcpy(pdev->jobOwnerRecord, in, Qzpf::kJobOwnerRecordSize);
    return 1;
}

int EscGetJobOwnerInfo(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out) {
    if (!in || inSize != 2 || !out) return kRefused;
    // Uses the same two steps as the marking data, but the size is fixed.
    switch (U16(in)) {
        case 0:
            if (outSize != 4) return kRefused;
            WriteI32(out, static_cast<int32_t>(Qzpf::kJobOwnerRecordSize));
            return 1;
        case 1:
            if (outSize != Qzpf::kJobOwnerRecordSize) return kRefused;
            std::memcpy(out, pdev->jobOwnerRecord, Qzpf::kJobOwnerRecordSize);
            return 1;
        default:
            return kRefused;
    }
}

int EscGetSetCallStartPage(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize,
                           void* out) {
    // The old value is written out before the new one is taken, so one call can exchange them.
    // Without a 4-byte input the call only reads.
    if (out && outSize == 4) WriteI32(out, pdev->callStartPage);
    int32_t value = 0;
    if (OptionalInput(inSize, in, &value)) SetCallStartPage(pdev, value);
    return 1;
}

// ---- the body ----

namespace {

int PageLayerEscape(RENDER_PDEV* pdev, uint16_t number, ULONG inSize, void* in, ULONG outSize,
                    void* out) {
    switch (number) {
        case 0x5001:
            return EscGetPageInfo(pdev, inSize, in, outSize, out);
        case 0x5003:
            return EscGetSetStampMode(pdev, inSize, in, outSize, out);
        case 0x5004:
            return EscSetPaperOffset(pdev, inSize, in);
        case 0x5006:
            return EscGetHeaderFooter(pdev, outSize, out);
        case 0x5007:
            return EscSetHeaderFooter(pdev, inSize, in);
        case 0x5008:
            return EscGetSetHeaderMode(pdev, inSize, in, outSize, out);
        case 0x500d:
            if (!out || outSize < 4) return kRefused;
            // Reports the number that the last 0x5001 answer for an open sheet stored, so that
            // call has to come first.
            WriteI32(out, pdev->pageEmission.headerFooterPage);
            return 1;
        case 0x5028: {
            if (!out || outSize != Qzpf::kRenderBlockSize) return kRefused;
            BYTE* o = static_cast<BYTE*>(out);
            // 0x5028 and 0x5029 share one layout, gate at 0, colour switch at 4 and colour mode at
            // 8, so a block read here can be handed back later to restore the state. The mode
            // survives the trip through unsigned: -1 is sent as 0xFFFF and read back as -1.
            WriteI32(o, pdev->pesc.gate);
            WriteI32(o + 4, pdev->pesc.colourModeEnabled);
            WriteU16(o + 8, static_cast<uint16_t>(pdev->pesc.pageColourMode));
            WriteU16(o + 10, 0);
            return 1;
        }
        case 0x5029: {
            if (!in || inSize != Qzpf::kRenderBlockSize) return kRefused;
            const BYTE* i = static_cast<const BYTE*>(in);
            pdev->pesc.gate = I32(i);
            pdev->pesc.colourModeEnabled = I32(i + 4);
            pdev->pesc.pageColourMode = static_cast<int16_t>(U16(i + 8));
            return 1;
        }
        case 0x502b:
            if (!in || inSize != 4) return kRefused;
            pdev->jobSettings.disableFormFile = I32(in);
            return 1;
        case 0x502e:
            return EscGetVtgData(pdev, inSize, in, outSize, out);
        case 0x5033:
            return EscSetJobOwnerInfo(pdev, inSize, in);
        case 0x5034:
            return EscGetJobOwnerInfo(pdev, inSize, in, outSize, out);
        case 0x5043:
            if (!out || outSize < 4) return kRefused;
            WriteI32(out, static_cast<int32_t>(pdev->spoolJobId));
            return 1;
        case 0x5044:
            return EscGetSetCallStartPage(pdev, inSize, in, outSize, out);
        default:
            // A new 0x50xx row in kNames needs a case above as well, or a query would answer 1
            // while the call itself ends here with 0.
            return 0;
    }
}

LONG Dispatch(RENDER_PDEV* pdev, uint16_t number, bool query, ULONG inSize, void* in, ULONG outSize,
              void* out) {
    // Real calls arrive with a checked pdev, but queries may not, so each branch tests this before
    // reading settings.
    const bool valid = IsValidRenderPdev(pdev);
    switch (number) {
        case kSetCopyCount: {
            const bool refused = valid && GetEffectiveItemValue(pdev, 1333, 8, 1) > 0;
            // A query must change nothing: it reports support and returns before EscSetCopyCount
            // is reached.
            if (query) return refused || !valid ? 0 : 999;
            return refused ? kRefused : EscSetCopyCount(in, inSize, pdev, out, outSize);
        }
        case kPassThrough: {
            const bool allowed = valid && GetEffectiveItemValue(pdev, 1358, 1, 4) > 0;
            // Only a query can answer 1 here; the call itself returns 0 whatever the setting says.
            return query && allowed ? 1 : 0;
        }
        case kGetTechnology:
            if (query) return static_cast<LONG>(kTechnologyAnswer);
            if (!valid || !in) return 0;
            // The answer is four letters and a terminating zero, so at least 5 bytes are needed.
            if (outSize <= 4) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            if (!out) return 0;
            std::memcpy(out, "RXPL", 5);
            return 1;
        default:
            break;
    }
    // The whole range goes over, including numbers without a row in kNames. An invalid pdev is
    // passed as null, so the handler has to cope with that.
    if (number >= 0x1071 && number <= 0x1086)
        return HandlePrivateJobEscape(valid ? pdev : nullptr, number, inSize, in, outSize, out,
                                      query);
    if ((number & 0xFF00) == 0x5000 && GetEscapeName(number)) {
        // Support depends on the number alone, so this answers 1 even without a valid pdev.
        if (query) return 1;
        return valid ? PageLayerEscape(pdev, number, inSize, in, outSize, out) : 0;
    }
    return 0;
}

}  // namespace

ULONG HandleDrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, LPVOID in, ULONG outSize,
                      LPVOID out) {
    if (!surface) return static_cast<ULONG>(kRefused);
    RENDER_PDEV* pdev = GetRenderPdev(surface);
    uint16_t number;
    bool query = false;
    if (escape == kQueryEscSupport) {
        TracePrintf("Escape = QUERYESCSUPPORT");
        // The asked number is the input's first 16-bit word.
        if (!in || inSize < 2) return static_cast<ULONG>(kRefused);
        // From here on the asked number takes the place of the escape, and the query flag keeps
        // Dispatch from carrying it out.
        number = U16(in);
        query = true;
    } else {
        TracePrintf("Escape != QUERYESCSUPPORT");
        // Checked for real calls only; a query goes on to Dispatch, which makes its own check.
        if (!IsValidRenderPdev(pdev)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The high half is dropped, so 0x15001 is handled as 0x5001.
        number = static_cast<uint16_t>(escape & 0xFFFF);
    }
    if (const char* name = GetEscapeName(number))
        TracePrintf("Escape = %s", name);
    else
        TracePrintf("DrvEscape 0x%x not supported.", static_cast<unsigned>(escape));
    return static_cast<ULONG>(Dispatch(pdev, number, query, inSize, in, outSize, out));
}
