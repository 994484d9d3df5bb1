// The finishing preview: the settings the picture depends on, read as small
// codes into one record, and the stack of layout-resource bitmaps (layers)
// that shows them in a design space of 203 x 132 units: the sheet, its page
// images (N-up, poster or booklet), duplex pages, staples, punch holes, and
// a column of icons whose tool tips name the settings behind them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace Qzpf {

class IDataMgr;

inline constexpr int kFinishingDesignWidth = 203;
inline constexpr int kFinishingDesignHeight = 132;
// The picture's transparent colour and the tiled pattern behind it.
inline constexpr COLORREF kFinishingTransparent = 0xFF00FF;
inline constexpr int kFinishingPatternBitmap = 24257;
inline constexpr int kFinishingToolRegions = 6;
inline constexpr UINT kFinishingFirstToolId = 23300;

// One bitmap of the picture: its resource id and its top-left corner in
// design units.
struct PreviewLayer {
    int id = 0;
    int x = 0;
    int y = 0;
    bool operator==(const PreviewLayer&) const = default;
};

// The settings the picture shows, as codes (see ReadFinishingPreviewState).
struct FinishingPreviewState {
    uint16_t nupOrientation = 0;
    uint16_t orientation = 1;
    uint16_t sheetOrientation = 1;
    uint32_t collate = 0;
    uint16_t duplex = 1;
    uint16_t mono = 0;
    uint32_t ohpInsert = 0;
    uint16_t nup = 1;
    uint16_t imageOrder = 0;
    uint32_t drawOutlines = 0;
    uint16_t pageLayout = 0;
    uint16_t posterMode = 1028;
    uint32_t posterCropMarks = 0;
    uint8_t watermark = 0;
    uint16_t stapleKind = 0;
    uint16_t punchKind = 0;
    uint16_t bindEdge = 0;
    uint8_t divide = 0;
    uint8_t imageRotation = 0;
    uint8_t ohpInsertPrint = 0;
    uint8_t punchHoles = 0;
    uint32_t foldAndStaple = 0;
    uint8_t bannerSheet = 0;
    uint16_t frontCover = 0;
    uint32_t printOnFrontCover = 0;
    uint16_t frontCoverSides = 0;
    uint16_t backCover = 0;
    uint16_t separators = 0;
    uint8_t formOverlay = 0;
    uint32_t mixedSize = 0;
    uint8_t foldingKind = 0;
    uint8_t zFoldRightBind = 0;
    uint8_t foldOutside = 0;
    uint32_t headerFooter = 0;
    uint32_t perfectBinding = 0;
    uint8_t bindingPosition = 0;
    // Whether the front cover is blank comes from "frontCoverSides" (the
    // "Brillen" models of other languages than PostScript).
    bool coverSidesCount = false;

    // Field by field: the record has padding, which a byte-wise comparison
    // would read.
    bool operator==(const FinishingPreviewState&) const = default;
};

// Reads the state through `data`; a setting that cannot be read counts as
// not having the tested value. `pdlKind` is the control's "PDLKind".
void ReadFinishingPreviewState(IDataMgr* data, const std::string& pdlKind,
                               FinishingPreviewState& state);

// The layers of the picture, bottom first.
std::vector<PreviewLayer> BuildFinishingLayers(const FinishingPreviewState& state,
                                               const std::string& pdlKind);

// The texts of the six tool regions (empty: no tool text); `control` keys the
// text variants.
std::array<std::u16string, kFinishingToolRegions> ComposeFinishingToolTips(
    IDataMgr* data, const std::string& control);

// Region `region` (0..5) of a control whose top-left corner lies at `origin`
// in its dialog: 32 x 32 pixels beside the icon column, never scaled.
RECT FinishingToolRegion(POINT origin, int region);

}  // namespace Qzpf
