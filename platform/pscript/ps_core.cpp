#include "platform/pscript/ps_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"

namespace qz::pscript {
namespace {

constexpr int kQZDj = 0x515A446A, kQZDl = 0x515A446C, kQZDm = 0x515A446D, kQZDn = 0x515A446E,
              kQZDo = 0x515A446F;
constexpr DWORD kQzdoVersion = 0x00010000;
constexpr size_t kQzdoHead = 12;
constexpr WORD kEndSetup = 17, kEndPageSetup = 102, kShowPage = 105;
constexpr DWORD kWriteChunk = 1000000;
constexpr char kEol[] = "\r\n";

DWORD Le32(std::span<const BYTE> bytes, size_t at) {
    if (bytes.size() < at + 4) return 0;
    return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 |
           DWORD{bytes[at + 3]} << 24;
}

WORD Le16(std::span<const BYTE> bytes, size_t at) {
    return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8);
}

void PutLe32(std::span<BYTE> out, DWORD v) {
    for (size_t i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

// The first call (no output) answers the size, the second fills the buffer.
int TwoStep(std::span<const BYTE> data, std::span<BYTE> output) {
    if (data.empty()) return 0;
    if (output.empty()) return static_cast<int>(data.size());
    if (output.size() < data.size()) return 0;
    std::copy(data.begin(), data.end(), output.begin());
    return static_cast<int>(data.size());
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// A DSC comment's text: one line of printable ASCII.
std::string CommentText(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 200)) out += c >= 32 && c < 127 ? c : '?';
    return out;
}

// A PostScript string literal.
std::string PsString(std::string_view text) {
    std::string out = "(";
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + ")";
}

bool IsPpdName(std::u16string_view file) {
    if (file.size() <= 4) return false;
    std::u16string end(file.substr(file.size() - 4));
    for (char16_t& c : end)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return end == u".ppd";
}

const DEVMODEW* AsDevmode(const std::vector<BYTE>& bytes) {
    return bytes.size() >= sizeof(DEVMODEW) ? reinterpret_cast<const DEVMODEW*>(bytes.data())
                                            : nullptr;
}

// The DEVMODE's resolution: dmPrintQuality when positive (what the
// print-time watermark computes with), else 600.
int Resolution(const DEVMODEW* dm) {
    return dm != nullptr && dm->dmPrintQuality > 0 ? dm->dmPrintQuality : 600;
}

bool Landscape(const DEVMODEW* dm) {
    return dm != nullptr && (dm->dmFields & DM_ORIENTATION) != 0 &&
           dm->dmOrientation == DMORIENT_LANDSCAPE;
}

// Where the `cell`th page (from 0) of `sheet` goes: the sheet as it is read
// (origin at its top left, y down, points), the cell's corner and the
// scale that fits the page whole and centred into the cell, in the page's
// own pixels of `dpi`.
template <typename Sheet>
std::string Placement(const Sheet& sheet, int cell, int dpi) {
    const double readWidth = sheet.readLandscape ? sheet.height : sheet.width;
    const double readHeight = sheet.readLandscape ? sheet.width : sheet.height;
    const double pageWidth = sheet.landscape ? sheet.height : sheet.width;
    const double pageHeight = sheet.landscape ? sheet.width : sheet.height;
    const bool down = sheet.order == "DownThenRight" || sheet.order == "DownThenLeft";
    const bool fromRight = sheet.order == "LeftThenDown" || sheet.order == "DownThenLeft";
    int column = down ? cell / sheet.rows : cell % sheet.columns;
    const int row = down ? cell % sheet.rows : cell / sheet.columns;
    if (fromRight) column = sheet.columns - 1 - column;
    const double cellWidth = readWidth / sheet.columns, cellHeight = readHeight / sheet.rows;
    const double fit = std::min(cellWidth / pageWidth, cellHeight / pageHeight);
    const double x = column * cellWidth + (cellWidth - fit * pageWidth) / 2;
    const double y = row * cellHeight + (cellHeight - fit * pageHeight) / 2;
    const double scale = fit * 72.0 / dpi;
    std::string out = std::string("gsave") + kEol;
    if (sheet.readLandscape)
        out += std::string("90 rotate 1 -1 scale") + kEol;
    else
        out += "0 " + Number(sheet.height) + " translate 1 -1 scale" + kEol;
    out += Number(x) + " " + Number(y) + " translate" + kEol;
    out += Number(scale) + " " + Number(scale) + " scale" + kEol;
    return out;
}

std::string NonPpdFeature(const std::string& name, const std::string& value,
                          const std::string& code) {
    return std::string("[{") + kEol + "%%BeginNonPPDFeature: " + name + " " + value + kEol + code +
           kEol + "%%EndNonPPDFeature" + kEol + "} stopped cleartomark" + kEol;
}

}  // namespace

std::unique_ptr<PostScriptDcSink> PostScriptDcSink::Open(const PrinterDcInfo& info,
                                                         PsJobHeaderSource header,
                                                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    DWORD needed = 0;
    GetPrinterDriverW(info.printerHandle, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 ||
        !GetPrinterDriverW(info.printerHandle, nullptr, 3, buffer.data(), needed, &needed))
        return fail("the printer's driver cannot be read");
    std::u16string ppd;
    const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    for (const WCHAR* p = driver->pDependentFiles; p && *p && ppd.empty();) {
        const std::u16string_view file = WView(p);
        if (IsPpdName(file)) ppd = file;
        p += file.size() + 1;
    }
    if (ppd.empty()) return fail("the driver has no PPD file");
    std::unique_ptr<PostScriptDcSink> sink(new PostScriptDcSink);
    std::string why;
    if (CreatePostScriptCoreHelperFromFile(ppd, &sink->helper_, &why) != S_OK)
        return fail("the PPD cannot be read: " + why);
    sink->info_ = info;
    sink->headerSource_ = std::move(header);
    return sink;
}

PostScriptDcSink::~PostScriptDcSink() {
    if (helper_) helper_->Release();
}

int PostScriptDcSink::Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) {
    switch (escape) {
        case kQZDl:
            announced_ = true;
            return 1;
        case kQZDm:
            switch (Le32(input, 0)) {
                case 2:
                    if (output.size() < 8) return 0;
                    PutLe32(output, announced_ && !started_ ? 2 : 0);
                    return 8;
                case 6:
                    if (output.size() < 8) return 0;
                    PutLe32(output, started_ ? 1 : 0);
                    return 8;
                case 3:
                case 4:
                    return TwoStep(info_.devmode, output);
                default:
                    return 0;
            }
        case kQZDj:
            packet_.assign(input.begin(), input.end());
            return 1;
        case kQZDn:
            return 0;  // no data-carrier jobs: the render side runs in this process
        case kQZDo:
            return texts_.Take(input) ? 1 : 0;
        default:
            return 0;
    }
}

