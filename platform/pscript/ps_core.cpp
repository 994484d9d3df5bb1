/*
 * Turns the pages drawn on a printer device context into a PostScript job, with settings taken
 * from the DEVMODE and the driver's PPD. StartDoc only resets state; the head is written at the
 * first StartPage, or in EndDoc for a document without pages, so escapes can still add to it until
 * then. Output goes through Write, which sends it to the printer or, while keeping_ is set,
 * appends it to a temporary file. Posters are cut into tiles at each EndPage, while booklets and
 * back-to-front jobs are put in order in EndDoc. A failing step returns false, mostly with the
 * reason in error_.
 */
#include "platform/pscript/ps_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/base/text.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/fileapi.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"

namespace qz::pscript {
namespace {

constexpr int kQZDj = 0x515A446A, kQZDl = 0x515A446C, kQZDm = 0x515A446D, kQZDn = 0x515A446E,
              kQZDo = 0x515A446F;
constexpr DWORD kQzdoVersion = 0x00010000;
// A block starts with the continuation at 0, the version at 4, the kind at 8 and the page at 10;
// the text follows from byte 12.
constexpr size_t kQzdoHead = 12;
constexpr WORD kEndSetup = 17, kEndPageSetup = 102, kShowPage = 105;
// The file and printer calls count in DWORDs, so longer texts go in parts: 2,500,000 bytes take at
// least three calls.
constexpr DWORD kWriteChunk = 1000000;
constexpr char kEol[] = "\r\n";

DWORD Le32(std::span<const BYTE> bytes, size_t at) {
    // Input that is too short reads as 0, so Escape answers an empty query through its default
    // case.
    if (bytes.size() < at + 4) return 0;
    return DWORD{bytes[at]} | DWORD{bytes[at + 1]} << 8 | DWORD{bytes[at + 2]} << 16 |
           DWORD{bytes[at + 3]} << 24;
}

WORD Le16(std::span<const BYTE> bytes, size_t at) {
    // There is no length check here: the caller must have made sure of two bytes at `at`, as Take
    // does by testing the block against kQzdoHead first.
    return static_cast<WORD>(bytes[at] | bytes[at + 1] << 8);
}

void PutLe32(std::span<BYTE> out, DWORD v) {
    for (size_t i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

// The first call (no output) answers the size, the second fills the buffer.
int TwoStep(std::span<const BYTE> data, std::span<BYTE> output) {
    if (data.empty()) return 0;
    if (output.empty()) return static_cast<int>(data.size());
    // A buffer that is too small gets nothing at all rather than a cut-off copy.
    if (output.size() < data.size()) return 0;
    std::copy(data.begin(), data.end(), output.begin());
    return static_cast<int>(data.size());
}

std::string Number(double v) {
    char text[32];
    // Six significant digits: 595.276 stays 595.276, and 72.0 / 600 becomes 0.12 without trailing
    // zeros.
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// A DSC comment's text: one line of printable ASCII.
std::string CommentText(std::string_view text) {
    std::string out;
    // The limit and the replacement work on bytes, so a two-byte UTF-8 letter becomes two question
    // marks. A line break in a title becomes one too and cannot start a new comment line.
    for (char c : text.substr(0, 200)) out += c >= 32 && c < 127 ? c : '?';
    return out;
}

// A PostScript string literal.
std::string PsString(std::string_view text) {
    std::string out = "(";
    // Unsigned, so that a byte above 127 gives three octal digits and not a sign-extended number:
    // 0xE9 is written as \351.
    for (unsigned char c : text) {
        // Parentheses delimit the literal and the backslash starts an escape, so each of them
        // needs a backslash of its own.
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
    // The extension alone is not a name; the comparison below ignores the case of ASCII letters.
    if (file.size() <= 4) return false;
    std::u16string end(file.substr(file.size() - 4));
    for (char16_t& c : end)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return end == u".ppd";
}

const DEVMODEW* AsDevmode(const std::vector<BYTE>& bytes) {
    // The pointer looks into the vector's own bytes and is good only until they are replaced, as
    // ResetDC does. Bytes too few for a DEVMODEW give null, which Resolution and Landscape accept.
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
    // The sheet's width and height are those of the unturned paper. They are swapped once for how
    // the sheet is read and separately for how a page lies, since the two differ with two or six
    // pages a sheet.
    const double readWidth = sheet.readLandscape ? sheet.height : sheet.width;
    const double readHeight = sheet.readLandscape ? sheet.width : sheet.height;
    const double pageWidth = sheet.landscape ? sheet.height : sheet.width;
    const double pageHeight = sheet.landscape ? sheet.width : sheet.height;
    const bool down = sheet.order == "DownThenRight" || sheet.order == "DownThenLeft";
    const bool fromRight = sheet.order == "LeftThenDown" || sheet.order == "DownThenLeft";
    // With two rows and two columns, cell 1 is column 0, row 1 when going down first, and column
    // 1, row 0 otherwise. An order not named above counts as right, then down.
    int column = down ? cell / sheet.rows : cell % sheet.columns;
    const int row = down ? cell % sheet.rows : cell / sheet.columns;
    if (fromRight) column = sheet.columns - 1 - column;
    const double cellWidth = readWidth / sheet.columns, cellHeight = readHeight / sheet.rows;
    // Two upright pages on 595 x 842 paper: the sheet reads 842 x 595, a cell is 421 x 595, and
    // the fit is min(421/595, 595/842), about 0.707. At 600 dpi the scale becomes about 0.085
    // points a pixel.
    const double fit = std::min(cellWidth / pageWidth, cellHeight / pageHeight);
    const double x = column * cellWidth + (cellWidth - fit * pageWidth) / 2;
    const double y = row * cellHeight + (cellHeight - fit * pageHeight) / 2;
    const double scale = fit * 72.0 / dpi;
    // The caller closes this gsave with a grestore after the page's text, in EndPage or
    // WriteBooklet; without it the next cell would be placed inside this one.
    std::string out = std::string("gsave") + kEol;
    // Turned a quarter and mirrored, x runs up the paper and y to the right from its lower left
    // corner, so no shift is needed. An unturned sheet has to move its origin to the top edge
    // first.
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
    // The mark and `stopped` contain a device's refusal: an error inside the braces does not end
    // the job, and cleartomark removes whatever was left on the stack.
    return std::string("[{") + kEol + "%%BeginNonPPDFeature: " + name + " " + value + kEol + code +
           kEol + "%%EndNonPPDFeature" + kEol + "} stopped cleartomark" + kEol;
}

// The sheet of a booklet: two pages a side on the document's paper, as two
// pages a sheet.
template <typename Sheet>
void MakeBooklet(Sheet& sheet) {
    sheet.booklet = true;
    sheet.perSheet = 2;
    sheet.order = "RightThenDown";
    // Two upright pages lie side by side on a turned sheet, two landscape pages one above the
    // other on an upright one.
    sheet.readLandscape = !sheet.landscape;
    // Upright pages on 595 x 842 paper: the sheet is read turned, 842 >= 595, so two columns and
    // one row. Landscape pages there give one column and two rows.
    const bool wide =
        sheet.readLandscape ? sheet.height >= sheet.width : sheet.width >= sheet.height;
    sheet.columns = wide ? 2 : 1;
    sheet.rows = wide ? 1 : 2;
}

}  // namespace

// Texts kept in a temporary file of the machine's temp folder; the file is
// deleted when this goes.
class PostScriptDcSink::KeptFile {
  public:
    static std::unique_ptr<KeptFile> Open() {
        WCHAR dir[MAX_PATH];
        WCHAR name[MAX_PATH];
        const DWORD length = GetTempPathW(MAX_PATH, dir);
        // With 0 as its number, GetTempFileNameW also creates the file to reserve the name;
        // CREATE_ALWAYS below then opens that same file anew.
        if (length == 0 || length >= MAX_PATH || GetTempFileNameW(dir, u"qzp", 0, name) == 0)
            return nullptr;
        // The object takes the name before the file is opened, so if opening fails its destructor
        // still deletes the reserved file.
        std::unique_ptr<KeptFile> file(new KeptFile);
        file->name_ = WView(name);
        file->handle_ = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file->handle_ == INVALID_HANDLE_VALUE) return nullptr;
        return file;
    }
    ~KeptFile() {
        // The file is opened without sharing, so the handle is closed before the name is deleted.
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        DeleteFileW(name_.c_str());
    }
    // This is the end of the valid text, not the file's length: after Rewind the file itself may
    // be longer.
    long long Size() const { return size_; }
    // Later texts go from `size` on (what lay there is forgotten).
    void Rewind(long long size) { size_ = std::min(size, size_); }
    bool Append(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            const DWORD part =
                static_cast<DWORD>(std::min<size_t>(text.size() - done, kWriteChunk));
            // Each part names its own position, so reads and appends can alternate without
            // depending on a shared file pointer.
            OVERLAPPED at = At(size_);
            DWORD written = 0;
            // A call that succeeds but moves nothing counts as a failure, otherwise this loop
            // would not end.
            if (!WriteFile(handle_, text.data() + done, part, &written, &at) || written == 0 ||
                written > part)
                return false;
            done += written;
            size_ += written;
        }
        return true;
    }
    bool Read(long long offset, long long size, std::string& text) {
        // The range must lie within the valid text; bytes past size_ that Rewind gave up cannot be
        // read back.
        if (offset < 0 || size < 0 || offset + size > size_) return false;
        text.assign(static_cast<size_t>(size), '\0');
        long long done = 0;
        while (done < size) {
            const DWORD part = static_cast<DWORD>(std::min<long long>(size - done, kWriteChunk));
            OVERLAPPED at = At(offset + done);
            DWORD read = 0;
            if (!ReadFile(handle_, text.data() + done, part, &read, &at) || read == 0 ||
                read > part)
                return false;
            done += read;
        }
        return true;
    }

  private:
    KeptFile() = default;
    static OVERLAPPED At(long long offset) {
        OVERLAPPED at{};
        // The position is passed as two 32-bit halves: 5,000,000,000 becomes Offset 705,032,704
        // and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return at;
    }
    std::u16string name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    long long size_ = 0;
};

PostScriptDcSink::PostScriptDcSink() = default;

std::unique_ptr<PostScriptDcSink> PostScriptDcSink::Open(const PrinterDcInfo& info,
                                                         PsJobHeaderSource header,
                                                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    DWORD needed = 0;
    // Called without a buffer only to learn the size; its result is ignored and `needed` tells
    // whether it worked.
    GetPrinterDriverW(info.printerHandle, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 ||
        !GetPrinterDriverW(info.printerHandle, nullptr, 3, buffer.data(), needed, &needed))
        return fail("the printer's driver cannot be read");
    std::u16string ppd;
    const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    // The dependent files are one block of 0-terminated names ended by an empty one. Each step
    // skips a name and its terminator, and the first PPD found ends the search.
    for (const WCHAR* p = driver->pDependentFiles; p && *p && ppd.empty();) {
        const std::u16string_view file = WView(p);
        if (IsPpdName(file)) ppd = file;
        p += file.size() + 1;
    }
    if (ppd.empty()) return fail("the driver has no PPD file");
    // Made before the helper, so that whatever the helper call stores is released by the sink's
    // destructor on each way out.
    std::unique_ptr<PostScriptDcSink> sink(new PostScriptDcSink);
    std::string why;
    if (CreatePostScriptCoreHelperFromFile(ppd, &sink->helper_, &why) != S_OK)
        return fail("the PPD cannot be read: " + why);
    sink->info_ = info;
    sink->headerSource_ = std::move(header);
    return sink;
}

PostScriptDcSink::~PostScriptDcSink() {
    // The helper is reference counted and this sink holds one reference; it is null if the PPD
    // could not be read.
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
                    // Answers 2 only between the announcement and StartDoc, or again after a
                    // document has ended, as announced_ stays set.
                    PutLe32(output, announced_ && !started_ ? 2 : 0);
                    return 8;
                case 6:
                    if (output.size() < 8) return 0;
                    PutLe32(output, started_ ? 1 : 0);
                    return 8;
                case 3:
                case 4:
                    // The caller asks twice: an empty output gets the DEVMODE's size, a large
                    // enough one its bytes.
                    return TwoStep(info_.devmode, output);
                default:
                    return 0;
            }
        case kQZDj:
            // A later packet replaces the earlier one. WriteHead hands it to the header source, so
            // it has to arrive before the document's first page starts.
            packet_.assign(input.begin(), input.end());
            return 1;
        case kQZDn:
            return 0;  // no data-carrier jobs: the render side runs in this process
        case kQZDo:
            // StartDoc clears the texts, so they have to come after it: those for the setup before
            // the first StartPage, those for a page before the call that writes them.
            return texts_.Take(input) ? 1 : 0;
        default:
            return 0;
    }
}

bool PsInjectionTexts::Take(std::span<const BYTE> block) {
    // At least one byte must follow the head. This test comes first because the Le16 reads below
    // do not check the length.
    if (block.size() <= kQzdoHead || Le32(block, 4) != kQzdoVersion) return false;
    const auto chunk = block.subspan(kQzdoHead);
    const auto end = std::find(chunk.begin(), chunk.end(), BYTE{0});
    if (end == chunk.end()) return false;  // the chunk must end with its 0 byte
    const std::pair<WORD, WORD> key{Le16(block, 8), Le16(block, 10)};
    const std::string text(chunk.begin(), end);
    const DWORD continuation = Le32(block, 0);
    // A block with continuation 0 starts its text anew, so sending it twice does not double it.
    // Others only extend the text of the block accepted just before: "ab", then "cd" for the same
    // key, gives "abcd".
    if (continuation == 0) {
        texts_[key] = text;
    } else {
        if (!haveLast_ || key != last_) return false;
        texts_[key] += text;
    }
    // Reached only by accepted blocks, so a refused one leaves the text that may be continued
    // unchanged.
    last_ = key;
    haveLast_ = true;
    return true;
}

std::string PsInjectionTexts::Text(WORD kind, WORD page) const {
    auto it = texts_.find({kind, page});
    if (it == texts_.end() || it->second.empty()) return {};
    std::string text = it->second;
    // Ends the text with a line break so that the DSC comment or operator written next starts on a
    // line of its own; a text that has one gets no second.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, kEol) != 0) text += kEol;
    return text;
}

void PsInjectionTexts::Clear() {
    texts_.clear();
    // Otherwise the first block of a new document could continue a text of the previous one.
    haveLast_ = false;
}

bool PostScriptDcSink::Keep(std::vector<Kept>& into) {
    // Sheets and imposed pages share one file, made when the first of them is kept; a plain job
    // front to back needs none.
    if (!file_) file_ = KeptFile::Open();
    if (!file_) {
        error_ = "the temporary file of the kept pages cannot be made";
        return false;
    }
    // The entry starts empty at the file's end and Write makes it grow. keeping_ points to the
    // list and not the entry, since adding entries may move them.
    into.push_back({file_->Size(), 0});
    keeping_ = &into;
    return true;
}

bool PostScriptDcSink::ReadKept(const Kept& kept, std::string& text) {
    if (file_ && file_->Read(kept.offset, kept.size, text)) return true;
    error_ = "the kept pages cannot be read back";
    // Once a kept text is lost the document cannot be completed, so the other entries and the file
    // go as well.
    DropKept();
    return false;
}

void PostScriptDcSink::DropKept() {
    // Write uses file_ whenever keeping_ is set, so the two must be cleared together.
    keeping_ = nullptr;
    kept_.clear();
    keptPages_.clear();
    file_.reset();
}

bool PostScriptDcSink::Write(const std::string& text) {
    // Back to front: a sheet's text is kept until the document's end; a
    // poster's or booklet's page until it is laid on its sheets.
    if (keeping_) {
        if (!file_->Append(text)) {
            error_ = "the kept pages cannot be written";
            DropKept();
            started_ = false;  // the document is lost
            inPage_ = false;
            return false;
        }
        // Only the newest entry can grow, as the entries lie one after another in the file.
        keeping_->back().size += static_cast<long long>(text.size());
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
            DropKept();
            return false;
        }
        done += written;
    }
    return true;
}

