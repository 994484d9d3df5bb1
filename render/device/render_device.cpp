#include "render/device/render_device.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"
#include "platform/base/lasterror.h"
#include "platform/base/sysinfo.h"
#include "platform/kernel/heapapi.h"
#include "platform/spooler/winspool.h"
#include "render/device/output_state_setup.h"
#include "render/devicedb/ddd_file.h"
#include "render/devicedb/ddd_handle.h"
#include "render/devicedb/ddd_locate.h"
#include "render/devicedb/ddd_query.h"
#include "render/devicedb/device_utils.h"
#include "render/drawing/drawer.h"
#include "render/encoder/encoder.h"
#include "render/escapes/drv_escape.h"
#include "render/fonts/device_fonts.h"
#include "render/host/output_state.h"
#include "render/host/render_module.h"
#include "render/host/render_trace.h"
#include "render/job/doc_bodies.h"
#include "render/job/page_store.h"
#include "render/jobinfo/job_info_comment.h"
#include "render/raster/band_spool.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/paper_queries.h"
#include "render/settings/render_core_services.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"

namespace {

// Setting items read here.
constexpr uint32_t kItemFields = 6;
constexpr uint32_t kItemOrientation = 7;
constexpr uint32_t kItemPaperSize = 8;
constexpr uint32_t kItemPaperLength = 9;
constexpr uint32_t kItemPaperWidth = 10;
constexpr uint32_t kItemScale = 11;
constexpr uint32_t kItemCopies = 12;
constexpr uint32_t kItemColour = 15;
constexpr uint32_t kItemFormName = 19;
constexpr uint32_t kItemResolution = 20;
constexpr uint32_t kItemColourMode = 270;
constexpr uint32_t kItemBorderless = 383;
constexpr uint32_t kItemUserMargins = 387;
constexpr uint32_t kItemFullColour = 464;
constexpr uint32_t kItemWholePaper = 473;
constexpr uint32_t kItemNoJournal = 1333;

constexpr uint16_t kPaperQuery = 0x8001;
constexpr uint16_t kCustomPaperCode = 262;

constexpr int32_t kDefaultResolution = 600;

// a × b / c, plus 1 when the remainder × 10 / c exceeds 4.
int32_t MulDivHalfUp(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    const int64_t product = a * b;
    int64_t result = product / c;
    if ((product % c) * 10 / c > 4) ++result;
    return static_cast<int32_t>(result);
}

// Micrometres to 1/18432 inch, truncated.
int32_t MicronsToSurface(int32_t microns) {
    return static_cast<int32_t>(static_cast<int64_t>(microns) * 18432 / 25400);
}

// The characters of a text before its terminator, at most `limit`.
size_t BoundedTextLength(const WCHAR* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

// Tenths of a millimetre to 1/18432 inch: micrometres × 18432 / 25400, truncated.
int32_t TenthMmToSurface(int32_t tenths) {
    return static_cast<int32_t>(static_cast<int64_t>(tenths) * 100 * 18432 / 25400);
}

void FreePaperRecord(PAPER_INFO& paper) {
    if (paper.paperRecord) ddd_FreeRecord(&paper.paperRecord, 0xFFFF);
    paper.paperRecord = nullptr;
}

DDD_RECORD* QueryPaperRecord(RENDER_PDEV* pdev, uint16_t code) {
    if (!pdev->dddFile || !pdev->cddFile || code == 0) return nullptr;
    uint16_t type = 0;
    DDD_RECORD* record = nullptr;
    if (ddd_QueryRecord(true, pdev->dddFile, pdev->cddFile, kPaperQuery, &code, &type, &record) !=
            0 ||
        !record)
        return nullptr;
    if (!ddd_GetPaperSizeBlock(record)) {
        ddd_FreeRecord(&record, 0xFFFF);
        return nullptr;
    }
    return record;
}

// Fills the paper from sizes and margins in tenths of a millimetre.
void SetPaperGeometry(PAPER_INFO& paper, int32_t width, int32_t height, int32_t left, int32_t top,
                      int32_t right, int32_t bottom) {
    paper.sizeTenthMm[0] = static_cast<int16_t>(width);
    paper.sizeTenthMm[1] = static_cast<int16_t>(height);
    paper.marginTenthMm[0] = static_cast<int16_t>(left);
    paper.marginTenthMm[1] = static_cast<int16_t>(top);
    paper.marginTenthMm[2] = static_cast<int16_t>(right);
    paper.marginTenthMm[3] = static_cast<int16_t>(bottom);
    paper.width = TenthMmToSurface(width);
    paper.height = TenthMmToSurface(height);
    paper.imageableLeft = TenthMmToSurface(left);
    paper.imageableTop = TenthMmToSurface(top);
    paper.imageableRight = TenthMmToSurface(width - right);
    paper.imageableBottom = TenthMmToSurface(height - bottom);
}

// The paper of a database record: its size block and its margin blocks.
bool PaperFromRecord(PAPER_INFO& paper, DDD_RECORD* record) {
    const DDD_PAIR* size = ddd_GetPaperSizeBlock(record);
    const DDD_PAIR *first = nullptr, *second = nullptr;
    if (!size || ddd_GetPaperMarginBlocks(record, &first, &second) != 0) return false;
    if (size->first <= 0 || size->second <= 0) return false;
    SetPaperGeometry(paper, size->first, size->second, first->first, first->second, second->first,
                     second->second);
    paper.paperRecord = record;
    return true;
}

void CopyOptionName(PAPER_INFO& paper, const std::string& option) {
    std::memset(paper.optionName, 0, sizeof paper.optionName);
    std::memcpy(paper.optionName, option.data(),
                std::min(option.size(), sizeof paper.optionName - 1));
}

Qzpf::CDeviceModelMgrDdm* ManagerOf(RENDER_PDEV* pdev) {
    return pdev->pdevObject ? pdev->pdevObject->GetDeviceModelMgr() : nullptr;
}

// The output paper's code; 0 for the input paper.
int32_t DdmOutputPaperSizeCode(RENDER_PDEV* pdev) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    std::string option;
    std::vector<std::string> values;
    if (!manager || manager->GetOption("OutputPaperSize", option) != S_OK ||
        option == "SameAsPaperSize" ||
        manager->GetOptionAttributeValues("OutputPaperSize", option, "*DdmMap:", values) != S_OK ||
        values.empty())
        return 0;
    DWORD value = 0;
    return Qzpf::ParseUnsignedDecimal(values.front().c_str(), &value) && value <= 0xFFFF
               ? static_cast<int32_t>(value)
               : 0;
}

bool SetupPaperFromCode(RENDER_PDEV* pdev, PAPER_INFO& paper, int code) {
    if (code <= 0 || code > 0xFFFF) return false;
    DDD_RECORD* record = QueryPaperRecord(pdev, static_cast<uint16_t>(code));
    if (!record) return false;
    if (PaperFromRecord(paper, record)) return true;
    ddd_FreeRecord(&record, 0xFFFF);
    return false;
}

// The description's default paper: the database record of its code, with
// the record's size and margins.
bool SetupDefaultPaper(RENDER_PDEV* pdev, PAPER_INFO& paper) {
    char option[sizeof paper.optionName] = {};
    if (!SetupPaperFromCode(pdev, paper,
                            GetDefaultPaperSizeCode(pdev->pdevObject, option, sizeof option)))
        return false;
    std::memcpy(paper.optionName, option, sizeof option);
    paper.optionName[sizeof paper.optionName - 1] = '\0';
    return true;
}

// The record a paper without one of its own stands for in the database: the
// custom-size record, else the default paper's.
DDD_RECORD* StandInPaperRecord(RENDER_PDEV* pdev) {
    if (DDD_RECORD* custom = QueryPaperRecord(pdev, kCustomPaperCode)) return custom;
    const int code = GetDefaultPaperSizeCode(pdev->pdevObject, nullptr, 0);
    return code > 0 && code <= 0xFFFF ? QueryPaperRecord(pdev, static_cast<uint16_t>(code))
                                      : nullptr;
}

// Moves the margins of one paper axis so that a paper longer than the
// record's largest paper with its margins has the printable length centred
// (the odd unit to the first edge).
void CentreOnAxis(int32_t length, int32_t largest, int32_t& first, int32_t& second) {
    const int32_t spare = length - (largest + first + second);
    if (spare <= 0) return;
    first += spare - spare / 2;
    second += spare / 2;
}

// A custom size w × h (tenths of a millimetre) with the margins of the
// database's custom-size record, or of the default paper when it has none.
// A size beyond the record's largest paper is centred on that paper; the
// part of the size below the device's custom-size unit ("*RMUserPaperUnit:")
// is added to the first edges.
bool SetupCustomPaper(RENDER_PDEV* pdev, PAPER_INFO& paper, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF) return false;
    DDD_RECORD* record = QueryPaperRecord(pdev, kCustomPaperCode);
    PAPER_INFO margins;
    if (record) {
        if (!PaperFromRecord(margins, record)) {
            ddd_FreeRecord(&record, 0xFFFF);
            return false;
        }
        margins.paperRecord = nullptr;  // the record becomes the paper's own
    } else if (!SetupDefaultPaper(pdev, margins)) {
        return false;
    }
    int32_t left = margins.marginTenthMm[0], top = margins.marginTenthMm[1];
    int32_t right = margins.marginTenthMm[2], bottom = margins.marginTenthMm[3];
    if (ReadSettingItem(pdev, kItemBorderless, 0) == 1) left = top = right = bottom = 0;
    FreePaperRecord(margins);  // the default paper's record, when it gave the margins
    if (const DDD_PAIR* largest = record ? ddd_GetPaperSecondSizeBlock(record) : nullptr) {
        CentreOnAxis(w, largest->first, left, right);
        CentreOnAxis(h, largest->second, top, bottom);
    }
    uint16_t unit = 0;
    auto* bridge = dynamic_cast<RenderDeviceBridge*>(pdev->core);
    if (bridge && GetUserPaperUnit(bridge, &unit) == 0 && unit > 1) {
        left += w % unit;
        top += h % unit;
    }
    SetPaperGeometry(paper, w, h, left, top, right, bottom);
    paper.custom = 1;
    paper.paperRecord = record;
    return true;
}

