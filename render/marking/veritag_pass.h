// The end-of-job marking pass: when anti-copy marking is in force the job is
// stored whole, and at its end it goes through the outside marking module
// once for each marked copy, each copy with the registration text the
// document monitor gives it, and each marked result out as its own output.
// The module's binding and the job's outputs are the render core's,
// reached through MarkingServices.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

struct RENDER_PDEV;

class MarkingServices {
  public:
    virtual ~MarkingServices() = default;
    // The marking module's binding; each answers 1 on success.
    virtual int IsVeritagUsable(RENDER_PDEV* pdev, const std::u16string& modulePath) = 0;
    virtual int OpenVeritag(const std::u16string& pathText, const std::u16string& modulePath,
                            int pdlKind, uintptr_t* handle) = 0;
    virtual int GetVeritagCopyCount(uintptr_t handle, uint32_t* count) = 0;
    virtual int CreateVeritagSettings(uintptr_t handle, RENDER_PDEV* pdev, void** settings) = 0;
    virtual int LetVeritagTakeSettings(HWND window, uintptr_t handle, void* settings) = 0;
    virtual int CommitVeritagSettings(uintptr_t handle, void* settings) = 0;
    virtual int SetVeritagPageInfo(uintptr_t handle, int kind, RENDER_PDEV* pdev) = 0;
    // -11 when the copy number exceeds the module's count.
    virtual int AddVeritagMarks(uintptr_t handle, uint32_t copy, const std::u16string& source,
                                const std::u16string& output, const char* monitorText) = 0;
    virtual int FreeVeritagSettings(void* settings) = 0;
    virtual int CloseVeritag(uintptr_t handle) = 0;
    // The job: its information strings into the record (non-zero on
    // success) and its outputs (0 or -1).
    virtual int CopyJobInfoStrings(RENDER_PDEV* pdev) = 0;
    virtual int StartCopyOutput(RENDER_PDEV* pdev) = 0;
    virtual int WriteJobOutputData(RENDER_PDEV* pdev, uint32_t length, const uint8_t* bytes) = 0;
    virtual int EndCopyOutput(RENDER_PDEV* pdev, bool succeeded) = 0;
};

constexpr uint32_t kMarkedCopyBlock = 32768;

int RunVeritagPass(RENDER_PDEV* pdev);
// A marking handle (0 for none).
uintptr_t OpenVeritagHandle(RENDER_PDEV* pdev);
int ApplyVeritagSettings(RENDER_PDEV* pdev, uintptr_t handle);
int MarkAndSendCopies(uintptr_t handle, uint32_t copies, const std::u16string& storedJob,
                      RENDER_PDEV* pdev);
// The registration text of copy `index` (0-based): a ready table's entry, the
// job's own registration for the first copy, else a new registration (its
// session in *monitor). Empty when there is none.
std::string GetCopyMonitorText(uint32_t index, RENDER_PDEV* pdev, uintptr_t* monitor);
// Starts the monitor program (succeeded) or releases the registration; 0,
// or -1 when that fails. The handle is cleared.
int EndCopyMonitorText(uintptr_t* monitor, bool succeeded);