bool PostScriptDcSink::StartDoc(DWORD /*jobId*/, const DOCINFOW& info) {
    document_ = info.lpszDocName ? std::u16string(WView(info.lpszDocName)) : u"Document";
    // Nothing is written yet. The DEVMODE, the packet and the announcement outlive this reset, so
    // what was set before StartDoc still counts for the head.
    started_ = true;
    headWritten_ = false;
    pages_ = 0;
    sheets_ = 0;
    placed_ = 0;
    texts_.Clear();
    trailer_.clear();
    backToFront_ = false;
    imposed_ = false;
    layout_ = {};
    DropKept();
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
    // The default sheet carries one page; each early return below leaves the fields it did not
    // reach at that default.
    sheet = Sheet{};
    sheet.width = paper.width;
    sheet.height = paper.height;
    sheet.landscape = Landscape(dm);
    sheet.readLandscape = sheet.landscape;
    // Only square posters from 2 x 2 up count. A poster comes before a booklet, and a booklet
    // before several pages a sheet.
    if (layout_.posterColumns > 1 && layout_.posterColumns == layout_.posterRows) {
        sheet.poster = layout_.posterColumns;
        return true;
    }
    PCSTR option = nullptr;
    const bool known =
        helper_->GetOption(dm, size, kPagePerSheet, &option) == S_OK && option != nullptr;
    if (layout_.booklet || (known && std::strcmp(option, "Booklet") == 0)) {
        MakeBooklet(sheet);
        return true;
    }
    if (!known) return true;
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
    // Any other option value means one page a sheet.
    if (grid == nullptr) return true;
    sheet.perSheet = grid->perSheet;
    option = nullptr;
    sheet.order = helper_->GetOption(dm, size, kPagePerSheetOrder, &option) == S_OK && option
                      ? option
                      : "RightThenDown";
    // Two and six pages: the pages turn a quarter against the sheet.
    sheet.readLandscape = sheet.landscape != (grid->along != grid->across);
    // "6" with upright pages on 595 x 842 paper: the sheet is read turned and 842 >= 595, so three
    // columns and two rows. "4" is not turned and gets two of each.
    const bool wide =
        sheet.readLandscape ? sheet.height >= sheet.width : sheet.width >= sheet.height;
    sheet.columns = wide ? grid->along : grid->across;
    sheet.rows = wide ? grid->across : grid->along;
    return true;
}

