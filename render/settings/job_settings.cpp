/*
 * Turns a printer's setting items, capability codes and named options into the job settings and
 * page layout records that rendering works from. PrepareJobLayout drives the sequence: it rebuilds
 * the marking blocks, picks a header version, loads the job settings, computes the paper blocks,
 * loads the page layout from those job settings, then resets the page state and derives the feed
 * orientation. The loaders stop with -1 at the first value out of range and leave their record
 * partly filled, while PrepareJobLayout carries on through its later steps and reports the failure
 * at the end. The colour class functions update the page state from a received code or the job's
 * colour mode.
 */
#include "render/settings/job_settings.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/kernel/heapapi.h"
#include "render/host/output_state.h"
#include "render/jobinfo/job_trailer.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/paper_blocks.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"
#include "render/settings/settings_hooks.h"

namespace {

// Capability codes of the description's "*CapSupport_...:" keywords.
constexpr uint32_t kCapBookletFinishing = 0x4000000;      // QJCL_BKTP
constexpr uint32_t kCapInterposer = 0xFFFF0026;           // INTERPOSER_BY_PDL
constexpr uint32_t kCapConstBoxPrint = 0xFFFF002A;        // CONST_BOXPRINT
constexpr uint32_t kCapComboBooklet = 0xFFFF002D;         // COMBO_BKLT_FINISHING
constexpr uint32_t kCapBookletHeaderFooter = 0xFFFF0035;  // SWITCH_BOOKLET_HEADERFOOTER
constexpr uint32_t kCapNewSection = 0xFFFF003C;           // PCL_NEWSECTION_COMMAND

// Stands in both when item 20 cannot be read and when it reads below 1, so the layout never gets a
// resolution of 0 from a missing value.
constexpr int32_t kDefaultResolution = 600;

// Reads of setting items as the loaders need them: plain, or effective
// (through the dependency rules); a value that cannot be read is absent.
class Items {
  public:
    explicit Items(RENDER_PDEV* pdev) : pdev_(pdev) {}

    // The size goes in by pointer and Decode uses whatever comes back, so a reported width other
    // than the requested one decides how many bytes are taken. The buffer starts zeroed, so bytes
    // that were not written count as 0.
    std::optional<int32_t> Get(uint16_t item, uint16_t type) const {
        uint8_t value[8] = {};
        uint16_t t = type;
        uint32_t size = Width(type);
        if (GetSettingItem(item, pdev_, &t, &size, value) != kItemOk) return std::nullopt;
        return Decode(value, size, type);
    }
    // Here the size is passed by value, so the width decoded is the one that belongs to the
    // requested type.
    std::optional<int32_t> Effective(uint16_t item, uint16_t type) const {
        uint8_t value[8] = {};
        const uint32_t size = Width(type);
        if (GetItemChecked(item, pdev_, type, size, value) != kItemOk) return std::nullopt;
        return Decode(value, size, type);
    }
    // The value, 0 when it cannot be read.
    int32_t Value(uint16_t item, uint16_t type) const { return Get(item, type).value_or(0); }
    // As with Value, a failed read looks like a real 0. The loaders' range checks then decide: 0
    // passes as a cover mode, but is refused as a duplex or pages-per-sheet value.
    int32_t EffectiveValue(uint16_t item, uint16_t type) const {
        return Effective(item, type).value_or(0);
    }
    // A text item: true when it reads as a non-empty text.
    bool HasText(uint16_t item) const {
        // The buffer receives a pointer to the text, not its characters, so it is pointer-sized
        // and copied out with memcpy to avoid an alignment assumption. The text is only looked at
        // here and not freed.
        uint8_t value[sizeof(void*)] = {};
        uint16_t t = 6;
        uint32_t size = sizeof(void*);
        if (GetSettingItem(item, pdev_, &t, &size, value) != kItemOk) return false;
        const WCHAR* text = nullptr;
        std::memcpy(&text, value, sizeof text);
        return text && text[0];
    }

