// The outside document-monitor client: its API library, found through the
// registry and loaded at run time into one process-wide table of entry points
// with a count of open sessions, and CDokvisJobClient, which opens a session
// for one job, takes a job ID and a client ID from the library, hands it the
// job's description records and asks it to show its monitor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;
class CJobInfoRecord;

// True exactly when the description's global attribute "*<name>:" is "True".
bool HasDescriptionCapability(IDeviceModelMgr* manager, const char* name);

// Loads this plug-in's own module file once more so that it stays loaded
// (the extra reference is never released).
bool KeepModuleLoaded();

// The loader: each answers 0 when the library or the entry point is not bound.
uintptr_t InitializeDokvis(int startFlag);
int UnInitializeDokvis(uintptr_t handle);
int ExecDokvis(uintptr_t handle);
// Write a text of at most 63 characters and its terminator into 64 bytes.
int CreateJobId(uintptr_t handle, char* buffer);
int CreateClientId(uintptr_t handle, char* buffer);
// `jobBlock` is a job block followed by its job-detail records.
int SetDokvisData(uintptr_t handle, const BYTE* jobBlock);

// The job block's and the flat record's 4-byte record fields hold a token for
// the record they point to, valid while the record is being handed over:
// the library's side of this process finds the record through it.
uint32_t RegisterDokvisRecord(const BYTE* record);
const BYTE* ResolveDokvisRecord(uint32_t token);
void ReleaseDokvisRecord(uint32_t token);

#pragma pack(push, 4)
struct DokvisJobBlock {
    DWORD size;          // 600
    DWORD detailCount;   // job-detail records that follow: 1
    DWORD kind;          // 3
    DWORD style;         // 11
    CHAR port[260];      // record entry 7
    CHAR printer[256];   // record entry 4
    CHAR user[64];       // record entry 3
    DWORD detailRecord;  // token of the job-detail block
};
struct DokvisJobDetail {
    DWORD size;  // 812
    DWORD jobKind;
    DWORD sendTime;  // seconds since 1970
    CHAR port[260];
    CHAR jobId[64];
    CHAR document[260];  // record entry 2
    CHAR faxLine1[32];   // record entry 23
    CHAR faxLine2[32];   // record entry 24
    DWORD staple;
    DWORD delaySeconds;  // delayed print (kind 5)
    BYTE reserved[64];
    CHAR destination[80];  // record entry 11
};
#pragma pack(pop)
static_assert(sizeof(DokvisJobBlock) == 600);
static_assert(offsetof(DokvisJobBlock, printer) == 276);
static_assert(offsetof(DokvisJobBlock, user) == 532);
static_assert(offsetof(DokvisJobBlock, detailRecord) == 596);
static_assert(sizeof(DokvisJobDetail) == 812);
static_assert(offsetof(DokvisJobDetail, jobId) == 272);
static_assert(offsetof(DokvisJobDetail, document) == 336);
static_assert(offsetof(DokvisJobDetail, faxLine1) == 596);
static_assert(offsetof(DokvisJobDetail, staple) == 660);
static_assert(offsetof(DokvisJobDetail, destination) == 732);

// Job kinds of the job-detail block.
inline constexpr DWORD kDokvisNormal = 0, kDokvisFax = 1, kDokvisSecure = 3, kDokvisSample = 4,
                       kDokvisDelayed = 5, kDokvisFaxWithLines = 6, kDokvisForm = 8,
                       kDokvisMailbox = 9;

class CDokvisJobClient {
  public:
    CDokvisJobClient();
    virtual ~CDokvisJobClient();
    CDokvisJobClient(const CDokvisJobClient&) = delete;
    CDokvisJobClient& operator=(const CDokvisJobClient&) = delete;

    void Reset();
    // Opens a session and takes the job and client IDs; false (and closed) on failure.
    bool Open();
    // Opens and fills the records from the job's record and settings; the
    // client ID text "client.job" goes into the record's entry 10.
    bool Start(CJobInfoRecord* record, IDeviceModelMgr* manager);
    bool SendData();
    bool ShowMonitor();
    void Release();

    void SetDocumentName(const char* text);
    void SetPrinterName(const char* text);
    void SetUserName(const char* text);
    void SetPortName(const char* text);
    void SetOutputDestination(const char* text);
    void SetFaxLine1(const char* text);
    void SetFaxLine2(const char* text);

    const DokvisJobBlock& JobBlock() const { return blocks_.job; }
    const DokvisJobDetail& JobDetail() const { return blocks_.detail; }
    const char* ClientId() const { return clientId_; }
    bool IsOpen() const { return handle_ != 0; }
    WORD DelayedPrintTime() const { return delayedTime_; }

  private:
    struct Blocks {
        DokvisJobBlock job;
        DokvisJobDetail detail;
    };
    static_assert(offsetof(Blocks, detail) == 600);

    uintptr_t handle_ = 0;
    Blocks blocks_{};
    char clientId_[64] = {};
    bool dataSent_ = false;
    WORD delayedTime_ = 0;  // hour * 256 + minute
    uint32_t token_ = 0;
};

}  // namespace Qzpf
