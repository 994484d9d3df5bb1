/*
 * Fills the record of header and footer items (user name, user ID, document name, page number,
 * date, time) that a page prints, and the position of each. BuildJobStartRecord fills it at the
 * start of the job from the login, the stored document name and the clock. GetPageRecord hands out
 * a copy for each page; if the record is not active yet, it first builds it from the spooler's job
 * entry. The active flag in the shared record chooses between these paths, and the page number is
 * asked anew for each page.
 */
#include "config/printtime/header_footer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/printtime/render_escapes.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

// Codes are unique just within one setting: 0 stands for both UseLoginName and Administrator. A
// code means something only together with the feature it was read from.
struct OptionCode {
    const char* option;
    WORD code;
};
// The six positions must stay first, because IsHeaderFooterPosition recognises a position by
// looking at entries 0 to 5.
constexpr OptionCode kOptionCodes[] = {
    {"LeftTop", 0x0101},
    {"Top", 0x0201},
    {"RightTop", 0x0301},
    {"LeftBottom", 0x0103},
    {"Bottom", 0x0203},
    {"RightBottom", 0x0303},
    {"UseLoginName", 0},
    {"EnterOwnerName", 1},
    {"NotUse", 2},
    {"UseLoginNameANDIPAddress", 3},
    {"OwnerNameANDIPAddressForAdministrator", 4},
    {"OwnerNameForUser", 5},
    {"OwnerNameAndIPAddressForUser", 6},
    {"OwnerNameForAllUser", 7},
    {"Administrator", 0},
    {"User", 1},
};

struct ItemSettings {
    const char* toPrint;
    const char* position;
};
// The order must match the kHf item indexes: BuildJobStartRecord writes positions by the row
// number here, while the Set functions write the same array by those constants.
constexpr ItemSettings kItems[kHeaderFooterItems] = {
    {"HFUserNameToPrint", "HFUserNamePosition"}, {"HFUserIDToPrint", "HFUserIDPosition"},
    {"HFDocNameToPrint", "HFDocNamePosition"},   {"HFPageNumberToPrint", "HFPageNumberPosition"},
    {"HFDateToPrint", "HFDatePosition"},         {"HFTimeToPrint", "HFTimePosition"},
};

// Cuts the text to N - 1 characters and zeroes the whole field first, so the result is terminated
// and no tail of a longer earlier text remains.
template <size_t N>
void CopyField(WCHAR (&field)[N], std::u16string_view text) {
    const size_t n = std::min(text.size(), N - 1);
    std::fill(std::begin(field), std::end(field), WCHAR{0});
    std::copy_n(text.begin(), n, field);
}

template <size_t N>
void ClearField(WCHAR (&field)[N]) {
    std::fill(std::begin(field), std::end(field), WCHAR{0});
}

// Turns a null string from a job entry into an empty view, so callers need no check of their own.
std::u16string_view View(LPCWSTR text) {
    return text ? qz::WView(text) : std::u16string_view();
}

std::u16string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return qz::ToUtf16(buf);
}

}  // namespace

// Matches the whole name, case included. An unknown name leaves the code untouched, so callers set
// a start value that cannot pass for a real answer.
bool GetOptionCode(std::string_view option, WORD& code) {
    for (const OptionCode& c : kOptionCodes)
        if (option == c.option) {
            code = c.code;
            return true;
        }
    return false;
}

bool IsHeaderFooterPosition(WORD code) {
    for (int i = 0; i < 6; ++i)
        if (kOptionCodes[i].code == code) return true;
    return false;
}

