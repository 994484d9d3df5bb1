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
#include <vector>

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
    // A new temporary file with the prefix, made and opened (reading and
    // writing, sharing nothing) in one step, so no sweep of left-over files
    // can take it before it is held: its handle and path, or
    // INVALID_HANDLE_VALUE.
    virtual HANDLE CreateTempFile(std::u16string& path, std::u16string_view prefix);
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
// Those the document bodies keep; the drawing calls read them too.
constexpr uint32_t kPdevJobFailed = 0x8;
constexpr uint32_t kPdevJobHasPages = 0x4000;
constexpr uint32_t kPdevPageOpen = 0x8000;
constexpr uint32_t kPdevPageLimit = 0x200000;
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

// A paper as page emission describes it, in tenths of a millimetre: the
// surface paper block (the logical page's paper) and the device paper block
// (the output sheet) of PAGE_LAYOUT, also kept with every stored page.
struct PAPER_BLOCK {
    uint16_t paperCode = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t printableWidth = 0;
    uint16_t printableHeight = 0;
    // Offsets of the printable area and margins are signed: a poster tile
    // moves the page's origin off the sheet.
    int16_t left = 0;
    int16_t top = 0;
    uint16_t reserved[2] = {};
    int16_t marginLeft = 0;
    int16_t marginRight = 0;
    int16_t marginTop = 0;
    int16_t marginBottom = 0;
    uint16_t pad = 0;
    uint32_t fits = 0;
};
static_assert(sizeof(PAPER_BLOCK) == 32);
static_assert(offsetof(PAPER_BLOCK, marginLeft) == 18);
static_assert(offsetof(PAPER_BLOCK, fits) == 28);

constexpr int kInterposerPages = 20;

// The job's settings, read once when the document starts (see job_settings.h).
struct JOB_SETTINGS {
    uint32_t headerVersion = 0;
    uint16_t osMajor = 0, osMinor = 0;
    int32_t colourMode = 0;  // 0 decided per page, 1 monochrome, 2 colour
    int32_t autoColour = 0;
    int32_t colourTable[3] = {};
    int16_t duplex = 0;  // 1 simplex, 2 duplex
    uint16_t nup = 1;
    int16_t deferredJobStart = 0;  // the job start waits for the end of the document
    int32_t dropEmptyPages = 0;    // item 1334: a page without drawing is not a page
    int32_t poster = 0;
    int16_t posterColumns = 0, posterRows = 0;
    int32_t posterOverlap = 0;
    int32_t booklet = 0;
    int32_t bookletKind = 0;
    int16_t sheetsPerSubset = 0;
    int32_t faceDown = 0;
    int32_t separateCover = 0;
    int32_t bookletDeviceFinishing = 0;
    // The annotation values: sheet watermark, page watermark, first page
    // only, stamp colours exchanged.
    int32_t annotation[4] = {};
    int32_t outputSizeEqualsPaper = 0;
    int32_t fit = 0;
    int32_t reservedAfterFit = 0;
    int32_t headerExtension[2] = {};
    int32_t saveToFolder = 0;
    int32_t item339 = 0;
    int32_t coverMode = 0;     // 1 outer sheets from the cover tray, 2 a blank cover sheet
    int32_t headerFooter = 0;  // 1 when a header/footer position is in use
    int32_t layoutHeader = 0;  // the booklet header/footer switch
    int16_t headerFooterContent[6] = {};
    int16_t stapleEdge = 0, punchEdge = 0;
    int32_t wholePaper = 0;   // item 383
    int32_t userMargins = 0;  // item 387
    int16_t copies = 1;
    int32_t storePages = 0;
    int32_t driverCollation = 0;
    int32_t reverseOrder = 0;
    int32_t manualDuplex = 0;
    int32_t folderStore = 0;
    int16_t coverTray = 0;
    int32_t item5149 = 0;
    int32_t alwaysSet = 0;
    int32_t collate = 0;
    int32_t tonerSave = 0;
    int32_t jobMode = 0;  // 1 secure, 2 sample, 3 mailbox, 6 fax, 7 delayed
    int32_t mailNotification = 0;
    void* jobData = nullptr;
    uint32_t jobDataCounter = 0;
    int32_t folderStoreRequest = 0;
    int32_t interposerFront = 0, interposerBack = 0;
    int16_t interposerFrontTray = 0, interposerBackTray = 0;
    int16_t interposerPages[kInterposerPages] = {};
    int32_t newSectionCommand = 0;
    int32_t emphasisPrint = 0;
    uint16_t transparencyMethod = 0;
    int32_t disableFormFile = 0;  // escape 0x502B
    // The end sheet of every copy and its tray; no setting turns it on.
    int32_t endSheet = 0;
    int16_t endSheetTray = 0;
};

