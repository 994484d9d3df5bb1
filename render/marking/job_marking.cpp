/*
 * Binds the marking pass to the marking module, the spooler and the encoder, and finishes jobs
 * that were stored whole in a file. CoreMarking wraps the module's handle in a PassHandle and
 * sends marked copies to the job's own output or to separate RAW jobs. SendStoredJobMarked runs
 * the pass over the stored file, while CopyToFolderDestination copies the file unmarked into the
 * job's output; both delete it at the end. The steps share the record's RENDER_OUTPUT_STATE:
 * CopyJobInfoStrings fills its job texts, and SetVeritagPageInfo must copy them into the handle
 * before AddVeritagMarks can send them.
 */
#include "render/marking/job_marking.h"

#include <array>
#include <new>
#include <string>
#include <vector>

#include "framework/devmode/vtg_binding.h"
#include "framework/jobheader/job_info_record.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"
#include "render/encoder/encoder.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"
#include "render/job/oem_job.h"
#include "render/job/page_store.h"
#include "render/marking/marking_wrappers.h"
#include "render/settings/oem_pdev.h"

namespace {

// The settings object of one pass: the IDs the module asked for and the
// record whose marking blocks it takes.
struct PassSettings {
    MARKING_ID_LIST* ids = nullptr;
    RENDER_PDEV* pdev = nullptr;
};

// The handle of one pass: the module's and the job's texts it is told.
struct PassHandle {
    MARKING_HANDLE* block = nullptr;
    // Kept with the handle because AddVeritagMarks gets no device record to read them from. They
    // are empty until SetVeritagPageInfo has run.
    std::array<std::u16string, 4> texts;
};

PassHandle* Pass(uintptr_t handle) {
    return reinterpret_cast<PassHandle*>(handle);
}

MARKING_HANDLE* Block(uintptr_t handle) {
    return handle ? Pass(handle)->block : nullptr;
}

// The job information with the job's texts; `fourth`, when not empty,
// in place of the fourth.
bool SendJobTexts(uintptr_t handle, int kind, const std::u16string& fourth) {
    if (!handle) return false;
    const auto& t = Pass(handle)->texts;
    MARKING_JOB_TEXTS texts;
    texts.a = reinterpret_cast<const WCHAR*>(t[0].c_str());
    texts.b = reinterpret_cast<const WCHAR*>(t[1].c_str());
    texts.c = reinterpret_cast<const WCHAR*>(t[2].c_str());
    texts.d = reinterpret_cast<const WCHAR*>(fourth.empty() ? t[3].c_str() : fourth.c_str());
    return SetMarkingJobInfo(Block(handle), kind, texts) == 1;
}

// The printer's name and its driver's name (GetPrinterW level 2).
bool PrinterAndDriver(HANDLE printer, std::u16string& name, std::u16string& driver) {
    DWORD needed = 0;
    // This call has no buffer and is expected to fail; it only reports the size needed. If it
    // reports nothing, `needed` stays 0 and the test below ends the function.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return false;
    // The extra unit covers an odd byte count: 101 bytes give 50 + 1 units, or 102 bytes. The
    // structure's string pointers lead into this buffer, so both names are copied out before it
    // goes.
    std::u16string buffer(needed / sizeof(char16_t) + 1, u'\0');
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed) ||
        !info->pPrinterName || !info->pDriverName)
        return false;
    name = info->pPrinterName;
    driver = info->pDriverName;
    return true;
}