  private:
    // Type 8 is one byte, types 2 and 3 are two, and every other type is read as four.
    static uint32_t Width(uint16_t type) { return type == 8 ? 1 : type == 2 || type == 3 ? 2 : 4; }
    // Type 2 is sign-extended and type 3 is not: the bytes FF FF give -1 for type 2 and 65535 for
    // type 3. A single byte is unsigned, so FF gives 255.
    static int32_t Decode(const uint8_t* v, uint32_t size, uint16_t type) {
        if (size == 1) return v[0];
        if (size == 2) {
            uint16_t w = 0;
            std::memcpy(&w, v, 2);
            return type == 2 ? static_cast<int16_t>(w) : static_cast<int32_t>(w);
        }
        int32_t d = 0;
        std::memcpy(&d, v, 4);
        return d;
    }
    RENDER_PDEV* pdev_;
};

// Just the result 1 counts as support; any other result is treated as unsupported.
bool Capability(RENDER_PDEV* pdev, uint32_t code) {
    return IsCapabilitySupported(pdev->pdevObject, code) == 1;
}

// The current option of a feature, empty when it cannot be read.
std::string Setting(RENDER_PDEV* pdev, const char* feature) {
    // A failed read gives an empty string, which equals none of the option names the loaders
    // compare with, so their fallback applies.
    char text[128] = {};
    if (!GetSettingValueA(pdev->pdevObject, feature, sizeof text, text)) return {};
    return text;
}

// Must list the same counts as the grid table in SetNupGrid. A count accepted here but missing
// there would load the job settings and then fail the page layout.
bool IsNup(int32_t n) {
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 9 || n == 16 || n == 32;
}

// A feature's "*MinValue:" and "*MaxValue:"; false when it has not both.
bool FeatureRange(RENDER_PDEV* pdev, const char* feature, int32_t* low, int32_t* high) {
    RecordDeviceBridge bridge(pdev);
    return GetFeatureRange(&bridge, feature, low, high) != 0;
}

// The creep sizes of a booklet with creep on (see LoadPageLayoutSettings).
int LoadCreep(PAGE_LAYOUT* layout, RENDER_PDEV* pdev, const Items& items) {
    // Each paper choice has its own size item and its own range. An unknown choice keeps size 0
    // with the normal paper range. The size is clamped rather than refused: with a range of 5 to
    // 50, 80 is stored as 50 and 0 as 5. Without a range the size is stored as read.
    if (layout->creep) {
        const int32_t choice = items.Value(480, 8);
        const char* feature = "NormalPaperCreepSize";
        int32_t size = 0;
        if (choice == 0) {
            size = items.Value(4370, 3);
        } else if (choice == 1) {
            feature = "ThickPaperCreepSize";
            size = items.Value(4371, 3);
        } else if (choice == 2) {
            feature = "CreepSize";
            size = items.Value(481, 3);
        }
        int32_t low = 0, high = 0;
        if (FeatureRange(pdev, feature, &low, &high)) {
            if (size < low)
                size = low;
            else if (size > high)
                size = high;
        }
        layout->creepSize = static_cast<int16_t>(size);
    }
    // Unlike the creep size, a margin outside its range fails the load instead of being clamped.
    // When the feature has no full range, the value is stored unchecked.
    if (layout->creepMargin) {
        const int32_t margin = items.Value(482, 3);
        int32_t low = 0, high = 0;
        if (FeatureRange(pdev, "CreepMarginSize", &low, &high) && (margin < low || margin > high))
            return -1;
        layout->creepMarginSize = static_cast<int16_t>(margin);
    }
    return 0;
}

}  // namespace

// The match is exact and case-sensitive. Null, empty and unknown texts all give 0.
int32_t JobModeOfJobType(const char* jobType) {
    if (!jobType) return 0;
    const std::string_view t(jobType);
    if (t == "SecurePrint") return kJobModeSecure;
    if (t == "SamplePrint") return kJobModeSample;
    if (t == "SaveToMailBox") return kJobModeMailBox;
    if (t == "Fax") return kJobModeFax;
    if (t == "DelayedPrint") return kJobModeDelayed;
    return 0;
}