// A small formatter with %d, %s, %% and a one-digit position as in %2s. It works piece by piece,
// and the result stays shorter than maxLength, which therefore counts the terminator.
std::u16string FormatPositional(size_t maxLength, std::u16string_view format,
                                const std::vector<FormatArgument>& arguments) {
    std::u16string out;
    size_t next = 0;
    int pieces = 0;
    auto append = [&](std::u16string_view piece) {
        // A piece that does not fit is dropped whole, not cut; a shorter one after it may still be
        // added.
        if (out.size() + piece.size() < maxLength) out += piece;
    };
    size_t i = 0;
    // At most 19 pieces are read, and whatever follows in the format is ignored.
    while (i < format.size() && pieces < 19) {
        ++pieces;
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
            append(u"%");
            i += 2;
            continue;
        }
        if (format[i] == u'%' && i + 1 < format.size()) {
            size_t at = i + 1;
            size_t index = next;
            bool positional = false;
            // A digit counts as a position when another character follows to be the type. %2s thus
            // takes argument index 1 and does not move the counter for unnumbered directives.
            if (format[at] >= u'1' && format[at] <= u'9' && at + 1 < format.size()) {
                index = static_cast<size_t>(format[at] - u'1');
                positional = true;
                ++at;
            }
            const char16_t type = format[at];
            if (type == u'd' || type == u's') {
                if (!positional) ++next;
                i = at + 1;
                // A directive without an argument, or with one of the wrong kind, is consumed and
                // prints nothing.
                if (index >= arguments.size()) continue;
                const FormatArgument& a = arguments[index];
                if (type == u'd' && std::holds_alternative<LONG>(a))
                    append(qz::ToUtf16(std::to_string(std::get<LONG>(a))));
                else if (type == u's' && std::holds_alternative<std::u16string>(a))
                    append(std::get<std::u16string>(a));
                continue;
            }
        }
        // A run of plain characters, up to the next "%" (a lone "%" is one).
        size_t end = format.find(u'%', i + 1);
        if (end == std::u16string_view::npos) end = format.size();
        append(format.substr(i, end - i));
        i = end;
    }
    return out;
}

// Accepts a format with exactly one number, written %d or %1d, because there is one page number to
// fill in. "Page %d" passes; "%d / %d", "%2d", "%s" and a trailing "%" do not. A doubled %% is
// plain text.
bool IsPageNumberFormat(std::u16string_view format) {
    int numbers = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') continue;
        if (i + 1 >= format.size()) return false;
        if (format[i + 1] == u'%') {
            ++i;
            continue;
        }
        size_t at = i + 1;
        if (format[at] == u'1' && at + 1 < format.size()) ++at;
        if (format[at] != u'd') return false;
        ++numbers;
        // Continues from the d, so the loop's own step moves past the whole directive.
        i = at;
    }
    return numbers == 1;
}

// Converts the text to the system code page and back, so that the field holds just what that code
// page can express. The limit counts bytes of the converted text, and the field needs room for
// limit + 1 characters, as the terminator may land at index limit.
void ToSystemCodePage(std::u16string_view text, WCHAR* field, size_t limit) {
    if (limit >= 1024) return;
    field[0] = 0;
    if (text.empty()) return;
    std::string bytes(limit + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      bytes.data(), static_cast<int>(limit), nullptr, nullptr);
    // Text that needs more than limit bytes fails to convert and leaves the field empty, not cut:
    // 40 characters of two bytes each need 80 and do not fit in 63.
    if (n <= 0) return;
    const int units =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, field, static_cast<int>(limit));
    field[units > 0 ? units : 0] = 0;
}

