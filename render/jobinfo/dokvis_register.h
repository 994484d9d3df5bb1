// Registration of render jobs with the outside document-monitor client: the
// job's description records (a 600-byte request and an 812-byte job record)
// are filled from the render device record and handed to the client, whose
// client and job IDs come back as the job's ID text. The client's loader is
// the shared job services'; this code reaches it through DokvisClient.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

struct RENDER_PDEV;

// The document-monitor client's entry points as the shared job services bind
// them. Each answers 0 when not bound.
class DokvisClient {
  public:
    virtual ~DokvisClient() = default;
    // The session handle, or 0 when the client is missing or fails.
    virtual uintptr_t Initialize(int flag) = 0;
    virtual int UnInitialize(uintptr_t handle) = 0;
    virtual int Exec(uintptr_t handle) = 0;
    // Write a text of at most 63 characters and its NUL into a 64-byte buffer.
    virtual int CreateClientId(uintptr_t handle, char* buffer) = 0;
    virtual int CreateJobId(uintptr_t handle, char* buffer) = 0;
    // The 600-byte request record (its job-record field a token, see below).
    virtual int SetVdmData(uintptr_t handle, const uint8_t* request) = 0;
};

// The client the render side uses (null: none installed).
void SetDokvisClient(DokvisClient* client);
DokvisClient* GetDokvisClient();

// The request record keeps the job record in a 4-byte field: it holds a
// token the client resolves, valid while the request is being handed over.
uint32_t RegisterDokvisJobRecord(const uint8_t* record);
const uint8_t* ResolveDokvisJobRecord(uint32_t token);
void ReleaseDokvisJobRecord(uint32_t token);

constexpr size_t kDokvisJobRecordSize = 812;
constexpr size_t kDokvisRequestSize = 600;

// Statuses of a registration.
constexpr int DOKVIS_OK = 1;
constexpr int DOKVIS_FAILED = 3;
constexpr int DOKVIS_TOO_LONG = 5;
constexpr int DOKVIS_MISSING = 6;
constexpr int DOKVIS_BAD_KIND = 7;

// A fax destination of the job's destination store.
struct FAX_DESTINATION {
    int32_t kind = 0;
    std::u16string name;
    std::u16string number;
};
class FaxDestinationStore {
  public:
    virtual ~FaxDestinationStore() = default;
    virtual bool GetEntry(uint32_t index, FAX_DESTINATION* out) = 0;
};

struct DOKVIS_JOB_REQUEST {
    HMODULE resources = nullptr;
    HANDLE printer = nullptr;
    bool fax = false;
    std::u16string userName;
    std::u16string documentName;
    std::u16string printerName;  // empty: asked of the spooler
    std::u16string portName;
    FaxDestinationStore* destinations = nullptr;
    uint32_t destinationIndex = 0;
    uint32_t destinationCount = 0;
};

// 1 when the client is installed and answers (asked and released again).
int IsDokvisAvailable();
// 6 without a handle; 1 when the monitor program started and the session
// was released, else 3.
int StartDokvisAndRelease(uintptr_t handle);
int ReleaseDokvis(uintptr_t handle);

// Fills the records from the request and the record's settings and registers
// the job: 1 with the ID text in `id` (64 bytes) and the session in
// *handle, 0 otherwise.
int BuildDokvisJobRequest(const DOKVIS_JOB_REQUEST& request, RENDER_PDEV* pdev, char* id,
                          uintptr_t* handle);

// The registration itself (texts in the ANSI code page); its status.
struct DOKVIS_TEXTS {
    std::string portName, printerName, documentName, userName, output, fax1, fax2;
    uint8_t delay[2] = {};  // hour, minute of a delayed job
};
int RegisterDokvisJob(uintptr_t* handle, char* id, int kind, int printOption, int jobKind,
                      const DOKVIS_TEXTS& texts);

// The two fax texts of destination `index` (each at most 31 bytes and a NUL).
int BuildFaxDestinationTexts(const DOKVIS_JOB_REQUEST& request, std::string* first,
                             std::string* second);