// Expects a record already cleared, with folderStoreRequest set afterwards. Many fields are
// written in one branch only, such as the poster grid, the annotation and the interposer trays, so
// old values would otherwise remain.
int LoadJobSettings(JOB_SETTINGS* js, RENDER_PDEV* pdev, uint32_t headerVersion,
                    const DEVMODEW* devmode, const BYTE*) {
    if (!js || !IsValidRenderPdev(pdev) || !devmode) return -1;
    if (headerVersion < kLowestHeaderVersion || headerVersion > kHighestHeaderVersion) return -1;
    const Items items(pdev);
    js->headerVersion = headerVersion;
    OSVERSIONINFOW version{};
    // GetVersionExW uses this field to tell which structure it was given, so it has to be set
    // before the call. If the call fails, the version fields keep their cleared values.
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version)) {
        js->osMajor = static_cast<uint16_t>(version.dwMajorVersion);
        js->osMinor = static_cast<uint16_t>(version.dwMinorVersion);
    }
    const int32_t automatic = items.Value(1289, 1);
    // Choice 3 has no mode of its own: it becomes 0 when item 1289 is set and 2 when it is not. An
    // unreadable item reads as choice 0.
    switch (items.Value(270, 3)) {
        case 0:
            js->colourMode = 0;
            break;
        case 1:
            js->colourMode = 1;
            break;
        case 2:
            js->colourMode = 2;
            break;
        case 3:
            js->colourMode = automatic != 0 ? 0 : 2;
            break;
        default:
            return -1;
    }
    js->autoColour = automatic != 0 ? 1 : 0;
    // Values 2 and 3 both count as duplex here. What separates them matters later, when
    // LoadPageLayoutSettings reads item 16 again for the binding.
    const int32_t duplex = items.Value(16, 2);
    if (duplex == 1)
        js->duplex = 1;
    else if (duplex == 2 || duplex == 3)
        js->duplex = 2;
    else
        return -1;
    const int32_t nup = items.Value(295, 3);
    if (!IsNup(nup)) return -1;
    js->nup = static_cast<uint16_t>(nup);
    js->dropEmptyPages = items.Value(1334, 1) != 0 ? 1 : 0;
    // Poster and booklet come from one item, so they cannot both be on.
    const int32_t compose = items.Value(321, 3);
    if (compose < 0 || compose > 2) return -1;
    js->poster = compose == 1 ? 1 : 0;
    if (js->poster) {
        // The two bytes of the code are the columns and rows of a square grid, so 0x303 is 3 by 3.
        // Any other code, such as 0x203, is refused.
        switch (items.Value(296, 3)) {
            case 0x202:
                js->posterColumns = js->posterRows = 2;
                break;
            case 0x303:
                js->posterColumns = js->posterRows = 3;
                break;
            case 0x404:
                js->posterColumns = js->posterRows = 4;
                break;
            default:
                return -1;
        }
        js->posterOverlap = items.Value(1285, 1) != 0 ? 1 : 0;
    }
    js->booklet = compose == 2 ? 1 : 0;
    if (js->booklet) {
        const int32_t kind = items.Value(446, 8);
        if (kind < 0 || kind > 2) return -1;
        js->bookletKind = kind;
        // The cast to 16 bits comes before the check below: a stored 40000 becomes -25536 and is
        // refused like a subset of no sheets.
        if (kind == 1) js->sheetsPerSubset = static_cast<int16_t>(items.Value(4364, 3));
        if (kind == 2) js->sheetsPerSubset = static_cast<int16_t>(items.Value(323, 3));
        // A subset of no sheets cannot divide the pages: such settings are
        // refused here rather than divided by later.
        if (kind != 0 && js->sheetsPerSubset < 1) return -1;
    }
    js->faceDown = 0;
    js->separateCover = 0;
    // bookletKind is still 0 from the clear when there is no booklet, so this is skipped then. The
    // combination capability decides which item holds the choice: item 465 must equal 2, while
    // item 1328 just has to be nonzero.
    if (js->bookletKind == 1 && Capability(pdev, kCapBookletFinishing)) {
        js->bookletDeviceFinishing = Capability(pdev, kCapComboBooklet)
                                         ? (items.Value(465, 8) == 2 ? 1 : 0)
                                         : (items.Value(1328, 1) != 0 ? 1 : 0);
    }
    // A watermark is drawn while it has a name (item 297) and a text (item 299); a watermark of
    // another kind than text carries a text too (the configuration side stores one for it).
    if (items.HasText(297) && items.HasText(299)) {
        const int32_t firstOnly = items.Value(1288, 1);
        // The first two entries exclude each other: a nonzero item 1288 gives 1 and 0, a zero
        // gives 0 and 1. Without a watermark, all four keep their cleared values.
        js->annotation[0] = firstOnly != 0 ? 1 : 0;
        js->annotation[1] = firstOnly == 0 ? 1 : 0;
        js->annotation[2] = items.Value(1286, 1);
        js->annotation[3] = items.Value(1287, 1);
    }
    js->outputSizeEqualsPaper = items.Value(262, 3) == 267 ? 1 : 0;
    js->fit = 1;
    // Several pages per sheet or a booklet override what item 262 asked for. A poster with one
    // page per sheet keeps both flags.
    if (js->nup > 1 || js->booklet) {
        js->outputSizeEqualsPaper = 0;
        js->fit = 0;
    }
    js->headerExtension[0] = items.Value(1293, 1) == 1 ? 1 : 0;
    js->headerExtension[1] = items.Value(1294, 1) == 1 ? 1 : 0;
    js->saveToFolder = items.Value(336, 3) == 1 ? 1 : 0;
    js->item339 = items.Value(339, 3) == 1 ? 1 : 0;
    const bool interposer = Capability(pdev, kCapInterposer);
    // Item 1340 picks between modes 1 and 2 when the device has the capability and item 404 is in
    // effect. In every other case item 332 gives the mode directly and must be 0 to 2.
    if (interposer && items.EffectiveValue(404, 3) == 1) {
        js->coverMode = items.Value(1340, 1) != 0 ? 1 : 2;
    } else {
        const int32_t cover = items.EffectiveValue(332, 3);
        if (cover < 0 || cover > 2) return -1;
        js->coverMode = cover;
    }
    // One effective switch among items 1296 to 1301 is enough to turn the flag on. Each switch
    // pairs with the selector item at the same offset from 351, so switch 1298 goes with selector
    // 353.
    for (uint16_t i = 0; i < 6; ++i)
        if (items.EffectiveValue(static_cast<uint16_t>(1296 + i), 8) == 1) js->headerFooter = 1;
    js->layoutHeader =
        js->headerFooter && js->booklet && js->nup == 1 && Capability(pdev, kCapBookletHeaderFooter)
            ? 1
            : 0;
    // A position not in use is 0xFFFF: the header/footer record of 0x5006
    // hands the selectors on as the items' places, and 0 would be one.
    for (uint16_t i = 0; i < 6; ++i)
        js->headerFooterContent[i] = items.Value(static_cast<uint16_t>(1296 + i), 8) == 1
                                         ? static_cast<int16_t>(items.Value(351 + i, 3))
                                         : static_cast<int16_t>(-1);
    js->stapleEdge = static_cast<int16_t>(items.EffectiveValue(326, 3));
    js->punchEdge = static_cast<int16_t>(items.EffectiveValue(344, 3));
    js->wholePaper = items.Value(383, 3) == 1 ? 1 : 0;
    js->userMargins = items.Value(387, 3) == 1 ? 1 : 0;
    js->copies = static_cast<int16_t>(items.EffectiveValue(12, 2));
    const int32_t collate = items.Value(18, 2);
    int32_t first = 0, second = 0;
    // The collation query is reached only when there is not exactly one copy and collation is on,
    // so copies must be loaded before this line.
    js->driverCollation =
        js->copies != 1 && collate == 1 && GetCollationKind(&first, pdev, &second) == 2 ? 1 : 0;
    js->reverseOrder = items.Value(1312, 1) != 0 ? 1 : 0;
    js->manualDuplex =
        js->duplex == 2 && Setting(pdev, "pfsst_ManualDuplex") == "True" && items.Value(1365, 1)
            ? 1
            : 0;
    // Needs both the item and the request flag. PrepareJobLayout sets the flag, and sets item 1339
    // to 1, before calling this loader.
    js->folderStore = items.EffectiveValue(1339, 2) != 0 && js->folderStoreRequest ? 1 : 0;
    // Combines the four flags worked out above, so it must stay after them. PrepareJobLayout may
    // still set it later for a stored job record.
    js->storePages =
        js->driverCollation || js->reverseOrder || js->folderStore || js->manualDuplex ? 1 : 0;
    js->coverTray =
        static_cast<int16_t>(interposer ? items.Value(407, 3) : items.EffectiveValue(333, 3));
    // Saving to a folder switches this off, so saveToFolder has to be known first.
    js->item5149 = items.Value(5149, 8) == 1 && !js->saveToFolder ? 1 : 0;
    js->alwaysSet = 1;
    js->collate = collate == 1 ? 1 : 0;
    js->tonerSave = items.Value(1320, 1) == 1 ? 1 : 0;
    char jobType[64] = {};
    // The buffer starts zeroed, so if no text is delivered the job mode becomes 0.
    GetJobTypeTextA(pdev->pdevObject, sizeof jobType, jobType);
    js->jobMode = JobModeOfJobType(jobType);
    // This has to follow the first assignment of outputSizeEqualsPaper, since the job mode is
    // known only now.
    if (js->jobMode == kJobModeFax) js->outputSizeEqualsPaper = 0;
    // Gives 1 or 2 depending on item 441; with item 1313 off, the cleared 0 stays.
    if (items.Value(1313, 1) != 0) js->mailNotification = items.Value(441, 8) != 0 ? 2 : 1;
    if (interposer) {
        js->interposerFront = items.Value(405, 3) == 1 ? 1 : 0;
        js->interposerBack = items.Value(406, 3) == 1 ? 1 : 0;
        js->interposerFrontTray = static_cast<int16_t>(items.Value(408, 3));
        js->interposerBackTray = static_cast<int16_t>(items.Value(409, 3));
        // The page list is read just for back interposers, entry i from item 1834 + i.
        if (js->interposerBack)
            for (int i = 0; i < kInterposerPages; ++i)
                js->interposerPages[i] = static_cast<int16_t>(items.Value(1834 + i, 5));
    }
    js->newSectionCommand = Capability(pdev, kCapNewSection) ? 1 : 0;
    const std::string emphasis = Setting(pdev, "UniversalEmphasisPrint");
    js->emphasisPrint = emphasis == "ShadeRedTextLight"  ? 1
                        : emphasis == "ShadeRedTextDark" ? 2
                        : emphasis == "UnderlineRedText" ? 3
                                                         : 0;
    const std::string method = Setting(pdev, "TransparentProcessMethod");
    // The numbers do not follow the names: Type2 gives 3 and Type3 gives 2. An unknown or
    // unreadable option leaves the cleared 0, the same value as Type4.
    if (method == "Type1")
        js->transparencyMethod = 1;
    else if (method == "Type2")
        js->transparencyMethod = 3;
    else if (method == "Type3")
        js->transparencyMethod = 2;
    else if (method == "Type4")
        js->transparencyMethod = 0;
    // Either flag is enough, and both are settled further up, so this belongs at the end.
    js->deferredJobStart = js->bookletDeviceFinishing || js->folderStore ? 1 : 0;
    return 0;
}

