// The page step of the PostScript document-event kind: the print-time
// watermark as PostScript text at three injection points of every page, and
// the page's header and footer after its own drawing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "config/printtime/doc_event.h"
#include "config/printtime/header_footer.h"
#include "config/printtime/header_footer_ps.h"
#include "config/printtime/ps_watermark_job.h"
#include "config/printtime/render_escapes.h"
#include "framework/util/settings_queries.h"
#include "platform/base/muldiv.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/docevent.h"

namespace Qzpf {

CDocEventPS::CDocEventPS(HANDLE printer) : CDocEvent(printer, kDocEventCorePS) {}
CDocEventPS::~CDocEventPS() = default;

// One object can serve several documents on the same DC, so everything kept per document is
// cleared here. If pageIndex_ or procedure_ survived, the second document's pages would call a
// procedure that its own PostScript never defines.
INT CDocEventPS::OnStartDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) {
    pageIndex_ = 0;
    procedure_.clear();
    headerFooter_.reset();
    documentName_.clear();
    // The input holds a pointer to the DOCINFOW, so its size is checked against a pointer. The
    // name is copied, cut to 260 characters; without one it stays empty.
    if (input && inputSize >= sizeof(const DOCINFOW*)) {
        const DOCINFOW* info = nullptr;
        std::memcpy(&info, input, sizeof info);
        if (info && info->lpszDocName)
            documentName_ = std::u16string_view(info->lpszDocName).substr(0, 260);
    }
    return CDocEvent::OnStartDoc(inputSize, input, outputSize, output);
}

INT CDocEventPS::OnStartPage(ULONG, LPVOID, ULONG, LPVOID) {
    // A refetched DEVMODE has to reach the model before the watermark is built, since the page's
    // settings are read from there. The flag is cleared so that the fetch happens once.
    if (refetchAtNextPage_) {
        FetchRenderDevmode(false);
        ApplyToModel();
        refetchAtNextPage_ = false;
    }
    FetchRenderSettings();
    // The result is ignored: a page with nothing to send is still a good page. The index goes up
    // only afterwards, so the first page is sent as page 0.
    SendPageWatermark();
    ++pageIndex_;
    return DOCUMENTEVENT_SUCCESS;
}

namespace {

// Text that does not start with a number gives 0.
LONG Decimal(const std::string& text) {
    return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10));
}

// Gives 0, which the callers treat as not known, for values outside 1 to 32767. A plain cast would
// wrap: 40000 would become -25536.
SHORT ToShort(LONG v) {
    return v > 0 && v <= 32767 ? static_cast<SHORT>(v) : SHORT{0};
}

}  // namespace

// Asks for the paper that the kept DEVMODE names. On false, which includes an empty option name,
// the caller's string is untouched.
bool CDocEventPS::ReadJobPaper(std::string& paper) {
    const std::span<BYTE> kept = KeptBytes();
    if (kept.size() < sizeof(DEVMODEW)) return false;
    PCSTR option = nullptr;
    if (FAILED(model_.GetOptionFromDevmode(reinterpret_cast<DEVMODEW*>(kept.data()),
                                           static_cast<DWORD>(kept.size()), "PaperSize",
                                           &option)) ||
        option == nullptr || *option == '\0')
        return false;
    paper = option;
    return true;
}

bool CDocEventPS::GetJobImageableArea(LONG (&rect)[4]) {
    std::string paper;
    std::vector<std::string> values;
    if (!ReadJobPaper(paper) ||
        model_.GetOptionAttributeValues("PaperSize", paper, "ImageableArea", values) != S_OK ||
        values.size() < 4)
        return false;
    // The attribute's values are stored in another order than the rectangle's: values 10, 20, 30,
    // 40 give 40, 20, 30, 10.
    const int order[4] = {3, 1, 2, 0};
    for (int i = 0; i < 4; ++i) rect[i] = Decimal(values[order[i]]);
    return true;
}

