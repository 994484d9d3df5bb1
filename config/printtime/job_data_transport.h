// How the render data packet reaches the render plug-in when it cannot go by
// escape: in the print host process "splwow64", with a render side that has
// not started its job yet (the spooler renders it later), the packet is
// written here as the job's information file, or, where the spooler's side
// could not see such a file, carried by a small extra job (the data-carrier
// job) whose own render plug-in writes the file for the job it serves.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

// The printer is shared and on the network (PRINTER_INFO_5 carries both
// attributes); false when it cannot be read.
bool IsSharedNetworkPrinter(HANDLE printer);
// Whether this process may write the job-information file of a job on the
// printer itself: a printer that is not both shared and networked, or on
// Windows 6.0 or later one whose "EMFDespoolingSetting" is not set and that
// runs on no server with server feature 130.
bool CanWriteJobInfoFileFor(HANDLE printer);
// The management query for server feature 130 (COM initialised for it and
// uninitialised again); S_OK with `found`, or the query's failure.
HRESULT HasServerFeature130(bool& found);

// The job-information file name of a printer's job; S_OK or the failing step's code.
HRESULT GetJobInfoFileNameForJob(HANDLE printer, DWORD jobId, std::u16string& name);
// Sets "DocEventCreateJobType" to 1 in a whole DEVMODE (public part first,
// dmSize + dmDriverExtra bytes) through the private block after the core's
// part; S_OK only when the block was found and the setting written.
HRESULT SetDocEventCreateJobType(std::span<BYTE> devmode, HANDLE printer, int coreKind);
// Raises a job to priority 99 at an unspecified position.
HRESULT RaiseJobPriority(HANDLE printer, DWORD jobId);

// The data-carrier job of one served job.
class CDataCarrierJob {
  public:
    // `devmode`: the served job's DEVMODE (dmSize + dmDriverExtra bytes), copied.
    CDataCarrierJob(HANDLE printer, int coreKind, DWORD servedJobId, std::span<const BYTE> devmode);
    virtual ~CDataCarrierJob() = default;

    // Opens the carrier job, hands its render side the served job's file name
    // (QZDn) and the packet (QZDj), and closes the job. S_OK or E_FAIL.
    virtual HRESULT Send(std::span<const BYTE> packet);

  protected:
    // A printer DC of the printer with its document and a page started
    // (datatype "emf", the printer's name as document name); null on failure.
    HDC OpenDataCarrierJob(DWORD& jobId);
    HRESULT SendJobInfoFileData(HDC dc, std::span<const BYTE> packet);

  private:
    HANDLE printer_;
    int coreKind_;
    DWORD servedJobId_;
    std::vector<BYTE> devmode_;
};

// CreateDCW, StartDocW and StartPage of a carrier job; null (and no job) on failure.
HDC CreateDataCarrierDC(const std::u16string& printerName, const DEVMODEW* devmode, DWORD& jobId);
// EndPage, EndDoc, DeleteDC; E_FAIL when one of them failed.
HRESULT CloseDataCarrierDC(HDC dc);

}  // namespace Qzpf
