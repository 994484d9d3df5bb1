/*
 * Turns the papers held in a RENDER_PDEV into PAPER_BLOCKs in tenths of a millimetre, the input
 * paper for the surface and the output paper for the device. Both computations convert the surface
 * units, undo a rotation, limit the printable area to the sheet and centre it there. User margins
 * count only for the surface block, and only the device block is checked against the device
 * database. Each result is built in a local block and copied out last, so a call that returns -1
 * leaves the caller's block untouched.
 */
#include "render/settings/paper_blocks.h"

#include <algorithm>

#include "render/devicedb/ddd_query.h"
#include "render/settings/setting_items.h"
#include "render/settings/state_helpers.h"

namespace {

constexpr uint32_t kItemOrientation = 7;
constexpr uint32_t kItemOutputPaper = 262;
constexpr uint16_t kSameAsInput = 267;

// Values outside 16 bits stop at 0 or 65535 instead of wrapping round.
uint16_t Clamp16(int32_t v) {
    return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 0xFFFF));
}

// Whether the device database says the device takes the paper: a range
// record when the size lies within its bounds, never a record of kind 0,
// any other record.
uint32_t FitsDevice(const DDD_RECORD* record, uint16_t width, uint16_t height) {
    uint8_t kind = 0;
    const DDD_PAIR *maximum = nullptr, *minimum = nullptr;
    // A paper without a record, or one whose query fails, counts as fitting.
    if (!record || ddd_GetPaperExtraBlocks(record, &kind, &maximum, &minimum) != 0) return 1;
    if (kind == 0) return 0;
    if (kind != 2) return 1;
    // The bounds are inclusive and the sides are not exchanged. Between 1000 x 1480 and 2970 x
    // 4320, a 2100 x 2970 sheet gives 1 and a width of 3000 gives 0.
    return minimum->first <= width && width <= maximum->first && minimum->second <= height &&
                   height <= maximum->second
               ? 1
               : 0;
}

}  // namespace

uint16_t SurfaceUnitsToTenthMm(int32_t units) {
    // An inch is 254 tenths of a millimetre or 18432 units, and adding half the divisor rounds to
    // the nearest: 152390 units give 2100. The product needs 64 bits, as it passes the 32-bit
    // range above some 8.4 million units.
    const int64_t tenths = (static_cast<int64_t>(units) * 254 + 9216) / 18432;
    return static_cast<uint16_t>(std::clamp<int64_t>(tenths, 0, 0xFFFF));
}

int ComputeSurfacePaperBlock(RENDER_PDEV* pdev, PAPER_BLOCK* block, uint16_t* orientation,
                             int32_t* paperCheck) {
    if (!IsValidRenderPdev(pdev) || !block) return -1;
    const PAPER_INFO& p = pdev->inputPaper;
    PAPER_BLOCK b;
    b.paperCode = p.paperRecord ? p.paperRecord->key : p.custom ? 256 : 0;
    uint16_t width = SurfaceUnitsToTenthMm(p.width);
    uint16_t height = SurfaceUnitsToTenthMm(p.height);
    uint16_t printableWidth = SurfaceUnitsToTenthMm(p.imageableRight - p.imageableLeft);
    uint16_t printableHeight = SurfaceUnitsToTenthMm(p.imageableBottom - p.imageableTop);
    if (p.rotated) {
        std::swap(width, height);
        std::swap(printableWidth, printableHeight);
    }
    const int32_t item7 = ReadSettingItem(pdev, kItemOrientation, 0);
    // Only 1 and 2 are accepted, and this is tested before any output is written.
    if (item7 != 1 && item7 != 2) return -1;
    if (orientation) *orientation = item7 == 2 ? 1 : 0;
    if (paperCheck) *paperCheck = p.paperRecord && !HasDevicePaperNumber(p.paperRecord) ? 1 : 0;
    if (pdev->jobSettings.wholePaper) {
        printableWidth = width;
        printableHeight = height;
    }
    b.width = width;
    b.height = height;
    // The limit also keeps the differences below from going negative.
    b.printableWidth = std::min(printableWidth, width);
    b.printableHeight = std::min(printableHeight, height);
    // The area is centred, and an odd remainder goes to the left and top. With width 2100 and
    // printable width 2015, left is 43 and the right margin 42.
    b.left = static_cast<uint16_t>((width - b.printableWidth + 1) / 2);
    b.top = static_cast<uint16_t>((height - b.printableHeight + 1) / 2);
    b.marginLeft = b.left;
    b.marginRight = Clamp16(width - b.left - b.printableWidth);
    b.marginTop = b.top;
    b.marginBottom = Clamp16(height - b.printableHeight - b.top);
    // User margins replace all four margins or none. The printable area and its position stay as
    // computed.
    if (pdev->jobSettings.userMargins && pdev->marginSetRead) {
        const PAPER_MARGIN_SET& m = pdev->marginSet;
        // Margins that leave no paper between them are not taken.
        if (m.left >= 0 && m.right >= 0 && m.top >= 0 && m.bottom >= 0 &&
            m.left + m.right < width && m.top + m.bottom < height) {
            b.marginLeft = static_cast<uint16_t>(m.left);
            b.marginRight = static_cast<uint16_t>(m.right);
            b.marginTop = static_cast<uint16_t>(m.top);
            b.marginBottom = static_cast<uint16_t>(m.bottom);
        }
    }
    b.fits = 1;
    *block = b;
    return 0;
}

int ComputeDevicePaperBlock(RENDER_PDEV* pdev, PAPER_BLOCK* block) {
    if (!IsValidRenderPdev(pdev) || !block) return -1;
    const PAPER_INFO& p = pdev->outputPaper;
    PAPER_BLOCK b;
    const int32_t code = ReadSettingItem(pdev, kItemOutputPaper, kSameAsInput);
    // For "same as input" the code is the key of the paper's record; any other choice is passed on
    // as its own code.
    b.paperCode = code == kSameAsInput && p.paperRecord ? p.paperRecord->key : Clamp16(code);
    // The output paper is kept upright.
    b.width = SurfaceUnitsToTenthMm(p.rotated ? p.height : p.width);
    b.height = SurfaceUnitsToTenthMm(p.rotated ? p.width : p.height);
    uint16_t pw = SurfaceUnitsToTenthMm(p.imageableRight - p.imageableLeft);
    uint16_t ph = SurfaceUnitsToTenthMm(p.imageableBottom - p.imageableTop);
    if (p.rotated) std::swap(pw, ph);
    if (pdev->jobSettings.wholePaper) {
        pw = b.width;
        ph = b.height;
    }
    b.printableWidth = std::min(pw, b.width);
    b.printableHeight = std::min(ph, b.height);
    b.left = static_cast<uint16_t>((b.width - b.printableWidth + 1) / 2);
    b.top = static_cast<uint16_t>((b.height - b.printableHeight + 1) / 2);
    b.marginLeft = b.marginRight = b.left;
    b.marginTop = b.marginBottom = b.top;
    // The comparison uses the upright size computed above, not the rotated one.
    b.fits = FitsDevice(p.paperRecord, b.width, b.height);
    *block = b;
    return 0;
}