// Reads the count from the layout itself, so nup must be set before the call. An unknown count
// returns -1 and leaves columns and rows as they were.
int SetNupGrid(PAGE_LAYOUT* layout) {
    if (!layout) return -1;
    struct Grid {
        int32_t nup;
        int16_t columns, rows;
    };
    // The counts 2, 8 and 32 have twice as many rows as columns, and these are the counts for
    // which LoadPageLayoutSettings sets rotatedGrid.
    static constexpr Grid kGrids[] = {{1, 1, 1}, {2, 1, 2},  {4, 2, 2}, {8, 2, 4},
                                      {9, 3, 3}, {16, 4, 4}, {32, 4, 8}};
    for (const Grid& g : kGrids)
        if (g.nup == layout->nup) {
            layout->columns = g.columns;
            layout->rows = g.rows;
            return 0;
        }
    return -1;
}

// Needs job settings that are already loaded and a cleared layout. The poster and pages-per-sheet
// corrections at the end overwrite values set earlier, so they must stay last.
int LoadPageLayoutSettings(PAGE_LAYOUT* layout, RENDER_PDEV* pdev, const JOB_SETTINGS* js,
                           const DEVMODEW* devmode, const BYTE*) {
    if (!layout || !IsValidRenderPdev(pdev) || !js || !devmode) return -1;
    const Items items(pdev);
    const int32_t rotate = items.EffectiveValue(437, 8);
    if (rotate < 0 || rotate > 3) return -1;
    layout->rotate180 = rotate;
    const int32_t duplex = items.Value(16, 2);
    layout->binding = duplex == 2 ? 2 : duplex == 3 ? 1 : 0;
    const bool composed = js->poster || js->booklet;
    // A poster, a booklet or a mailbox job drops the binding taken from the duplex item.
    if (composed || js->jobMode == kJobModeMailBox) layout->binding = 0;
    const int32_t shift = items.Value(267, 3);
    // Folds nine choices into five kinds: choices 1 and 3 both become kind 1, and choices 4 and 8
    // both become kind 4. The range check below keeps the index inside the table.
    static constexpr int32_t kShiftKinds[] = {0, 1, 2, 1, 4, 3, 3, 2, 4};
    if (shift < 0 || shift > 8) return -1;
    layout->marginShiftKind = kShiftKinds[shift];
    // A mailbox job loses the margin shift only on devices with the box print capability, whereas
    // a poster or booklet loses it regardless.
    if (composed || (js->jobMode == kJobModeMailBox && Capability(pdev, kCapConstBoxPrint)))
        layout->marginShiftKind = 0;
    if (layout->marginShiftKind != 0) {
        layout->marginShift[0] = static_cast<int16_t>(items.Value(268, 2));
        layout->marginShift[1] = static_cast<int16_t>(items.Value(269, 2));
    }
    layout->scaling = items.Value(1281, 1) != 0 ? 1 : 0;
    // Without scaling the 100 passes the check whatever item 263 holds. With scaling on, an
    // unreadable item reads as 0 and fails the load.
    const int32_t scale = layout->scaling ? items.Value(263, 3) : 100;
    if (scale < 25 || scale > 400) return -1;
    layout->scale = static_cast<int16_t>(scale);
    layout->factors[0] = layout->factors[1] = 10000;
    // Reduction is considered only while explicit scaling is off, so the two are not both set
    // here.
    layout->reduce = layout->scaling ? 0 : (items.Value(1283, 1) != 0 ? 1 : 0);
    const int32_t order = items.Value(264, 3);
    if (order < 0 || order > 6) return -1;
    layout->layoutOrder = order;
    layout->nup = js->nup;
    layout->rotatedGrid = js->nup == 2 || js->nup == 8 || js->nup == 32 ? 1 : 0;
    if (SetNupGrid(layout) != 0) return -1;
    int32_t landscape = items.Value(294, 3);
    // A 0 in item 294 defers to the orientation in item 7; the outcome must be 1 or 2, and 2 means
    // landscape.
    if (landscape == 0) landscape = items.Value(7, 2);
    if (landscape != 1 && landscape != 2) return -1;
    layout->landscape = landscape == 2 ? 1 : 0;
    // A rotated grid flips the orientation: two pages per sheet on a portrait page give 0 ^ 1 = 1,
    // on a landscape page 1 ^ 1 = 0. Four per sheet leaves it unchanged.
    layout->effectiveLandscape = layout->landscape ^ layout->rotatedGrid;
    if (js->booklet) {
        layout->creep = items.Value(1363, 1) != 0 ? 1 : 0;
        layout->bookletCoverPages = items.Value(1291, 1) != 0 ? 1 : 0;
    }
    layout->bookletCover = js->booklet && js->nup > 1 ? 1 : 0;
    layout->creepMargin = items.Value(1292, 1) != 0 ? 1 : 0;
    // bookletCoverPages is set only for booklets, so without one this relies on the cleared 0.
    if (layout->bookletCoverPages) layout->gutter = static_cast<int16_t>(items.Value(324, 3));
    if (js->booklet) {
        const int32_t binding = items.Value(322, 3);
        if (binding != 0 && binding != 1) return -1;
        // Stored as 1 or 2 rather than 0 or 1, so that 0 can mean no booklet binding.
        // ComputeFeedOrientationCode tells the two apart.
        layout->bookletBinding = binding == 0 ? 1 : 2;
        // Has to come after creep and creepMargin are set, because LoadCreep decides by them what
        // to read.
        if (LoadCreep(layout, pdev, items) != 0) return -1;
    }
    layout->posterColumns = js->poster ? js->posterColumns : 1;
    layout->posterRows = js->poster ? js->posterRows : 1;
    const int32_t finishing = items.Value(382, 3);
    layout->finishing = finishing >= 1 && finishing <= 4 && !js->poster ? finishing : 0;
    layout->userMargins = js->userMargins;
    const int32_t stamp = items.EffectiveValue(459, 8);
    layout->stampKind = stamp == 1 || stamp == 2 ? stamp : 0;
    if (layout->stampKind == 1) {
        layout->stamp[0] = static_cast<int16_t>(items.Value(460, 2));
        layout->stamp[1] = static_cast<int16_t>(items.Value(461, 2));
    }
    // A poster places one page on its sheets whatever count the job settings hold, so the grid
    // results from above are undone. With nup back at 1, the block below is skipped and the poster
    // keeps its scale.
    if (js->poster) {
        layout->layoutOrder = 0;
        layout->nup = 1;
        layout->rotatedGrid = 0;
        layout->columns = layout->rows = 1;
        layout->effectiveLandscape = layout->landscape;
    }
    // Several pages per sheet discard a user scale: a chosen 150 goes back to 100.
    if (layout->nup != 1) {
        layout->scaling = 0;
        layout->scale = 100;
        layout->factors[0] = layout->factors[1] = 10000;
    }
    return 0;
}

