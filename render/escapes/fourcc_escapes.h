// The escapes whose numbers spell four letters (QZDj, QZDl, QZDm, QZDn and
// QZPV, and QUERYESCSUPPORT for them) between the configuration plug-in and
// this plug-in: answered before the DrvEscape body, which gets every escape
// answered 0 here. Also the job-information file a job of another process
// leaves in the user's temporary folder. Escape inputs come from any
// application on the device context: every size is checked before a read.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/com/print_oem_uni.h"
#include "platform/gdi/ddi.h"

namespace Qzpf {
class IDeviceModelMgr;
}
class COemPDEV;
class COemJob;

// The packet and job-information file sizes this side takes at most.
constexpr DWORD kMaxJobInfoFileSize = 1u << 24;

// Made on the stack for each escape; keeps no state.
class COemEscapeHandler {
  public:
    virtual ~COemEscapeHandler() = default;
    // The answer of a FourCC escape (1 done, -1 refused, or the answer of
    // QZDm), or 0: not handled here. 0 without a surface or PDEV object.
    virtual LONG Dispatch(SURFOBJ* surface, ULONG escape, ULONG inSize, const void* in,
                          ULONG outSize, void* out);
    // QUERYESCSUPPORT: 1 for QZPV, QZDj, QZDm, QZDl and QZDn, else 0.
    virtual LONG QuerySupport(ULONG inSize, const void* in);
    virtual LONG OnSetSettings(COemPDEV* pdev, ULONG inSize, const void* in);
    virtual LONG OnJobData(COemPDEV* pdev, SURFOBJ* surface, ULONG inSize, const void* in,
                           ULONG outSize, void* out);
    virtual LONG OnQuery(PDEVOBJ pdevobj, COemPDEV* pdev, ULONG inSize, const void* in,
                         ULONG outSize, void* out);
    virtual LONG OnAnnounce(COemPDEV* pdev, ULONG inSize, const void* in);
    virtual LONG OnOpenJobInfoFile(COemPDEV* pdev, ULONG inSize, const void* in);
    virtual LONG OnUnsupported() { return 0; }
    // True when `value` occurs in the list ended by 0.
    virtual bool IsInList(DWORD value, const DWORD* list) const;
};

// The job-information file of a job: found from the spooler's record of the
// job, read whole, applied as a render data packet and deleted.
class COemJobInfoFile {
  public:
    virtual ~COemJobInfoFile() = default;
    // GetPath with the PDEV object's printer, then ReadAndApply; true when the
    // read answered 0 or more.
    virtual bool LoadForJob(PDEVOBJ pdevobj, DWORD jobId, SURFOBJ* surface);
    // The file's path in the user's temporary folder; false when the job, its
    // file name or the folder cannot be had.
    virtual bool GetPath(HANDLE printer, DWORD jobId, std::u16string& path);
    // 0 when there is no readable file; the file's size once it was read whole
    // (and then deleted); -1 when it could not be opened, was larger than
    // kMaxJobInfoFileSize (deleted), or could not be read whole (kept).
    virtual LONG ReadAndApply(Qzpf::IDeviceModelMgr* manager, COemJob* job,
                              const std::u16string& path, SURFOBJ* surface);
};

// The document start's loader of the job-information file (see
// SetJobInformationFileLoader).
void LoadJobInformationFile(COemPDEV* pdev, DWORD jobId);