// Fills the paper from the description's size and imageable rectangle, in
// micrometres.
void SetPaperGeometryMicrons(PAPER_INFO& paper, int32_t width, int32_t length, int32_t left,
                             int32_t top, int32_t right, int32_t bottom) {
    paper.sizeTenthMm[0] = static_cast<int16_t>(width / 100);
    paper.sizeTenthMm[1] = static_cast<int16_t>(length / 100);
    paper.marginTenthMm[0] = static_cast<int16_t>(left / 100);
    paper.marginTenthMm[1] = static_cast<int16_t>(top / 100);
    paper.marginTenthMm[2] = static_cast<int16_t>((width - right) / 100);
    paper.marginTenthMm[3] = static_cast<int16_t>((length - bottom) / 100);
    paper.width = MicronsToSurface(width);
    paper.height = MicronsToSurface(length);
    paper.imageableLeft = MicronsToSurface(left);
    paper.imageableTop = MicronsToSurface(top);
    paper.imageableRight = MicronsToSurface(right);
    paper.imageableBottom = MicronsToSurface(bottom);
}

// The paper of a "PaperSize" option the description gives the size and
// imageable rectangle of; only a sound rectangle inside the paper is taken.
bool SetupDescribedPaper(RENDER_PDEV* pdev, PAPER_INFO& paper, const char* option) {
    COemPDEV* object = pdev->pdevObject;
    int32_t w = 0, l = 0, left = 0, top = 0, right = 0, bottom = 0;
    if (!GetPaperDimensionByName(object, option, &w, &l) ||
        !GetImageableAreaByName(object, option, &left, &top, &right, &bottom))
        return false;
    if (w == 0 || l == 0 || left == 0 || top == 0 || right == 0 || bottom == 0) return false;
    if (w < 0 || l < 0 || w / 100 > 0x7FFF || l / 100 > 0x7FFF || left < 0 || top < 0 ||
        right <= left || bottom <= top || right > w || bottom > l)
        return false;
    SetPaperGeometryMicrons(paper, w, l, left, top, right, bottom);
    if (std::strncmp(option, "QZC", 3) == 0)
        paper.paperRecord = QueryPaperRecord(
            pdev, static_cast<uint16_t>(std::clamp(FindPaperCodeBySize(object, w, l), 0, 0xFFFF)));
    return true;
}