// Returns the spooler's entry for the job printing on this DC, or null. The caller releases it
// with GlobalFree and must copy the strings it wants first, since they lie in the same block.
JOB_INFO_1W* GetSpoolerJob(HDC dc, HANDLE printer) {
    DWORD id = 0;
    if (SendEscape(dc, kEscapeJobId, {}, {reinterpret_cast<BYTE*>(&id), sizeof id}) <= 0 || id == 0)
        return nullptr;
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail with exactly this error while reporting
    // the size. Any other outcome means there is no usable entry.
    if (GetJobW(printer, id, 1, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(JOB_INFO_1W))
        return nullptr;
    // Without GMEM_MOVEABLE the memory is fixed, so the returned handle is itself the pointer.
    auto* job = static_cast<JOB_INFO_1W*>(GlobalAlloc(GMEM_ZEROINIT, needed));
    if (!job) return nullptr;
    if (!GetJobW(printer, id, 1, reinterpret_cast<LPBYTE>(job), needed, &needed)) {
        GlobalFree(job);
        return nullptr;
    }
    return job;
}

// ---- the job ----------------------------------------------------------------

CHeaderFooterJob::CHeaderFooterJob(IDeviceModelMgr* model, CDeviceDescription_PlugIn* description,
                                   DEVMODEW* devmode, DWORD devmodeSize, HANDLE printer)
    : model_(model),
      description_(description),
      devmode_(devmode),
      devmodeSize_(devmodeSize),
      record_(std::make_unique<HeaderFooterRecord>()),
      printer_(printer) {}

// Replaces just the borrowed pointers and the printer handle. The record and the document name are
// kept, so what was built at job start still serves later pages.
void CHeaderFooterJob::Refresh(IDeviceModelMgr* model, CDeviceDescription_PlugIn* description,
                               DEVMODEW* devmode, DWORD devmodeSize, HANDLE printer) {
    model_ = model;
    description_ = description;
    devmode_ = devmode;
    devmodeSize_ = devmodeSize;
    printer_ = printer;
}

void CHeaderFooterJob::SetDocumentName(std::u16string_view name) {
    docName_ = name.substr(0, 260);
}

// False also when there is no model or the option cannot be read. Not "On" is therefore not the
// same as "Off", which matters for the document name in BuildJobStartRecord.
bool CHeaderFooterJob::IsOptionValue(const char* feature, const char* value) {
    std::string option;
    return model_ && model_->GetOption(feature, option) == S_OK && option == value;
}

// A missing model, an unreadable option, an unknown name and a code outside the six places all end
// as not printed.
WORD CHeaderFooterJob::ReadPosition(const char* feature) {
    std::string option;
    WORD code = 0;
    if (!model_ || model_->GetOption(feature, option) != S_OK || !GetOptionCode(option, code) ||
        !IsHeaderFooterPosition(code))
        return kHfNotPrinted;
    return code;
}

// Returns 1 when a name was found and 0 when neither the login nor the spooler gave one. Even then
// the name is set to the unknown-user text, so callers must check the result and not test for an
// empty name.
INT CHeaderFooterJob::GetLoginUserName(std::u16string& name) {
    INT result = 1;
    WCHAR buffer[1024] = {};
    DWORD size = 1024;
    name.clear();
    if (GetUserNameW(buffer, &size)) name = qz::WView(buffer);
    if (name.empty() || name == u"SYSTEM") {
        // Run by the spooler's own account: the job's owner is the person,
        // not the machine's auto-logon account.
        name.clear();
        // Without a DC the job number cannot be asked for, so the spooler is skipped and the name
        // stays empty.
        JOB_INFO_1W* job = dc_ ? GetSpoolerJob(dc_, printer_) : nullptr;
        if (job) {
            name = View(job->pUserName).substr(0, 1023);
            GlobalFree(job);
        }
        if (name.empty()) result = 0;
    }
    // U+3000 is the full-width space. A name made of blanks alone is replaced too, but still
    // counts as found.
    if (name.find_first_not_of(u" \u3000") == std::u16string::npos) name = kUnknownUser;
    return result;
}

// The popup setting wins over the fixed name, and an account mode other than Administrator is
// treated as a user's. The result is empty when neither setting is on or the name cannot be read.
std::u16string CHeaderFooterJob::StoredOwnerName() {
    const bool admin = IsOptionValue("AccountMode", "Administrator");
    const char* popup = admin ? "AccountPopup_Admin" : "AccountPopup_User";
    const char* specify = admin ? "SpecifyJobOwnerName_Admin" : "SpecifyJobOwnerName_User";
    const char* stored = nullptr;
    if (IsOptionValue(popup, "On"))
        stored = "JobOwnerName_Popup";
    else if (IsOptionValue(specify, "EnterName"))
        stored = admin ? "JobOwnerName_Admin" : "JobOwnerName_User";
    std::u16string name;
    if (stored && model_->GetOptionW(stored, name) != S_OK) name.clear();
    return name;
}

// With the accounting capability the ID is the stored owner name, or else the login. Without it
// the ID is login and computer, as in user\PC1. Not found is reported just when accounting is on
// and both names are missing; without accounting a missing login gives \PC1.
std::u16string CHeaderFooterJob::JobStartUserId(bool* found) {
    *found = true;
    std::string support;
    const bool accounting =
        model_->GetGlobalAttributeString("*CapSupport_RBQ:", support) == S_OK && support == "True";
    std::u16string login;
    const INT haveLogin = GetLoginUserName(login);
    if (accounting) {
        std::u16string stored = StoredOwnerName();
        if (!stored.empty()) return stored;
        if (!haveLogin) *found = false;
        return haveLogin ? login : u"";
    }
    WCHAR computer[256] = {};
    DWORD size = 256;
    std::u16string host;
    if (GetComputerNameW(computer, &size)) host = qz::WView(computer);
    if (host.empty()) host = kUnknownHost;
    return (haveLogin ? login : u"") + u"\\" + host;
}

// The page-time counterpart of JobStartUserId: the job entry's owner and machine take the place of
// the login and the local computer.
std::u16string CHeaderFooterJob::PageUserId(const JOB_INFO_1W& job) {
    std::string support;
    const std::u16string owner = std::u16string(View(job.pUserName));
    if (model_->GetGlobalAttributeString("*CapSupport_RBQ:", support) == S_OK &&
        support == "True") {
        std::u16string stored = StoredOwnerName();
        return stored.empty() ? owner : stored;
    }
    std::string mode;
    // 0xFF is no valid mode or method, so a failed lookup cannot pass the checks below. Modes 0
    // and 1 are Administrator and User.
    WORD code = 0xFF;
    if (model_->GetOption("AccountMode", mode) == S_OK && GetOptionCode(mode, code) && code <= 1) {
        std::string method;
        WORD m = 0xFF;
        // Method 7 is OwnerNameForAllUser. With it a non-empty stored name replaces owner and
        // machine even without accounting.
        if (model_->GetOption(code == 0 ? "SpecifyJobOwnerName_Admin" : "SpecifyJobOwnerName_User",
                              method) == S_OK &&
            GetOptionCode(method, m) && m == 7) {
            std::u16string stored;
            if (model_->GetOptionW(code == 0 ? "JobOwnerName_Admin" : "JobOwnerName_User",
                                   stored) == S_OK &&
                !stored.empty())
                return stored;
        }
    }
    return owner + u"\\" + std::u16string(View(job.pMachineName));
}

void CHeaderFooterJob::WriteDateTime(const SYSTEMTIME& t, bool date, bool clock) {
    HeaderFooterRecord& r = *record_;
    if (date) {
        DWORD order = 2;
        // The order is returned as a number in a DWORD, which takes up two WCHARs: hence the
        // buffer length of 2 and the check for 2. Failure or an unknown order falls back to year
        // first.
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&order), 2) != 2 ||
            order > 2)
            order = 2;
        // Indexed by the order: 0 month first, 1 day first, 2 year first. The arguments stay in
        // the sequence year, month, day, and the positions rearrange them.
        static constexpr const char16_t* kFormats[] = {u"%2s/%3s/%1d", u"%3s/%2s/%1d",
                                                       u"%1d/%2s/%3s"};
        // Two digits, two digits, four digits and two slashes make 10 characters, just under the
        // limit of 11. For order 0, month 3 and day 9 give 03/09/ followed by the year.
        CopyField(r.date, FormatPositional(11, kFormats[order],
                                           {static_cast<LONG>(t.wYear), TwoDigits(t.wMonth),
                                            TwoDigits(t.wDay)}));
    } else {
        ClearField(r.date);
    }
    if (clock)
        CopyField(r.time, TwoDigits(t.wHour) + u":" + TwoDigits(t.wMinute));
    else
        ClearField(r.time);
}