// The page layout settings of the document (tenths of a millimetre), with
// the paper, tray and resolution the page geometry fills.
struct PAGE_LAYOUT {
    PAPER_BLOCK surfacePaper;
    PAPER_BLOCK devicePaper;
    uint16_t sheetOrientation = 0;  // 0 portrait, 1 landscape
    uint16_t documentOrientation = 0;
    uint16_t tray = 0;
    uint16_t resolutionX = 0;
    uint16_t resolutionY = 0;
    int32_t rotate180 = 0;  // item 437: 0 none, 1 landscape, 2 portrait, 3 all documents
    int32_t binding = 0;    // 0 simplex, 1 short edge, 2 long edge
    int32_t marginShiftKind = 0;
    int16_t marginShift[2] = {};
    int32_t scaling = 0;
    int16_t scale = 100;
    uint16_t factors[2] = {10000, 10000};
    int32_t reduce = 0;  // item 1283
    int32_t layoutOrder = 0;
    int32_t nup = 1;
    int32_t rotatedGrid = 0;
    int16_t columns = 1, rows = 1;
    int32_t landscape = 0;
    int32_t effectiveLandscape = 0;
    int32_t creep = 0;
    int32_t bookletCover = 0;  // a booklet with N-up above 1
    int32_t bookletCoverPages = 0;
    int32_t creepMargin = 0;
    int16_t gutter = 0;  // item 324
    int32_t bookletBinding = 0;
    int16_t creepSize = 0, creepMarginSize = 0;
    int16_t posterColumns = 1, posterRows = 1;
    int32_t finishing = 0;  // the position of a page in its cell, 0 to 4
    int32_t userMargins = 0;
    int32_t stampKind = 0;
    int16_t stamp[2] = {};
    int32_t paperCheck = 0;  // the surface paper has a record without a device paper number
};

// Page emission flags and store state.
constexpr uint32_t kPageDocumentOpen = 0x1;
constexpr uint32_t kPageEmissionStarted = 0x2;
constexpr uint32_t kPageSheetSideOpen = 0x4;
constexpr uint32_t kPageHasContent = 0x8;
constexpr uint32_t kPageGeometryChanged = 0x40;
constexpr uint32_t kPageDrawnOn = 0x80;
constexpr uint32_t kPageAborted = 0x8000;

// The colour table a closed page carries (76 bytes: a count and 18 colours).
struct PAGE_COLOUR_TABLE {
    int32_t count = 0;
    uint32_t colours[18] = {};
};
static_assert(sizeof(PAGE_COLOUR_TABLE) == 76);

