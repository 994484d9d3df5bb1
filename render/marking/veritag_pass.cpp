#include "render/marking/veritag_pass.h"

#include <cstring>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"
#include "render/jobinfo/dokvis_register.h"

namespace {

MarkingServices* Marking(RENDER_PDEV* pdev) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    return state ? state->marking : nullptr;
}

int32_t Item(RENDER_PDEV* pdev, uint32_t item) {
    int32_t v = 0;
    return pdev->core && pdev->core->GetSettingItem(item, &v) == 0 ? v : 0;
}

// Sends the marked file as one output; false on any failure.
bool SendMarkedFile(RENDER_PDEV* pdev, MarkingServices* m, const std::u16string& path,
                    uint32_t copies, std::vector<uint8_t>& buffer) {
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = copies <= 1 || m->StartCopyOutput(pdev) == 0;
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), kMarkedCopyBlock, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got > 0 && m->WriteJobOutputData(pdev, got, buffer.data()) != 0) ok = false;
        if (got < kMarkedCopyBlock) break;
    }
    if (m->EndCopyOutput(pdev, ok) != 0) ok = false;
    CloseHandle(file);
    return ok;
}

}  // namespace

int EndCopyMonitorText(uintptr_t* monitor, bool succeeded) {
    if (!monitor || !*monitor) return 0;
    const int r = succeeded ? StartDokvisAndRelease(*monitor) : ReleaseDokvis(*monitor);
    *monitor = 0;
    return r == DOKVIS_OK ? 0 : -1;
}

std::string GetCopyMonitorText(uint32_t index, RENDER_PDEV* pdev, uintptr_t* monitor) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !monitor) return {};
    *monitor = 0;
    if (!state->monitorTexts.empty()) {
        if (index >= state->monitorTexts.size()) return {};
        const auto& entry = state->monitorTexts[index];
        const char* text = reinterpret_cast<const char*>(entry.data() + 4);
        return std::string(text, strnlen(text, entry.size() - 4));
    }
    // The first copy is the job itself: the registration it already has.
    if (index == 0) return state->jobMonitorText;
    if (Item(pdev, 8201) == 0 || Item(pdev, 1321) == 0 || !IsDokvisAvailable()) return {};
    DOKVIS_JOB_REQUEST request;
    request.resources = pdev->core ? pdev->core->GetResourceModule() : nullptr;
    request.printer = pdev->printer;
    request.documentName = pdev->documentName;
    char id[64] = {};
    if (!BuildDokvisJobRequest(request, pdev, id, monitor)) return {};
    return id;
}

uintptr_t OpenVeritagHandle(RENDER_PDEV* pdev) {
    MarkingServices* m = Marking(pdev);
    if (!m) return 0;
    std::u16string modulePath;
    pdev->core->GetSettingItemText(259, modulePath);
    if (!m->IsVeritagUsable(pdev, modulePath)) return 0;
    uintptr_t handle = 0;
    if (m->OpenVeritag(pdev->output->markingPathText, modulePath, 0, &handle) != 1) return 0;
    return handle;
}

int ApplyVeritagSettings(RENDER_PDEV* pdev, uintptr_t handle) {
    MarkingServices* m = Marking(pdev);
    if (!m || !handle) return -1;
    uint32_t count = 0;
    void* settings = nullptr;
    const bool ok = m->GetVeritagCopyCount(handle, &count) == 1 &&
                    count == pdev->output->markedCopies &&
                    m->CreateVeritagSettings(handle, pdev, &settings) == 1 &&
                    m->LetVeritagTakeSettings(nullptr, handle, settings) == 1 &&
                    m->CommitVeritagSettings(handle, settings) == 1 &&
                    m->SetVeritagPageInfo(handle, 1, pdev) == 1;
    const bool freed = !settings || m->FreeVeritagSettings(settings) == 1;
    return ok && freed ? 0 : -1;
}

int MarkAndSendCopies(uintptr_t handle, uint32_t copies, const std::u16string& storedJob,
                      RENDER_PDEV* pdev) {
    MarkingServices* m = Marking(pdev);
    if (!m || !pdev->core) return -1;
    std::vector<uint8_t> buffer(kMarkedCopyBlock);
    std::u16string temp;
    if (!pdev->core->CreateTempFileName(temp, u"QZP")) return -1;
    int result = 0;
    uintptr_t monitor = 0;
    for (uint32_t copy = 1; copy <= copies; ++copy) {
        const std::string text = GetCopyMonitorText(copy - 1, pdev, &monitor);
        const bool sent = m->AddVeritagMarks(handle, copy, storedJob, temp,
                                             text.empty() ? nullptr : text.c_str()) == 1 &&
                          SendMarkedFile(pdev, m, temp, copies, buffer);
        if (!sent) {
            EndCopyMonitorText(&monitor, false);
            result = -1;
            break;
        }
        EndCopyMonitorText(&monitor, true);
    }
    DeleteFileW(reinterpret_cast<LPCWSTR>(temp.c_str()));
    EndCopyMonitorText(&monitor, false);
    return result;
}

int RunVeritagPass(RENDER_PDEV* pdev) {
    MarkingServices* m = Marking(pdev);
    if (!m || pdev->output->storedJobFile.empty() || pdev->output->markedCopies == 0) return -1;
    if (!m->CopyJobInfoStrings(pdev)) return -1;
    const uintptr_t handle = OpenVeritagHandle(pdev);
    if (!handle) return -1;
    int result = -1;
    if (ApplyVeritagSettings(pdev, handle) == 0)
        result = MarkAndSendCopies(handle, pdev->output->markedCopies, pdev->output->storedJobFile,
                                   pdev);
    if (m->CloseVeritag(handle) != 1) result = -1;
    return result;
}