// Returns -1 without a model or when the user ID cannot be found, yet in the second case it still
// fills the other items and activates the record.
INT CHeaderFooterJob::BuildJobStartRecord() {
    if (!model_) return -1;
    HeaderFooterRecord& r = *record_;
    INT result = 1;
    bool active = false;
    if (IsOptionValue("HFUserNameToPrint", "On")) {
        std::u16string login;
        // Removes the unknown-user text that came with the failure, so the field is printed blank.
        if (!GetLoginUserName(login)) login.clear();
        ToSystemCodePage(login, r.userName, 63);
        active = true;
    } else {
        ClearField(r.userName);
    }
    if (IsOptionValue("HFUserIDToPrint", "On")) {
        bool found = false;
        const std::u16string id = JobStartUserId(&found);
        if (found)
            ToSystemCodePage(id, r.userId, 32);
        else
            result = -1;  // the field stays as it was
        active = true;
    } else {
        ClearField(r.userId);
    }
    if (IsOptionValue("HFDocNameToPrint", "On")) {
        // An empty stored name leaves the field as it was.
        if (!docName_.empty()) CopyField(r.docName, docName_);
        active = true;
    } else if (IsOptionValue("HFDocNameToPrint", "Off")) {
        ClearField(r.docName);
    }
    // The number is not known yet, but the record must be active; GetPageRecord fills it in for
    // each page.
    if (IsOptionValue("HFPageNumberToPrint", "On")) active = true;
    const bool date = IsOptionValue("HFDateToPrint", "On");
    const bool clock = IsOptionValue("HFTimeToPrint", "On");
    if (date || clock) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        WriteDateTime(now, date, clock);
        active = true;
    } else {
        ClearField(r.date);
        ClearField(r.time);
    }
    // The positions as the settings give them, so that a page that has no
    // record from the render side prints the items at their places and
    // leaves those that are off.
    for (int i = 0; i < kHeaderFooterItems; ++i)
        r.positions[i] = IsOptionValue(kItems[i].toPrint, "On") ? ReadPosition(kItems[i].position)
                                                                : kHfNotPrinted;
    r.active = active ? 1 : 0;
    return result;
}