// Page emission state and page store bookkeeping.
struct PAGE_STATE {
    uint32_t emissionFlags = 0;
    uint32_t storeState = 0;
    int32_t colourClass = 0;
    int32_t colourClassSet = 0;
    int32_t colourCodeReceived = 0;  // a colour code the page layers gave for the page
    PAGE_COLOUR_TABLE colourTable;
    int32_t bandColour = 0;
    uint16_t sheetCounter = 0;
    uint16_t pageNumber = 0;
    uint16_t pageCount = 0;  // the running page count
    uint16_t pagesOnSheet = 0;
    uint16_t side = 0;
    uint16_t firstStoredPage = 0;
    uint16_t storedCount = 0;
    int32_t outputPageCounter = 1;
    uint16_t sideCounter = 0;
    int32_t manualDuplexPass = 0;
    PAPER_BLOCK firstPagePaper;
    int32_t pageCountValid = 1;
    int32_t holdFlag = 0;
    int32_t perPage = 0;
    int32_t secondFlags = 0;  // 0x20: the identity drawing transform
    int32_t pageValue = 2;    // of the page start entry
    uint16_t lastTray = 0;
    int32_t headerMode = 0;         // the configuration plug-in draws a header or footer
    uint16_t headerFooterPage = 0;  // the page number headers and footers show
    int32_t paperOffset = 0;        // escape 0x5004 draws on a booklet sheet
    int32_t orientationCode = 0;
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
    int32_t deviceFontSet = 1;        // 0 the 7-entry table, 1 the 15-entry table
};

// The fax destinations of a fax job and what is sent with them. The block
// is the configuration plug-in's: a 1440-byte header (the destination count
// at byte 16, two wide texts at bytes 18 and 100), a 16-bit value, then one
// 742-byte record per destination from byte 1442.
struct RENDER_FAX_DATA {
    int32_t present = 0;
    int32_t mode = 0;            // 1: only the cover sheet is sent
    int32_t coverSheet = 0;      // a cover sheet goes before each destination's pages
    int32_t perDestination = 0;  // one job per destination
    BYTE* block = nullptr;       // GlobalAlloc'ed, the document's
    uint32_t size = 0;
};

// The private-escape record the page bodies initialise for the private job
// escapes (header version, setting item 4103, a colour device).
struct PESC_RECORD {
    uint32_t headerVersion = 0;
    int32_t item4103 = 0;
    int32_t colourDevice = 0;
    int32_t overridesApplied = 0;
    // The private gate, the page colour mode and its switch (escapes
    // 0x1071, 0x1073; saved and restored by 0x5028 and 0x5029).
    int32_t gate = 0;
    int16_t pageColourMode = -1;
    int32_t colourModeEnabled = 0;
    // The direct-image transfer of 0x1072.
    uint16_t transferCounter = 0;
    uint16_t currentTransfer = 0;
    uint32_t transferTotal = 0;
    uint32_t transferReceived = 0;
    // Layout overrides of 0x1074 (-1 none): pages per sheet (item 295),
    // image order (264), N-up orientation (294), layout kind (321), item
    // 296, orientation (16); and the values read before they were applied
    // (items 16, 295, 264, 294, 321, 296, 270).
    int16_t pagesPerSheet = -1;
    int16_t imageOrder = -1;
    int16_t nupOrientation = -1;
    int16_t layoutKind = -1;
    int16_t item296 = -1;
    int16_t orientation = -1;
    int16_t saved[7] = {};
};

// The values of the job header the page sequencing hands the header writer.
struct RENDER_HEADER_VALUES {
    int32_t booklet = 0;
    uint16_t manualDuplex = 0xFFFF;
};

