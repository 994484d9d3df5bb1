/*
 * Answers questions about a render device record and converts its lengths and papers. The typed
 * item getters go through one template that turns a failed read into zero. Paper lengths in tenths
 * of a millimetre pass through micrometres into 1/18432 inch, and the same truncating conversion
 * serves the filled paper info and the size tests, so their results can be compared exactly. A
 * paper record is found first, then described or tested, and freed last, because the filled paper
 * info points back to it.
 */
#include "render/settings/state_helpers.h"

#include <algorithm>
#include <cstring>

#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_query.h"
#include "render/settings/setting_items.h"

namespace {

// Reads into a zeroed buffer and takes its first bytes as a T, so a failed read gives 0 or null
// and looks the same as an item that holds 0.
template <typename T>
T ReadTyped(RENDER_PDEV* pdev, uint16_t item, uint16_t type, uint32_t width) {
    uint8_t value[8] = {};
    uint16_t t = type;
    uint32_t s = width;
    if (GetSettingItem(item, pdev, &t, &s, value) != kItemOk) return T{};
    T out{};
    std::memcpy(&out, value, std::min<size_t>(sizeof(T), sizeof(value)));
    return out;
}

// Neither watermark test checks for null; their callers do so first.
bool SheetWatermark(const RENDER_PDEV* p) {
    return p->jobSettings.annotation[0] != 0;
}
bool PageWatermark(const RENDER_PDEV* p) {
    return p->jobSettings.annotation[1] != 0;
}

// The type check is what makes the downcast valid; null or another kind of record gives null.
const DDD_PAPER_RECORD* AsPaper(const DDD_RECORD* record) {
    return record && record->type == 10 ? static_cast<const DDD_PAPER_RECORD*>(record) : nullptr;
}

// A tenth of a millimetre is 100 micrometres: 2100 becomes 210000 and then 152390 units.
int32_t TenthsToUnits(int32_t tenths) {
    return MicronsToUnits(tenths * 100);
}

}  // namespace

// ---- typed setting items ----------------------------------------------------------

uint32_t GetItemFlag(RENDER_PDEV* pdev, uint16_t item) {
    return ReadTyped<uint32_t>(pdev, item, 1, 4);
}
uint16_t GetItemWord(RENDER_PDEV* pdev, uint16_t item) {
    return ReadTyped<uint16_t>(pdev, item, 2, 2);
}
uint16_t GetItemCode(RENDER_PDEV* pdev, uint16_t item) {
    return ReadTyped<uint16_t>(pdev, item, 3, 2);
}
uint32_t GetItemLong(RENDER_PDEV* pdev, uint16_t item) {
    return ReadTyped<uint32_t>(pdev, item, 5, 4);
}
const WCHAR* GetItemText(RENDER_PDEV* pdev, uint16_t item) {
    return ReadTyped<const WCHAR*>(pdev, item, 6, 4);
}
// Passes the setter's status on, unlike the getters, which hide a failed read.
int SetItemWord(RENDER_PDEV* pdev, uint16_t item, uint16_t value) {
    return SetSettingItemValue(pdev, item, 2, 2, &value);
}

// ---- layers and document state ----------------------------------------------------

int IsLayerDrawingActive(const RENDER_PDEV* pdev) {
    if (!pdev) return 0;
    // Stamp mode decides first: without a watermark the answer is 0 even when headerMode is set.
    if (pdev->stampMode) return SheetWatermark(pdev) || PageWatermark(pdev) ? 1 : 0;
    return pdev->pageEmission.headerMode ? 1 : 0;
}

int IsLayerClipFixed(const RENDER_PDEV* pdev) {
    if (!pdev) return 0;
    int v = 0;
    if (pdev->stampMode) {
        if (!SheetWatermark(pdev) && !PageWatermark(pdev)) return 0;
        v = SheetWatermark(pdev) ? 1 : 0;
    }
    // The header rule overrides the stamp's answer: a page watermark alone leaves v at 0, but with
    // headerMode set and layoutHeader 0 the result is 1.
    if (pdev->pageEmission.headerMode) return pdev->jobSettings.layoutHeader == 0 ? 1 : 0;
    return v;
}

int IsStampColourSwapped(const RENDER_PDEV* pdev) {
    if (!pdev || !pdev->stampMode || (!SheetWatermark(pdev) && !PageWatermark(pdev))) return 0;
    // Handed back as stored, not reduced to 0 or 1.
    return pdev->jobSettings.annotation[3];
}

