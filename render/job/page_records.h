// Page start records, stored-page replay and job commands: everything
// between page sequencing and the drawer that is not drawing. The start of a
// sheet side (the page header record the "Ec" command carries), the page
// axis, ShowPage and EndPage, the job start and end commands either go to the
// drawer at once or, while a stored page is recorded, become control entries
// of the page store; replaying a stored page reads them back and issues them
// again with a new colour, tray or axis. Also the fax cover sheet's data
// blocks, the job's header version and pattern resolution, and the freeing of
// the document's objects. Operations answer 0 or -1; sequences OR them.
#pragma once

#include <cstdint>

#include "render/drawing/page_transform.h"
#include "render/host/render_pdev.h"

// Store-state bits: a closed page (0x8001) records the commands whose kind
// bits it holds instead of sending them.
constexpr uint32_t kStoreRecording = 0x8000;
constexpr uint32_t kStoreClosed = 0x8001;
constexpr uint32_t kStoreKindPageStart = 0x4;
constexpr uint32_t kStoreKindShowPage = 0x8;
constexpr uint32_t kStoreKindEndPage = 0x10;
constexpr uint32_t kStoreKindAxis = 0x20;
constexpr uint32_t kStoreKindMask = 0x3E;

// Control entry kinds of a stored page.
constexpr uint16_t kEntryPageStart = 0;
constexpr uint16_t kEntryShowPage = 1;
constexpr uint16_t kEntryEndPage = 2;
constexpr uint16_t kEntryAxis = 3;

// Replay flags: which entries are issued again.
constexpr uint32_t kReplayPageStart = 0x1;
constexpr uint32_t kReplayShowPage = 0x2;
constexpr uint32_t kReplayEndPage = 0x4;
constexpr uint32_t kReplayAxis = 0x8;
constexpr uint32_t kReplayAll = 0xF;

constexpr uint16_t kNoTrayOverride = 0xFFFF;

#pragma pack(push, 1)
// The page header record "Ec" carries (48 bytes, little-endian).
struct PAGE_HEADER_RECORD {
    uint32_t size;
    uint16_t feedRotation;
    uint16_t paperCode;  // 255 for a custom size
    float offsetX, offsetY;
    uint32_t customWidth, customHeight;  // tenths of a millimetre
    uint16_t customUnit;                 // 2 for a custom size
    uint16_t tray;
    uint16_t item266;
    uint16_t blank;
    uint16_t zero1;
    uint16_t duplexSide;
    float printableWidth, printableHeight;
    uint16_t storedPages;
    uint16_t zero2;
};
// Its extension (20 bytes).
struct PAGE_HEADER_EXTENSION {
    uint32_t size;
    uint16_t colour;  // 1 monochrome, 2 colour
    uint16_t widthPixels, heightPixels;
    uint16_t feedCode;  // 1, or 3 for the alternate feed
    float width, height;
};
// A page start recorded in the store (56 bytes).
struct PAGE_START_ENTRY {
    uint8_t colour;
    uint8_t tray;
    uint8_t paperCode;
    uint8_t reserved1;
    float customWidth, customHeight;  // millimetres
    PAPER_BLOCK devicePaper;
    uint16_t lastTray;
    uint16_t reserved2;
    uint32_t pageValue;
    uint16_t side;
    uint16_t reserved3;
};
#pragma pack(pop)
static_assert(sizeof(PAGE_HEADER_RECORD) == 48);
static_assert(offsetof(PAGE_HEADER_RECORD, tray) == 26);
static_assert(offsetof(PAGE_HEADER_RECORD, duplexSide) == 34);
static_assert(offsetof(PAGE_HEADER_RECORD, storedPages) == 44);
static_assert(sizeof(PAGE_HEADER_EXTENSION) == 20);
static_assert(offsetof(PAGE_HEADER_EXTENSION, feedCode) == 10);
static_assert(sizeof(PAGE_START_ENTRY) == 56);
static_assert(offsetof(PAGE_START_ENTRY, devicePaper) == 12);
static_assert(offsetof(PAGE_START_ENTRY, pageValue) == 48);
static_assert(offsetof(PAGE_START_ENTRY, side) == 52);

// a × b / c, plus 1 when (a × b mod c) × 10 / c exceeds 4.
int32_t RoundHalfUp(int64_t a, int64_t b, int64_t c);

