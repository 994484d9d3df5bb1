// A drawing front for tests: the state setters suppress unchanged values
// with the graphics-state cache and write through the real encoder, so a
// test reads the command bytes that finally leave (copy file or store);
// the page geometry answers values the test sets, and the clip calls, which
// the render core would turn into commands, are logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "render/core/drawing_front.h"

struct PDL_ENCODER;
struct PDL_GSTATE;

namespace qztest {

class EncoderFront : public DrawingFront {
  public:
    explicit EncoderFront(PDL_ENCODER* encoder);
    ~EncoderFront() override;
    EncoderFront(const EncoderFront&) = delete;
    EncoderFront& operator=(const EncoderFront&) = delete;

    uint32_t SetAxisValidFlag(uint32_t flag) override;
    int SetAxisIfChanged(const float axis[6]) override;
    int SetLineCapIfChanged(int32_t cap) override;
    int SetLineJoinIfChanged(int32_t join) override;
    int SetDrawModeIfChanged(int32_t mode) override;
    int SetRopModeIfChanged(int32_t kind, int32_t code) override;
    int GetCurrentRop(int32_t* kind, int32_t* code) override;
    int SetLineWidthIfChanged(float width) override;
    int SetLineTypeIfChanged(int32_t type, float offset, int32_t count,
                             const float* dashes) override;
    int SetSolidColorIfChanged(uint32_t flags, uint8_t slot, uint8_t format,
                               const uint8_t* colour) override;
    int SetHatchPatternIfChanged(uint32_t flags, const POINTL& origin, uint8_t slot, uint8_t format,
                                 uint32_t pattern, const uint8_t* colour) override;
    int SetMaskPatternIfChanged(const POINTL& origin, uint8_t slot, uint8_t format,
                                const uint8_t* colour, uint16_t width, uint16_t height,
                                const uint8_t* rows) override;
    int SetBackgroundColourIfChanged(uint8_t slot, uint8_t format, uint8_t mode,
                                     const uint8_t* colour) override;
    int SetRasterPatternIfChanged(const POINTL& origin, uint8_t slot, uint8_t format,
                                  uint8_t bitsPerComponent, int16_t width, int16_t height,
                                  uint8_t flag, uint32_t length, const uint8_t* bytes) override;
    int ResetDrawState() override;
    int EmitInitClip() override;
    int EmitDrawImage(const PDL_IMAGE_RECORD& record) override;
    int EmitDrawImageMask(const PDL_MASK_RECORD& record) override;
    int EmitImageData(const uint8_t* bytes, uint32_t count) override;
    int MoveTo(int32_t x, int32_t y) override;
    int LineTo(int32_t x, int32_t y) override;
    int DrawPath() override;
    int GetPrintableArea(uint32_t flags, RECTL* area) override;
    int32_t PageUnitsToPixels(int32_t value, bool xAxis) override;
    int GetCellRectangle(RECTL* cell, int index) override;
    int GetFirstCellTransform(const void* layout, const void* request, float transform[6],
                              float* cellWidth, float* cellHeight) override;
    int SetClipRegion(const RECTL* rectangle) override;
    int SetClipFromPlacement(const BAND_PLACEMENT& placement) override;
    int PathToPointList(CLIPOBJ* clip, HGLOBAL* block, uint32_t* size, uint32_t* count) override;

    // What the geometry answers.
    RECTL printableArea{0, 0, 4800, 6600};
    double pixelsPerPageUnit = 1.0;
    std::vector<RECTL> cells;
    float firstCell[6] = {1, 0, 0, 1, 0, 0};
    float cellSize[2] = {100, 100};
    int placementResult = 1;
    // The path converter's answer and points (x, y pairs of 28.4 values).
    int pathResult = 4;
    std::vector<POINTFIX> pathPoints;
    // Calls that are not commands: "SetClipRegion(x,y,w,h)", "SetClipFromPlacement(...)".
    std::vector<std::string> log;
    // Fails every operation from the n-th command from now (1-based; 0 none).
    int failAt = 0;

  private:
    bool Fails();
    PDL_ENCODER* encoder_;
    PDL_GSTATE* state_;
    int commands_ = 0;
    int32_t pointX_ = 0, pointY_ = 0;
    bool pathOpen_ = false;
};

}  // namespace qztest