// With bookletRule 0, booklets and jobs of two or more pages per sheet return success without
// touching the code. PrepareJobLayout passes 1 to set it for the job; RefreshPageColorClass passes
// 0, so a page refresh keeps that value.
int ComputeFeedOrientationCode(const JOB_SETTINGS* js, const PAGE_LAYOUT* layout, int32_t* code,
                               int bookletRule) {
    if (!js || !layout || !code) return -1;
    const int32_t v = layout->sheetOrientation;
    if (js->booklet) {
        if (!bookletRule) return 0;
        // With several pages per sheet in a booklet, the layout's effective orientation counts
        // instead of the sheet's. For orientation 0, binding 1 gives code 3 and binding 2 gives
        // code 4.
        const int32_t w = layout->bookletCover ? layout->effectiveLandscape : v;
        if (layout->bookletBinding == 1)
            *code = w == 0 ? 3 : w == 1 ? 2 : 0;
        else if (layout->bookletBinding == 2)
            *code = w == 0 ? 4 : w == 1 ? 1 : 0;
        else
            *code = 0;
        return 0;
    }
    if (js->nup < 2) {
        // Orientations 0 and 1 give codes 1 and 3, and a poster of two columns by one row swaps
        // them. Any other orientation gives 0.
        if (v != 0 && v != 1) {
            *code = 0;
        } else if (js->poster && layout->posterColumns == 2 && layout->posterRows == 1) {
            *code = v == 0 ? 3 : 1;
        } else {
            *code = v == 0 ? 1 : 3;
        }
        return 0;
    }
    if (!bookletRule) return 0;
    *code = layout->effectiveLandscape == 0 ? 1 : layout->effectiveLandscape == 1 ? 3 : 0;
    return 0;
}