bool PsInjectionTexts::Take(std::span<const BYTE> block) {
    if (block.size() <= kQzdoHead || Le32(block, 4) != kQzdoVersion) return false;
    const auto chunk = block.subspan(kQzdoHead);
    const auto end = std::find(chunk.begin(), chunk.end(), BYTE{0});
    if (end == chunk.end()) return false;  // the chunk must end with its 0 byte
    const std::pair<WORD, WORD> key{Le16(block, 8), Le16(block, 10)};
    const std::string text(chunk.begin(), end);
    const DWORD continuation = Le32(block, 0);
    if (continuation == 0) {
        texts_[key] = text;
    } else {
        if (!haveLast_ || key != last_) return false;
        texts_[key] += text;
    }
    last_ = key;
    haveLast_ = true;
    return true;
}

std::string PsInjectionTexts::Text(WORD kind, WORD page) const {
    auto it = texts_.find({kind, page});
    if (it == texts_.end() || it->second.empty()) return {};
    std::string text = it->second;
    if (text.size() < 2 || text.compare(text.size() - 2, 2, kEol) != 0) text += kEol;
    return text;
}

void PsInjectionTexts::Clear() {
    texts_.clear();
    haveLast_ = false;
}

bool PostScriptDcSink::Write(const std::string& text) {
    // Back to front: a sheet's text is kept until the document's end.
    if (keeping_) {
        kept_.back() += text;
        return true;
    }
    // A short write is taken as far as it went and the rest offered again; a
    // failed one, or one that takes nothing, fails the job.
    size_t done = 0;
    while (done < text.size()) {
        const DWORD part = static_cast<DWORD>(std::min<size_t>(text.size() - done, kWriteChunk));
        DWORD written = 0;
        if (!WritePrinter(info_.printerHandle, const_cast<char*>(text.data() + done), part,
                          &written) ||
            written == 0 || written > part) {
            error_ = "the job cannot be written";
            return false;
        }
        done += written;
    }
    return true;
}

