// The built-in default table of the numbered setting items: twelve item
// ranges with their rows, the five default images (group 0 and group 2 one
// per device family, group 1 one) and the constant lists of the ranges
// whose defaults are not kept in an image.
#pragma once

#include <cstdint>
#include <span>

#include "render/settings/setting_items.h"

struct ITEM_DEFAULT_RANGE {
    uint16_t first;
    uint16_t last;
    int group;  // image group 0, 1 or 2
    std::span<const ITEM_DEFAULT_ROW> rows;
    // Items whose default is a constant of this list instead of the image.
    std::span<const std::pair<uint16_t, uint32_t>> constants;
};

std::span<const ITEM_DEFAULT_RANGE> GetItemDefaultRanges();
// The image of a group for a device family (monochrome or not).
std::span<const uint8_t> GetItemDefaultImage(int group, bool monochrome);
// Item 311 has a default only while these two 32-bit fields of its image are equal.
constexpr uint16_t kConditionalDefaultItem = 311;