bool PostScriptDcSink::WriteHead() {
    const DEVMODEW* dm = AsDevmode(info_.devmode);
    const DWORD size = static_cast<DWORD>(info_.devmode.size());
    std::string out;
    // ReadSheet looks at layout_, so the old one goes first and the header source fills in the new
    // one before the sheet is read.
    layout_ = {};
    if (headerSource_ && dm != nullptr) {
        PsJobHeader pjl;
        std::string why;
        if (headerSource_(info_.devmode, packet_, pjl, why)) {
            // The job header goes before the PostScript itself; its trailer is kept until EndDoc
            // has written the last PostScript line.
            out += pjl.header;
            trailer_ = pjl.trailer;
            layout_ = pjl.layout;
        }
    }
    PsPaper paper;
    Sheet sheet;
    if (!ReadSheet(sheet) || !ChosenPaper(helper_, dm, size, &paper)) {
        error_ = "the DEVMODE's paper is not one of the PPD's";
        return false;
    }
    const long width = std::lround(paper.width), height = std::lround(paper.height);
    PCSTR level = nullptr;
    DWORD type = 0, levelSize = 0;
    const BYTE* levelData = nullptr;
    // The size includes the closing 0 byte, so a size of 1 is an empty value and gets no comment
    // line.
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
    // How many sheets there will be is known only in EndDoc, which writes the number into the
    // trailer.
    out += std::string("%%Pages: (atend)") + kEol;
    out += std::string("%%EndComments") + kEol;
    out += std::string("%%BeginProlog") + kEol + "%%EndProlog" + kEol;
    out += std::string("%%BeginSetup") + kEol;
    for (const PsOptionCode& c : ChosenOptionCode(helper_, dm, size)) {
        if (c.code.empty()) continue;
        out += std::string("[{") + kEol + "%%BeginFeature: *" + c.feature + " " + c.option + kEol +
               c.code + kEol + "%%EndFeature" + kEol + "} stopped cleartomark" + kEol;
    }
    // The DEVMODE's number counts only if dmFields marks it as set and it is positive; otherwise
    // one copy is asked for.
    const int copies = (dm->dmFields & DM_COPIES) != 0 && dm->dmCopies > 0 ? dm->dmCopies : 1;
    out += NonPpdFeature("NumCopies", std::to_string(copies),
                         "<</NumCopies " + std::to_string(copies) + ">>setpagedevice");
    const bool collate = (dm->dmFields & DM_COLLATE) != 0 && dm->dmCollate == DMCOLLATE_TRUE;
    out += NonPpdFeature(
        "Collate", collate ? "True" : "False",
        std::string("<</Collate ") + (collate ? "true" : "false") + ">>setpagedevice");
    // A booklet's sheets print on both sides, turned on the short edge.
    if (sheet.booklet)
        out += NonPpdFeature("Duplex", "DuplexTumble", "<</Duplex true/Tumble true>>setpagedevice");
    // The injected setup comes after the features, so a setpagedevice in it has the last word over
    // theirs.
    out += texts_.Text(kEndSetup, 0);
    out += std::string("%%EndSetup") + kEol;
    // The head must reach the printer directly. That holds because StartDoc has cleared keeping_
    // and backToFront_ takes effect only below.
    if (!Write(out)) return false;
    headWritten_ = true;
    PCSTR order = nullptr;
    backToFront_ = helper_->GetOption(dm, size, kPageOrder, &order) == S_OK && order != nullptr &&
                   std::strcmp(order, kBackToFront) == 0;
    PCSTR duplex = nullptr;
    twoSided_ = sheet.booklet || (helper_->GetOption(dm, size, "Duplex", &duplex) == S_OK &&
                                  duplex != nullptr && std::strcmp(duplex, "None") != 0);
    return true;
}