// Codes 1 to 3 are their own class, while 0 and 4 to 9 share class 0. Any other code returns -1
// and leaves the stored class as it was.
int SetPageColorClass(RENDER_PDEV* pdev, int32_t code) {
    if (!pdev) return -1;
    int32_t cls;
    if (code == 0 || (code >= 4 && code <= 9))
        cls = 0;
    else if (code >= 1 && code <= 3)
        cls = code;
    else
        return -1;
    pdev->pageEmission.colourClass = cls;
    pdev->pageEmission.colourClassSet = 1;
    return 0;
}

int RefreshPageColorClass(RENDER_PDEV* pdev) {
    if (!pdev) return -1;
    PAGE_STATE& s = pdev->pageEmission;
    // A received code of 0 means none arrived, so the job's colour mode applies. With no code and
    // colour mode 2, the class becomes 2 and bandColour 2; a received 5 gives 0 for both.
    const int32_t code = s.colourCodeReceived ? s.colourCodeReceived : pdev->jobSettings.colourMode;
    const int r = SetPageColorClass(pdev, code);
    // Follows the class now stored, so after a refused code it still matches the previous class.
    s.bandColour = s.colourClass != 0 ? 2 : 0;
    ComputeFeedOrientationCode(&pdev->jobSettings, &pdev->pageLayout, &s.orientationCode, 0);
    return r;
}