bool PostScriptDcSink::StartDoc(DWORD /*jobId*/, const DOCINFOW& info) {
    document_ = info.lpszDocName ? std::u16string(WView(info.lpszDocName)) : u"Document";
    started_ = true;
    headWritten_ = false;
    pages_ = 0;
    sheets_ = 0;
    placed_ = 0;
    texts_.Clear();
    trailer_.clear();
    backToFront_ = false;
    keeping_ = false;
    kept_.clear();
    return true;
}

bool PostScriptDcSink::ReadSheet(Sheet& sheet) {
    const DEVMODEW* dm = AsDevmode(info_.devmode);
    const DWORD size = static_cast<DWORD>(info_.devmode.size());
    PsPaper paper;
    if (dm == nullptr || !ChosenPaper(helper_, dm, size, &paper)) {
        error_ = "the DEVMODE's paper is not one of the PPD's";
        return false;
    }
    sheet = Sheet{};
    sheet.width = paper.width;
    sheet.height = paper.height;
    sheet.landscape = Landscape(dm);
    sheet.readLandscape = sheet.landscape;
    PCSTR option = nullptr;
    if (helper_->GetOption(dm, size, kPagePerSheet, &option) != S_OK || option == nullptr)
        return true;
    // Columns x rows along the longer side of the sheet as it is read.
    struct Grid {
        const char* option;
        int perSheet, along, across;
    };
    static constexpr Grid kGrids[] = {
        {"2", 2, 2, 1}, {"4", 4, 2, 2}, {"6", 6, 3, 2}, {"9", 9, 3, 3}, {"16", 16, 4, 4}};
    const Grid* grid = nullptr;
    for (const Grid& g : kGrids)
        if (std::strcmp(option, g.option) == 0) grid = &g;
    if (grid == nullptr) return true;
    sheet.perSheet = grid->perSheet;
    option = nullptr;
    sheet.order = helper_->GetOption(dm, size, kPagePerSheetOrder, &option) == S_OK && option
                      ? option
                      : "RightThenDown";
    // Two and six pages: the pages turn a quarter against the sheet.
    sheet.readLandscape = sheet.landscape != (grid->along != grid->across);
    const bool wide =
        sheet.readLandscape ? sheet.height >= sheet.width : sheet.width >= sheet.height;
    sheet.columns = wide ? grid->along : grid->across;
    sheet.rows = wide ? grid->across : grid->along;
    return true;
}

bool PostScriptDcSink::WriteHead() {
    const DEVMODEW* dm = AsDevmode(info_.devmode);
    const DWORD size = static_cast<DWORD>(info_.devmode.size());
    PsPaper paper;
    Sheet sheet;
    if (!ReadSheet(sheet) || !ChosenPaper(helper_, dm, size, &paper)) {
        error_ = "the DEVMODE's paper is not one of the PPD's";
        return false;
    }
    std::string out;
    if (headerSource_) {
        PsJobHeader pjl;
        std::string why;
        if (headerSource_(info_.devmode, packet_, pjl, why)) {
            out += pjl.header;
            trailer_ = pjl.trailer;
        }
    }
    const long width = std::lround(paper.width), height = std::lround(paper.height);
    PCSTR level = nullptr;
    DWORD type = 0, levelSize = 0;
    const BYTE* levelData = nullptr;
    if (helper_->GetGlobalAttribute("LanguageLevel", &type, &levelData, &levelSize) == S_OK &&
        levelSize > 1)
        level = reinterpret_cast<PCSTR>(levelData);
    out += std::string("%!PS-Adobe-3.0") + kEol;
    out += "%%Title: " + CommentText(ToUtf8(document_)) + kEol;
    out += std::string("%%Creator: qzdriver PostScript core") + kEol;
    out += "%%BoundingBox: 0 0 " + std::to_string(width) + " " + std::to_string(height) + kEol;
    out += "%%DocumentMedia: " + CommentText(paper.name) + " " + std::to_string(width) + " " +
           std::to_string(height) + " 0 () ()" + kEol;
    out += std::string("%%Orientation: ") + (sheet.readLandscape ? "Landscape" : "Portrait") + kEol;
    if (level != nullptr) out += "%%LanguageLevel: " + CommentText(level) + kEol;
    out += std::string("%%Pages: (atend)") + kEol;
    out += std::string("%%EndComments") + kEol;
    out += std::string("%%BeginProlog") + kEol + "%%EndProlog" + kEol;
    out += std::string("%%BeginSetup") + kEol;
    for (const PsOptionCode& c : ChosenOptionCode(helper_, dm, size)) {
        if (c.code.empty()) continue;
        out += std::string("[{") + kEol + "%%BeginFeature: *" + c.feature + " " + c.option + kEol +
               c.code + kEol + "%%EndFeature" + kEol + "} stopped cleartomark" + kEol;
    }
    const int copies = (dm->dmFields & DM_COPIES) != 0 && dm->dmCopies > 0 ? dm->dmCopies : 1;
    out += NonPpdFeature("NumCopies", std::to_string(copies),
                         "<</NumCopies " + std::to_string(copies) + ">>setpagedevice");
    const bool collate = (dm->dmFields & DM_COLLATE) != 0 && dm->dmCollate == DMCOLLATE_TRUE;
    out += NonPpdFeature(
        "Collate", collate ? "True" : "False",
        std::string("<</Collate ") + (collate ? "true" : "false") + ">>setpagedevice");
    out += texts_.Text(kEndSetup, 0);
    out += std::string("%%EndSetup") + kEol;
    if (!Write(out)) return false;
    headWritten_ = true;
    PCSTR order = nullptr;
    backToFront_ = helper_->GetOption(dm, size, kPageOrder, &order) == S_OK && order != nullptr &&
                   std::strcmp(order, kBackToFront) == 0;
    PCSTR duplex = nullptr;
    twoSided_ = helper_->GetOption(dm, size, "Duplex", &duplex) == S_OK && duplex != nullptr &&
                std::strcmp(duplex, "None") != 0;
    return true;
}