// The clip the drawer sent last (path_convert.h): its state (0 none, 1 a
// rectangle, 2 a clip path, 3 unknown: the next clip starts with InitClip),
// the rectangle in pixels, and a copy of the clip path (per sub-path its
// flags and point count, then every point's x and y in 28.4) with its size
// in bytes (sub-paths x 12 + points x 8) and sub-path count.
struct RENDER_CLIP_CACHE {
    int32_t state = 3;
    RECTL rect{};
    std::vector<uint32_t> records;
    std::vector<int32_t> points;
    uint32_t size = 0;
    uint32_t count = 0;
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
    // The tray fits of the pages so far, so that the feed decision of each
    // page header does not query the tray record again: each entry is keyed
    // by everything the fit is made of (see GetTrayPaperFit).
    struct TRAY_FIT_MEMO {
        const DDD_FILE* ddd = nullptr;
        const DDD_FILE* cdd = nullptr;
        uint16_t tray = 0;
        uint16_t paperCode = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        int32_t bypassSetting = 0;
        int fit = 0;
    };
    TRAY_FIT_MEMO trayFits[4];
    uint8_t trayFitCount = 0;
    uint8_t trayFitNext = 0;  // the entry replaced next once all are used
    // Whether the device feeds landscape short edge first, as its description
    // says; read at the first page header (-1: not read yet).
    int8_t sefLandscape = -1;
    // What the feed decision of the last page header read (the tray fit and
    // the setting items behind the turn and the feed, the bypass setting
    // among them), so that the next page header on the same tray and paper
    // reads none of them again: keyed by the core, the database files, the
    // job, the tray and the paper, and forgotten whenever a setting may have
    // changed (ForgetPageHeaderItems). A device made by ResetDC starts
    // without.
    struct FEED_DECISION_MEMO {
        bool valid = false;
        const RenderCoreServices* core = nullptr;
        const DDD_FILE* ddd = nullptr;
        const DDD_FILE* cdd = nullptr;
        const void* job = nullptr;
        uint16_t tray = 0;
        uint16_t paperCode = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        int32_t bypass = 0;
        int fit = 0;
        bool normalTest = false;  // items 438 (bypass tray) or 1352 (others)
        bool fax = false;
    };
    FEED_DECISION_MEMO feedDecision;
    // Setting items every page header reads whatever its tray and paper
    // (266, and 270 the monochrome item), kept as the feed decision is.
    struct PAGE_HEADER_ITEMS {
        bool valid = false;
        const RenderCoreServices* core = nullptr;
        uint16_t item266 = 0;
        bool monochrome = false;
    };
    PAGE_HEADER_ITEMS headerItems;
    uint32_t customPaperValue = 0;
    uint32_t documentData[6] = {};
    BYTE* fontSubstitutionTable = nullptr;
    uint32_t fontSubstitutionTableSize = 0;
    RENDER_FONT_STATE fonts;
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
    RENDER_CLIP_CACHE clip;
    // 1 while the record holds a use of the resource-string DLL.
    int32_t resourceDllHeld = 0;
    // The page layers of the configuration plug-in's drawing.
    int32_t stampMode = 0;      // a watermark is being drawn
    int32_t callStartPage = 0;  // of escape 0x5044
    struct {
        uint32_t jobId = 0;
        HANDLE pendingDocument = nullptr;
    } jobIdPair;
    // The document's output file name (empty when not given).
    std::u16string outputName;
    RENDER_FAX_DATA fax;
    RENDER_HEADER_VALUES headerValues;
    PAGE_LAYOUT savedLayout;   // restored after a page when the hold flag is set
    uint16_t currentCopy = 0;  // 1-based while the copies loop runs, else 0
    uint16_t bodyTray = 0;     // the tray of the first sheet side
    int32_t pageLimitReported = 0;
    PESC_RECORD pesc;
    // The job-owner information record of escapes 0x5033 and 0x5034.
    BYTE jobOwnerRecord[850] = {};
    // The file a job saved to a folder goes to.
    std::u16string savedJobPath;
    uint32_t magicTail = kRenderPdevMagic;
};

inline bool IsValidRenderPdev(const RENDER_PDEV* pdev) {
    return pdev && pdev->magicHead == kRenderPdevMagic && pdev->magicTail == kRenderPdevMagic;
}

// Drops what the page headers kept of the setting items: called wherever a
// setting item, the override table, the job record or the device's database
// may change (a setting written, the overrides loaded, an escape, a
// document's start, the device's database opened or closed).
inline void ForgetPageHeaderItems(RENDER_PDEV* pdev) {
    if (!pdev) return;
    pdev->feedDecision.valid = false;
    pdev->headerItems.valid = false;
}