int IsDocumentEmitting(const RENDER_PDEV* pdev) {
    if (!pdev) return 0;
    const uint32_t both = kPageDocumentOpen | kPageEmissionStarted;
    // One of the two flags alone does not count as emitting.
    return (pdev->pageEmission.emissionFlags & both) == both ? 1 : 0;
}

int32_t GetHoldFlag(const RENDER_PDEV& pdev) {
    return pdev.pageEmission.holdFlag;
}

int HasDrawer(const RENDER_PDEV* pdev) {
    return pdev && pdev->drawing.drawer ? 1 : 0;
}

int SamePaperBlock(const uint16_t* a, const uint16_t* b) {
    // Two null blocks do not count as equal.
    if (!a || !b) return 0;
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] ? 1 : 0;
}

int SetLayerMode(RENDER_PDEV* pdev, int stamp, int header) {
    if (!pdev) return -1;
    const uint32_t open = kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen;
    if ((pdev->pageEmission.emissionFlags & open) != open) return -1;
    if (stamp != 0) {
        // Whether there is something to stamp is checked on entry only. When that check fails,
        // stampMode stays 1 and headerMode keeps its value, so a repeated call with stamp set
        // returns 0.
        if (!pdev->stampMode) {
            pdev->stampMode = 1;
            if (!SheetWatermark(pdev) && !PageWatermark(pdev) && !pdev->jobSettings.headerFooter)
                return -1;
        }
    } else {
        pdev->stampMode = 0;
    }
    pdev->pageEmission.headerMode = header != 0 ? 1 : 0;
    return 0;
}

int SetCallStartPage(RENDER_PDEV* pdev, int32_t value) {
    if (!pdev) return -1;
    pdev->callStartPage = value;
    return 0;
}

int StoreJobId(RENDER_PDEV* pdev, uint32_t jobId) {
    if (!pdev) return -1;
    pdev->jobIdPair.jobId = jobId;
    // Cleared together with the new id, so the pair never shows an older pending document beside
    // it; the handle is not closed here.
    pdev->jobIdPair.pendingDocument = nullptr;
    return 0;
}

// ---- units ------------------------------------------------------------------------

int32_t UnitsToPixels(uint32_t units, int32_t resolution) {
    // The product is rounded to single precision before the division, so double or integer
    // arithmetic could change results that lie close to a whole pixel.
    const float product = static_cast<float>(units) * static_cast<float>(resolution);
    const float quotient = product / 18432.0f;
    return static_cast<int32_t>(quotient);
}

int32_t MicronsToUnits(int32_t microns) {
    // In 32-bit integers this would overflow: 210000 x 18432 is 3870720000. Divided by 25400 it
    // gives 152390.55, cut to 152390.
    const float product = static_cast<float>(microns) * 18432.0f;
    const float quotient = product / 25400.0f;
    return static_cast<int32_t>(quotient);
}

// Both directions truncate, so a round trip can lose a micrometre: 210000 gives 152390 units,
// which give 209999.
int32_t UnitsToMicrons(uint32_t units) {
    const float product = static_cast<float>(units) * 25400.0f;
    const float quotient = product / 18432.0f;
    return static_cast<int32_t>(quotient);
}

int32_t UnitsToTenthMm(uint32_t units) {
    const float product = static_cast<float>(units) * 254.0f;
    // 9216 is half of 18432, so this conversion rounds to the nearest tenth where the others
    // truncate: 37 units give 18614 / 18432, hence 1.
    const float sum = product + 9216.0f;
    const float quotient = sum / 18432.0f;
    return static_cast<int32_t>(quotient);
}

int TenthMmToPixelsByAxis(const PAGE_LAYOUT* layout, float* out, float tenths, int axis) {
    if (!layout || !out) return -1;
    // An axis value other than 1 selects Y.
    const uint16_t resolution = axis == 1 ? layout->resolutionX : layout->resolutionY;
    // This counts as success with the output untouched, so callers must give it a starting value.
    if (resolution == 0) return 0;
    const float product = tenths * static_cast<float>(resolution);
    *out = product / 254.0f;
    return 0;
}

int GetHalftonePatternSize(int32_t a, int32_t b, int reduce) {
    // The smaller value picks the size, and each limit belongs to the next step: 179 gives 3, 180
    // gives 5. From 2400 on the size stays 15, and reducing 3 leaves 1.
    const int32_t m = std::min(a, b);
    int size = 15;
    if (m < 180)
        size = 3;
    else if (m < 400)
        size = 5;
    else if (m < 900)
        size = 7;
    else if (m < 1200)
        size = 9;
    else if (m < 1800)
        size = 11;
    else if (m < 2400)
        size = 13;
    return reduce ? size - 2 : size;
}