// The size of a spooler form (micrometres) chosen by name, or by its place
// in the form list when `name` is null (`index` counts from 1).
bool FindFormSize(HANDLE printer, const WCHAR* name, int32_t index, SIZEL* size) {
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return false;
    count = std::min<DWORD>(count, static_cast<DWORD>(buffer.size() / sizeof(FORM_INFO_1W)));
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const bool match = name ? forms[i].pName && std::u16string_view(forms[i].pName) ==
                                                        std::u16string_view(name)
                                : static_cast<int32_t>(i) + 1 == index;
        if (!match) continue;
        *size = forms[i].Size;
        return true;
    }
    return false;
}

// The paper of the database's record of its code, when the spooler knows
// the paper's form: the record's size, and its margins when the record's two
// margin blocks are equal (otherwise none).
bool SetupRecordPaper(RENDER_PDEV* pdev, PAPER_INFO& paper, DDD_RECORD* record) {
    SIZEL form{};
    if (!paper.formName[0] || !FindFormSize(pdev->printer, paper.formName, 0, &form)) return false;
    const DDD_PAIR* size = ddd_GetPaperSizeBlock(record);
    const DDD_PAIR *first = nullptr, *second = nullptr;
    if (!size || size->first <= 0 || size->second <= 0 ||
        ddd_GetPaperMarginBlocks(record, &first, &second) != 0)
        return false;
    const bool equal = first->first == second->first && first->second == second->second;
    SetPaperGeometry(paper, size->first, size->second, equal ? first->first : 0,
                     equal ? first->second : 0, equal ? second->first : 0,
                     equal ? second->second : 0);
    paper.paperRecord = record;
    return true;
}

bool SetupInputPaper(RENDER_PDEV* pdev) {
    PAPER_INFO& paper = pdev->inputPaper;
    COemPDEV* object = pdev->pdevObject;
    const int32_t fields = ReadSettingItem(pdev, kItemFields, 0);
    char option[sizeof paper.optionName] = {};
    GetPaperSizeOptionA(object, option, sizeof option);
    CopyOptionName(paper, option);
    const int code = GetDdmPaperSizeCode(object);
    if (!GetPaperFormName(object, option, paper.formName) && (fields & DM_FORMNAME)) {
        const WCHAR* text = nullptr;
        if (GetItemDataById(object, kItemFormName, &text) && text) {
            const size_t n = BoundedTextLength(text, 31);
            std::copy_n(text, n, paper.formName);
            paper.formName[n] = 0;
        }
    }
    // The database's record of the paper, for a form the spooler knows.
    if (code > 0 && code <= 0xFFFF && code != kPaperCodeUser) {
        if (DDD_RECORD* record = QueryPaperRecord(pdev, static_cast<uint16_t>(code))) {
            if (SetupRecordPaper(pdev, paper, record)) return true;
            ddd_FreeRecord(&record, 0xFFFF);
        }
    }
    SIZEL form{};
    const bool found =
        // The size and imageable rectangle the description gives.
        (option[0] && SetupDescribedPaper(pdev, paper, option)) ||
        // A custom size: the DEVMODE's own, else a spooler form by name or number.
        ((fields & DM_PAPERLENGTH) && (fields & DM_PAPERWIDTH) &&
         SetupCustomPaper(pdev, paper, ReadSettingItem(pdev, kItemPaperWidth, 0),
                          ReadSettingItem(pdev, kItemPaperLength, 0))) ||
        ((fields & DM_FORMNAME) && paper.formName[0] &&
         FindFormSize(pdev->printer, paper.formName, 0, &form) &&
         SetupCustomPaper(pdev, paper, form.cx / 100, form.cy / 100)) ||
        ((fields & DM_PAPERSIZE) &&
         FindFormSize(pdev->printer, nullptr, ReadSettingItem(pdev, kItemPaperSize, 0), &form) &&
         SetupCustomPaper(pdev, paper, form.cx / 100, form.cy / 100));
    if (!found) return SetupDefaultPaper(pdev, paper);
    // A paper found without a database record of its own is described to
    // the device through the custom-size record, else the default paper's.
    if (!paper.paperRecord) paper.paperRecord = StandInPaperRecord(pdev);
    return true;
}

