// The header and footer of a Unidrv job: up to six items (user name, user
// ID, document name, page number, date, time), each printed at one of six
// places of the sheet. They travel between the two plug-ins in one 768-byte
// record: built at the start of the job from the settings and the local
// names, sent in the render data packet and after a DC reset; at each page
// the drawing asks the render plug-in for its copy, and only when it has
// none builds the record from the spooler's information about the job.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/printtime/gdi_watermark.h"
#include "framework/jobheader/render_escape_codes.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {

class IDeviceModelMgr;
class CDeviceDescription_PlugIn;

// Item indices, in drawing order.
enum HeaderFooterItem { kHfUserName, kHfUserId, kHfDocName, kHfPageNumber, kHfDate, kHfTime };
inline constexpr int kHeaderFooterItems = 6;
inline constexpr WORD kHfNotPrinted = 0xFFFF;

struct HeaderFooterRecord {
    DWORD active;                        // non-zero: at least one item is printed
    WORD positions[kHeaderFooterItems];  // a position code, or kHfNotPrinted
    WCHAR userName[64];
    WCHAR userId[33];
    WCHAR docName[261];
    WORD pageNumber;
    WCHAR date[11];
    WCHAR time[6];
};
static_assert(sizeof(HeaderFooterRecord) == kHeaderFooterRecordSize);
static_assert(offsetof(HeaderFooterRecord, userName) == 16);
static_assert(offsetof(HeaderFooterRecord, userId) == 144);
static_assert(offsetof(HeaderFooterRecord, docName) == 210);
static_assert(offsetof(HeaderFooterRecord, pageNumber) == 732);
static_assert(offsetof(HeaderFooterRecord, date) == 734);
static_assert(offsetof(HeaderFooterRecord, time) == 756);

// The code of a header and footer option (positions, owner-name methods,
// account modes); false when the option is not in the table.
bool GetOptionCode(std::string_view option, WORD& code);
bool IsHeaderFooterPosition(WORD code);

using FormatArgument = std::variant<LONG, std::u16string>;
// `format` with its arguments: "%<n><type>" names argument n (1-9), "%<type>"
// takes the next one, type d a number and s a text, "%%" one "%". A piece
// whose argument is missing or of the other type is left out, as is one that
// would make the text `maxLength` units or longer. At most 19 pieces.
std::u16string FormatPositional(size_t maxLength, std::u16string_view format,
                                const std::vector<FormatArgument>& arguments);
// True when `format` has exactly one "%d" (or "%1d") and no other
// conversion: the only page-number texts used.
bool IsPageNumberFormat(std::u16string_view format);

// The text passed through the system code page into a field of `limit` + 1
// units: empty when it needs more than `limit` bytes there.
void ToSystemCodePage(std::u16string_view text, WCHAR* field, size_t limit);

// "UnknownHost": what the user ID shows for a computer without a name.
inline constexpr char16_t kUnknownHost[] = u"UnknownHost";
inline constexpr char16_t kUnknownUser[] = u"UnknownUser";

// One line of a header or footer: its place (a position code) and its text.
struct HeaderFooterLine {
    WORD position = kHfNotPrinted;
    std::u16string text;
    bool operator==(const HeaderFooterLine&) const = default;
};

// The lines `record` prints, in drawing order: each item at its place, the
// later items of the same place joined to it with " : " (an empty user ID
// adds nothing); `pageText` is the page number's text.
std::vector<HeaderFooterLine> HeaderFooterLines(const HeaderFooterRecord& record,
                                                const std::u16string& pageText);

// JOB_INFO_1W of the DC's job in GlobalAlloc memory the caller frees, or null.
JOB_INFO_1W* GetSpoolerJob(HDC dc, HANDLE printer);

class CHeaderFooterJob {
  public:
    CHeaderFooterJob(IDeviceModelMgr* model, CDeviceDescription_PlugIn* description,
                     DEVMODEW* devmode, DWORD devmodeSize, HANDLE printer);

    // The event object's current model, DEVMODE, printer and DC.
    void Refresh(IDeviceModelMgr* model, CDeviceDescription_PlugIn* description, DEVMODEW* devmode,
                 DWORD devmodeSize, HANDLE printer);
    void SetDc(HDC dc) { dc_ = dc; }
    // Cut to 260 characters.
    void SetDocumentName(std::u16string_view name);
    const std::u16string& DocumentName() const { return docName_; }

    // 1, or -1 when a user ID is wanted and none was found.
    INT BuildJobStartRecord();
    // 1 with the record copied out, 0 when it cannot be made.
    INT GetPageRecord(HDC dc, HeaderFooterRecord& out);
    INT SetUserNameItem(const JOB_INFO_1W& job);
    INT SetUserIDItem(const JOB_INFO_1W& job);
    INT SetDocNameItem(const JOB_INFO_1W& job);
    INT SetPageNumberItem(HDC dc);
    INT SetDateTimeItems(const JOB_INFO_1W& job);
    // 1, or 0 when no name could be had (the buffer then holds "UnknownUser").
    INT GetLoginUserName(std::u16string& name);

    // Drawing at a page end: 1 drawn or nothing to draw, 0 a drawing step
    // failed, -1 no record or the begin escape failed.
    INT DrawPage(HDC dc, PagePlaceRecord& record, DWORD value);
    INT BuildHFFont(LOGFONTW& font);
    bool FindFontByFace(std::u16string_view face, LOGFONTW& font);
    // False (black) when the option is not in the colour table.
    bool GetHFColor(COLORREF& colour);
    // "Page %d", or the description's string 26101 when it is such a format.
    std::u16string PageNumberFormat();

    HeaderFooterRecord& Record() { return *record_; }

  private:
    bool IsOptionValue(const char* feature, const char* value);
    // The position code of an item's position option; kHfNotPrinted when it
    // is not one of the six.
    WORD ReadPosition(const char* feature);
    // The stored owner name the accounting settings point at ("" for none).
    std::u16string StoredOwnerName();
    std::u16string JobStartUserId(bool* found);
    std::u16string PageUserId(const JOB_INFO_1W& job);
    void WriteDateTime(const SYSTEMTIME& time, bool date, bool clock);

    IDeviceModelMgr* model_;
    CDeviceDescription_PlugIn* description_;
    DEVMODEW* devmode_;
    DWORD devmodeSize_;
    std::unique_ptr<HeaderFooterRecord> record_;
    HANDLE printer_;
    std::u16string docName_;
    HDC dc_ = nullptr;
};

}  // namespace Qzpf