// Gives false, with nothing sent, when neither a watermark nor a header or footer item is on, when
// the imageable area cannot be read, or when only header and footer items are on and they produce
// no code.
bool CDocEventPS::SendPageWatermark() {
    const bool watermark = IsWatermarkSelected(&model_);
    if (!watermark && !IsAnyHeaderFooterItemOn(&model_)) return false;
    LONG area[4];
    if (!GetJobImageableArea(area)) return false;
    // The cast needs no size check of its own: GetJobImageableArea succeeded, and through
    // ReadJobPaper that requires at least a whole DEVMODEW. Keep this order.
    const std::span<BYTE> kept = KeptBytes();
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(kept.data());
    // A DEVMODE that names its paper and resolution only by their codes (the
    // PostScript core keeps standard forms so) gets them from the settings.
    SHORT quality = devmode->dmPrintQuality;
    // dmPrintQuality may hold a negative quality code instead of dots per inch, so only a positive
    // value counts. Next comes dmYResolution, then the "Resolution" setting.
    if (quality <= 0) quality = ToShort(devmode->dmYResolution);
    if (quality <= 0) {
        LONG resolution = 0;
        if (model_.GetOptionInt("Resolution", &resolution) == S_OK) quality = ToShort(resolution);
    }
    SHORT length = devmode->dmPaperLength, width = devmode->dmPaperWidth;
    std::string paper;
    std::vector<std::string> size;
    if ((length <= 0 || width <= 0) && ReadJobPaper(paper) &&
        model_.GetOptionAttributeValues("PaperSize", paper, "PaperDimension", size) == S_OK &&
        size.size() >= 2) {
        // DEVMODE paper sizes are in tenths of a millimetre, hence the division: 210000 becomes
        // 2100, the width of A4. Both sides are replaced even if only one was absent.
        width = ToShort(Decimal(size[0]) / 100);
        length = ToShort(Decimal(size[1]) / 100);
    }
    CPSWatermarkJob job;
    job.Init(&model_, kept, printer_, devmode->dmOrientation, length, width,
             WmRect{area[0], area[1], area[2], area[3]}, quality, pageIndex_);
    PsWatermarkTexts texts;
    // procedure_ is a member because the job object lives for one page only, while the procedure
    // serves the whole document.
    if (watermark) texts = BuildPageTexts(job, procedure_);
    // After the page's own drawing, with the watermark's foreground: one
    // text for the point.
    const std::string headerFooter = PageHeaderFooter(job, quality);
    if (!watermark && headerFooter.empty()) return false;
    if (watermark) {
        SendQzdoText(dc_, kPsInjectEndPageSetup, pageIndex_, texts.background);
        // The procedure goes out once per document, with page 0; later pages only call it.
        if (pageIndex_ == 0) SendQzdoText(dc_, kPsInjectEndSetup, pageIndex_, texts.procSet);
    }
    // Without a watermark the foreground is empty and the header and footer go alone.
    SendQzdoText(dc_, kPsInjectShowPage, pageIndex_, texts.foreground + headerFooter);
    return true;
}

std::string CDocEventPS::PageHeaderFooter(CPSWatermarkJob& job, SHORT resolution) {
    if (!IsAnyHeaderFooterItemOn(&model_)) return {};
    const std::span<BYTE> kept = KeptBytes();
    auto* devmode = reinterpret_cast<DEVMODEW*>(kept.data());
    const DWORD size = static_cast<DWORD>(kept.size());
    // The job object is made at the first page that needs it. Later pages only refresh it, so that
    // it works with a DEVMODE refetched at the start of a page.
    if (!headerFooter_) {
        headerFooter_ =
            std::make_unique<CHeaderFooterJob>(&model_, description_, devmode, size, printer_);
        headerFooter_->SetDocumentName(documentName_);
        headerFooter_->BuildJobStartRecord();
    } else {
        headerFooter_->Refresh(&model_, description_, devmode, size, printer_);
    }
    // A copy, so that taking the application's name out below does not alter the record kept for
    // the next page.
    HeaderFooterRecord record = headerFooter_->Record();
    // The length is bounded by the array, as a name that fills it has no terminator.
    size_t length = 0;
    while (length < std::size(record.docName) && record.docName[length]) ++length;
    std::u16string docName(record.docName, length);
    StripAppNameFromDocName(&model_, docName);
    // Cleared in full first, or a shortened name would keep the tail of the longer one.
    std::fill(std::begin(record.docName), std::end(record.docName), WCHAR{0});
    std::copy_n(docName.begin(), std::min<size_t>(docName.size(), 260), record.docName);
    // pageIndex_ counts from 0, so the first page is printed as number 1.
    const std::vector<HeaderFooterLine> lines =
        HeaderFooterLines(record, FormatPositional(256, headerFooter_->PageNumberFormat(),
                                                   {static_cast<LONG>(pageIndex_) + 1}));
    PsHeaderFooterPage page;
    const WmSize paper = job.GetPaperSizePx();
    const WmRect area = job.GetPrintableRectPx();
    page.width = paper.cx;
    page.height = paper.cy;
    page.left = area.x0;
    page.top = area.y0;
    page.right = area.x1;
    page.bottom = area.y1;
    LONG points = 0;
    if (model_.GetOptionInt("HFFontSize", &points) != S_OK) points = 0;
    // Points to pixels at 72 points per inch: 10 points at 600 dpi give 83. An unreadable size
    // gives 0.
    page.fontPixels = MulDiv(points, resolution, 72);
    std::string option;
    page.bold = model_.GetOption("HFFontBold", option) == S_OK && option == "On";
    page.italic = model_.GetOption("HFFontItalic", option) == S_OK && option == "On";
    headerFooter_->GetHFColor(page.colour);
    return BuildPsHeaderFooterCode(lines, page);
}

}  // namespace Qzpf
