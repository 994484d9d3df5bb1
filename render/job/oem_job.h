// The job object's side of a document: the four document entries the hook
// table hands the core (StartDoc, StartPage, SendPage, EndDoc around the
// traced bodies), the data-carrier job that only carries the job-information
// file, the job strings and job-owner values of the job record, and the job
// header writer the settings bridge asks for the header and trailer texts.
#pragma once

#include <cstdint>
#include <string>

#include "framework/jobheader/render_escape_codes.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "render/settings/settings_bridge.h"

class COemPDEV;

// The job-strings block CopyJobInfoStrings fills (wide texts with terminators).
struct JOB_STRINGS {
    WCHAR hostName[261];
    WCHAR documentName[261];
    WCHAR ipAddress[16];
    WCHAR userName[257];
    WCHAR printerName[261];
};

// The 850-byte job-owner information record.
constexpr DWORD kJobOwnerRecordBytes = Qzpf::kJobOwnerRecordSize;

// 1 with the record's entries 5, 6, 2, 3 and 4 copied (an entry that does
// not fit its field leaves the field as it was); 0 without a job.
int CopyJobInfoStrings(COemPDEV* pdev, JOB_STRINGS* block);
// Entries 26-33 from the record; each text is read only up to the end of its
// field. False without a job, for another length or a null record.
bool SetJobOwnerInfo(COemPDEV* pdev, DWORD length, const BYTE* record);
void FreeAndClear(void** object);

// True when "pfsst_QJTF_SpecialPages" reads exactly "ON".
bool IsSpecialPagesTicketOn(Qzpf::IDeviceModelMgr* manager);

// Reads the job-information file of a job into the job (the escapes' side
// sets it); without one StartDoc reads nothing.
using JobInformationFileLoader = void (*)(COemPDEV* pdev, DWORD jobId);
void SetJobInformationFileLoader(JobInformationFileLoader loader);

// The document entries: `body` is the traced DDI body.
BOOL RunStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId,
                 BOOL (*body)(SURFOBJ*, LPWSTR, DWORD));
BOOL RunStartPage(SURFOBJ* surface, BOOL (*body)(SURFOBJ*));
BOOL RunSendPage(SURFOBJ* surface, BOOL (*body)(SURFOBJ*));
BOOL RunEndDoc(SURFOBJ* surface, FLONG flags, BOOL (*body)(SURFOBJ*, FLONG));
