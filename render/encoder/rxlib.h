// Binding of the outside host-based page-description library: its entry
// table, the per-job context with the records that initialise it, the job's
// start and end, the fax-broadcast resend, and the thin call wrappers through
// which the encoder and the player reach each entry. Wrappers return the
// entry's result, or -1 when no library is bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "render/encoder/encoder.h"
#include "render/encoder/rx_entries.h"

struct RENDER_PDEV;

struct RX_ENTRY_TABLE {
    HMODULE module = nullptr;
    void* entries[59] = {};
};
static_assert(sizeof(kRxExportNames) / sizeof(kRxExportNames[0]) == 59);

constexpr uint32_t kRxInitRecordSize = 236;
constexpr uint32_t kRxOutputRecordSize = 540;
constexpr uint32_t kRxColourRecordSize = 14380;
constexpr uint32_t kRxDeviceRecordSize = 296;
constexpr uint32_t kRxDebugRecordSize = 268;
constexpr uint32_t kRxModuleBlockSize = 264;
constexpr uint32_t kRxPageBlockASize = 48;
constexpr uint32_t kRxPageBlockBSize = 20;

// An image command waiting for its data.
struct RX_PENDING_IMAGE {
    uint16_t kind = 0;  // 0 none, 1 mask image, 2 image
    PDL_IMAGE_RECORD image;
    std::vector<uint8_t> palette;
    PDL_MASK_RECORD mask;
    uint8_t* buffer = nullptr;  // counted allocation
    uint32_t expected = 0;
    uint32_t received = 0;
};

struct RX_CONTEXT {
    std::vector<uint8_t> init;
    std::vector<uint8_t> output;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> device;
    std::vector<uint8_t> jobHeader;   // u32 total size, u32 data length, data
    std::vector<uint8_t> jobTrailer;  // the same form
    uint8_t pageBlockA[kRxPageBlockASize] = {kRxPageBlockASize};
    uint8_t pageBlockB[kRxPageBlockBSize] = {kRxPageBlockBSize};
    std::vector<uint8_t> debug;
    RxHandle library = 0;
    RX_PENDING_IMAGE pending;
    RX_ENTRY_TABLE* entries = nullptr;
    uint16_t textCount = 0;
};

// Job life
int StartRxJob(RENDER_PDEV* pdev);
int ResetRxPageState(RENDER_PDEV* pdev);
int EndRxJob(RENDER_PDEV* pdev);
int LoadRxLibrary(RENDER_PDEV* pdev);
int ResendJobPerDestination(RX_CONTEXT* context, RENDER_PDEV* pdev);
// Sets the job header (header != 0) or trailer record from its data.
int SetRxJobRecord(RX_CONTEXT* context, int header, const uint8_t* data, uint32_t length);

// The library's file name with "?S" (or "?s") renamed "zd", as it is loaded.
std::u16string RxLoadName(std::u16string_view name);
// The component path's name with its last "?" replaced by "I".
std::u16string RxComponentName(std::u16string_view name);

// Record builders (exposed for their tests); 0 or -1.
int BuildRxInitRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& record);
int BuildRxOutputRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& record);
int BuildRxColourRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& record);
int BuildRxDeviceRecord(RENDER_PDEV* pdev, std::vector<uint8_t>& record);
int BuildRxDebugRecord(std::vector<uint8_t>& record);
uint8_t RxScreenCode(int32_t value);

// Thin wrappers (the host context is the encoder's).
int RxSetAxis(PDL_ENCODER* e, const float m[6]);
int RxInitClip(PDL_ENCODER* e);
int RxSetRectangleClip(PDL_ENCODER* e, int32_t left, int32_t top, int32_t right, int32_t bottom);
int RxClipPath(PDL_ENCODER* e);
int RxSetLineWidth(PDL_ENCODER* e, float width);
int RxSetLineCap(PDL_ENCODER* e, uint8_t v);
int RxSetLineJoin(PDL_ENCODER* e, uint8_t v);
int RxSetMiterLimit(PDL_ENCODER* e, float v);
int RxSetLineType(PDL_ENCODER* e, int32_t type, float offset, int32_t count, const float* dashes);
int RxAdjustStroke(PDL_ENCODER* e, uint8_t v);
int RxSetFillMode(PDL_ENCODER* e, uint8_t v);
int RxSetDrawMode(PDL_ENCODER* e, uint8_t v);
int RxSetRopMode(PDL_ENCODER* e, int32_t kind, uint32_t value);
int RxSetSolidColor(PDL_ENCODER* e, int32_t slot, int32_t kind, uint32_t colour);
int RxSetHatchPattern(PDL_ENCODER* e, int32_t x, int32_t y, int32_t slot, int32_t kind,
                      uint32_t colour, uint8_t hatch, const PDL_BACKGROUND& background);
int RxSetMaskPattern(PDL_ENCODER* e, int32_t x, int32_t y, int32_t slot, int32_t kind,
                     uint32_t colour, int32_t width, int32_t height, const uint8_t* mask,
                     const PDL_BACKGROUND& background);
int RxSetRasterPattern(PDL_ENCODER* e, int32_t x, int32_t y, int32_t slot, int32_t kind,
                       int32_t bits, int32_t width, int32_t height, int32_t flag, uint32_t length,
                       const uint8_t* data);
int RxSetGraphicsMode(PDL_ENCODER* e, int32_t second, int32_t first);
int RxInitPath(PDL_ENCODER* e);
int RxClosePath(PDL_ENCODER* e);
int RxDrawPath(PDL_ENCODER* e);
int RxMovePoint(PDL_ENCODER* e, float x, float y);
int RxAddLinePath(PDL_ENCODER* e, int32_t count, const float* points);
int RxAddRectanglePath(PDL_ENCODER* e, float a, float b);
int RxAddBezierPath(PDL_ENCODER* e, int32_t count, const float* points);
int RxShape6(PDL_ENCODER* e, RxEntry entry, const float v[6]);
int RxShape5(PDL_ENCODER* e, RxEntry entry, const float v[5]);
int RxDrawLine(PDL_ENCODER* e, int32_t count, const void* points);
int RxDrawBezier(PDL_ENCODER* e, int32_t count, float x, float y, const float* points);
int RxDrawRectangle(PDL_ENCODER* e, float x0, float y0, float x1, float y1);
int RxDrawDataFont(PDL_ENCODER* e, float x, float y, uint32_t value, const uint8_t* block);
// Image commands: the entry is called at once when there is no data to
// gather, otherwise when RxImageData has delivered the last byte.
int RxBeginImageMask(PDL_ENCODER* e, const PDL_MASK_RECORD& record);
int RxBeginImage(PDL_ENCODER* e, const PDL_IMAGE_RECORD& record);
int RxImageData(PDL_ENCODER* e, const uint8_t* bytes, uint32_t count);
int RxStartJob(PDL_ENCODER* e, uint8_t jobByte, uint16_t a, uint16_t b);
int RxEndJob(PDL_ENCODER* e);
// StartPage with the given blocks, then SetColorParameter with the current
// colour record; only -1 counts as failure.
int RxStartPage(PDL_ENCODER* e, const uint8_t* blockA, const uint8_t* output,
                const uint8_t* blockB);
int RxEndPage(PDL_ENCODER* e);
int RxShowPage(PDL_ENCODER* e);
int RxSetPatternResolution(PDL_ENCODER* e, int32_t value);
int RxSendJobRecord(PDL_ENCODER* e, const uint8_t* record, int header);