const WCHAR* Text(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

// Return values follow two conventions. Most methods answer 1 for success and 0 for failure, but
// the three that handle a copy's output use 0 and -1 or pass on the destination job's result, and
// AddVeritagMarks passes on the module wrapper's code. There are no data members, so one shared
// instance is enough.
class CoreMarking : public MarkingServices {
  public:
    // Usable when the description allows the module, it is installed and it
    // knows the printer's driver; the record keeps the printer's name as the
    // text the module is opened with.
    int IsVeritagUsable(RENDER_PDEV* pdev, const std::u16string&) override {
        RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
        std::u16string name, driver;
        if (!state || !PrinterAndDriver(pdev->printer, name, driver)) return 0;
        if (IsMarkingAvailable(pdev, nullptr, Text(driver)) != 1) return 0;
        state->markingPathText = name;
        return 1;
    }
    int OpenVeritag(const std::u16string& pathText, const std::u16string& modulePath, int pdlKind,
                    uintptr_t* handle) override {
        MARKING_HANDLE* block = nullptr;
        if (!handle || OpenMarkingHandle(Text(pathText), Text(modulePath), pdlKind, &block) != 1)
            return 0;
        // From here the pass owns the block until CloseVeritag. If the allocation fails the block
        // is released at once, since no caller would have a handle to close.
        auto* pass = new (std::nothrow) PassHandle{block, {}};
        if (!pass) {
            ReleaseMarkingHandle(block);
            return 0;
        }
        *handle = reinterpret_cast<uintptr_t>(pass);
        return 1;
    }
    int GetVeritagCopyCount(uintptr_t handle, uint32_t* count) override {
        if (!Block(handle) || !count) return 0;
        const LONG n = Qzpf::VtgGetNumOfOutputs(Block(handle)->handle);
        if (n < 0) return 0;
        *count = static_cast<uint32_t>(n);
        return 1;
    }
    // The settings only borrow the record, so they must not outlive it. The caller gives them back
    // through FreeVeritagSettings, which also frees the ID list.
    int CreateVeritagSettings(uintptr_t handle, RENDER_PDEV* pdev, void** settings) override {
        if (!settings) return 0;
        auto* made = new (std::nothrow) PassSettings{nullptr, pdev};
        if (!made) return 0;
        if (GetMarkingIds(Block(handle), pdev, nullptr, 0, &made->ids) != 1) {
            delete made;
            return 0;
        }
        *settings = made;
        return 1;
    }
    int LetVeritagTakeSettings(HWND, uintptr_t handle, void* settings) override {
        auto* s = static_cast<PassSettings*>(settings);
        return s && SetMarkingDriverSettings(Block(handle), s->ids) == 1 ? 1 : 0;
    }
    // The job's two marking blocks; the module's outputs are known after.
    int CommitVeritagSettings(uintptr_t handle, void* settings) override {
        auto* s = static_cast<PassSettings*>(settings);
        if (!s || !s->pdev) return 0;
        const auto& blocks = s->pdev->markingBlocks;
        return SetMarkingSettings(Block(handle), blocks[0].data, static_cast<LONG>(blocks[0].size),
                                  blocks[1].data, static_cast<LONG>(blocks[1].size), nullptr) == 1
                   ? 1
                   : 0;
    }
    int SetVeritagPageInfo(uintptr_t handle, int kind, RENDER_PDEV* pdev) override {
        RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
        if (!state || !handle) return 0;
        Pass(handle)->texts = state->markingJobTexts;
        return SendJobTexts(handle, kind, std::u16string()) ? 1 : 0;
    }
    // The module's add call takes no text: a copy's registration text goes
    // to it as the fourth text of the job information just before.
    int AddVeritagMarks(uintptr_t handle, uint32_t copy, const std::u16string& source,
                        const std::u16string& output, const char* monitorText) override {
        std::u16string text;
        // The step through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes U+00E9, not
        // 0xFFE9. A null or empty text leaves `text` empty, and SendJobTexts then sends the pass's
        // own fourth text.
        for (const char* c = monitorText; c && *c; ++c)
            text += static_cast<char16_t>(static_cast<unsigned char>(*c));
        if (!SendJobTexts(handle, 1, text)) return -101;
        return AddMarks(Block(handle), static_cast<LONG>(copy), Text(source), Text(output), 0);
    }
    int FreeVeritagSettings(void* settings) override {
        auto* s = static_cast<PassSettings*>(settings);
        if (s) FreeMarkingIdList(s->ids);
        delete s;
        return 1;
    }
    int CloseVeritag(uintptr_t handle) override {
        if (!handle) return 0;
        // The block is read from the pass before the pass is deleted. The pass goes even if the
        // release fails, so the handle must not be used again after this call.
        const int r = ReleaseMarkingHandle(Block(handle));
        delete Pass(handle);
        return r == 1 ? 1 : 0;
    }

    // Texts: the host address, the user, the document and the printer.
    int CopyJobInfoStrings(RENDER_PDEV* pdev) override {
        RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
        if (!state || !pdev->pdevObject) return 0;
        JOB_STRINGS strings{};
        // The leading :: picks the free function; without it the name would mean this method.
        if (!::CopyJobInfoStrings(pdev->pdevObject, &strings)) return 0;
        state->markingJobTexts = {
            std::u16string(strings.ipAddress), std::u16string(strings.userName),
            std::u16string(strings.documentName), std::u16string(strings.printerName)};
        return 1;
    }
    // The first copy goes into the job itself; each later one opens a RAW
    // job of its own.
    int StartCopyOutput(RENDER_PDEV* pdev) override {
        RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
        if (!state || !pdev->encoder) return -1;
        PDL_ENCODER* e = pdev->encoder;
        // With three copies, the first sets the flag and uses the open job, and the next two start
        // jobs of their own. SendStoredJobMarked clears the flag before each pass.
        if (!state->markedCopyInJob && IsEncoderOpen(e) && !e->ownsRawJob) {
            state->markedCopyInJob = true;
            return 0;
        }
        return StartDestinationJob(pdev);
    }
    int WriteJobOutputData(RENDER_PDEV* pdev, uint32_t length, const uint8_t* bytes) override {
        if (!IsValidRenderPdev(pdev) || !pdev->encoder || !IsEncoderOpen(pdev->encoder)) return -1;
        // Compared as a signed 64-bit count, so a short write and a negative error code both fail.
        return WriteEncoderBytes(pdev->encoder, length, bytes) == static_cast<int64_t>(length) ? 0
                                                                                               : -1;
    }
    // `succeeded` matters only for a copy's RAW job; the job's own output is flushed either way.
    int EndCopyOutput(RENDER_PDEV* pdev, bool succeeded) override {
        if (!IsValidRenderPdev(pdev) || !pdev->encoder) return -1;
        // The job's own output stays open for its commit at the end of the
        // document; a RAW job of a copy is closed (or withdrawn) here.
        if (!pdev->encoder->ownsRawJob) return FlushEncoderOutput(pdev->encoder) == 0 ? 0 : -1;
        return EndDestinationJob(pdev, succeeded ? 1 : 0);
    }
};

}  // namespace