bool PostScriptDcSink::StartPage() {
    if (!started_ || inPage_) return false;
    if (!headWritten_ && !WriteHead()) return false;
    const DEVMODEW* dm = AsDevmode(info_.devmode);
    PsPaper paper;
    Sheet sheet;
    if (!ReadSheet(sheet) ||
        !ChosenPaper(helper_, dm, static_cast<DWORD>(info_.devmode.size()), &paper)) {
        error_ = "the DEVMODE's paper is not one of the PPD's";
        return false;
    }
    if (placed_ > 0 && !(sheet == sheet_) && !EndSheet()) return false;
    if (sheet.perSheet > 1) {
        std::string out;
        if (placed_ == 0) {
            sheet_ = sheet;
            out += BeginSheet();
            out += std::string("%%BeginPageSetup") + kEol + "/qzpagesave save def" + kEol +
                   "%%EndPageSetup" + kEol;
        }
        out += Placement(sheet_, placed_, Resolution(dm));
        out += texts_.Text(kEndPageSetup, pages_);
        ++placed_;
        if (!Write(out)) return false;
        inPage_ = true;
        return true;
    }
    sheet_ = sheet;
    const double scale = 72.0 / Resolution(dm);
    std::string out = BeginSheet();
    out += std::string("%%BeginPageSetup") + kEol + "/qzpagesave save def" + kEol;
    // The page's system: device pixels, origin at the page's top left, y down.
    if (Landscape(dm))
        out += std::string("90 rotate") + kEol;
    else
        out += "0 " + std::to_string(std::lround(paper.height)) + " translate" + kEol;
    out += Number(scale) + " " + Number(-scale) + " scale" + kEol;
    out += texts_.Text(kEndPageSetup, pages_);
    out += std::string("%%EndPageSetup") + kEol;
    if (!Write(out)) return false;
    inPage_ = true;
    return true;
}

bool PostScriptDcSink::Draw(const PsDrawing& d) {
    if (!inPage_) return false;
    const RECTL& b = d.box;
    const double dpi = Resolution(AsDevmode(info_.devmode));
    std::string out;
    switch (d.kind) {
        case PsDrawing::Kind::Fill:
            out = "0.8 setgray " + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
                  std::to_string(b.right - b.left) + " " + std::to_string(b.bottom - b.top) +
                  " rectfill 0 setgray";
            break;
        case PsDrawing::Kind::Line:
            out = Number(dpi / 72.0) + " setlinewidth " + std::to_string(b.left) + " " +
                  std::to_string(b.top) + " moveto " + std::to_string(b.right) + " " +
                  std::to_string(b.bottom) + " lineto stroke";
            break;
        case PsDrawing::Kind::Text: {
            const LONG height = std::max<LONG>(1, b.bottom - b.top);
            // Glyphs upright in the y-down system: the line's own system is flipped back.
            out = "gsave " + std::to_string(b.left) + " " + std::to_string(b.bottom) +
                  " translate 1 -1 scale /Helvetica findfont " + std::to_string(height) +
                  " scalefont setfont 0 0 moveto " + PsString(d.text) + " show grestore";
            break;
        }
    }
    return Write(out + kEol);
}

