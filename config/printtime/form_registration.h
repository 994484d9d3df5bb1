// Form registration: a print file made earlier with this driver is sent to
// the printer as a job of its own, its page data framed by a job header and
// trailer built for the current settings with the job kind "Form", so that
// the device keeps the page as a form overlay.
#pragma once

#include <cstdint>
#include <string>

#include "config/ui/commands/ui_cmd.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/util/qz_file.h"
#include "platform/base/wintypes.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {

class IDataMgr;
class IDeviceModelMgr;

// Where a form file's page data lies.
inline constexpr int kFormKindNone = 0;
inline constexpr int kFormKindPlLine = 1;         // after a line beginning "@PL>"
inline constexpr int kFormKindEnterLanguage = 2;  // after "@PJL ENTER LANGUAGE="
inline constexpr int kFormKindOwnTrailer = 3;     // the file's own job-information end follows

class CQzFormFile : public CQzFile {
  public:
    CQzFormFile() = default;
    ~CQzFormFile() override = default;

    // Keeps the path and the extension text and opens the file for reading.
    virtual bool OpenForm(const std::u16string& path, int mode, const std::u16string& extension);
    // Finds the form kind, the start of the page data and the last job
    // separator; false when the file is not a form file.
    bool ScanForm();
    // Bytes of page data (0 when the scan found none or the separator lies
    // before the data start).
    uint64_t GetFormDataLength() const;
    // The path's file name, without the extension when it ends the name.
    std::u16string GetDocumentName() const;

    int Kind() const { return kind_; }
    uint64_t DataStart() const { return dataStart_; }
    uint64_t LastSeparator() const { return lastSeparator_; }

  private:
    std::u16string path_;
    int kind_ = kFormKindNone;
    uint64_t size_ = 0;
    uint64_t dataStart_ = 0;
    uint64_t lastSeparator_ = 0;
    std::u16string extension_;
};

// The spool job of a form: aborted when destroyed while still open.
class CFormPrinter {
  public:
    CFormPrinter() = default;
    CFormPrinter(const CFormPrinter&) = delete;
    CFormPrinter& operator=(const CFormPrinter&) = delete;
    virtual ~CFormPrinter();

    bool OpenJob(const std::u16string& printerName);
    bool StartJob(DOC_INFO_1W& info);
    void EndJob();
    bool CloseJob();
    // True when every byte was taken.
    bool WriteAll(const void* buffer, DWORD size);
    // The form's page data in pieces of at most 512 bytes.
    bool CopyFormData(CQzFormFile& form);

  private:
    HANDLE printer_ = nullptr;
    bool open_ = false;
};

class CUICmd_RegisterForm : public CUICommand {
  public:
    CUICmd_RegisterForm(IDataMgr* data, HWND owner, std::u16string path);

    // 1 when the form was sent, 0 otherwise.
    INT_PTR Execute() override;
    // 0 when sent, -1 otherwise.
    int PrintForm(IDeviceModelMgr* manager, CQzFormFile& form);
    // False when the job must not be made.
    bool CheckAccounting(HWND owner);
    // Fills the form job's information record; false when the printer's
    // information could not be read (the record then stays as it was).
    bool PrepareJobRecord(CJobInfoRecord& record, const std::u16string& documentName);

    const CJobInfoRecord& JobRecord() const { return record_; }
    bool Identified() const { return identified_; }

  protected:
    // The user-identification component and the account pop-up rules of the
    // start-of-job checks (seams for tests).
    virtual bool IsAccountingComponentInstalled();
    // The user's IDs from the component (user ID, password in its protected
    // form, account ID); false when it supplied none.
    virtual bool AskUserIdentification(HWND owner, std::u16string& user, std::u16string& password,
                                       std::u16string& account);
    virtual bool IsAccountPopupWanted(const char* jobKind);
    // The user-details dialog on the command's data manager: 2 when
    // cancelled (also when it cannot be shown).
    virtual INT_PTR ShowUserDetailsDialog(HWND owner);
    // The capability "CapSupport_DOKVIS", "UseDocumentMonitor" readable and
    // not "Off", and a monitor client that initialises.
    virtual bool IsDocumentMonitorWanted(IDeviceModelMgr* manager);

  private:
    IDataMgr* data_;
    HWND owner_;
    std::u16string path_;
    bool identified_ = false;
    CJobInfoRecord record_;
    WCHAR user_[33] = {};
    WCHAR password_[17] = {};
    WCHAR account_[33] = {};
};

}  // namespace Qzpf