MarkingServices* JobMarkingServices() {
    static CoreMarking services;
    return &services;
}

bool AsksForMarkedCopies(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return false;
    const RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    // SendStoredJobMarked makes the same two tests before its pass, so a change here belongs there
    // too.
    return state && state->markedCopies != 0 && pdev->markingBlocks[1].data;
}

int CopyToFolderDestination(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    int result = -1;
    PDL_ENCODER* e = pdev->encoder;
    if (pdev->folderStoreFileName && e && IsEncoderOpen(e) &&
        JobMarkingServices()->CopyJobInfoStrings(pdev)) {
        // Share mode 0 makes the open fail while another handle to the file is open, so whoever
        // wrote it must have closed it by now.
        HANDLE file = CreateFileW(pdev->folderStoreFileName, GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::vector<uint8_t> buffer(kMarkedCopyBlock);
            bool ok = true;
            for (;;) {
                DWORD got = 0;
                if (!ReadFile(file, buffer.data(), kMarkedCopyBlock, &got, nullptr)) {
                    ok = false;
                    break;
                }
                if (got == 0) break;
                if (WriteEncoderBytes(e, got, buffer.data()) != static_cast<int64_t>(got)) {
                    ok = false;
                    break;
                }
            }
            CloseHandle(file);
            // A small file can still sit whole in the encoder's buffer, so a refused write may
            // show only at this flush.
            if (ok && FlushEncoderOutput(e) == 0) result = 0;
        }
    }
    // Stands outside the tests above so that a failure on the way also removes the file. Clearing
    // the pointer keeps later cleanup from freeing the name twice.
    if (pdev->folderStoreFileName) {
        DeleteFileW(pdev->folderStoreFileName);
        delete[] pdev->folderStoreFileName;
        pdev->folderStoreFileName = nullptr;
    }
    return result;
}

int SendStoredJobMarked(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    int result = -1;
    if (state && pdev->folderStoreFileName && state->markedCopies != 0 &&
        pdev->markingBlocks[1].data) {
        state->storedJobFile = pdev->folderStoreFileName;
        state->markedCopyInJob = false;
        // The first copy carries the registration the job already has.
        state->jobMonitorText.clear();
        if (pdev->pdevObject && pdev->pdevObject->GetJob()) {
            const Qzpf::CJobInfoRecord& record = pdev->pdevObject->GetJob()->record.info;
            if (record.IsPresent(Qzpf::kJiMonitorClientId))
                state->jobMonitorText = record.GetString(Qzpf::kJiMonitorClientId);
        }
        // The pass works from the file named in storedJobFile, so the file may be deleted only
        // after this returns.
        result = RunVeritagPass(pdev);
        state->storedJobFile.clear();
    }
    if (pdev->folderStoreFileName) {
        DeleteFileW(pdev->folderStoreFileName);
        delete[] pdev->folderStoreFileName;
        pdev->folderStoreFileName = nullptr;
    }
    return result;
}
