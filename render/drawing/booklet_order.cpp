/*
 * Works out which pages fall on each side of a booklet's sheets, how a job splits into subsets,
 * and whether a page is turned when fed from a tray. The booklet part is plain arithmetic on pages
 * counted from 0. The feed decision looks first at the reads kept from the previous page, then at
 * a small table of tray fits, both in the RENDER_PDEV, and queries the device database only when
 * neither matches.
 */
#include "render/drawing/booklet_order.h"

#include <cstring>

#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_query.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"

namespace {

constexpr uint16_t kTrayQuery = 0x8002;
constexpr uint16_t kTrayAuto = 7;
constexpr uint16_t kTrayBypass = 4;
constexpr uint32_t kCapSefLandscape = 0x80000000;

bool Within(int32_t v, int16_t low, int16_t high) {
    return low <= v && v <= high;
}

}  // namespace

// Pages are rounded up to sheets of four, two sides each: 0-8 gives 12 / 4 * 2 = 6. With k set,
// the subset starting at page 0 counts two extra positions (three with brillenPellor) and drops
// one side: 0-5 gives 11 / 4 * 2 - 1 = 3, or 5.
int CountBookletSides(uint16_t a, uint16_t b, int k, bool brillenPellor) {
    if (k == 0 || a != 0) return (b - a + 4) / 4 * 2;
    return brillenPellor ? (b + 7) / 4 * 2 - 1 : (b + 6) / 4 * 2 - 1;
}

// The two positions of a side mirror each other. With F set they run from the outer pages inwards,
// else from the middle outwards: for 0-7, S is 4 and side 0 holds 3 and 4. Side parity, B and e
// each flip which half is taken.
int GetBookletPageIndex(uint16_t a, uint16_t b, uint16_t u, int B, int e, int F, int k,
                        bool brillenPellor) {
    const int S = CountBookletSides(a, b, k, brillenPellor);
    int index;
    if (F != 0) {
        const int v = (k != 0 && a == 0 && u != 0) ? u + 1 : u;
        const int q = (v % 2) ^ (B == 1 ? 1 : 0) ^ (e == 1 ? 1 : 0);
        index = q ? a + 2 * S - 1 - u : a + u;
    } else {
        // The parity shift keeps the outermost side facing like the one before it: for 0-7 with k
        // and B 1, side 4 holds blank and 0, where without it page 0 would come first.
        const int v = (k != 0 && a == 0 && u == S - 1) ? u + 1 : u;
        const int q = (v % 2) ^ (B == 1 ? 1 : 0) ^ (e == 1 ? 1 : 0);
        index = q ? a + S - u - 1 : a + S + u;
    }
    const uint16_t page = static_cast<uint16_t>(index);
    return page > b ? kBlankPosition : page;
}

int SplitBookletSubsets(uint16_t c, int reverse, uint16_t d, std::vector<BOOKLET_RANGE>* ranges) {
    // No sheets per subset, or no pages: no division of them is defined.
    if (d == 0 || c == 0) return -1;
    const int s = (c + 3) / 4;
    const int n = (d + s - 1) / d;
    if (!ranges) return n;
    ranges->assign(n, BOOKLET_RANGE{});
    // The first subsets take one spare sheet each: 20 pages at 3 sheets make 5 sheets in 2
    // subsets, of 3 and 2. Reverse changes only the slot written, not the page ranges.
    const int base = s / n, extra = s % n;
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const int sheets = base + (i < extra ? 1 : 0);
        int last = start + 4 * sheets - 1;
        if (last > c - 1) last = c - 1;
        (*ranges)[reverse ? n - 1 - i : i] =
            BOOKLET_RANGE{static_cast<uint16_t>(start), static_cast<uint16_t>(last)};
        start = last + 1;
    }
    return n;
}

int IsBookletSubsetComplete(uint16_t a, uint16_t p, uint16_t d, int k) {
    if (d == 0) return 2;
    int f = 4 * d;
    int g = p - a;
    if (k != 0 && a == 0) {
        g = p;
        // The first subset holds two pages fewer here: with d 2 it is complete at page 5, not 7.
        f -= 2;
    }
    return g + 1 >= f ? 1 : 2;
}