bool PostScriptDcSink::EndPage() {
    if (!inPage_) return false;
    inPage_ = false;
    std::string out = texts_.Text(kShowPage, pages_);
    ++pages_;
    if (placed_ > 0) {
        out += std::string("grestore") + kEol;
        if (!Write(out)) return false;
        return placed_ < sheet_.perSheet || EndSheet();
    }
    out += std::string("qzpagesave restore") + kEol + "showpage" + kEol + "%%PageTrailer" + kEol;
    return Write(out);
}

std::string PostScriptDcSink::BeginSheet() {
    const std::string n = std::to_string(++sheets_);
    if (!backToFront_) return "%%Page: " + n + " " + n + kEol;
    // Numbered when written, in the order written.
    kept_.emplace_back();
    keeping_ = true;
    return {};
}

bool PostScriptDcSink::EndSheet() {
    if (placed_ == 0) return true;
    placed_ = 0;
    return Write(std::string("qzpagesave restore") + kEol + "showpage" + kEol + "%%PageTrailer" +
                 kEol);
}

bool PostScriptDcSink::EndDoc() {
    if (!started_) return false;
    if (inPage_ && !EndPage()) return false;
    if (!headWritten_ && !WriteHead()) return false;
    if (!EndSheet()) return false;
    started_ = false;
    keeping_ = false;
    // Back to front: the kept sheet sides, the last first. Printed on both
    // sides, a sheet keeps its front before its back: the sides go out in
    // pairs, the last pair first, an odd last side with a blank back.
    const size_t step = twoSided_ && !kept_.empty() ? 2 : 1;
    if (step == 2 && kept_.size() % 2 != 0) {
        kept_.push_back(std::string("%%BeginPageSetup") + kEol + "%%EndPageSetup" + kEol +
                        "showpage" + kEol + "%%PageTrailer" + kEol);
        ++sheets_;
    }
    size_t written = 0;
    for (size_t first = kept_.size(); first > 0; first -= step) {
        for (size_t i = first - step; i < first; ++i) {
            const std::string n = std::to_string(++written);
            std::string sheet = "%%Page: " + n + " " + n + kEol;
            sheet += std::move(kept_[i]);
            kept_[i].clear();
            if (!Write(sheet)) return false;
        }
    }
    kept_.clear();
    const std::string out = std::string("%%Trailer") + kEol +
                            "%%Pages: " + std::to_string(sheets_) + kEol + "%%EOF" + kEol +
                            trailer_;
    return Write(out);
}

void PostScriptDcSink::AbortDoc() {
    started_ = false;
    inPage_ = false;
    placed_ = 0;
    keeping_ = false;
    kept_.clear();
}

bool PostScriptDcSink::ResetDC(std::span<const BYTE> devmode) {
    if (inPage_) return false;
    info_.devmode.assign(devmode.begin(), devmode.end());
    // Pages of another layout do not join the sheet begun.
    Sheet next;
    if (placed_ > 0 && (!ReadSheet(next) || !(next == sheet_))) return EndSheet();
    return true;
}

void UsePostScriptCoreForPrinterDcs(PsJobHeaderSource header,
                                    std::function<void(HDC, PostScriptDcSink&)> made,
                                    std::function<void(HDC, const std::string&)> failed) {
    SetPrinterDcSinkFactory(
        [header = std::move(header), made = std::move(made),
         failed = std::move(failed)](const PrinterDcInfo& info) -> std::unique_ptr<PrinterDcSink> {
            if (info.core != PrinterCore::PostScript) return nullptr;
            std::string error;
            std::unique_ptr<PostScriptDcSink> sink = PostScriptDcSink::Open(info, header, &error);
            if (!sink) {
                if (failed) failed(info.dc, error);
                return nullptr;
            }
            if (made) made(info.dc, *sink);
            return sink;
        });
}

}  // namespace qz::pscript
