/*
 * Answers whether a job information file may be written for a printer, and carries a render packet
 * to a printer inside a small extra print job. Send drives the second path: it marks a copy of the
 * served job's DEVMODE, starts a document on a new printer DC, raises that job's priority, sends
 * the served job's file name and then the packet, and closes the DC. Two job ids are in play: the
 * served job's names the file, the carrier's is used for the priority. Send does not consult
 * CanWriteJobInfoFileFor, so that choice is the caller's.
 */
#include "config/printtime/job_data_transport.h"

#include <cstring>

#include "config/printtime/render_escapes.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/job_info_file.h"
#include "framework/devmode/private_devmode.h"
#include "framework/model/dm_lite_access.h"
#include "framework/model/os_helpers.h"
#include "framework/util/printer_data.h"
#include "framework/util/spooler_info.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/com/com_init.h"
#include "platform/com/com_memory.h"
#include "platform/com/server_features.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

constexpr DWORD kServerFeatureId = 130;
constexpr DWORD kCarrierJobPriority = 99;

}  // namespace

bool IsSharedNetworkPrinter(HANDLE printer) {
    CPrinterInfoBuffer info(printer, 5);
    if (!info.Refresh() || !info.GetInfo5()) return false;
    const DWORD both = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    // Both bits must be set; a printer that is only shared, or only a network one, gives false.
    return (info.GetInfo5()->Attributes & both) == both;
}

// A printer whose attributes cannot be read is not refused at once: it goes through the same
// further checks as a shared network printer.
bool CanWriteJobInfoFileFor(HANDLE printer) {
    CPrinterInfoBuffer info(printer, 5);
    if (info.Refresh() && info.GetInfo5()) {
        const DWORD both = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
        if ((info.GetInfo5()->Attributes & both) != both) return true;
    }
    if (!IsWindowsVistaOrLater()) return false;
    DWORD despooling = 0;
    // A setting that cannot be read counts as not set, so only a nonzero value that was read
    // refuses here.
    if (GetPrinterDataDword(printer, u"", u"EMFDespoolingSetting", despooling) && despooling != 0)
        return false;
    bool found = false;
    // A failed query leaves the answer unknown, and that is treated as a refusal.
    if (FAILED(HasServerFeature130(found))) {
        OutputDebugStringW(u"WMI interface called failed.");
        return false;
    }
    return !found;
}

HRESULT HasServerFeature130(bool& found) {
    found = false;
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A failed initialisation, such as on a thread that is already single-threaded for COM, must
    // not be paired with CoUninitialize, hence the early return.
    if (FAILED(init)) return init;
    const HRESULT hr = qz::QueryServerFeature(kServerFeatureId, &found);
    // Runs whether or not the query succeeded; S_FALSE from CoInitializeEx also needs this
    // matching call.
    CoUninitialize();
    return hr;
}

HRESULT GetJobInfoFileNameForJob(HANDLE printer, DWORD jobId, std::u16string& name) {
    CJobInfo job(printer, jobId, 1);
    if (!job.Refresh() || !job.GetInfo1()) return E_FAIL;
    CJobInfoFileName fileName;
    const HRESULT hr = fileName.SetJobInfo(*job.GetInfo1());
    if (FAILED(hr)) return hr;
    return fileName.GetFileName(name);
}

HRESULT SetDocEventCreateJobType(std::span<BYTE> devmode, HANDLE printer, int coreKind) {
    // Kind 1 selects the PostScript core and kinds 2 to 4 Unidrv; any other kind leaves -1 and
    // fails before the DEVMODE is touched.
    int core = -1;
    if (coreKind == 1) core = kCorePostScript;
    if (coreKind >= 2 && coreKind <= 4) core = kCoreUnidrv;
    if (core < 0) return E_FAIL;
    const std::span<BYTE> block = FindPrivateDevmodeBytes(devmode, core);
    if (block.empty()) return E_FAIL;
    CDeviceDescription_PlugIn* description = CDQDSingleton::GetInstance()->GetDescription(printer);
    if (!description) return E_FAIL;
    CDMLiteAccess access(printer, description, reinterpret_cast<DEVMODEW*>(devmode.data()), block,
                         nullptr);
    if (!access.LoadFeatureLists(false)) return E_FAIL;
    return access.SetOptionInt("DocEventCreateJobType", 1) == S_OK ? S_OK : E_FAIL;
}

