// The render device record as the output encoding sees it, and the services
// of the render core it calls (setting items, chunked spooler writes, RAW
// jobs, temporary files, module names). The render core implements
// RenderCoreServices and fills the record; the encoding code reads only
// what is declared here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

struct PDL_ENCODER;
struct JOB_INFO_COMMENT;

class RenderCoreServices {
  public:
    virtual ~RenderCoreServices() = default;

    // The current value of a numbered setting item; 0 on success.
    virtual int GetSettingItem(uint32_t item, int32_t* value) = 0;
    // WritePrinter in pieces of at most 1,000,000 bytes; a short piece is a
    // failure. 1 on success, 0 on failure; *written = bytes written (0 after
    // a failure).
    virtual BOOL WritePrinterChunked(HANDLE printer, const BYTE* bytes, DWORD count,
                                     DWORD* written) = 0;
    // A new RAW job (with a page) on the printer behind `printer`, or null.
    virtual HANDLE OpenRawPrintJob(HANDLE printer, std::u16string_view document) = 0;
    // Ends the page and the document and closes the printer; 1 when all succeed.
    virtual BOOL CloseRawPrintJob(HANDLE job) = 0;
    // Withdraws a RAW job opened with OpenRawPrintJob and closes the printer.
    virtual BOOL AbortRawPrintJob(HANDLE job) = 0;
    // A new temporary file name (and empty file) with the prefix; false on failure.
    virtual bool CreateTempFileName(std::u16string& path, std::u16string_view prefix) = 0;
    // The driver's list of its temporary files, so a later run can delete leftovers.
    virtual void RegisterTempFileRecord(std::u16string_view path) = 0;
    virtual void UnregisterTempFileRecord(std::u16string_view path) = 0;
    virtual void CleanupStaleTempFiles() = 0;
    // The printer driver's directory, with a trailing backslash; empty on failure.
    virtual std::u16string GetDriverDirectory(HANDLE printer) = 0;
    // The render plug-in module's directory, with a trailing backslash.
    virtual std::u16string GetModuleDirectory() = 0;
    // The DLL file name the description gives for a module key (12 the
    // host-based library, 13 its module block); empty when none.
    virtual std::u16string GetModuleDllKeyword(int key) = 0;
    // The port of the printer behind the handle (printer information level 5).
    virtual std::u16string GetPrinterPortName(HANDLE printer) = 0;
    // The module of the resource strings, or null.
    virtual HMODULE GetResourceModule() = 0;
};

// The job, page and document state the job-information items are built from,
// by role; the render core keeps it current.
struct RENDER_JOB_STATE {
    // Job settings
    uint32_t pdlVersion = 0;  // bits 16-23, 8-15, 0-7
    bool formRegistration = false;
    int storedJobMode = 0;  // 1 secure .. 7 delayed
    int copies = 1;
    bool copiesMadeOutside = false;
    bool collate = false;
    bool booklet = false;
    int bookletSubsetMode = 0;
    int sheetsPerSubset = 0;
    bool poster = false;
    uint16_t posterAcross = 1, posterDown = 1;
    bool reverseOrder = false;
    int slipSheetMode = 0;
    bool tonerSave = false;
    bool perPageDuplex = false;
    int jobColour = 0;  // 0 automatic, 1 monochrome, 2 colour
    bool countColours = false;
    bool landscape = false;
    uint16_t stapleCode = 0;
    bool punch = false;
    uint8_t holeCode = 0;
    uint16_t punchPosition = 0;
    bool saddleStitch = false;
    int mixedSizeMode = 0;
    bool cud = false;
    bool jobInfoComment = false;
    // Job-mode state
    bool faxJob = false;
    int faxKind = 0;
    bool faxCoverSheet = false;
    bool delayedSend = false;
    // Page settings
    int duplexMode = 0;  // 1 short edge, 2 long edge
    int pagesPerSheet = 1;
    int nupOrder = 0;
    int rotationCode = 0;
    int bindingSide = 0;
    uint16_t paperWidth = 0, paperLength = 0;
    bool pageSettingsValid = false;
    // Document state
    uint16_t logicalPages = 0;
    bool logicalPagesValid = false;
    uint32_t physicalPages = 0;
    uint32_t bookletPages = 0;
    int pageContentKind = 0;  // 0 empty
    int pageColourResult = 0;
    int pageColourCount = 0;
    int paperSource = 0;
    int pageDuplexCode = 0;
};

constexpr uint32_t kRenderPdevMagic = 0x56445052;  // "RPDV"

struct RENDER_PDEV {
    uint32_t magicHead = kRenderPdevMagic;
    RenderCoreServices* core = nullptr;
    PDL_ENCODER* encoder = nullptr;
    HANDLE printer = nullptr;  // of the current job
    std::u16string documentName;
    JOB_INFO_COMMENT* jobInfo = nullptr;
    RENDER_JOB_STATE job;
    uint32_t pageState = 0;  // cleared by ResetRxPageState
    uint32_t magicTail = kRenderPdevMagic;
};

inline bool IsValidRenderPdev(const RENDER_PDEV* pdev) {
    return pdev && pdev->magicHead == kRenderPdevMagic && pdev->magicTail == kRenderPdevMagic;
}