bool SetupOutputPaper(RENDER_PDEV* pdev) {
    PAPER_INFO& out = pdev->outputPaper;
    const int32_t code = DdmOutputPaperSizeCode(pdev);
    if (code > 0 && code <= 0xFFFF) {
        const uint16_t key = code == 256 ? kCustomPaperCode : static_cast<uint16_t>(code);
        if (DDD_RECORD* record = QueryPaperRecord(pdev, key)) {
            if (PaperFromRecord(out, record)) {
                Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
                std::string option;
                if (manager && manager->GetOption("OutputPaperSize", option) == S_OK)
                    CopyOptionName(out, option);
                return true;
            }
            ddd_FreeRecord(&record, 0xFFFF);
        }
    }
    // The input paper, with a database record of its own.
    const PAPER_INFO& in = pdev->inputPaper;
    out = in;
    out.paperRecord = nullptr;
    out.rotated = 0;
    if (in.paperRecord) {
        out.paperRecord = QueryPaperRecord(pdev, in.paperRecord->key);
        if (!out.paperRecord && !in.custom) return SetupDefaultPaper(pdev, out);
    }
    return true;
}

void RotateForLandscape(PAPER_INFO& p) {
    const int32_t l = p.imageableLeft, t = p.imageableTop, r = p.imageableRight,
                  b = p.imageableBottom, w = p.width, h = p.height;
    p.imageableLeft = t;
    p.imageableTop = w - r;
    p.imageableRight = b;
    p.imageableBottom = w - l;
    p.width = h;
    p.height = w;
    p.rotated = 1;
}

// The printable area, the paper size and the left/top margin, in tenths of a
// millimetre, turned for landscape.
struct PrintableArea {
    int32_t width, height, paperWidth, paperHeight, left, top;
};

PrintableArea ComputePrintableArea(RENDER_PDEV* pdev, const PAPER_MARGIN_SET* margins) {
    const PAPER_INFO& p = pdev->inputPaper;
    int32_t w = p.sizeTenthMm[0], h = p.sizeTenthMm[1];
    int32_t l = p.marginTenthMm[0], t = p.marginTenthMm[1], r = p.marginTenthMm[2],
            b = p.marginTenthMm[3];
    if (ReadSettingItem(pdev, kItemBorderless, 0) == 1 ||
        ReadSettingItem(pdev, kItemWholePaper, 0) != 0) {
        l = t = r = b = 0;
    } else if (margins && ReadSettingItem(pdev, kItemUserMargins, 0) == 1) {
        l = margins->left, r = margins->right, t = margins->top, b = margins->bottom;
    }
    if (p.rotated) {
        // Turned as the paper record was: (left, top, right, bottom) margins
        // become (top, right, bottom, left).
        const int32_t ol = l, ot = t, orr = r, ob = b;
        std::swap(w, h);
        l = ot, t = orr, r = ob, b = ol;
    }
    PrintableArea a{w - l - r, h - t - b, w, h, l, t};
    a.width = std::max(a.width, 0);
    a.height = std::max(a.height, 0);
    return a;
}

int32_t Resolution(RENDER_PDEV* pdev) {
    const int32_t d = ReadSettingItem(pdev, kItemResolution, kDefaultResolution);
    return d > 0 && d <= 9600 ? d : kDefaultResolution;
}

int32_t Scale(RENDER_PDEV* pdev) {
    if (!(ReadSettingItem(pdev, kItemFields, 0) & DM_SCALE)) return 100;
    const int32_t scale = ReadSettingItem(pdev, kItemScale, 100);
    return scale > 0 ? scale : 100;
}

void FillFont(LOGFONTW& font, LONG height, BYTE charset, BYTE pitchAndFamily,
              std::u16string_view face) {
    std::memset(&font, 0, sizeof font);
    font.lfHeight = height;
    font.lfCharSet = charset;
    font.lfPitchAndFamily = pitchAndFamily;
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
}