bool PostScriptDcSink::StartPage() {
    if (!started_ || inPage_) return false;
    if (!headWritten_ && !WriteHead()) return false;
    const DEVMODEW* dm = AsDevmode(info_.devmode);
    PsPaper paper;
    Sheet sheet;
    // Read anew for each page, since ResetDC may have changed the DEVMODE in between.
    if (!ReadSheet(sheet) ||
        !ChosenPaper(helper_, dm, static_cast<DWORD>(info_.devmode.size()), &paper)) {
        error_ = "the DEVMODE's paper is not one of the PPD's";
        return false;
    }
    // A poster's or booklet's page is kept until it is laid on its sheets
    // (the job's first page decides, and gives the paper).
    if (pages_ == 0) {
        imposed_ = sheet.poster > 1 || sheet.booklet;
        if (imposed_) {
            sheet_ = sheet;
            // Booklet pages are laid out only in EndDoc, when the DEVMODE may be another, so the
            // first page's resolution is remembered.
            imposedDpi_ = Resolution(dm);
        }
    }
    if (imposed_) {
        // Keep has to come first: it makes Write append to the file, so the injected text is
        // stored as the start of this page.
        if (!Keep(keptPages_) || !Write(texts_.Text(kEndPageSetup, pages_))) return false;
        inPage_ = true;
        return true;
    }
    // A page with another layout closes the sheet begun. EndSheet sets placed_ to 0, so the code
    // below starts a new one.
    if (placed_ > 0 && !(sheet == sheet_) && !EndSheet()) return false;
    if (sheet.perSheet > 1) {
        std::string out;
        if (placed_ == 0) {
            sheet_ = sheet;
            // Back to front, BeginSheet also redirects Write to a new kept entry, which is why
            // `out` is written only afterwards.
            if (!BeginSheet(out)) return false;
            // The setup is closed before the first page is placed, because it belongs to the whole
            // sheet and several pages follow in it.
            out += std::string("%%BeginPageSetup") + kEol + "/qzpagesave save def" + kEol +
                   "%%EndPageSetup" + kEol;
        }
        // placed_ is still the number of pages already on the sheet, so the first page goes to
        // cell 0; it is raised afterwards.
        out += Placement(sheet_, placed_, Resolution(dm));
        out += texts_.Text(kEndPageSetup, pages_);
        ++placed_;
        if (!Write(out)) return false;
        inPage_ = true;
        return true;
    }
    sheet_ = sheet;
    // At 600 dpi a pixel is 0.12 points, so 4960 pixels cover 595.2 points.
    const double scale = 72.0 / Resolution(dm);
    std::string out;
    if (!BeginSheet(out)) return false;
    out += std::string("%%BeginPageSetup") + kEol + "/qzpagesave save def" + kEol;
    // The page's system: device pixels, origin at the page's top left, y down.
    if (Landscape(dm))
        out += std::string("90 rotate") + kEol;
    else
        out += "0 " + std::to_string(std::lround(paper.height)) + " translate" + kEol;
    out += Number(scale) + " " + Number(-scale) + " scale" + kEol;
    // Written after the scale, so the injected text works in the page's pixels like the drawings
    // that follow.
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
            // The operands are corner, width and height in device pixels. The colour is set back
            // to black because later lines and texts do not set their own.
            out = "0.8 setgray " + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
                  std::to_string(b.right - b.left) + " " + std::to_string(b.bottom - b.top) +
                  " rectfill 0 setgray";
            break;
        case PsDrawing::Kind::Line:
            // One point expressed in pixels: about 8.33 at 600 dpi.
            out = Number(dpi / 72.0) + " setlinewidth " + std::to_string(b.left) + " " +
                  std::to_string(b.top) + " moveto " + std::to_string(b.right) + " " +
                  std::to_string(b.bottom) + " lineto stroke";
            break;
        case PsDrawing::Kind::Text: {
            // Text in an empty or inverted box still gets a font size of 1, since a size of 0 or
            // less would make the font vanish or turn over.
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
    // Fetched before pages_ is raised, so it uses the same page number, counted from 0, as the
    // text written in StartPage.
    std::string out = texts_.Text(kShowPage, pages_);
    ++pages_;
    if (imposed_) {
        if (!Write(out)) return false;
        // The page is complete in the file. Poster tiles must now go to the printer or to sheet
        // entries of their own, not onto the end of this page.
        keeping_ = nullptr;
        // Booklet pages wait for EndDoc, because the first sheet also carries the last pages.
        return sheet_.booklet || WritePosterTiles();
    }
    if (placed_ > 0) {
        // Matches the gsave from Placement, so the next page starts from the sheet's own
        // coordinates.
        out += std::string("grestore") + kEol;
        if (!Write(out)) return false;
        // The sheet stays open until its cells are full; EndDoc or a change of layout closes one
        // that is only partly filled.
        return placed_ < sheet_.perSheet || EndSheet();
    }
    out += std::string("qzpagesave restore") + kEol + "showpage" + kEol + "%%PageTrailer" + kEol;
    return Write(out);
}

bool PostScriptDcSink::BeginSheet(std::string& out) {
    // Counted in both orders, as the total goes into the trailer.
    const std::string n = std::to_string(++sheets_);
    if (!backToFront_) {
        out += "%%Page: " + n + " " + n + kEol;
        return true;
    }
    // Numbered when written, in the order written.
    return Keep(kept_);
}

bool PostScriptDcSink::WritePosterTiles() {
    // Copied before the entry is removed, since a reference to it would be left dangling.
    const Kept page = keptPages_.back();
    keptPages_.pop_back();
    std::string body;
    // The page must be in memory before Rewind, because back to front the tiles are appended over
    // the place it held.
    if (!ReadKept(page, body)) return false;
    file_->Rewind(page.offset);  // the tiles hold the page from now on
    const int n = sheet_.poster;
    const double readWidth = sheet_.landscape ? sheet_.height : sheet_.width;
    const double readHeight = sheet_.landscape ? sheet_.width : sheet_.height;
    // The page is enlarged n times: a 2 x 2 poster at 600 dpi has 0.24 points a pixel instead of
    // 0.12.
    const double scale = n * 72.0 / Resolution(AsDevmode(info_.devmode));
    // Along each row from the page's top left, row after row.
    for (int tile = 0; tile < n * n; ++tile) {
        const int column = tile % n, row = tile / n;
        std::string out;
        if (!BeginSheet(out)) return false;
        out += std::string("%%BeginPageSetup") + kEol + "/qzpagesave save def" + kEol;
        if (sheet_.landscape)
            out += std::string("90 rotate 1 -1 scale") + kEol;
        else
            out += "0 " + Number(sheet_.height) + " translate 1 -1 scale" + kEol;
        // Clipped before the shift, so the limits are those of this sheet and not of the enlarged
        // page.
        out += "0 0 " + Number(readWidth) + " " + Number(readHeight) + " rectclip" + kEol;
        // Moves the enlarged page by whole sheets: with n = 2 on upright 595 x 842 paper, tile 3
        // is column 1, row 1 and shifts by -595 -842.
        out += Number(-column * readWidth) + " " + Number(-row * readHeight) + " translate" + kEol;
        out += Number(scale) + " " + Number(scale) + " scale" + kEol;
        out += std::string("%%EndPageSetup") + kEol + body;
        out +=
            std::string("qzpagesave restore") + kEol + "showpage" + kEol + "%%PageTrailer" + kEol;
        if (!Write(out)) return false;
    }
    return true;
}

bool PostScriptDcSink::WriteBooklet() {
    const int count = static_cast<int>(keptPages_.size());
    if (count == 0) return true;
    // Filled up to a multiple of four; -1 is a blank page.
    const int sheets = (count + 3) / 4, last = 4 * sheets - 1;
    const auto page = [&](int i) { return i < count ? i : -1; };
    std::vector<std::pair<int, int>> sides;
    // Five pages need two sheets and last is 7. The sides are blank and 0, 1 and blank, blank and
    // 2, 3 and 4; folded together, the pages read in order.
    for (int k = 0; k < sheets; ++k) {
        sides.emplace_back(page(last - 2 * k), page(2 * k));
        sides.emplace_back(page(2 * k + 1), page(last - 1 - 2 * k));
    }
    if (backToFront_) {
        std::vector<std::pair<int, int>> reversed;
        // Only the order of the sheets turns round; each keeps its front before its back. The
        // steps of two come out even because every sheet added two sides.
        for (size_t sheet = sides.size(); sheet >= 2; sheet -= 2) {
            reversed.push_back(sides[sheet - 2]);
            reversed.push_back(sides[sheet - 1]);
        }
        sides = std::move(reversed);
    }
    // Taken out of the member because a failed ReadKept clears keptPages_ while this loop still
    // runs.
    const std::vector<Kept> pages = std::move(keptPages_);
    keptPages_.clear();
    sheets_ = 0;
    for (const auto& [left, right] : sides) {
        const std::string n = std::to_string(++sheets_);
        std::string out = "%%Page: " + n + " " + n + kEol;
        out += std::string("%%BeginPageSetup") + kEol + "/qzpagesave save def" + kEol +
               "%%EndPageSetup" + kEol;
        const int cells[] = {left, right};
        for (int cell = 0; cell < 2; ++cell) {
            // A blank half gets no text, but its side is still written, so fronts and backs stay
            // paired.
            if (cells[cell] < 0) continue;
            std::string body;
            if (!ReadKept(pages[static_cast<size_t>(cells[cell])], body)) return false;
            // Each page is read only when its side is built, so memory holds about one side at a
            // time and not the whole booklet.
            out += Placement(sheet_, cell, imposedDpi_) + body + "grestore" + kEol;
        }
        out +=
            std::string("qzpagesave restore") + kEol + "showpage" + kEol + "%%PageTrailer" + kEol;
        if (!Write(out)) return false;
    }
    return true;
}

bool PostScriptDcSink::EndSheet() {
    // Without this a caller could close a sheet that was not begun and send a restore with no
    // matching save.
    if (placed_ == 0) return true;
    placed_ = 0;
    return Write(std::string("qzpagesave restore") + kEol + "showpage" + kEol + "%%PageTrailer" +
                 kEol);
}

bool PostScriptDcSink::EndDoc() {
    if (!started_) return false;
    // The kept texts go with the document, written or failed.
    struct Drop {
        PostScriptDcSink* sink;
        ~Drop() { sink->DropKept(); }
    } drop{this};
    // A page still open is ended first, so its text and the sheet it belongs to are complete.
    if (inPage_ && !EndPage()) return false;
    if (!headWritten_ && !WriteHead()) return false;
    if (!EndSheet()) return false;
    started_ = false;
    // From here the kept sheets are sent on, so Write must reach the printer and no longer the
    // file.
    keeping_ = nullptr;
    // Back to front: the kept sheet sides, the last first. Printed on both
    // sides, a sheet keeps its front before its back: the sides go out in
    // pairs, the last pair first, an odd last side with a blank back.
    const size_t step = twoSided_ && !kept_.empty() ? 2 : 1;
    // With three sides a blank fourth is kept first. The pairs then go out as 3 and blank, 1 and
    // 2.
    if (step == 2 && kept_.size() % 2 != 0) {
        if (!Keep(kept_) || !Write(std::string("%%BeginPageSetup") + kEol + "%%EndPageSetup" +
                                   kEol + "showpage" + kEol + "%%PageTrailer" + kEol))
            return false;
        keeping_ = nullptr;
        ++sheets_;
    }
    size_t written = 0;
    // The list's length is a multiple of `step` here, so the unsigned counter lands exactly on 0
    // and does not wrap.
    for (size_t first = kept_.size(); first > 0; first -= step) {
        for (size_t i = first - step; i < first; ++i) {
            const std::string n = std::to_string(++written);
            std::string sheet = "%%Page: " + n + " " + n + kEol;
            std::string text;
            if (!ReadKept(kept_[i], text)) return false;
            sheet += text;
            if (!Write(sheet)) return false;
        }
    }
    kept_.clear();
    if (imposed_ && sheet_.booklet && !WriteBooklet()) return false;
    // Built after WriteBooklet, which counts its sides into sheets_. The job trailer follows %%EOF
    // because it is not part of the PostScript.
    const std::string out = std::string("%%Trailer") + kEol +
                            "%%Pages: " + std::to_string(sheets_) + kEol + "%%EOF" + kEol +
                            trailer_;
    return Write(out);
}

void PostScriptDcSink::AbortDoc() {
    started_ = false;
    inPage_ = false;
    placed_ = 0;
    // Kept texts are dropped without being written; what the printer already took stays there.
    // StartDoc resets the remaining state.
    DropKept();
}

bool PostScriptDcSink::ResetDC(std::span<const BYTE> devmode) {
    // The open page was scaled and turned by the old DEVMODE, so it cannot change before EndPage.
    if (inPage_) return false;
    info_.devmode.assign(devmode.begin(), devmode.end());
    // Pages of another layout do not join the sheet begun.
    Sheet next;
    // A DEVMODE whose sheet cannot be read also closes the sheet begun; the next StartPage then
    // reports the paper.
    if (placed_ > 0 && (!ReadSheet(next) || !(next == sheet_))) return EndSheet();
    return true;
}

void UsePostScriptCoreForPrinterDcs(PsJobHeaderSource header,
                                    std::function<void(HDC, PostScriptDcSink&)> made,
                                    std::function<void(HDC, const std::string&)> failed) {
    SetPrinterDcSinkFactory(
        [header = std::move(header), made = std::move(made),
         failed = std::move(failed)](const PrinterDcInfo& info) -> std::unique_ptr<PrinterDcSink> {
            // Null means this factory makes no sink for the device context; `failed` is called
            // only for PostScript printers that could not be opened.
            if (info.core != PrinterCore::PostScript) return nullptr;
            std::string error;
            // The header source is copied into each sink, as the factory may be called for many
            // device contexts.
            std::unique_ptr<PostScriptDcSink> sink = PostScriptDcSink::Open(info, header, &error);
            if (!sink) {
                if (failed) failed(info.dc, error);
                return nullptr;
            }
            // The callback only borrows the sink, whose ownership passes to the factory's caller
            // on return.
            if (made) made(info.dc, *sink);
            return sink;
        });
}

}  // namespace qz::pscript