int GetTrayPaperFit(RENDER_PDEV* pdev, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t tray,
                    const PAPER_BLOCK& paper) {
    if (!ddd || !cdd) return 0;
    uint16_t type = 0;
    DDD_RECORD* list = nullptr;
    uint16_t key = tray;
    if (ddd_QueryRecord(true, ddd, cdd, kTrayQuery, &key, &type, &list) != 0 || !list) return 0;
    int code = 0;
    // Entries count from 1, and the first one matching the paper code wins. Its value is returned
    // as stored, so codes above 3 can come out.
    for (uint16_t n = 1;; ++n) {
        uint16_t entry = 0;
        const uint16_t status = ddd_GetListRecordEntry(list, n, &entry);
        if (status == DDD_NOT_FOUND) break;
        if (status != 0) {
            ddd_FreeRecord(&list, 0xFFFF);
            return 0;
        }
        if (entry != paper.paperCode) continue;
        uint16_t value = 0;
        code = ddd_GetListRecordValue(list, n, &value) == 0 ? value : 0;
        break;
    }
    // This recursion goes one level deep, as the bypass tray fails the test. It runs before the
    // size check, so code is still the listed value: 0 here and 1 from the bypass tray give 3.
    if (tray == kTrayAuto && pdev && ReadSettingItem(pdev, 29308, 0) != 0 && code != 3) {
        const int bypass = GetTrayPaperFit(pdev, ddd, cdd, kTrayBypass, paper);
        if (bypass != 0 && (bypass == 3 || bypass != code)) code = 3;
    }
    const DDD_PAIR* low = ddd_GetListRecordFirstPair(list);
    const DDD_PAIR* high = ddd_GetListRecordSecondPair(list);
    // Sizes count only when no code was found so far. The two tests add up: 250 x 250 in 100-300
    // by 200-400 gives 1 + 2 = 3.
    if (code == 0 && low && high) {
        if (Within(paper.width, low->first, high->first) &&
            Within(paper.height, low->second, high->second))
            code += 1;
        if (Within(paper.height, low->first, high->first) &&
            Within(paper.width, low->second, high->second))
            code += 2;
    }
    ddd_FreeRecord(&list, 0xFFFF);
    return code;
}

