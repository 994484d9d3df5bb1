/*
 * Sends the page data of an existing print file to the printer as a new spool job. Execute opens
 * the file and hands it to PrintForm, which first settles accounting, then fills the job record,
 * starts the document and writes header, page data and, where needed, trailer. The user's IDs
 * travel from CheckAccounting to PrepareJobRecord through members, so that order must hold. The
 * file is scanned only after the header has gone out; a step that fails just returns, and the
 * printer object's destructor drops the begun job.
 */
#include "config/printtime/form_registration.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "config/printtime/start_job_checks.h"
#include "config/printtime/user_id_entry.h"
#include "framework/features/feature_kinds.h"
#include "framework/jobheader/dokvis_client.h"
#include "framework/jobheader/pjl_header_writer.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/spooler_info.h"
#include "platform/base/text.h"
#include "platform/user/message_box.h"

namespace Qzpf {
namespace {

// Serves twice: as the longest head line accepted, and as the number of bytes at the file's end
// searched for the last separator.
constexpr size_t kLineLimit = 1024;
constexpr DWORD kCopyPiece = 512;
constexpr std::string_view kPlLine = "@PL>";
constexpr std::string_view kEnterLanguage = "@PJL ENTER LANGUAGE=";
constexpr std::string_view kJobInfoEnd = "@PJL COMMENT QZJOBINFO END";
// Without its leading escape byte, which ScanForm compares on its own.
constexpr std::string_view kJobSeparator = "%-12345X";
constexpr BYTE kEscape = 27;

// substr clamps to the text's length, so a text shorter than the start compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// A text into a field of `units` units with its terminator; false (the
// field left empty) when it does not fit.
bool BoundedCopy(WCHAR* field, size_t units, std::u16string_view text) {
    // The whole field is cleared first, so no units of an earlier text remain behind a shorter one
    // or after a refusal.
    std::fill(field, field + units, WCHAR{0});
    // The terminator counts: a field of 17 units takes 16 characters and refuses 17.
    if (text.size() + 1 > units) return false;
    std::copy(text.begin(), text.end(), field);
    return true;
}

// Writes each unit low byte first, whatever the host's byte order: 'A' becomes 0x41 0x00. The
// field takes 2 * units bytes, 66 for 33 units, and the record must have room for them from the
// offset on.
void PutField(BYTE* record, DWORD offset, const WCHAR* text, size_t units) {
    for (size_t i = 0; i < units; ++i) {
        record[offset + 2 * i] = static_cast<BYTE>(text[i]);
        record[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

}  // namespace

// ---- the form file ----------------------------------------------------------------------------

bool CQzFormFile::OpenForm(const std::u16string& path, int mode, const std::u16string& extension) {
    path_ = path;
    extension_ = extension;
    return Open(path.c_str(), mode);
}

// Reads forward to the language line, then backward from the end to the separator. The kind is
// stored only when both are found, so after a failed scan GetFormDataLength gives 0 even if the
// data start was already set.
bool CQzFormFile::ScanForm() {
    kind_ = kFormKindNone;
    dataStart_ = lastSeparator_ = size_ = 0;
    if (!IsOpen() || !Seek(0)) return false;
    // The head: lines up to the one that starts the page data.
    uint64_t position = 0;
    int kind = kFormKindNone;
    while (kind == kFormKindNone) {
        std::string line;
        while (true) {
            const int byte = ReadByte();
            if (byte < 0) return false;
            ++position;
            if (byte == '\n') break;
            line.push_back(static_cast<char>(byte));
            // A line of exactly 1024 bytes must end right here, with LF or CR LF; anything longer
            // fails the scan. The full line is still compared with the two starts below. The bytes
            // of the line end count too: 1024 bytes and CR LF leave the position at 1026.
            if (line.size() == kLineLimit) {
                int next = ReadByte();
                if (next < 0) return false;
                ++position;
                if (next == '\r') {
                    next = ReadByte();
                    if (next < 0) return false;
                    ++position;
                }
                if (next != '\n') return false;
                break;
            }
        }
        if (StartsWith(line, kPlLine))
            kind = kFormKindPlLine;
        else if (StartsWith(line, kEnterLanguage))
            kind = kFormKindEnterLanguage;
    }
    // The first byte after the language line's LF.
    dataStart_ = position;
    // The tail, read backwards: the file's tail from the current byte on.
    const uint64_t size = GetSize();
    std::string tail;
    // Visits at most the last 1024 bytes, one by one; a separator whose escape byte lies further
    // from the end is not found.
    for (uint64_t i = size; i > 0 && size - i < kLineLimit; --i) {
        BYTE byte = 0;
        if (!Seek(i - 1) || Read(&byte, 1) != 1) return false;
        // A NUL met before the separator means that binary data follows it, so the file is
        // refused.
        if (byte == 0) return false;
        tail.insert(tail.begin(), static_cast<char>(byte));
        // The text behind the current byte, so each marker is compared from the byte that must
        // precede it: LF for the job-information end, escape for the separator.
        const std::string_view after = std::string_view(tail).substr(1);
        // Reading backwards, this line is met only if it stands after the last separator; it then
        // replaces the kind found in the head.
        if (byte == '\n' && StartsWith(after, kJobInfoEnd)) kind = kFormKindOwnTrailer;
        // The first match on the way back is the last separator in the file, so separators further
        // forward remain part of the page data.
        if (byte == kEscape && StartsWith(after, kJobSeparator)) {
            kind_ = kind;
            lastSeparator_ = i - 1;
            size_ = size;
            return true;
        }
    }
    return false;
}

uint64_t CQzFormFile::GetFormDataLength() const {
    // With data from 100, the last separator at 400 and a size of 450, the length is 300, or 350
    // when the file's own trailer is sent along.
    const uint64_t end = kind_ == kFormKindOwnTrailer ? size_ : lastSeparator_;
    // The lengths are unsigned: without the comparison, a separator before the data would wrap to
    // a huge count.
    return kind_ == kFormKindNone || end < dataStart_ ? 0 : end - dataStart_;
}

std::u16string CQzFormFile::GetDocumentName() const {
    if (path_.empty()) return {};
    const size_t slash = path_.rfind(u'\\');
    std::u16string name = slash == std::u16string::npos ? path_ : path_.substr(slash + 1);
    if (!extension_.empty()) {
        // Only an extension found exactly four units before the end is cut, and only once:
        // "a.prn.prn" becomes "a.prn", while "letterhead.prn.txt" stays whole. The size test keeps
        // the subtraction from wrapping on shorter names.
        const size_t at = name.rfind(extension_);
        if (at != std::u16string::npos && name.size() >= 4 && at == name.size() - 4)
            name.resize(at);
    }
    return name;
}

// ---- the spool job ----------------------------------------------------------------------------

CFormPrinter::~CFormPrinter() {
    // Reached with open_ set when PrintForm returns early; the abort must come before the handle
    // is closed. After a successful CloseJob both members are cleared and nothing is done here.
    if (open_) AbortPrinter(printer_);
    if (printer_) ClosePrinter(printer_);
}

bool CFormPrinter::OpenJob(const std::u16string& printerName) {
    // OpenPrinterW takes a pointer to non-const text, hence the copy.
    std::u16string name = printerName;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
        printer_ = nullptr;
        return false;
    }
    open_ = true;
    return true;
}

bool CFormPrinter::StartJob(DOC_INFO_1W& info) {
    if (!printer_) return false;
    // When the document starts but the page does not, the caller gets false and the destructor
    // aborts the document.
    if (StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return false;
    return StartPagePrinter(printer_) != FALSE;
}

void CFormPrinter::EndJob() {
    EndPagePrinter(printer_);
    EndDocPrinter(printer_);
}

bool CFormPrinter::CloseJob() {
    if (!printer_ || !ClosePrinter(printer_)) return false;
    printer_ = nullptr;
    open_ = false;
    return true;
}

bool CFormPrinter::WriteAll(const void* buffer, DWORD size) {
    DWORD written = 0;
    return WritePrinter(printer_, const_cast<void*>(buffer), size, &written) && written == size;
}

bool CFormPrinter::CopyFormData(CQzFormFile& form) {
    // The scan leaves the file position somewhere in the tail, so the seek back to the data is
    // required.
    if (!form.ScanForm() || !form.Seek(form.DataStart())) return false;
    uint64_t left = form.GetFormDataLength();
    // At least one byte: a form without page data is no form.
    if (left == 0) return false;
    BYTE piece[kCopyPiece];
    while (left > 0) {
        // The minimum is taken in 64 bits before narrowing. 1300 bytes go out as 512, 512 and 276.
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(left, kCopyPiece));
        const DWORD got = form.Read(piece, want);
        // A file that ends before the announced length fails the copy, so no shortened form is
        // printed.
        if (got == 0 || !WriteAll(piece, got)) return false;
        left -= got;
    }
    return true;
}

// ---- the command ------------------------------------------------------------------------------

CUICmd_RegisterForm::CUICmd_RegisterForm(IDataMgr* data, HWND owner, std::u16string path)
    : data_(data), owner_(owner), path_(std::move(path)) {}

INT_PTR CUICmd_RegisterForm::Execute() {
    if (!data_ || !data_->GetDeviceModelMgr()) return 0;
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    std::u16string filter;
    manager->GetFeatureDisplayName("FormBrowseFilter", filter);
    // Drops the filter's first character: "*.prn" gives ".prn". An empty filter is passed on as it
    // is, because substr(1) would throw on it.
    const std::u16string extension = filter.empty() ? filter : filter.substr(1);
    CQzFormFile form;
    // The result is not needed here: ScanForm refuses a file that is not open, which makes
    // PrintForm fail.
    form.OpenForm(path_, CQzFile::kModeRead, extension);
    return PrintForm(manager, form) == 0 ? 1 : 0;
}

int CUICmd_RegisterForm::PrintForm(IDeviceModelMgr* manager, CQzFormFile& form) {
    CPrinterInfoBuffer info(manager->GetPrinterHandle(), 2);
    if (!info.Refresh() || !info.GetInfo2() || !info.GetInfo2()->pPrinterName) return -1;
    CFormPrinter job;
    if (!job.OpenJob(info.GetInfo2()->pPrinterName)) return -1;
    // Asked before the document is started, so a cancelled dialog leaves nothing to undo but the
    // open handle.
    if (!CheckAccounting(owner_)) return -1;
    std::u16string documentName = form.GetDocumentName();
    // Points into documentName, which must stay unchanged until StartJob has returned.
    DOC_INFO_1W doc{documentName.data(), nullptr, nullptr};
    PrepareJobRecord(record_, documentName);
    if (!job.StartJob(doc)) return -1;
    // The document monitor follows the form job as it follows a printed one;
    // its client ID goes into the record before the header is written.
    std::unique_ptr<CDokvisJobClient> monitor;
    if (IsDocumentMonitorWanted(manager)) {
        monitor = std::make_unique<CDokvisJobClient>();
        if (monitor->Start(&record_, manager) && monitor->SendData()) monitor->ShowMonitor();
    }
    CPjlHeaderWriter writer(manager, &record_, nullptr);
    std::string header;
    if (!writer.WriteHeader(header) ||
        !job.WriteAll(header.data(), static_cast<DWORD>(header.size())))
        return -1;
    if (!job.CopyFormData(form)) return -1;
    // The kind is known only now, since CopyFormData ran the scan. A file of the own-trailer kind
    // was copied to its end, and a second trailer would follow its own.
    if (form.Kind() != kFormKindOwnTrailer) {
        std::string trailer;
        if (!writer.WriteTrailer(trailer) ||
            !job.WriteAll(trailer.data(), static_cast<DWORD>(trailer.size())))
            return -1;
    }
    job.EndJob();
    // Closing clears the open mark; without it the destructor would abort the finished job.
    job.CloseJob();
    if (monitor) monitor->Release();
    return 0;
}

bool CUICmd_RegisterForm::IsDocumentMonitorWanted(IDeviceModelMgr* manager) {
    std::string use;
    if (!HasDescriptionCapability(manager, "CapSupport_DOKVIS") ||
        FAILED(data_->GetOption("UseDocumentMonitor", use)) || use == "Off")
        return false;
    // A trial session, ended at once: it only shows that the monitor's library can be initialised.
    const uintptr_t session = InitializeDokvis(0);
    if (session == 0) return false;
    UnInitializeDokvis(session);
    return true;
}

// An unreadable setting, or one other than the two handled here, lets the job through. Only the
// "UseTool" branch sets identified_, on which PrepareJobRecord later relies.
bool CUICmd_RegisterForm::CheckAccounting(HWND owner) {
    std::string system;
    if (FAILED(data_->GetOption("AccountingSystem", system))) return true;
    if (system == "UseTool") {
        if (!IsAccountingComponentInstalled()) return true;
        std::u16string user, password, account;
        identified_ = AskUserIdentification(owner, user, password, account);
        if (!identified_) return false;
        // IDs that do not fit their fields go empty; a password that does
        // not fit is refused, never sent cut or empty.
        BoundedCopy(user_, std::size(user_), user);
        BoundedCopy(account_, std::size(account_), account);
        if (!BoundedCopy(password_, std::size(password_), password)) {
            identified_ = false;
            return false;
        }
        return true;
    }
    if (system == "Standard")
        return !IsAccountPopupWanted("Form") || ShowUserDetailsDialog(owner) != 2;
    return true;
}

bool CUICmd_RegisterForm::PrepareJobRecord(CJobInfoRecord& record,
                                           const std::u16string& documentName) {
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    record.SetDeviceModelMgr(manager);
    BYTE block[JobAccountRecord::kSize] = {};
    if (record.GetBytes(kJiAccountRecord, block, sizeof block)) {
        if (identified_) {
            DWORD flags;
            // Copied in and out with memcpy because the byte block need not be aligned for a
            // DWORD.
            std::memcpy(&flags, block, 4);
            flags |= JobAccountRecord::kEnteredAtPrintTime;
            std::memcpy(block, &flags, 4);
        }
        record.SetBytes(kJiAccountRecord, block);
    }
    CPrinterInfoBuffer info(data_->GetPrinterHandle(), 5);
    if (!info.Refresh() || !info.GetInfo5()) return false;
    const PRINTER_INFO_5W* five = info.GetInfo5();
    if (five->pPortName) record.SetStringW(kJiPortName, five->pPortName);
    if (five->pPrinterName) record.SetStringW(kJiPrinterName, five->pPrinterName);
    record.SetStringW(kJiOutputDestination, documentName.c_str());
    record.SetStringW(kJiDocumentName, documentName.c_str());
    record.FillJobEntries(2);
    // The record's texts from outside the settings: the job owner and host
    // address strings in the job control language.
    record.LoadResourceTexts();
    // Set after the fills above, so these two values stand whatever the fills put there.
    record.SetString(kJiJobType, "Form");
    record.SetShort(kJiNupCount, 1);
    // The account block is read again, not reused, so that anything the steps since then wrote to
    // it is kept. The entered IDs then replace the user fields, and the billing fields are
    // blanked.
    if (identified_ && record.GetBytes(kJiAccountRecord, block, sizeof block)) {
        const WCHAR empty[33] = {};
        PutField(block, JobAccountRecord::kOwnerName, user_, 33);
        PutField(block, JobAccountRecord::kAccountId, account_, 33);
        PutField(block, JobAccountRecord::kOwnerPassword, password_, 17);
        PutField(block, JobAccountRecord::kBillingId, empty, 33);
        PutField(block, JobAccountRecord::kBillingPassword, empty, 17);
        record.SetBytes(kJiAccountRecord, block);
    }
    return true;
}

bool CUICmd_RegisterForm::IsAccountingComponentInstalled() {
    return CanCreateAccountingComponent();
}

// The entry object works on the local record, from which the three texts are taken by offset after
// a successful run. A cancel is not told apart from other failures: both give false, and
// CheckAccounting then stops the job.
bool CUICmd_RegisterForm::AskUserIdentification(HWND owner, std::u16string& user,
                                                std::u16string& password, std::u16string& account) {
    // The password goes into the job's user block protected, as a printed
    // job's does.
    WCHAR record[kUserIdRecordUnits] = {};
    bool cancelled = false;
    CUserIdEntry entry(record, true);
    if (!entry.Run(owner, cancelled)) return false;
    user = qz::WView(record + kUserIdUserOffset);
    password = qz::WView(record + kUserIdPasswordOffset);
    account = qz::WView(record + kUserIdAccountOffset);
    return true;
}

bool CUICmd_RegisterForm::IsAccountPopupWanted(const char* jobKind) {
    return IsAccountingPopupWanted(*data_, jobKind);
}

INT_PTR CUICmd_RegisterForm::ShowUserDetailsDialog(HWND owner) {
    // The dialog runs on the sheet's own data manager, with its constraints.
    auto* data = dynamic_cast<CDataMgr*>(data_);
    // CheckAccounting compares with 2, the value of IDCANCEL, so a data manager of another type
    // stops the job as a cancel does.
    if (!data) return IDCANCEL;
    // The qualified name picks the namespace's function; unqualified, the name would find this
    // method instead.
    return Qzpf::ShowUserDetailsDialog(*data, data->GetPrinterHandle(), owner);
}

}  // namespace Qzpf
