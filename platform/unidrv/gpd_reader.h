// Reads the subset of the GPD format that the Unidrv core stand-in needs from a
// printer's GPD file: features with their options and defaults, display names,
// master units and the paper geometry of PaperSize options. The file is outside
// input: it is read within fixed bounds and a broken file gives a line and a
// message, never a crash. The subset is described in docs/platform.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qz::unidrv {

using GpdPair = std::pair<int32_t, int32_t>;

struct GpdOption {
    std::string name;
    std::string displayName;  // "*Name:", empty when absent
    std::optional<int32_t> rcNameId;
    std::optional<GpdPair> pageDimensions;   // master units
    std::optional<GpdPair> printableArea;    // master units
    std::optional<GpdPair> printableOrigin;  // master units
    std::optional<GpdPair> dpi;              // "*DPI:" of a Resolution option
    std::optional<int32_t> optionId;         // "*OptionID:" (an InputBin's DMBIN value)
};

struct GpdFeature {
    std::string name;
    std::string displayName;
    std::optional<int32_t> rcNameId;
    std::string defaultOption;  // "*DefaultOption:"; the first option when absent
    std::vector<GpdOption> options;
};

struct GpdFile {
    std::optional<GpdPair> masterUnits;
    std::vector<GpdFeature> features;

    const GpdFeature* FindFeature(std::string_view name) const;
};

struct GpdError {
    size_t line;  // 1-based; 0 for the file as a whole
    std::string message;
};

// Bounds of what is read.
inline constexpr size_t kMaxGpdBytes = size_t{4} << 20;
inline constexpr size_t kMaxGpdFeatures = 512;
inline constexpr size_t kMaxGpdOptions = 512;  // per feature
inline constexpr size_t kMaxGpdNameLength = 64;
inline constexpr size_t kMaxGpdDepth = 32;

std::variant<GpdFile, GpdError> ReadGpd(std::string_view text);

}  // namespace qz::unidrv