// Steps of a record's set-up shared by the PDEV and the surface-size computation.
RENDER_PDEV* MakeRecord(HANDLE hdev, HANDLE printer, COemPDEV* pdevObject) {
    HANDLE heap = HeapCreate(0, 8192, 0);
    if (!heap) return nullptr;
    void* memory = HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(RENDER_PDEV));
    if (!memory) {
        HeapDestroy(heap);
        return nullptr;
    }
    auto* pdev = new (memory) RENDER_PDEV();
    pdev->heap = heap;
    pdev->printer = printer;
    pdev->hdev = hdev;
    pdev->pdevObject = pdevObject;
    pdev->core = new (std::nothrow) CRenderCore(pdevObject, pdev);
    if (!pdev->core) {
        FreeRenderPdev(pdev);
        return nullptr;
    }
    return pdev;
}

// Whether the printer's pre-configuration enforces "OutputColor".
bool OpenDeviceDatabase(RENDER_PDEV* pdev) {
    EnterDeviceDatabaseLock();
    pdev->deviceDatabase = ddd_Open(pdev->printer);
    pdev->trayFitCount = pdev->trayFitNext = 0;
    pdev->sefLandscape = -1;
    ForgetPageHeaderItems(pdev);
    if (pdev->deviceDatabase) {
        pdev->dddFile = pdev->deviceDatabase->ddd;
        pdev->cddFile = pdev->deviceDatabase->cdd;
    }
    LeaveDeviceDatabaseLock();
    return pdev->deviceDatabase != nullptr;
}

// Gives back the record's use of the resource-string DLL, once.
void ReleaseResourceStringDll(RENDER_PDEV* pdev) {
    if (!pdev->resourceDllHeld) return;
    pdev->resourceDllHeld = 0;
    FreeResourceStringDll();
}

// Frees a record whose set-up failed, with its use of the resource-string DLL.
void AbandonRecord(RENDER_PDEV* pdev) {
    if (pdev->defaultPalette) EngDeletePalette(pdev->defaultPalette);
    pdev->defaultPalette = 0;
    ReleaseResourceStringDll(pdev);
    FreeRenderPdev(pdev);
}

// Moves the document's blocks (page store and encoder, job-information
// comment, marking blocks, fax destinations, header/footer block, job
// information list, folder-store name) from one record to another.
void MoveDocumentBlocks(RENDER_PDEV* from, RENDER_PDEV* to) {
    to->encoder = from->encoder;
    from->encoder = nullptr;
    if (to->encoder) {
        // The encoder reaches the render core through the record it now serves.
        to->encoder->core = to->core;
        to->encoder->store.core = to->core;
    }
    to->jobInfo = from->jobInfo;
    from->jobInfo = nullptr;
    for (int i = 0; i < 2; ++i) {
        to->markingBlocks[i] = from->markingBlocks[i];
        from->markingBlocks[i] = {0, nullptr};
    }
    to->fax = from->fax;
    from->fax = RENDER_FAX_DATA{};
    to->headerFooterBlock = from->headerFooterBlock;
    from->headerFooterBlock = nullptr;
    to->jobInfoList = from->jobInfoList;
    from->jobInfoList = nullptr;
    to->folderStoreFileName = from->folderStoreFileName;
    from->folderStoreFileName = nullptr;
}

// Frees what a record still holds of its last document.
void FreeDocumentBlocks(RENDER_PDEV* pdev) {
    for (auto& block : pdev->markingBlocks) {
        if (block.data) GlobalFree(block.data);
        block = {0, nullptr};
    }
    FreeFaxData(pdev);
    FreeHeaderFooterBlock(pdev);
    delete[] pdev->folderStoreFileName;
    pdev->folderStoreFileName = nullptr;
    if (pdev->jobInfo) FreeJobInfoComment(pdev->jobInfo);
    pdev->jobInfo = nullptr;
    if (pdev->encoder) DestroyEncoder(pdev->encoder);
    pdev->encoder = nullptr;
}

}  // namespace

RENDER_PDEV* EnableRenderPdev(DEVMODEW*, void*, ULONG patternCount, HSURF* patterns,
                              ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize,
                              DEVINFO* devInfo, HANDLE hdev, PWSTR, HANDLE printer,
                              COemPDEV* pdevObject) {
    if (!gdiInfo || !devInfo || !hdev || !printer) return nullptr;
    RENDER_PDEV* pdev = MakeRecord(hdev, printer, pdevObject);
    if (!pdev) return nullptr;
    pdev->resourceDllHeld = LoadResourceStringDll(pdevObject);
    pdev->marginSet = PAPER_MARGIN_SET{};
    pdev->marginSetRead = GetMarginSet(pdevObject, &pdev->marginSet);
    pdev->outputColourEnforced = IsOutputColorEnforced(printer) ? 1 : 0;
    if (!OpenDeviceDatabase(pdev) || !InitRenderPdev(pdev)) {
        AbandonRecord(pdev);
        return nullptr;
    }
    pdev->headerFooterBlock = nullptr;
    pdev->jobInfoList = nullptr;
    // The colour, image and periphery state of the output encoding.
    pdev->output = CreateOutputState(pdev);
    if (!pdev->output) {
        AbandonRecord(pdev);
        return nullptr;
    }
    // The printer's resident fonts; without them the device context works
    // with no device fonts.
    LoadDeviceFonts(pdev);
    if (!FillGdiInfo(pdev, pdev->marginSetRead ? &pdev->marginSet : nullptr, gdiInfoSize,
                     gdiInfo) ||
        !FillDevInfo(pdev, devInfoSize, devInfo)) {
        AbandonRecord(pdev);
        return nullptr;
    }
    if (patterns && patternCount) std::memset(patterns, 0, patternCount * sizeof(HSURF));
    DumpRenderDevmode(kTraceOutputDevmode, "<OUTPUT DEVMODE>", pdev);
    DetectDeviceFamilyFlags(pdevObject);
    return pdev;
}

