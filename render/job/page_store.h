// The page store's bookkeeping and the orders stored pages are emitted in.
// Pages a job needs more than once or in another order (driver-collated
// copies, reverse order, booklets, posters, manual duplex, a job saved to a
// folder, one job per fax destination) are recorded into the encoder's page
// store and emitted at the end of the document by replaying them; pages of
// other jobs pass through the store one at a time. Operations answer 0 or
// -1 (-1 for a missing render device record); callers OR the results.
#pragma once

#include <cstdint>
#include <string>

#include "render/drawing/page_transform.h"
#include "render/host/render_pdev.h"

// The record kept with every stored page (116 bytes).
struct PAGE_STORE_RECORD {
    PAPER_BLOCK paper;
    uint32_t orientation = 0;
    PAGE_COLOUR_TABLE colourTable;
    int32_t colourClass = 0;
};
static_assert(sizeof(PAGE_STORE_RECORD) == 116);
static_assert(offsetof(PAGE_STORE_RECORD, colourTable) == 36);
static_assert(offsetof(PAGE_STORE_RECORD, colourClass) == 112);

// Closing kinds of a stored page (with kStoreClosed): which commands it records.
constexpr uint32_t kCloseStored = 6;    // page start, replayed later
constexpr uint32_t kClosePlain = 4;     // page start, replayed at once
constexpr uint32_t kCloseBooklet = 62;  // every command, placed on a sheet later
constexpr uint32_t kClosePoster = 38;   // page start and axis

// Placement kinds of a page on a booklet sheet side.
constexpr int kPlaceFirst = 9;
constexpr int kPlaceSecond = 14;
constexpr int kPlaceAlone = 31;

// Manual duplex passes.
constexpr int32_t kPassFronts = 1;
constexpr int32_t kPassBacks = 2;
constexpr int32_t kPassCount = 4;
constexpr int32_t kPassAbandoned = 0x100;

// The fax destination block (see RENDER_FAX_DATA).
constexpr uint32_t kFaxHeaderBytes = 1440;
constexpr uint32_t kFaxFirstDestination = 1442;
constexpr uint32_t kFaxDestinationBytes = 742;
constexpr uint32_t kFaxWorkingBytes = 2166;
constexpr uint32_t kFaxCountOffset = 16;
constexpr uint32_t kFaxText1Offset = 18;
constexpr uint32_t kFaxText2Offset = 100;

// ---- the store ----
int OpenPageStore(RENDER_PDEV* pdev);
int ClosePageStore(RENDER_PDEV* pdev);
int BeginStoreOutput(RENDER_PDEV* pdev, HANDLE printer, const std::u16string& outputName,
                     const std::u16string& documentName);
// Ends the output; without commit a RAW job the store opened is withdrawn.
int EndStoreOutput(RENDER_PDEV* pdev, int commit);
int WriteStoreData(RENDER_PDEV* pdev, uint32_t count, const void* data);
int StartDestinationJob(RENDER_PDEV* pdev);
int EndDestinationJob(RENDER_PDEV* pdev, int commit);
int BeginStoredPage(RENDER_PDEV* pdev, uint16_t page, int mode);
int CloseStoredPage(RENDER_PDEV* pdev, uint16_t page, int32_t colourClass, uint32_t kind);
int FinishStoredPage(RENDER_PDEV* pdev, uint16_t page);
int AbortStoredPage(RENDER_PDEV* pdev);
int UpdateStoredPageRecord(RENDER_PDEV* pdev, const PAPER_BLOCK& paper, uint32_t orientation,
                           uint16_t page);
int ReadStoredPageRecord(RENDER_PDEV* pdev, PAPER_BLOCK* paper, uint32_t* orientation,
                         uint16_t page);

// ---- counting ----
// 1 when the sheet side is full.
int AdvanceLogicalPage(PAGE_STATE* state, const JOB_SETTINGS* settings);
// 1 when done.
int AdvanceSheetSide(PAGE_STATE* state, const JOB_SETTINGS* settings, int keep);
int AdvanceSheet(PAGE_STATE* state, const JOB_SETTINGS* settings, int force);