// Returns 0 when the item is on but has no usable place. Its position then keeps the not-printed
// value that GetPageRecord set beforehand.
INT CHeaderFooterJob::SetUserNameItem(const JOB_INFO_1W& job) {
    if (!IsOptionValue("HFUserNameToPrint", "On")) return 1;
    ToSystemCodePage(View(job.pUserName), record_->userName, 63);
    record_->active = 1;
    const WORD position = ReadPosition("HFUserNamePosition");
    if (position == kHfNotPrinted) return 0;
    record_->positions[kHfUserName] = position;
    return 1;
}

// Unlike the user name, an unusable place is stored as not printed and still counts as success.
INT CHeaderFooterJob::SetUserIDItem(const JOB_INFO_1W& job) {
    if (!IsOptionValue("HFUserIDToPrint", "On")) return 1;
    ToSystemCodePage(PageUserId(job), record_->userId, 32);
    record_->active = 1;
    record_->positions[kHfUserId] = ReadPosition("HFUserIDPosition");
    return 1;
}

INT CHeaderFooterJob::SetDocNameItem(const JOB_INFO_1W& job) {
    if (!IsOptionValue("HFDocNameToPrint", "On")) return 1;
    CopyField(record_->docName, View(job.pDocument).substr(0, 260));
    record_->active = 1;
    record_->positions[kHfDocName] = ReadPosition("HFDocNamePosition");
    return 1;
}

// Runs for each page on both paths of GetPageRecord. If the render side does not answer, the
// number from the page before stays in the record. The number is kept in 16 bits.
INT CHeaderFooterJob::SetPageNumberItem(HDC dc) {
    if (!IsOptionValue("HFPageNumberToPrint", "On")) return 1;
    DWORD page = 0;
    if (SendEscape(dc, kEscapeHeaderFooterPage, {},
                   {reinterpret_cast<BYTE*>(&page), sizeof page}) <= 0)
        return 0;
    record_->pageNumber = static_cast<WORD>(page);
    record_->active = 1;
    const WORD position = ReadPosition("HFPageNumberPosition");
    if (position == kHfNotPrinted) return 0;
    record_->positions[kHfPageNumber] = position;
    return 1;
}

// The submission time is in UTC and is shifted to local time, where the job-start record uses the
// local clock. If a conversion fails, neither field nor position is written.
INT CHeaderFooterJob::SetDateTimeItems(const JOB_INFO_1W& job) {
    const bool date = IsOptionValue("HFDateToPrint", "On");
    const bool clock = IsOptionValue("HFTimeToPrint", "On");
    if (!date && !clock) return 1;
    FILETIME utc{}, local{};
    SYSTEMTIME t{};
    if (!SystemTimeToFileTime(&job.Submitted, &utc) || !FileTimeToLocalFileTime(&utc, &local) ||
        !FileTimeToSystemTime(&local, &t))
        return 0;
    WriteDateTime(t, date, clock);
    record_->active = 1;
    if (date) record_->positions[kHfDate] = ReadPosition("HFDatePosition");
    if (clock) record_->positions[kHfTime] = ReadPosition("HFTimePosition");
    return 1;
}

INT CHeaderFooterJob::GetPageRecord(HDC dc, HeaderFooterRecord& out) {
    if (!record_ || !model_) return 0;
    // An active record is reused, so names, date and time stay the same on the job's pages and
    // only the page number changes.
    if (record_->active) {
        SetPageNumberItem(dc);
        out = *record_;
        return 1;
    }
    JOB_INFO_1W* job = GetSpoolerJob(dc, printer_);
    if (!job) return 0;
    *record_ = {};
    // The reset leaves zeros, so each place is marked as not printed before the items that are on
    // fill in theirs.
    std::fill(std::begin(record_->positions), std::end(record_->positions), kHfNotPrinted);
    // Each call marks the record active once it has filled its item, so the next page takes the
    // short path above. With all items off it stays inactive, and the spooler is asked again on
    // each page.
    SetUserNameItem(*job);
    SetUserIDItem(*job);
    SetDocNameItem(*job);
    SetPageNumberItem(dc);
    SetDateTimeItems(*job);
    out = *record_;
    GlobalFree(job);
    return 1;
}

}  // namespace Qzpf