bool InitRenderPdev(RENDER_PDEV* pdev) {
    pdev->magicHead = kRenderPdevMagic;
    pdev->magicTail = kRenderPdevMagic;
    pdev->optionWord = 0;
    if (auto* bridge = dynamic_cast<RenderDeviceBridge*>(pdev->core)) {
        uint16_t type = 0;
        if (GetColorDeviceType(bridge, &type) == 0)
            pdev->colourDeviceType = static_cast<uint8_t>(type);
        uint16_t mode = 0;
        pdev->faxData[1] = GetRenderDeviceMode(bridge, &mode) == 0 && mode == 1 ? 1 : 0;
    }
    LoadItemOverrides(pdev, true);
    pdev->privateDevmode =
        static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, kRenderPrivateDevmodeBytes));
    if (!pdev->privateDevmode || !pdev->dddFile) return false;
    if (!SetupPaperRecords(pdev)) return false;
    // From printer data, else the database's own table; a printer with
    // neither cannot be set up.
    if (!pdev->fontSubstitutionTable) {
        DWORD size = 0;
        pdev->fontSubstitutionTable = GetFontSubstitutionTable(pdev->printer, &size);
        pdev->fontSubstitutionTableSize = size;
        if (!pdev->fontSubstitutionTable) return false;
    }
    pdev->copyCount = static_cast<uint32_t>(
        static_cast<int32_t>(static_cast<int16_t>(ReadSettingItem(pdev, kItemCopies, 1))));
    pdev->constant256 = 256;
    pdev->logicalResolution = Resolution(pdev) * Scale(pdev) / 100;
    pdev->customPaperValue = 0;
    pdev->carriedFlag = 0;
    return true;
}

bool SetupPaperRecords(RENDER_PDEV* pdev) {
    if (!SetupInputPaper(pdev)) return false;
    if (!SetupOutputPaper(pdev)) return false;
    if (ReadSettingItem(pdev, kItemOrientation, 1) == DMORIENT_LANDSCAPE)
        RotateForLandscape(pdev->inputPaper);
    return true;
}

int FillGdiInfo(RENDER_PDEV* pdev, const PAPER_MARGIN_SET* margins, ULONG size, GDIINFO* out) {
    if (!IsValidRenderPdev(pdev) || !out) return 0;
    const PrintableArea a = ComputePrintableArea(pdev, margins);
    const int32_t d = Resolution(pdev);
    const int32_t scale = Scale(pdev);
    const bool colour = ReadSettingItem(pdev, kItemColour, 1) == 2;
    GDIINFO g{};
    g.ulVersion = GDI_DRIVER_VERSION;
    g.ulTechnology = DT_RASPRINTER;
    g.ulHorzSize = static_cast<ULONG>(MulDivHalfUp(a.width, 10, scale));
    g.ulVertSize = static_cast<ULONG>(MulDivHalfUp(a.height, 10, scale));
    g.ulHorzRes = static_cast<ULONG>(MulDivHalfUp(a.width, d, 254));
    g.ulVertRes = static_cast<ULONG>(MulDivHalfUp(a.height, d, 254));
    g.cBitsPixel = colour ? 24 : 1;
    g.cPlanes = 1;
    g.ulNumColors = colour ? (ReadSettingItem(pdev, kItemFullColour, 0) == 1 ? 0xFFFFFF : 16) : 2;
    g.flRaster = 0;
    g.ulLogPixelsX = static_cast<ULONG>(pdev->logicalResolution);
    g.ulLogPixelsY = static_cast<ULONG>(pdev->logicalResolution);
    g.flTextCaps = 0x19F7;
    g.ulAspectX = static_cast<ULONG>(d);
    g.ulAspectY = static_cast<ULONG>(d);
    g.ulAspectXY = static_cast<ULONG>(static_cast<int64_t>(d) * 1414 / 1000);
    g.xStyleStep = 1;
    g.yStyleStep = 1;
    g.denStyleStep = d / 25;
    g.ptlPhysOffset = {MulDivHalfUp(a.left, d, 254), MulDivHalfUp(a.top, d, 254)};
    g.szlPhysSize = {MulDivHalfUp(a.paperWidth, d, 254), MulDivHalfUp(a.paperHeight, d, 254)};
    g.ulNumPalReg = 0;
    g.ciDevice = COLORINFO{{6380, 3350, 0},
                           {2345, 6075, 0},
                           {1410, 932, 0},
                           {2000, 2450, 0},
                           {5210, 2100, 0},
                           {4750, 5100, 0},
                           {3127, 3290, 0},
                           12500,
                           12500,
                           12500,
                           585,
                           120,
                           0,
                           0,
                           0,
                           0};
    const int32_t smaller = d;  // one resolution for both axes
    g.ulHTPatternSize = smaller < 180    ? 3
                        : smaller < 400  ? 5
                        : smaller < 900  ? 7
                        : smaller < 1200 ? 9
                        : smaller < 1800 ? 11
                        : smaller < 2400 ? 13
                                         : 15;
    g.ulHTOutputFormat =
        colour && ReadSettingItem(pdev, kItemColourMode, 0) != 1 ? HT_FORMAT_4BPP : 0;
    g.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
    // The private escapes start from a clear state with every new set-up.
    pdev->stampMode = 0;
    pdev->callStartPage = 0;
    pdev->pageEmission.headerMode = 0;
    InitPescRecord(pdev);
    std::memcpy(out, &g, std::min<size_t>(kGdiInfoCopyBytes, size));
    return 1;
}

