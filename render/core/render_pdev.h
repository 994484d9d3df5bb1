// The render device record (RENDER_PDEV): one per device context, made at
// DrvEnablePDEV in a private heap of its own and passed first to every
// render function; and the services of the render core it reaches through
// it (setting items, chunked spooler writes, RAW jobs, temporary files,
// module names). The render core implements RenderCoreServices and fills
// the record; the output encoding uses the first group of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

struct PDL_ENCODER;
struct JOB_INFO_COMMENT;
class RenderDeviceBridge;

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
    // A setting item that holds a text (profile and module paths, names);
    // false when the item has none.
    virtual bool GetSettingItemText(uint32_t /*item*/, std::u16string& /*text*/) { return false; }
    // Display names: a feature's, and its current option's (without mnemonics).
    virtual bool GetFeatureDisplayName(const char* /*feature*/, std::u16string& /*name*/) {
        return false;
    }
    virtual bool GetCurrentOptionDisplayName(const char* /*feature*/, std::u16string& /*name*/) {
        return false;
    }
    // The settings bridge the device utilities read through, or null.
    virtual RenderDeviceBridge* GetDeviceBridge() { return nullptr; }
    // The first value of a feature's description keyword; false when none.
    virtual bool GetFeatureKeyword(const char* /*feature*/, const char* /*keyword*/,
                                   std::string& /*value*/) {
        return false;
    }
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

// Both ends of every RENDER_PDEV hold this value; every entry of the render
// code tests them (IsValidRenderPdev).
constexpr uint32_t kRenderPdevMagic = 0x58504C44;

class COemPDEV;
struct PDL_DRAWER;
struct DDD_HANDLE;
struct DDD_FILE;
struct DDD_RECORD;
struct RENDER_OUTPUT_STATE;

// Sizes of the record's DEVMODE-sized blocks.
constexpr size_t kRenderDevmodeAreaBytes = 5880;
constexpr size_t kRenderPrivateDevmodeBytes = 6148;
// The narrow text inside the DEVMODE area that devices of the Brillen family
// carry over a ResetPDEV.
constexpr size_t kRenderDevmodeTextOffset = 693;

// Option word bits of RENDER_PDEV.
constexpr uint32_t kPdevDocumentStarted = 0x4;
constexpr uint32_t kPdevItemOverridesLoaded = 0x1000;
constexpr uint32_t kPdevTookOverDocument = 0x100000;
constexpr uint32_t kPdevHandedOverDocument = 0x80000000;
// The bits a record that takes a document over copies from the old one.
constexpr uint32_t kPdevCarriedOptionBits = 0x1094104;

// A paper as the device will print it. Rectangle and size in 1/18432 inch.
struct PAPER_INFO {
    WCHAR formName[32] = {};
    char optionName[32] = {};
    int32_t imageableLeft = 0;
    int32_t imageableTop = 0;
    int32_t imageableRight = 0;
    int32_t imageableBottom = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rotated = 0;                // 1 once turned for landscape
    int32_t custom = 0;                 // 1 when made from the database's custom-size record
    DDD_RECORD* paperRecord = nullptr;  // the database's paper record, owned
    // The same paper in tenths of a millimetre, not turned: width, height;
    // left, top, right, bottom margin.
    int16_t sizeTenthMm[2] = {};
    int16_t marginTenthMm[4] = {};
};

// The printer's margin set (tenths of a millimetre), read at set-up.
struct PAPER_MARGIN_SET {
    int16_t devmodePaperSize = 0;  // "dmPaperSize"
    int16_t paperCode = 0;         // of the selected paper; 256 for the general margins
    int16_t left = 0;
    int16_t right = 0;
    int16_t top = 0;
    int16_t bottom = 0;
};

// One row of the frozen setting items: active rows answer every read of their item.
struct ITEM_OVERRIDE {
    int32_t active = 0;
    uint16_t item = 0;  // 0 ends the table
    uint16_t type = 0;
    uint8_t value[4] = {};
};
constexpr size_t kItemOverrideRows = 13;

// The job settings snapshot taken when a document starts.
struct JOB_SETTINGS {
    uint32_t headerVersion = 0;
    int32_t outputSizeEqualsPaper = 0;
    uint16_t transparencyMethod = 0;
    uint16_t nup = 1;
    // The annotation values: sheet watermark, page watermark, first page
    // only, stamp colours exchanged.
    int32_t annotation[4] = {};
    int32_t headerFooter = 0;  // 1 when a header/footer position is in use
    int32_t layoutHeader = 0;  // the booklet header/footer switch
};

// The page layout settings of the document (tenths of a millimetre).
struct PAGE_LAYOUT {
    uint16_t sheetOrientation = 0;
    uint16_t resolutionX = 0;
    uint16_t resolutionY = 0;
};

