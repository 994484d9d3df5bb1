// A watermark source that hands out the block a test sets, and counts reads.
#pragma once

#include <optional>

#include "config/watermarks/watermark_source.h"

namespace qztest {

class FakeWatermarkSource final : public Qzpf::IWatermarkSource {
  public:
    FakeWatermarkSource() = default;
    explicit FakeWatermarkSource(const Qzpf::WatermarkSettingsBlock& block) : block_(block) {}

    // No block: nothing selected.
    void Set(std::optional<Qzpf::WatermarkSettingsBlock> block) { block_ = block; }
    // Selected, but the block does not read.
    void SetUnreadable() { unreadable_ = true; }

    bool IsSelected() override { return block_.has_value() || unreadable_; }
    bool GetDefinition(Qzpf::WatermarkSettingsBlock& out) override {
        ++reads;
        if (unreadable_ || !block_) return false;
        out = *block_;
        return true;
    }

    int reads = 0;

  private:
    std::optional<Qzpf::WatermarkSettingsBlock> block_;
    bool unreadable_ = false;
};

// A text watermark of `text`, full colour, centred, no border.
inline Qzpf::WatermarkSettingsBlock TextWatermark(std::u16string_view text) {
    Qzpf::WatermarkSettingsBlock block{};
    block.type = Qzpf::kWatermarkText;
    for (size_t i = 0; i < text.size() && i + 1 < Qzpf::kWatermarkTextUnits; ++i)
        block.text[i] = text[i];
    block.font.lfHeight = 48;
    block.font.lfWeight = 400;
    block.color = 0x000000FF;
    block.density = 100;
    block.scale = 100;
    block.position = 4;
    return block;
}

}  // namespace qztest