int FillDevInfo(RENDER_PDEV* pdev, ULONG size, DEVINFO* out) {
    if (!IsValidRenderPdev(pdev) || !out) return 0;
    const int32_t d = Resolution(pdev);
    DEVINFO info{};
    info.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL |
                          GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;
    if (ReadSettingItem(pdev, kItemNoJournal, 1) == 0) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;
    const LONG height = -(d * 10 / 72);
    FillFont(info.lfDefaultFont, height, 1, 0, u"");
    FillFont(info.lfAnsiVarFont, height, 0, 0x22, u"Helvetica");
    FillFont(info.lfAnsiFixFont, height, 0, 0x31, u"Courier");
    info.cFonts = 0;
    info.iDitherFormat = BMF_24BPP;
    if (pdev->defaultPalette) EngDeletePalette(pdev->defaultPalette);
    pdev->defaultPalette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    if (!pdev->defaultPalette) return 0;
    info.hpalDefault = pdev->defaultPalette;
    std::memcpy(out, &info, std::min<size_t>(kDevInfoCopyBytes, size));
    return 1;
}

int ComputeSurfaceSize(HANDLE hdev, HANDLE printer, COemPDEV* pdevObject, int32_t* printableWidth,
                       int32_t* printableHeight, SIZEL* paperSize) {
    if (!hdev || !printer || !pdevObject || !printableWidth || !printableHeight || !paperSize)
        return 0;
    RENDER_PDEV* pdev = MakeRecord(hdev, printer, pdevObject);
    if (!pdev) return 0;
    // The user's margins count as they do for GDIINFO.
    pdev->marginSetRead = GetMarginSet(pdevObject, &pdev->marginSet);
    if (!OpenDeviceDatabase(pdev) || !InitRenderPdev(pdev)) {
        FreeRenderPdev(pdev);
        return 0;
    }
    const PrintableArea a =
        ComputePrintableArea(pdev, pdev->marginSetRead ? &pdev->marginSet : nullptr);
    const int32_t d = Resolution(pdev);
    *printableWidth = MulDivHalfUp(a.width, d, 254);
    *printableHeight = MulDivHalfUp(a.height, d, 254);
    paperSize->cx = MulDivHalfUp(a.paperWidth, d, 254);
    paperSize->cy = MulDivHalfUp(a.paperHeight, d, 254);
    FreeRenderPdev(pdev);
    return 1;
}

namespace {

// The document's band spool and band queue (with the bands queued for the
// page) go with the document to the new record; the old record takes the
// new one's (none, or an empty queue).
void MoveBandSpool(RENDER_PDEV* oldPdev, RENDER_PDEV* newPdev) {
    RENDER_OUTPUT_STATE* from = OutputStateOf(oldPdev);
    RENDER_OUTPUT_STATE* to = OutputStateOf(newPdev);
    if (!from || !to) return;
    std::swap(from->bands, to->bands);
    std::swap(from->bandSpool, to->bandSpool);
    from->scratch = from->bandSpool;
    to->scratch = to->bandSpool;
}

}  // namespace