// ---- page start and page commands ----
int SendPageStart(RENDER_PDEV* pdev, int colour, uint16_t tray, uint16_t paperCode,
                  const float size[2]);
int FillPageHeaderRecord(const float size[2], RENDER_PDEV* pdev, int colour, uint16_t tray,
                         uint16_t paperCode, uint32_t pageValue);
int SetPageFeedCodes(RENDER_PDEV* pdev);
int SendPageStartCommand(const float size[2], RENDER_PDEV* pdev, int colour, uint16_t tray,
                         uint16_t paperCode);
int SendBlankSheetStart(RENDER_PDEV* pdev, uint16_t tray);
// The page code and size (tenths of a millimetre) the page start names.
int ChoosePageStartPaper(const PAPER_BLOCK& paper, const DDD_RECORD* record, uint16_t* code,
                         int32_t size[2]);
// The paper a sheet side starts on: the device paper block, or the surface
// paper block when the output size is that of the input; a paper the
// database cannot name is sent by its size (code 255). Its code and size
// (tenths of a millimetre).
void LookUpSheetPaper(RENDER_PDEV* pdev, uint16_t* code, int32_t size[2]);
int SetPageAxis(RENDER_PDEV* pdev, const PAGE_AXIS* axis);
int SetPageAxisChecked(RENDER_PDEV* pdev, const PAGE_AXIS* axis);
int SendAxis(RENDER_PDEV* pdev, const PAGE_AXIS* axis);
int ShowPageOrRecord(RENDER_PDEV* pdev);
int EndPageOrRecord(RENDER_PDEV* pdev);
int SendShowPage(RENDER_PDEV* pdev);
int SendEndPage(RENDER_PDEV* pdev);
int SendEndJob(RENDER_PDEV* pdev);
int SendJobStart(RENDER_PDEV* pdev);
// The sheet axis, then the frames of the side's logical pages so far.
int SendSheetAxisAndBorders(RENDER_PDEV* pdev);
// A frame of four lines around each of the first `count` logical pages of
// the side, then the identity axis and a fresh drawing state; -1 on failure.
int DrawPageBorders(RENDER_PDEV* pdev, int count);
int SetPatternResolution(RENDER_PDEV* pdev, int32_t value);
int SendHeaderExtensionSwitches(RENDER_PDEV* pdev);
int ShowPageIfManualDuplex(RENDER_PDEV* pdev);

// ---- stored-page replay ----
int ReplayStoredPage(RENDER_PDEV* pdev, int32_t page, uint32_t flags, const PAGE_AXIS* axis,
                     int32_t otherPage, int colourFlag, uint16_t tray);
int PreparePageColour(RENDER_PDEV* pdev, int* code, int32_t page, int32_t otherPage,
                      int colourFlag);
int ReadStoredPageColour(RENDER_PDEV* pdev, PAGE_COLOUR_TABLE* table, int32_t* colourClass,
                         int32_t page);
int ChoosePageColorCode(int* code, int colourFlag, int32_t colourClass);
int ReplayPageEntries(RENDER_PDEV* pdev, int32_t page, uint32_t flags, int colour,
                      const PAGE_AXIS* axis, uint16_t tray);
int EmitClosedPageNow(RENDER_PDEV* pdev);
int FlushClosedPage(RENDER_PDEV* pdev);

// ---- job-level values ----
uint16_t GetPatternResolution(RENDER_PDEV* pdev);
int QueryDeviceCapability(RENDER_PDEV* pdev, uint32_t capability, int* flag);
int GetTrayDeviceCode(DDD_FILE* ddd, DDD_FILE* cdd, uint16_t tray, uint8_t* code);

// ---- fax cover sheet blocks ----
// The database's resource file (entry 28, a bare name in the driver's
// folder) copied into the output in chunks of 16 KB; -1 without the file.
int WriteCoverSheetFile(RENDER_PDEV* pdev);
// The name block of the cover's file (none: nothing, 0).
int WriteCoverSheetText(RENDER_PDEV* pdev);
// The cover's texts for a destination's working block as a device-font text
// block: the cover and sender items of the job, the cover paper; -1 when any
// of them or the block cannot be made.
int WriteCoverSheetRecord(RENDER_PDEV* pdev, const BYTE* destination);

int FreeDocumentObjects(RENDER_PDEV* pdev);
