// The document-event object of one printer handle: it keeps the DC's
// DEVMODE, binds it to a print-time settings model, talks to the render
// plug-in of the DC through the private escapes (announcement, the render
// side's DEVMODE and settings, the render data packet), fills the job's
// information record and sends it at the start of each job. The PostScript
// and Unidrv kinds find their private DEVMODE block each after their own
// core's part.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/printtime/ddm_interface.h"
#include "config/printtime/fax_cover_sheet_data.h"
#include "framework/jobheader/doc_event_gates.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"

namespace Qzpf {

class CDataMgr;
class CDeviceDescription_PlugIn;
class CRenderSendData;

// Exchange states of the conversation with the render plug-in.
inline constexpr BYTE kExchangeStart = 0;
inline constexpr BYTE kExchangeAnnounced = 1;
inline constexpr BYTE kExchangeRenderOwnJob = 2;
inline constexpr BYTE kExchangeRenderWaits = 3;

// Fax jobs of the host-based language stop at this many sheets.
inline constexpr LONG kFaxSheetLimit = 250;

class CDocEvent {
  public:
    CDocEvent(HANDLE printer, int coreKind);
    CDocEvent(const CDocEvent&) = delete;
    CDocEvent& operator=(const CDocEvent&) = delete;
    virtual ~CDocEvent();