int ResetRenderPdev(RENDER_PDEV* oldPdev, RENDER_PDEV* newPdev) {
    if (!IsValidRenderPdev(oldPdev) || !IsValidRenderPdev(newPdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool started = (oldPdev->optionWord & kPdevDocumentStarted) != 0;
    if (started && oldPdev->drawing.drawer) {
        newPdev->libraryPageValues[0] = oldPdev->libraryPageValues[0];
        newPdev->libraryPageValues[1] = oldPdev->libraryPageValues[1];
    }
    if (started || oldPdev->carriedFlag) {
        newPdev->spoolJobId = oldPdev->spoolJobId;
        newPdev->jobSettings = oldPdev->jobSettings;
        newPdev->pageLayout = oldPdev->pageLayout;
        newPdev->pageEmission = oldPdev->pageEmission;
        newPdev->customPaperValue = oldPdev->customPaperValue;
        newPdev->privateEscapeState = oldPdev->privateEscapeState;
        newPdev->pesc = oldPdev->pesc;
        std::memcpy(newPdev->jobOwnerRecord, oldPdev->jobOwnerRecord,
                    sizeof newPdev->jobOwnerRecord);
        std::memcpy(newPdev->storeJobRecord, oldPdev->storeJobRecord,
                    sizeof newPdev->storeJobRecord);
        std::memcpy(newPdev->documentData, oldPdev->documentData, sizeof newPdev->documentData);
        std::memcpy(newPdev->faxData, oldPdev->faxData, sizeof newPdev->faxData);
        newPdev->documentName = oldPdev->documentName;
        newPdev->outputName = oldPdev->outputName;
        newPdev->headerValues = oldPdev->headerValues;
        newPdev->savedLayout = oldPdev->savedLayout;
        newPdev->bodyTray = oldPdev->bodyTray;
        // The document's blocks live outside the old record's private heap,
        // which goes with the old record: they move to the new record, and
        // the old one keeps none of them.
        MoveDocumentBlocks(oldPdev, newPdev);
        MoveBandSpool(oldPdev, newPdev);
        newPdev->drawing = oldPdev->drawing;
        oldPdev->drawing.drawer = nullptr;
        std::memset(oldPdev->drawing.moving, 0, sizeof oldPdev->drawing.moving);
        oldPdev->drawing.colourState = nullptr;
        oldPdev->drawing.imageState = nullptr;
        const uint32_t emitting = kPageDocumentOpen | kPageEmissionStarted;
        if ((newPdev->pageEmission.emissionFlags & emitting) == emitting &&
            oldPdev->pageEmission.holdFlag == 0 &&
            oldPdev->jobSettings.outputSizeEqualsPaper == 0) {
            FreePaperRecord(newPdev->outputPaper);
            newPdev->outputPaper = oldPdev->outputPaper;
            oldPdev->outputPaper.paperRecord = nullptr;
        }
        newPdev->optionWord |=
            kPdevTookOverDocument | (oldPdev->optionWord & kPdevCarriedOptionBits);
        oldPdev->optionWord |= kPdevHandedOverDocument;
        // The geometry of the pages to come follows the new record's paper.
        const int marked = MarkGeometryChanged(newPdev, oldPdev);
        newPdev->carriedFlag = oldPdev->carriedFlag;
        newPdev->colourDeviceType = oldPdev->colourDeviceType;
        if (marked != 0) {
            DumpRenderDevmode(kTraceResetDevmodes, "<OLD DEVMODE>", oldPdev);
            DumpRenderDevmode(kTraceResetDevmodes, "<NEW DEVMODE>", newPdev);
            return 0;
        }
    }
    std::memcpy(newPdev->outputDevmode, oldPdev->outputDevmode, sizeof newPdev->outputDevmode);
    if (IsBrillenFamily(oldPdev)) {
        // The text is copied only up to the end of the area and always ends
        // in a NUL inside it.
        constexpr size_t kRoom = kRenderDevmodeAreaBytes - kRenderDevmodeTextOffset;
        const char* from =
            reinterpret_cast<const char*>(oldPdev->devmodeArea) + kRenderDevmodeTextOffset;
        char* to = reinterpret_cast<char*>(newPdev->devmodeArea) + kRenderDevmodeTextOffset;
        const size_t length = strnlen(from, kRoom - 1);
        std::memcpy(to, from, length);
        to[length] = '\0';
    }
    DumpRenderDevmode(kTraceResetDevmodes, "<OLD DEVMODE>", oldPdev);
    DumpRenderDevmode(kTraceResetDevmodes, "<NEW DEVMODE>", newPdev);
    return 1;
}

void DisableRenderPdev(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    // A document still open goes with its record: it is not committed.
    if (pdev->encoder || pdev->drawing.drawer) {
        AbortJob(pdev);
        CloseRenderDocument(pdev);
    }
    FreeDocumentBlocks(pdev);
    if (pdev->defaultPalette) {
        EngDeletePalette(pdev->defaultPalette);
        pdev->defaultPalette = 0;
    }
    ReleaseSharedGlyphSet(pdev);
    ReleaseResourceStringDll(pdev);
    FreeRenderPdev(pdev);
}

void FreeRenderPdev(RENDER_PDEV* pdev) {
    if (!pdev) return;
    FreeOutputState(pdev->output);
    pdev->output = nullptr;
    FreeDeviceFonts(pdev);
    if (pdev->fontSubstitutionTable) GlobalFree(pdev->fontSubstitutionTable);
    pdev->fontSubstitutionTable = nullptr;
    pdev->fontSubstitutionTableSize = 0;
    FreePaperRecord(pdev->inputPaper);
    FreePaperRecord(pdev->outputPaper);
    if (pdev->deviceDatabase) ddd_Close(pdev->deviceDatabase);
    pdev->deviceDatabase = nullptr;
    pdev->dddFile = pdev->cddFile = nullptr;
    pdev->trayFitCount = pdev->trayFitNext = 0;
    pdev->sefLandscape = -1;
    ForgetPageHeaderItems(pdev);
    delete dynamic_cast<CRenderCore*>(pdev->core);
    pdev->core = nullptr;
    HANDLE heap = pdev->heap;
    pdev->magicHead = pdev->magicTail = 0;
    pdev->~RENDER_PDEV();
    HeapDestroy(heap);
}

void DisableRenderDriver() {
    FreeSharedGlyphSetIfUnused();
}

void DetectDeviceFamilyFlags(COemPDEV* pdevObject) {
    if (!pdevObject || !pdevObject->GetDeviceModelMgr()) return;
    Qzpf::CDeviceModelMgrDdm* manager = pdevObject->GetDeviceModelMgr();
    std::string family, oem;
    pdevObject->brillenFamily =
        manager->GetOption("pfsst_DevicePF", family) == S_OK && family == "Brillen";
    pdevObject->pellorOem = manager->GetOption("pfsst_OEM", oem) == S_OK && oem == "Pellor";
}