uint32_t ChooseHeaderVersion(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return kLowestHeaderVersion;
    intptr_t v = GetEffectiveItemValue(pdev, 8205, 5, 4);
    // An item that cannot be read asks for the highest version there is.
    uint32_t version = v == -1 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    // The cap comes first, so an unreadable item ends at the highest supported version. Then
    // anything up to 0x2FFFFFF is replaced by the lowest version, so 0x1000000 gives
    // kLowestHeaderVersion.
    if (version > GetMaxHeaderVersion()) version = GetMaxHeaderVersion();
    return version > 0x2FFFFFF ? version : kLowestHeaderVersion;
}

int ClearJobSettings(JOB_SETTINGS* js) {
    if (!js) return -1;
    std::memset(static_cast<void*>(js), 0, sizeof *js);  // every field 0, not its default
    return 0;
}

int ClearPageLayout(PAGE_LAYOUT* layout) {
    if (!layout) return -1;
    std::memset(static_cast<void*>(layout), 0, sizeof *layout);  // every field 0, not its default
    return 0;
}

int ClearPageState(PAGE_STATE* state) {
    if (!state) return -1;
    std::memset(static_cast<void*>(state), 0, sizeof *state);  // every field 0, not its default
    return 0;
}

// Only the emission flags and the store state survive. The colour class and orientation code are
// zeroed too, so they must be set again after this call.
int ResetPageState(PAGE_STATE* state) {
    if (!state) return -1;
    const uint32_t flags = state->emissionFlags;
    const uint32_t store = state->storeState;
    ClearPageState(state);
    state->emissionFlags = flags;
    state->storeState = store;
    state->outputPageCounter = 1;
    state->pageCountValid = 1;
    state->pageValue = 2;
    return 0;
}

