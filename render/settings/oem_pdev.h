// The render plug-in's PDEV object: one per device context the Unidrv core
// enables, handed back by the core in every PDEVOBJ. It joins the settings
// framework (a device model manager bound to the document's public and
// private DEVMODE) and the render code's device record (RENDER_PDEV), and
// carries the document's job object and the announcement state of the
// configuration plug-in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/com/print_core_helpers.h"
#include "platform/com/print_oem_uni.h"
#include "render/host/render_pdev.h"
#include "render/settings/settings_bridge.h"

namespace Qzpf {
class IDeviceModelMgr;
class CDeviceDescription_PlugIn;
class CDeviceModelMgrDdm;
class CQzFile;
}  // namespace Qzpf

// The document's job object. The document entries fill it; the PDEV object
// only owns it and moves it to a new PDEV object at ResetPDEV.
class COemJob {
  public:
    virtual ~COemJob() = default;
    // Applies NUL-separated narrow name/value pairs to the manager (only those
    // of features that travel as external printer data) and keeps them
    // (record buffer 2); true.
    virtual bool ApplySettingsBlob(Qzpf::IDeviceModelMgr* manager, DWORD length, const BYTE* bytes);
    // Runs the render DrvEscape body with escape 0x5007 and the bytes; true
    // when the body answers 1, false for a null surface.
    virtual bool ForwardEscape(SURFOBJ* surface, DWORD length, const BYTE* bytes);
    // Applies the items of a render data packet to this job (see
    // fourcc_escapes.h); the packet size when every item applied, else -1.
    virtual LONG ApplyJobInfoRecords(Qzpf::IDeviceModelMgr* manager, DWORD size, const BYTE* packet,
                                     SURFOBJ* surface);

    // True once the first page of the job has started.
    bool pageStarted = false;
    // Record buffer 2: the job's settings as NUL-separated name/value texts.
    std::vector<BYTE> settingsBuffer;
    // The job-information record and marking data the settings bridge reads.
    RENDER_JOB_RECORD record;
    // The status block of packet item 8200 for escape 0x5029 (empty when none).
    std::vector<BYTE> statusBlock;
    uint32_t statusEscape = 0;
};

// PDEV states.
constexpr DWORD kPdevStateNone = 0;
constexpr DWORD kPdevStateAnnounced = 1;         // the configuration plug-in announced itself
constexpr DWORD kPdevStateStartedAnnounced = 2;  // StartDoc after an announcement
constexpr DWORD kPdevStateStartedAlone = 3;      // StartDoc without one

// The abstract base: job, job-information file, state and the private DEVMODE copy.
class COemPDEVBase {
  public:
    COemPDEVBase();
    COemPDEVBase(const COemPDEVBase&) = delete;
    COemPDEVBase& operator=(const COemPDEVBase&) = delete;
    virtual ~COemPDEVBase();

    // The private DEVMODE copy (empty when none is held).
    virtual std::vector<BYTE>& GetPrivateDevmode() { return privateDevmode_; }
    virtual COemJob* GetJob() { return job_.get(); }
    virtual bool TakeOver(COemPDEVBase* old) = 0;
    virtual bool StorePrivateDevmode(const BYTE* block) = 0;
    virtual Qzpf::CDeviceModelMgrDdm* GetDeviceModelMgr() = 0;
    virtual bool UpdatePrivateDevmode(const BYTE* block) = 0;

    void SetJob(std::unique_ptr<COemJob> job) { job_ = std::move(job); }
    std::unique_ptr<COemJob> ReleaseJob() { return std::move(job_); }

    DWORD state = kPdevStateNone;
    DWORD dataCarrier = 0;  // 1 for a data-carrier job
    HANDLE printer = nullptr;
    std::unique_ptr<Qzpf::CQzFile> jobInfoFile;
    std::u16string jobInfoFilePath;  // where jobInfoFile was opened

  protected:
    std::unique_ptr<COemJob> job_;
    std::vector<BYTE> privateDevmode_;
};

class COemPDEV : public COemPDEVBase {
  public:
    COemPDEV();
    ~COemPDEV() override;

    bool TakeOver(COemPDEVBase* old) override;
    bool StorePrivateDevmode(const BYTE* block) override;
    Qzpf::CDeviceModelMgrDdm* GetDeviceModelMgr() override { return manager_.get(); }
    bool UpdatePrivateDevmode(const BYTE* block) override;

    // The slots above with the bytes readable at `block`: a block shorter
    // than the private size is refused.
    bool StorePrivateDevmodeBounded(const BYTE* block, size_t available);
    bool UpdatePrivateDevmodeBounded(const BYTE* block, size_t available);
    // Creates the manager when the object has none.
    Qzpf::CDeviceModelMgrDdm* EnsureDeviceModelMgr();

    Qzpf::CDeviceDescription_PlugIn* description = nullptr;  // the cache's; not owned
    RENDER_PDEV* renderPdev = nullptr;  // made by DrvEnablePDEV, freed by DrvDisablePDEV
    std::string applicationColour;
    // The device family of this printer, decided at each set-up of its record
    // ("pfsst_DevicePF" "Brillen", "pfsst_OEM" "Pellor"). Kept per PDEV so
    // that one printer's family never decides another printer's job.
    bool brillenFamily = false;
    bool pellorOem = false;

  private:
    std::unique_ptr<Qzpf::CDeviceModelMgrDdm> manager_;
};

// The surface values GetPDEVAdjustment answers, computed once per PDEV.
struct PDEV_ADJUSTMENT_CACHE {
    int32_t valid = 0;
    int32_t printableWidth = 0;
    int32_t printableHeight = 0;
    int32_t paperWidth = 0;
    int32_t paperHeight = 0;
};

// The EnablePDEV body: the new PDEV object (also when its record could not be
// made), or null for a null PDEVOBJ or when it cannot be allocated.
COemPDEV* CreatePdevObject(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                           ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                           DRVENABLEDATA* data, IPrintCoreHelperUni* coreHelper,
                           PDEV_ADJUSTMENT_CACHE* cache);
// The ResetPDEV worker.
BOOL ResetPdevObject(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj);
// The surface-size computation of GetPDEVAdjustment; fills the cache on success.
int ComputePdevAdjustmentValues(PDEVOBJ pdevobj, HANDLE hdev, HANDLE printer,
                                IPrintCoreHelperUni* coreHelper, int32_t* printableWidth,
                                int32_t* printableHeight, SIZEL* paperSize,
                                PDEV_ADJUSTMENT_CACHE* cache);
void CaptureApplicationColor(COemPDEV* pdev);
bool IsRawOnlyPrinter(HANDLE printer);
// The print-host process rules of EnablePDEV ("splwow64"); false elsewhere.
bool IsPrintHostProcess();
BOOL ApplyApplicationOverrides(Qzpf::CDeviceModelMgrDdm* manager);
void RunDevmodeAgreementPass(Qzpf::CDeviceModelMgrDdm* manager);

// The device family of the record's printer (kept with its PDEV object).
bool IsBrillenFamily(const RENDER_PDEV* pdev);
bool IsPellorOem(const RENDER_PDEV* pdev);

// PDEVOBJ -> PDEV object -> record; null when a link is missing.
COemPDEV* GetPdevObject(PDEVOBJ pdevobj);
RENDER_PDEV* GetRenderPdev(PDEVOBJ pdevobj);
// A device surface's record (its dhpdev is the core's PDEVOBJ).
RENDER_PDEV* GetRenderPdev(SURFOBJ* surface);

// The process-wide lock of the PDEV objects' private DEVMODE copies.
void EnterPdevLock();
void LeavePdevLock();