// ---- pages as the page bodies close them ----
int BeginStoredPageIfStoring(RENDER_PDEV* pdev);
int BeginBookletStore(RENDER_PDEV* pdev);
int CloseBookletStoredPage(RENDER_PDEV* pdev);
int CloseStoredPageForStore(RENDER_PDEV* pdev);
int ClosePosterStoredPage(RENDER_PDEV* pdev);
int ClosePlainStoredPage(RENDER_PDEV* pdev);
int EmitPlainPageNow(RENDER_PDEV* pdev);
int EndBookletPage(RENDER_PDEV* pdev);
int EndPosterPage(RENDER_PDEV* pdev);
int FinishCurrentStoredPage(RENDER_PDEV* pdev);
int AbortOpenStoredPage(RENDER_PDEV* pdev);
int SelectPageTray(RENDER_PDEV* pdev, uint16_t tray);
// Bit 1 tray, 2 paper, 4 duplex changed.
int RefreshPageTrayAndDuplex(RENDER_PDEV* pdev);
int GetBandColorCode(RENDER_PDEV* pdev);

// ---- emission orders ----
int EmitStoredPagesInOrder(RENDER_PDEV* pdev);
int EmitManualDuplexPass(uint16_t first, uint16_t last, RENDER_PDEV* pdev, int32_t kind);
int ManualDuplexPageIndex(uint16_t position, uint16_t last, uint16_t half, bool bypassSsf);
int EmitBooklet(RENDER_PDEV* pdev);
int EmitBookletSubset(RENDER_PDEV* pdev, uint16_t first, uint16_t last, int32_t indexBase);
int EmitPosterPage(RENDER_PDEV* pdev, uint16_t page);
int ReplayStoredJob(RENDER_PDEV* pdev);
int EmitPerDestination(RENDER_PDEV* pdev);
int EmitBlankSheet(RENDER_PDEV* pdev, uint16_t tray);
int CountManualDuplexSides(RENDER_PDEV* pdev);

// ---- folders and files ----
// Creates each folder along a path; 0, or the first failure's error code.
DWORD CreateFolderPath(const std::u16string& folder);
// A bare file name: no folder, drive, "." or "..".
bool IsBareFileName(std::u16string_view name);
int StoreJobToFolder(RENDER_PDEV* pdev);
int FinishSavedJob(RENDER_PDEV* pdev);
int DeleteFaxOutputFile(RENDER_PDEV* pdev);
int OpenFolderStoreTempFile(RENDER_PDEV* pdev);
int CloseFolderStoreTempFile(RENDER_PDEV* pdev);
// (The end of a folder-store job's output: SendStoredJobMarked.)

// ---- fax destinations ----
// Reads the job's fax destinations (a bare file name of setting item 375 in
// the folder of item 1829) when the job is a fax job; 0 also when there are none.
int LoadFaxData(RENDER_PDEV* pdev);
// Takes a destination block when its count of destinations fits it; -1 otherwise.
int SetFaxData(RENDER_PDEV* pdev, const BYTE* block, uint32_t size);
int FreeFaxData(RENDER_PDEV* pdev);
uint16_t GetFaxDestinationCount(const RENDER_PDEV* pdev);
// The fax data's accessors (the block SetFaxData took): `byIndex` set, the
// address of destination `index` when it is below the count; else the
// block itself. 1 with *entry set, 0 (and null) otherwise.
int GetDestinationEntry(bool byIndex, const RENDER_PDEV* pdev, uint16_t index, const BYTE** entry);
// The header with the count after it (kFaxFirstDestination bytes), and
// destination i's record (kFaxDestinationBytes), copied out; 1 or 0.
int CopyFaxHeader(const RENDER_PDEV* pdev, BYTE* header);
int CopyDestinationEntry(const RENDER_PDEV* pdev, uint16_t i, BYTE* record);
// Destination i into a 2166-byte working block: its record, then the
// header's texts at bytes 18 and 100 at block bytes 742 and 824; -1 when i is
// not below the count.
int GetDestinationRecord(const RENDER_PDEV* pdev, uint16_t i, BYTE* block);
int EmitCoverSheet(RENDER_PDEV* pdev, const BYTE* destination);
int ReleasePendingDocHandle(RENDER_PDEV* pdev);