// Can run again for the same device: the marking blocks belong to the device record, and the
// previous ones are freed first. Apart from the validity check, a failing step does not end the
// work; the failures are gathered in result.
int PrepareJobLayout(RENDER_PDEV* pdev, const DEVMODEW* devmode, const BYTE* privateDevmode) {
    if (!IsValidRenderPdev(pdev)) return -1;
    int result = 0;
    PAGE_LAYOUT& layout = pdev->pageLayout;
    JOB_SETTINGS& js = pdev->jobSettings;
    // The job's data blocks (the marking feature's), cleared and filled.
    COemPDEV* object = pdev->pdevObject;
    uint32_t sizes[2] = {0, 0};
    GetJobMarkingDataSizes(object, &sizes[0], &sizes[1]);
    MARKING_DATA_RECORD data;
    for (int i = 0; i < 2; ++i) {
        auto& block = pdev->markingBlocks[i];
        if (block.data) GlobalFree(block.data);
        // Emptied before the allocation, so a failed or unneeded one leaves size 0 with a null
        // pointer and no trace of the freed memory.
        block = {0, nullptr};
        if (sizes[i] == 0) continue;
        block.data = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizes[i]));
        if (!block.data) {
            result = -1;
            continue;
        }
        block.size = sizes[i];
    }
    // Sizes come from the blocks, not from the requested sizes, so a block that could not be
    // allocated is passed as 0 bytes. The record borrows the pointers; the device keeps ownership.
    data.firstSize = pdev->markingBlocks[0].size;
    data.first = pdev->markingBlocks[0].data;
    data.secondSize = pdev->markingBlocks[1].size;
    data.second = pdev->markingBlocks[1].data;
    int32_t values[2] = {0, 0};
    GetJobMarkingData(object, &data, values);
    // The marking values: a set flag, then the module's count of marked
    // copies of a job stored whole.
    if (RENDER_OUTPUT_STATE* state = OutputStateOf(pdev))
        state->markedCopies =
            values[0] == 1 && values[1] > 0 ? static_cast<uint32_t>(values[1]) : 0;
    const uint32_t version = ChooseHeaderVersion(pdev);
    const bool request = pdev->markingBlocks[1].data != nullptr;
    // While the second block exists the folder store is asked for (item
    // 1339 is 1 for the load and restored after it).
    int32_t saved = 0;
    // The old value is read before the item is overwritten, and it is put back after the load only
    // if this read succeeded.
    const bool haveSaved = request && GetItemIntById(object, 1339, &saved);
    if (request) {
        const int32_t on = 1;
        SetItemIntById(object, 1339, &on);
    }
    // The layout and colour overrides of the private job escapes go into the
    // settings before they are read.
    SettingsApplyEscapeLayoutOverrides(pdev);
    ClearJobSettings(&js);
    // Must sit between the clear, which would wipe it, and the load, which reads it for
    // folderStore.
    js.folderStoreRequest = request ? 1 : 0;
    result |= LoadJobSettings(&js, pdev, version, devmode, privateDevmode);
    // Reached even when the load failed, because its result is only gathered, so the temporary 1
    // does not stay in the item.
    if (haveSaved) SetItemIntById(object, 1339, &saved);
    if (pdev->storeJobRecord[0] != 0) js.storePages = 1;
    int32_t resolution = ReadSettingItem(pdev, 20, kDefaultResolution);
    if (resolution < 1) resolution = kDefaultResolution;
    // These fields are kept across the clear because the paper block functions below receive
    // pointers to them and should see their earlier values.
    const PAPER_BLOCK surface = layout.surfacePaper, device = layout.devicePaper;
    const uint16_t orientation = layout.sheetOrientation, tray = layout.tray;
    const int32_t check = layout.paperCheck;
    ClearPageLayout(&layout);
    layout.surfacePaper = surface;
    layout.devicePaper = device;
    layout.sheetOrientation = orientation;
    layout.documentOrientation = orientation;
    layout.tray = tray;
    layout.paperCheck = check;
    layout.resolutionX = layout.resolutionY = static_cast<uint16_t>(resolution);
    result |= ComputeSurfacePaperBlock(pdev, &layout.surfacePaper, &layout.sheetOrientation,
                                       &layout.paperCheck);
    // The surface step is given a pointer to the sheet orientation and may change it, so the copy
    // made before that step is renewed here.
    layout.documentOrientation = layout.sheetOrientation;
    result |= ComputeDevicePaperBlock(pdev, &layout.devicePaper);
    layout.tray = static_cast<uint16_t>(ReadSettingItem(pdev, 13, 7));
    // Uses the job settings loaded above for poster, booklet, nup and job mode, so it cannot move
    // ahead of them.
    result |= LoadPageLayoutSettings(&layout, pdev, &js, devmode, privateDevmode);
    ResetPageState(&pdev->pageEmission);
    // Has to follow the reset, which zeroes the orientation code, and the layout load, which
    // supplies the orientation and binding it reads.
    ComputeFeedOrientationCode(&js, &layout, &pdev->pageEmission.orientationCode, 1);
    return result != 0 ? -1 : 0;
}