int ComputeAffineTerm(float* out, const float* a, const float* b, const float* c, const float* d) {
    if (!out || !a || !b || !c || !d) return -1;
    // Both products are taken before the output is written, so it may be the same variable as an
    // input.
    const float first = *a * *b;
    const float second = *c * *d;
    *out = first + second;
    return 0;
}

// ---- paper records ----------------------------------------------------------------

int FindPaperRecord(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t code, DDD_RECORD** record) {
    // These early exits leave the caller's pointer as it was; past them it is null unless a match
    // is found.
    if (code == 0 || !ddd || !record) return 1;
    *record = nullptr;
    // The counter is wider than 16 bits because a uint16_t could never exceed 0xFFFF and the loop
    // would not end.
    for (uint32_t n = 1; n <= 0xFFFF; ++n) {
        DDD_RECORD* read = nullptr;
        const uint16_t status =
            ddd_OpenRecord(false, ddd, cdd, 10, static_cast<uint16_t>(n), &read);
        if (status != DDD_OK) return status;
        if (read->key == code) {
            *record = read;
            return 0;
        }
        // Records that don't match are freed at once; only the match passes to the caller.
        ddd_FreeRecord(&read, 10);
    }
    return DDD_NOT_FOUND;
}

// Everything is checked before the first write, so a return of 0 leaves the paper info unchanged.
int FillPaperInfoFromRecord(DDD_RECORD* record, PAPER_INFO* paper, int borderless) {
    const DDD_PAPER_RECORD* r = AsPaper(record);
    if (!r || !paper) return 0;
    const DDD_PAIR* size = ddd_GetPaperSizeBlock(record);
    const DDD_PAIR* first = nullptr;
    const DDD_PAIR* second = nullptr;
    if (!size || ddd_GetPaperMarginBlocks(record, &first, &second) != DDD_OK || !first || !second)
        return 0;
    std::fill(std::begin(paper->formName), std::end(paper->formName), u'\0');
    const std::u16string& name = r->name.text;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), paper->formName);
    const int32_t width = size->first, height = size->second;
    int32_t left = first->first, top = first->second, right = second->first,
            bottom = second->second;
    // Only the value 1 drops the margins; other nonzero values keep them.
    if (borderless == 1) left = top = right = bottom = 0;
    paper->width = TenthsToUnits(width);
    paper->height = TenthsToUnits(height);
    paper->imageableLeft = TenthsToUnits(left);
    paper->imageableTop = TenthsToUnits(top);
    // The margin is subtracted in tenths before converting. For A4, 2100 - 42 = 2058 gives 149342,
    // while subtracting converted values would give 149343.
    paper->imageableRight = TenthsToUnits(width - right);
    paper->imageableBottom = TenthsToUnits(height - bottom);
    // Borrowed, not copied: the record must stay unfreed for as long as this pointer is used.
    paper->paperRecord = record;
    paper->rotated = 0;
    return 1;
}

int IsVariableSizeRecord(const DDD_RECORD* record) {
    const DDD_PAIR* a = ddd_GetPaperSizeBlock(record);
    const DDD_PAIR* b = ddd_GetPaperSecondSizeBlock(record);
    if (!a || !b) return 0;
    // A difference in one dimension is enough.
    return a->first != b->first || a->second != b->second ? 1 : 0;
}

int FitsRecordSizeRange(const DDD_RECORD* record, int32_t width, int32_t height) {
    const DDD_PAIR* a = ddd_GetPaperSizeBlock(record);
    const DDD_PAIR* b = ddd_GetPaperSecondSizeBlock(record);
    if (!a || !b) return 0;
    // Both ends are inclusive, and the limits are truncated like the caller's sizes, so a size
    // exactly at a limit fits.
    return TenthsToUnits(a->first) <= width && width <= TenthsToUnits(b->first) &&
                   TenthsToUnits(a->second) <= height && height <= TenthsToUnits(b->second)
               ? 1
               : 0;
}

int ExceedsRecordSize(const DDD_RECORD* record, int32_t width, int32_t height) {
    const DDD_PAIR* a = ddd_GetPaperSizeBlock(record);
    // Without a size block there is no limit to exceed.
    if (!a) return 0;
    return width > TenthsToUnits(a->first) || height > TenthsToUnits(a->second) ? 1 : 0;
}

int HasDevicePaperNumber(const DDD_RECORD* record) {
    // Null and records of other kinds answer 1; only a paper record holding 0xFFFF answers 0.
    if (!AsPaper(record)) return 1;
    return ddd_GetPaperWord(record) != 0xFFFF ? 1 : 0;
}
