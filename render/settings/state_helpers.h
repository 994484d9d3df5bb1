// Small operations the render bodies share: typed reads and one write of
// numbered setting items, the tests of the configuration plug-in's stamp
// and header layers, unit conversions between micrometres, the surface's
// 1/18432 inch, tenths of a millimetre and device pixels, and the paper
// records of the device database as the device-context set-up uses them.
// None keeps state of its own.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "render/host/render_pdev.h"

struct DDD_FILE;
struct DDD_RECORD;

// ---- typed setting items (0, or null for a text, when the read fails) --------------

uint32_t GetItemFlag(RENDER_PDEV* pdev, uint16_t item);
uint16_t GetItemWord(RENDER_PDEV* pdev, uint16_t item);
uint16_t GetItemCode(RENDER_PDEV* pdev, uint16_t item);
uint32_t GetItemLong(RENDER_PDEV* pdev, uint16_t item);
const WCHAR* GetItemText(RENDER_PDEV* pdev, uint16_t item);
int SetItemWord(RENDER_PDEV* pdev, uint16_t item, uint16_t value);

// ---- layers and document state ----------------------------------------------------

int IsLayerDrawingActive(const RENDER_PDEV* pdev);
int IsLayerClipFixed(const RENDER_PDEV* pdev);
int IsStampColourSwapped(const RENDER_PDEV* pdev);
int IsDocumentEmitting(const RENDER_PDEV* pdev);
int32_t GetHoldFlag(const RENDER_PDEV& pdev);
int HasDrawer(const RENDER_PDEV* pdev);
// Paper blocks: equal paper code, width and height (their first three words).
int SamePaperBlock(const uint16_t* a, const uint16_t* b);

// 0, or -1 unless a sheet side is open (see the layer rules).
int SetLayerMode(RENDER_PDEV* pdev, int stamp, int header);
int SetCallStartPage(RENDER_PDEV* pdev, int32_t value);
int StoreJobId(RENDER_PDEV* pdev, uint32_t jobId);

// ---- units (single precision, truncated toward zero) ----------------------------

int32_t UnitsToPixels(uint32_t units, int32_t resolution);
int32_t MicronsToUnits(int32_t microns);
int32_t UnitsToMicrons(uint32_t units);
int32_t UnitsToTenthMm(uint32_t units);
// t x resolution / 254 with the layout's X (axis 1) or Y resolution; the
// output is not written for a resolution of 0. -1 without layout or output.
int TenthMmToPixelsByAxis(const PAGE_LAYOUT* layout, float* out, float tenths, int axis);
int GetHalftonePatternSize(int32_t a, int32_t b, int reduce);
int ComputeAffineTerm(float* out, const float* a, const float* b, const float* c, const float* d);

// ---- paper records of the device database ----------------------------------------

// The kind-10 record of a paper code (freed by the caller with
// ddd_FreeRecord); 0, 1 for a code of 0 or a missing argument, or the
// status of the first read that fails.
int FindPaperRecord(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t code, DDD_RECORD** record);
int FillPaperInfoFromRecord(DDD_RECORD* record, PAPER_INFO* paper, int borderless);
int IsVariableSizeRecord(const DDD_RECORD* record);
int FitsRecordSizeRange(const DDD_RECORD* record, int32_t width, int32_t height);
int ExceedsRecordSize(const DDD_RECORD* record, int32_t width, int32_t height);
int HasDevicePaperNumber(const DDD_RECORD* record);