HRESULT RaiseJobPriority(HANDLE printer, DWORD jobId) {
    CJobInfo job(printer, jobId, 1);
    if (!job.Refresh() || !job.GetInfo1()) return E_FAIL;
    // A shallow copy: its string pointers still belong to the buffer of `job`, which must live
    // until SetJobW returns.
    JOB_INFO_1W info = *job.GetInfo1();
    info.Priority = kCarrierJobPriority;
    info.Position = 0;
    return SetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(&info), 0) ? S_OK : E_FAIL;
}

HDC CreateDataCarrierDC(const std::u16string& printerName, const DEVMODEW* devmode, DWORD& jobId) {
    jobId = 0;
    HDC dc = CreateDCW(u"WINSPOOL", printerName.c_str(), nullptr, devmode);
    if (!dc) return nullptr;
    DOCINFOW info{sizeof(DOCINFOW), printerName.c_str(), nullptr, u"emf", 0};
    const int job = StartDocW(dc, &info);
    // StartDocW gives a job id above zero or an error, and jobId is set only once the page has
    // started too. On failure the DC is deleted here, so the caller has nothing to close.
    if (job <= 0 || StartPage(dc) <= 0) {
        DeleteDC(dc);
        return nullptr;
    }
    jobId = static_cast<DWORD>(job);
    return dc;
}

HRESULT CloseDataCarrierDC(HDC dc) {
    // Each step runs even when an earlier one failed, so the DC is deleted in every case; the
    // results are judged together afterwards.
    const bool pageEnded = EndPage(dc) > 0;
    const bool docEnded = EndDoc(dc) > 0;
    if (!DeleteDC(dc) || !pageEnded || !docEnded) return E_FAIL;
    return S_OK;
}

CDataCarrierJob::CDataCarrierJob(HANDLE printer, int coreKind, DWORD servedJobId,
                                 std::span<const BYTE> devmode)
    : printer_(printer),
      coreKind_(coreKind),
      servedJobId_(servedJobId),
      devmode_(devmode.begin(), devmode.end()) {}

HDC CDataCarrierJob::OpenDataCarrierJob(DWORD& jobId) {
    jobId = 0;
    if (devmode_.size() < sizeof(DEVMODEW)) return nullptr;
    // The setting goes into a copy, so devmode_ keeps the bytes given to the constructor and a
    // later Send starts from them again.
    std::vector<BYTE> copy = devmode_;
    if (FAILED(SetDocEventCreateJobType(copy, printer_, coreKind_))) return nullptr;
    CPrinterInfoBuffer info(printer_, 4);
    if (!info.Refresh() || !info.GetInfo4() || !info.GetInfo4()->pPrinterName) return nullptr;
    const std::u16string name(qz::WView(info.GetInfo4()->pPrinterName));
    HDC dc = CreateDataCarrierDC(name, reinterpret_cast<const DEVMODEW*>(copy.data()), jobId);
    // The result is ignored: a job left at its old priority still carries the data.
    if (dc) RaiseJobPriority(printer_, jobId);
    return dc;
}

HRESULT CDataCarrierJob::SendJobInfoFileData(HDC dc, std::span<const BYTE> packet) {
    std::u16string name;
    if (FAILED(GetJobInfoFileNameForJob(printer_, servedJobId_, name))) return E_FAIL;
    if (!SendJobInfoFileName(dc, name)) return E_FAIL;
    return SendRenderPacket(dc, packet) ? S_OK : E_FAIL;
}

HRESULT CDataCarrierJob::Send(std::span<const BYTE> packet) {
    if (packet.empty()) return E_FAIL;
    DWORD jobId = 0;
    HDC dc = OpenDataCarrierJob(jobId);
    if (!dc) return E_FAIL;
    const HRESULT sent = SendJobInfoFileData(dc, packet);
    // The carrier is closed even after a failed send, and a failed close turns a successful send
    // into E_FAIL.
    return SUCCEEDED(CloseDataCarrierDC(dc)) ? sent : E_FAIL;
}

}  // namespace Qzpf