    virtual INT Dispatch(INT event, HDC dc, ULONG inputSize, LPVOID input, ULONG outputSize,
                         LPVOID output, IUnknown* coreHelper);
    virtual INT OnCreateDCPre(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnCreateDCPost(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnResetDCPre(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnResetDCPost(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnStartDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnStartDocPost(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnStartPage(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnEndPage(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnEscape(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnAbortDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnEndDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnEndDocPost(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    virtual INT OnDeleteDC(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output);
    // Finds the plug-in's private block in the kept DEVMODE.
    virtual void LocatePrivateDevmode() = 0;
    // Bytes of the core driver's part at the start of the driver-extra area.
    virtual size_t GetCorePrivateSize(std::span<const BYTE> devmode) const = 0;
    // 1, or -1 when a step of the packet failed.
    virtual INT BuildRenderSendData();
    // The QZDm sub-code of the render DEVMODE fetch.
    virtual DWORD GetRenderDevmodeCode() const = 0;
    virtual INT AddExternalPrinterDataItem(CRenderSendData& packet);
    virtual INT AddJobInfoItem(CRenderSendData& packet);
    virtual bool CollectExternalPrinterData(std::vector<BYTE>& bytes);
    virtual INT AddFaxCoverSheetItem(CRenderSendData& packet);
    // 1 when the packet reached the render side, -1 when it did not.
    virtual INT SendRenderSendData(CRenderSendData& packet);
    virtual INT RunStartJobChecks();

    // Keeps a copy of the DEVMODE (dmSize + dmDriverExtra bytes, which must
    // lie within `size`); the kept size, or 0 when nothing was kept.
    DWORD KeepDevmode(const DEVMODEW* devmode, size_t size, bool keepPrivatePart);
    // 1, or -1 when the model's initialisation failed.
    INT ApplyToModel();
    // The render side's DEVMODE replaces the kept one.
    void FetchRenderDevmode(bool keepPrivatePart);
    // The render job's settings, once per job.
    void FetchRenderSettings();
    // Delivers the serialised packet by QZDj, as the job-information file or
    // through a data-carrier job; false when none of them did.
    bool SendJobData(std::span<const BYTE> packet);
    bool CanWriteJobInfoFileLocally();
    bool WriteJobInfoFile(std::span<const BYTE> packet);
    void PrepareJobInfo(DWORD jobId);
    void BuildDestinationText();
    INT ApplyUserDefaultOutputMethod();
    void RegisterDocumentMonitor();
    bool CheckStringCodeSetting(const std::string& setting);

    // What the job's events and tests read.
    HANDLE Printer() const { return printer_; }
    HDC Dc() const { return dc_; }
    int CoreKind() const { return coreKind_; }
    BYTE ExchangeState() const { return exchangeState_; }
    DWORD JobId() const { return jobId_; }
    bool JobStarted() const { return jobStarted_; }
    bool FaxSheetLimitExceeded() const { return faxSheetLimitExceeded_; }
    LONG PageCount() const { return pageCount_; }
    // The kept DEVMODE's dmSize + dmDriverExtra bytes (the copy behind them
    // holds at least a whole public part).
    std::span<BYTE> KeptBytes() { return {keptDevmode_.data(), keptSize_}; }
    std::span<BYTE> PrivateBlock() const { return privateBlock_; }
    CDeviceModelMgr& Model() { return model_; }
    CJobInfoRecord& JobInfo() { return jobInfo_; }
    FaxCoverSheetData& FaxCover() { return faxCover_; }
    // The job type settled at STARTDOC (entry 17 of the job information).
    const std::string& JobType() const { return jobType_; }
    bool JobTypeLocked() const { return jobTypeLocked_; }
    // The direct-fax program (ENDDOC of a fax job over the sheet limit): 1
    // when started, -1 when none is configured.
    virtual INT LaunchDirectFaxProgram();

  protected:
    // The start-of-job checks, prompts and pop-up programs
    // (start_job_checks.cpp). The job type, settled and stored; false when
    // "JobType" cannot be read (the job then prints as normal printing).
    virtual bool DetermineJobType();
    void StoreJobType();
    virtual INT RunAccountAndMailboxChecks();
    // A form registration to a shared network printer asks first; false
    // when the job is not to go on.
    virtual bool CheckFormRegistration();
    virtual INT LaunchManualDuplexProgram();
    virtual bool OpenAccountingWebPage();
    // The user-details dialog's answer (IDOK, IDCANCEL; IDCANCEL without a dialog).
    virtual int ShowUserDetailsDialog(CDataMgr& data, HWND owner);
    // 1 when the fax destinations were taken.
    virtual int RunFaxDialog(CDataMgr& data, HWND owner, bool& cancelled);
    // The user the accounting web page is opened for.
    std::u16string GetWebPageUser();
    // The document-monitor client can be initialised (a session opened and
    // closed again).
    virtual bool IsDocumentMonitorAvailable();

    // "DocEventCreateJobType" as an integer; false when it cannot be read.
    bool ReadCreateJobType(LONG& value);
    bool IsPrintHost();
    // The feature reads exactly `option`.
    bool IsFeatureOptionEqual(const std::string& feature, const std::string& option);
    void SetPrivateBlock(std::span<BYTE> block) { privateBlock_ = block; }
    void FollowKeptDevmode();

    std::span<BYTE> privateBlock_;
    std::vector<BYTE> keptDevmode_;
    size_t keptSize_ = 0;
    HANDLE printer_;
    HDC dc_ = nullptr;
    CDeviceDescription_PlugIn* description_ = nullptr;
    CDeviceModelMgr model_;
    IUnknown* coreHelper_ = nullptr;
    bool jobStarted_ = false;
    bool renderDevmodeFetched_ = false;
    bool refetchAtNextPage_ = false;
    bool jobTypeLocked_ = false;
    std::string jobType_;
    bool faxSheetLimitExceeded_ = false;
    BYTE exchangeState_ = kExchangeStart;
    BYTE hostTest_ = 0;
    int coreKind_;
    CJobInfoRecord jobInfo_;
    // The user-identification server's answer (start_job_checks.cpp): user ID
    // (33 units), password (17, protected as the job carries it), account ID
    // (33); `identifiedByServer_` marks it supplied.
    WCHAR userData_[83] = {};
    bool identifiedByServer_ = false;
    FaxCoverSheetData faxCover_;
    DWORD jobId_ = 0;
    bool modelBound_ = false;
    bool renderSettingsFetched_ = false;
    std::unique_ptr<CDdmInterface> request_;
    LONG pageCount_ = 0;
};

// The PostScript kind also sends each page's print-time watermark as
// PostScript text for the PostScript core's injection points.
class CHeaderFooterJob;
class CPSWatermarkJob;

class CDocEventPS : public CDocEvent {
  public:
    explicit CDocEventPS(HANDLE printer);
    ~CDocEventPS() override;
    void LocatePrivateDevmode() override;
    size_t GetCorePrivateSize(std::span<const BYTE> devmode) const override;
    DWORD GetRenderDevmodeCode() const override;
    // A new document starts its pages at index 0 (and defines its own
    // watermark procedure at its first page).
    INT OnStartDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) override;
    INT OnStartPage(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) override;

    // The page's watermark texts and its header and footer by QZDo; true
    // when anything was sent.
    bool SendPageWatermark();
    // The printable area {x0, y0, x1, y1} of the kept DEVMODE's paper, in
    // micrometres; false when the paper or its area cannot be read.
    bool GetJobImageableArea(LONG (&rect)[4]);
    WORD PageIndex() const { return pageIndex_; }

  private:
    // The "PaperSize" option the kept DEVMODE holds.
    bool ReadJobPaper(std::string& paper);
    // The page's header and footer as PostScript on the page `job` describes
    // (empty when no item is on).
    std::string PageHeaderFooter(CPSWatermarkJob& job, SHORT resolution);

    WORD pageIndex_ = 0;
    std::u16string documentName_;
    std::unique_ptr<CHeaderFooterJob> headerFooter_;
    // The body of the watermark procedure this document defined.
    std::string procedure_;
};

// The Unidrv kind: config/printtime/doc_event_pclzlt.h.
}  // namespace Qzpf