namespace {

int MemoTrayPaperFit(RENDER_PDEV* pdev, uint16_t tray, const PAPER_BLOCK& paper,
                     int32_t bypassItem) {
    // The fit depends on the database files, the tray, the paper's code and
    // size and (automatic tray) the bypass setting, nothing else.
    const int32_t bypass = tray == kTrayAuto ? bypassItem : 0;
    for (uint8_t i = 0; i < pdev->trayFitCount; ++i) {
        const RENDER_PDEV::TRAY_FIT_MEMO& m = pdev->trayFits[i];
        if (m.ddd == pdev->dddFile && m.cdd == pdev->cddFile && m.tray == tray &&
            m.paperCode == paper.paperCode && m.width == paper.width && m.height == paper.height &&
            m.bypassSetting == bypass)
            return m.fit;
    }
    const int fit = GetTrayPaperFit(pdev, pdev->dddFile, pdev->cddFile, tray, paper);
    constexpr uint8_t kSlots = sizeof pdev->trayFits / sizeof pdev->trayFits[0];
    uint8_t slot = pdev->trayFitCount;
    if (slot < kSlots) {
        ++pdev->trayFitCount;
    } else {
        // Once the table is full, entries are overwritten in turn, oldest first.
        slot = pdev->trayFitNext;
        pdev->trayFitNext = static_cast<uint8_t>((slot + 1) % kSlots);
    }
    pdev->trayFits[slot] =
        RENDER_PDEV::TRAY_FIT_MEMO{pdev->dddFile, pdev->cddFile, tray,   paper.paperCode,
                                   paper.width,   paper.height,  bypass, fit};
    return fit;
}

const void* JobOf(RENDER_PDEV* pdev) {
    return pdev->pdevObject ? static_cast<const void*>(pdev->pdevObject->GetJob()) : nullptr;
}

// The feed decision's reads for this page: kept from the page header before
// when they were made for the same core, database, job, tray and paper, else
// made again. The bypass setting is kept with the other setting items (438,
// 1352): the memo is forgotten wherever a setting may change.
const RENDER_PDEV::FEED_DECISION_MEMO& FeedDecisionReads(RENDER_PDEV* pdev, uint16_t tray,
                                                         const PAPER_BLOCK& paper) {
    RENDER_PDEV::FEED_DECISION_MEMO& m = pdev->feedDecision;
    const void* job = JobOf(pdev);
    if (m.valid && m.core == pdev->core && m.ddd == pdev->dddFile && m.cdd == pdev->cddFile &&
        m.job == job && m.tray == tray && m.paperCode == paper.paperCode &&
        m.width == paper.width && m.height == paper.height)
        return m;
    const int32_t bypass = ReadSettingItem(pdev, 29308, 0);
    m.valid = false;
    m.fit = MemoTrayPaperFit(pdev, tray, paper, bypass);
    m.normalTest = tray == kTrayBypass ? (ReadSettingItem(pdev, 438, 0) & 0xFF) == 1
                                       : ReadSettingItem(pdev, 1352, 0) == 0;
    char type[32] = {};
    m.fax = GetJobTypeTextA(pdev->pdevObject, sizeof type, type) && std::strcmp(type, "Fax") == 0;
    m.core = pdev->core;
    m.ddd = pdev->dddFile;
    m.cdd = pdev->cddFile;
    m.job = job;
    m.tray = tray;
    m.paperCode = paper.paperCode;
    m.width = paper.width;
    m.height = paper.height;
    m.bypass = bypass;
    m.valid = true;
    return m;
}

}  // namespace

int DecideFeedRotation(RENDER_PDEV* pdev, PAGE_LAYOUT* layout, uint16_t* rotate,
                       int32_t* alternate) {
    if (!IsValidRenderPdev(pdev) || !layout || !rotate) return -1;
    if (!pdev->dddFile || !pdev->cddFile) return -1;
    // Must precede the choice of paper, which tests the code and may refer to this same block.
    if (layout->devicePaper.paperCode > 9999) layout->devicePaper.paperCode = 256;
    const PAPER_BLOCK& paper =
        layout->devicePaper.paperCode == 267 ? layout->surfacePaper : layout->devicePaper;
    const RENDER_PDEV::FEED_DECISION_MEMO& reads = FeedDecisionReads(pdev, layout->tray, paper);
    const int c = reads.fit;
    // A negative value means not asked yet; the answer is then kept in the record.
    if (pdev->sefLandscape < 0)
        pdev->sefLandscape = IsCapabilitySupported(pdev->pdevObject, kCapSefLandscape) == 1 ? 1 : 0;
    const uint16_t normal = pdev->sefLandscape == 1 ? 1 : 0;
    uint16_t turn = normal;
    int32_t alt = 0;
    // Fits 0, 3 and listed codes such as 20 decide nothing and fall through to the settings.
    if (c == 1) {
        turn = 0;
    } else if (c == 2) {
        turn = 1;
    } else if (reads.bypass != 0) {
        // Copies 0, 1 and 3 are turned; copy 2 is not, and sets the alternate flag.
        const uint16_t copy = pdev->currentCopy;
        if (copy == 0 || copy % 2 == 1) {
            turn = 1;
        } else {
            turn = 0;
            alt = 1;
        }
    } else {
        turn = reads.normalTest ? normal : static_cast<uint16_t>(!normal);
    }
    // Comes last because it overrides even a definite tray fit.
    if (reads.fax) {
        turn = 0;
        alt = 0;
    }
    *rotate = turn;
    if (alternate) *alternate = alt;
    return 0;
}