// Page emission state and page store bookkeeping.
constexpr uint32_t kPageDocumentOpen = 0x1;
constexpr uint32_t kPageEmissionStarted = 0x2;
constexpr uint32_t kPageSheetSideOpen = 0x4;
constexpr uint32_t kPageGeometryChanged = 0x40;
struct PAGE_STATE {
    uint32_t emissionFlags = 0;
    uint16_t sheetSides = 0;
    uint16_t pageCount = 0;
    int32_t holdFlag = 0;
    uint32_t storeState = 0;
    int32_t headerMode = 0;  // the configuration plug-in draws a header or footer
};

// The drawer and the document's colour, band and image-module state. At a
// ResetPDEV the drawer and the carried values go with the document; the
// moving values and pointers go too and are cleared in the old record.
struct RENDER_DRAWING_STATE {
    PDL_DRAWER* drawer = nullptr;
    uint32_t carried[4] = {};
    uint32_t moving[4] = {};
    void* colourState = nullptr;  // moving
    void* imageState = nullptr;   // moving
};

// The record's part the font code fills (device fonts at set-up).
struct RENDER_FONT_STATE {
    void** deviceFonts = nullptr;
    uint32_t deviceFontCount = 0;
    void** fontNames = nullptr;
    uint32_t fontNameCount = 0;
    uint16_t* fontRecordNumbers = nullptr;
    BYTE* deviceFontTable = nullptr;  // printer data "DeviceFontTable"
};

struct RENDER_PDEV {
    uint32_t magicHead = kRenderPdevMagic;
    RenderCoreServices* core = nullptr;
    PDL_ENCODER* encoder = nullptr;
    HANDLE printer = nullptr;  // the core's printer handle; the job's output goes there
    std::u16string documentName;
    JOB_INFO_COMMENT* jobInfo = nullptr;
    RENDER_JOB_STATE job;
    uint32_t pageState = 0;  // cleared by ResetRxPageState

    // Set up at DrvEnablePDEV.
    uint32_t spoolJobId = 0;
    alignas(8) BYTE devmodeArea[kRenderDevmodeAreaBytes] = {};
    BYTE* privateDevmode = nullptr;  // kRenderPrivateDevmodeBytes from the private heap
    HANDLE heap = nullptr;           // the record's private heap
    uint32_t constant256 = 0;
    int32_t logicalResolution = 0;
    uint32_t copyCount = 0;
    HANDLE hdev = nullptr;
    ULONG defaultPalette = 0;  // HPALETTE made for DEVINFO
    uint32_t optionWord = 0;
    PAPER_INFO inputPaper;
    PAPER_INFO outputPaper;
    DDD_HANDLE* deviceDatabase = nullptr;
    DDD_FILE* dddFile = nullptr;
    DDD_FILE* cddFile = nullptr;
    uint32_t customPaperValue = 0;
    uint32_t documentData[6] = {};
    BYTE* fontSubstitutionTable = nullptr;
    uint32_t fontSubstitutionTableSize = 0;
    RENDER_FONT_STATE fonts;
    void* pageStore = nullptr;
    JOB_SETTINGS jobSettings;
    PAGE_LAYOUT pageLayout;
    PAGE_STATE pageEmission;
    WCHAR* folderStoreFileName = nullptr;
    PAPER_MARGIN_SET marginSet;
    int32_t marginSetRead = 0;
    uint32_t outputColourEnforced = 0;
    void* headerFooterBlock = nullptr;
    uint32_t faxData[4] = {};  // [1]: 1 for a direct-fax device
    uint32_t carriedFlag = 0;
    void* privateEscapeState = nullptr;
    void* jobInfoList = nullptr;
    RENDER_DRAWING_STATE drawing;
    alignas(8) BYTE outputDevmode[kRenderDevmodeAreaBytes] = {};  // the second DEVMODE-sized block
    struct {
        uint32_t size = 0;
        BYTE* data = nullptr;
    } markingBlocks[2];
    uint32_t markingValue = 0;
    uint32_t storeJobRecord[4] = {};  // [0]: the store-job count
    float savedAxis[6] = {};
    int32_t libraryPageValues[2] = {};
    COemPDEV* pdevObject = nullptr;
    ITEM_OVERRIDE itemOverrides[kItemOverrideRows];
    uint8_t colourDeviceType = 0;  // 1 monochrome, 2 colour, 18 colour only
    // The colour, image and periphery state of the output encoding (output_state.h).
    RENDER_OUTPUT_STATE* output = nullptr;
    // 1 while the record holds a use of the resource-string DLL.
    int32_t resourceDllHeld = 0;
    // The page layers of the configuration plug-in's drawing.
    int32_t stampMode = 0;      // a watermark is being drawn
    int32_t callStartPage = 0;  // of escape 0x5044
    struct {
        uint32_t jobId = 0;
        HANDLE pendingDocument = nullptr;
    } jobIdPair;
    uint32_t magicTail = kRenderPdevMagic;
};

inline bool IsValidRenderPdev(const RENDER_PDEV* pdev) {
    return pdev && pdev->magicHead == kRenderPdevMagic && pdev->magicTail == kRenderPdevMagic;
}
