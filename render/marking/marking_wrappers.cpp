/*
 * Turns calls on the outside marking module into functions that take wide text and answer integer
 * codes. OpenMarkingHandle yields the block that the later calls pass on, and ReleaseMarkingHandle
 * ends it. GetMarkingIds builds a list filled from the job's setting items, which
 * SetMarkingDriverSettings and CheckMarkingConflict hand back to the module. The block also
 * carries state between calls: SetMarkingSettings stores the output count that AddMarks checks its
 * index against, so the settings must come first.
 */
#include "render/marking/marking_wrappers.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/jobheader/dokvis_client.h"
#include "platform/base/text.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"

namespace {

constexpr const char* kPdlNames[kMarkingPdlKeys] = {"ORVEX", "PCLXL", "RXPL"};

// The whole text in the ANSI code page; false when it cannot be converted.
bool ToAnsi(const WCHAR* text, std::string& out) {
    out.clear();
    if (!text) return false;
    // Length -1 makes the count include the terminator, so n is at least 1 even for an empty text,
    // and 0 means failure.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(n));
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.data(), n, nullptr, nullptr) != n)
        return false;
    // Assigning from the pointer stops at the terminator, which keeps it out of the string's size.
    out.assign(buffer.data());
    return true;
}

// Copying bytes works at any alignment; the value lands in the machine's own byte order.
void Put32(BYTE* at, uint32_t v) {
    std::memcpy(at, &v, 4);
}

}  // namespace

int CopyAnsiBounded(const WCHAR* text, char* field, uint32_t size) {
    if (!field || size == 0) return 0;
    // Set before the conversion, so a text that cannot be converted leaves an empty string in the
    // field.
    field[0] = 0;
    std::string ansi;
    if (!ToAnsi(text, ansi)) return 0;
    size_t n = ansi.size();
    if (n > size - 1) {
        n = size - 1;
        // The first byte of a double-byte character is not left alone: find
        // where the kept bytes' last character starts.
        size_t at = 0;
        // The walk starts at the beginning because a trail byte can have a lead byte's value, so
        // the last kept byte alone does not tell. With size 256, n is 255: a double-byte character
        // at 254 stops the walk and n becomes 254, while one at 253 ends at 255 and stays.
        while (at < n) {
            const bool lead = IsDBCSLeadByte(static_cast<BYTE>(ansi[at])) && at + 1 < ansi.size();
            if (lead && at + 1 >= n) break;
            at += lead ? 2 : 1;
        }
        n = at;
    }
    std::memcpy(field, ansi.data(), n);
    field[n] = 0;
    return 1;
}

int ReadMarkingInstallPath() {
    return Qzpf::VtgIsInstalled() ? 1 : 0;
}

// A missing model name is a caller's error, -1; 0 means that the capability, the installed module
// or the model's registration is lacking, tested in that order.
int IsMarkingAvailable(RENDER_PDEV* pdev, void*, const WCHAR* modelName) {
    if (!modelName) return -1;
    Qzpf::CDeviceModelMgrDdm* manager =
        pdev && pdev->pdevObject ? pdev->pdevObject->GetDeviceModelMgr() : nullptr;
    if (!Qzpf::HasDescriptionCapability(manager, "CapSupport_ENABLE_VTG_INTERACTION")) return 0;
    if (!ReadMarkingInstallPath()) return 0;
    std::string model;
    if (!ToAnsi(modelName, model)) return 0;
    return Qzpf::VtgIsPrinterRegistered(model.c_str()) ? 1 : 0;
}

int OpenMarkingHandle(const WCHAR* text1, const WCHAR* text2, int pdlKey, MARKING_HANDLE** out) {
    // The range check also guards the index into kPdlNames. A refusal here leaves *out untouched,
    // while every later failure leaves it null.
    if (!text1 || !text2 || !out || pdlKey < 0 || pdlKey >= kMarkingPdlKeys) return -1;
    *out = nullptr;
    uint16_t language = 0;
    if (!GetResourceLangId(&language)) return -8;
    std::string a, b;
    if (!ToAnsi(text1, a) || !ToAnsi(text2, b)) return -7;
    const Qzpf::VTGHANDLE handle =
        Qzpf::VtgCreateHandle(a.c_str(), b.c_str(), kPdlNames[pdlKey], static_cast<LONG>(language));
    if (!handle) return -101;
    auto* block = new (std::nothrow) MARKING_HANDLE{handle, 0};
    if (!block) {
        // Without a block nobody could release the module's handle later, so it is given back
        // here.
        Qzpf::VtgReleaseHandle(handle);
        return -5;
    }
    *out = block;
    return 1;
}

int GetMarkingIds(MARKING_HANDLE* block, RENDER_PDEV* pdev, const void*, int,
                  MARKING_ID_LIST** out) {
    if (!block || !block->handle || !pdev || !out) return -1;
    *out = nullptr;
    const LONG count = Qzpf::VtgGetNumOfIDs(block->handle);
    // The module's count sizes the rows: it is checked first.
    if (count < 0 || count > Qzpf::kVtgMaxIds) return -101;
    if (count == 0) return -100;
    auto* list = new (std::nothrow) MARKING_ID_LIST;
    Qzpf::VtgIdRecord* rows = new (std::nothrow) Qzpf::VtgIdRecord[static_cast<size_t>(count)]();
    if (!list || !rows) {
        // Either allocation may have succeeded alone; deleting a null pointer does nothing.
        delete list;
        delete[] rows;
        return -5;
    }
    list->count = static_cast<uint16_t>(count);
    list->rows = rows;
    // Each row carries its own size before the module is asked to fill the rows.
    for (LONG i = 0; i < count; ++i) rows[i].size = sizeof(Qzpf::VtgIdRecord);
    if (Qzpf::VtgGetIDList(block->handle, rows) == 0) {
        // The list already owns the rows, so this frees both. *out is set only after the last row
        // has its value, so a half-filled list never reaches the caller.
        FreeMarkingIdList(list);
        return -101;
    }
    // A marking ID is the number of the setting item it asks for; an ID the
    // item table does not know has no item.
    for (LONG i = 0; i < count; ++i) {
        const uint16_t item = rows[i].functionId;
        if (!FindItemDefault(pdev, item, nullptr)) {
            FreeMarkingIdList(list);
            return -4;
        }
        int32_t value = 0;
        if (GetItemChecked(item, pdev, 4, 4, &value) != 0) {
            FreeMarkingIdList(list);
            return -6;
        }
        rows[i].value = value;
    }
    *out = list;
    return 1;
}

int SetMarkingDriverSettings(MARKING_HANDLE* block, MARKING_ID_LIST* list) {
    if (!block || !block->handle || !list || !list->rows) return -1;
    return Qzpf::VtgSetDriverSettings(block->handle, list->rows) != 0 ? 1 : -101;
}

int CheckMarkingConflict(HWND window, MARKING_HANDLE* block, MARKING_ID_LIST* list,
                         const BYTE* settings, LONG settingsSize) {
    if (!block || !block->handle) return -10;
    const LONG r = Qzpf::VtgCheckConflict(block->handle, list ? list->rows : nullptr, settings,
                                          settingsSize, window);
    // The module's 1 passes through, 0 becomes 4, and any other answer counts as a failure, so 5
    // gives -101.
    if (r == 1) return 1;
    return r == 0 ? 4 : -101;
}

int SetMarkingSettings(MARKING_HANDLE* block, const BYTE* settings, LONG size, const BYTE* second,
                       LONG secondSize, LONG* outputs) {
    if (!block || !block->handle) return -10;
    if (Qzpf::VtgSetVTGSettings(block->handle, settings, size, second, secondSize) == 0)
        return -101;
    const LONG n = Qzpf::VtgGetNumOfOutputs(block->handle);
    if (n < 0) return -101;
    // AddMarks reads this count; until it is stored the block holds 0 and every positive index is
    // refused.
    block->outputs = n;
    if (outputs) *outputs = n;
    return 1;
}

int SetMarkingJobInfo(MARKING_HANDLE* block, int mode, const MARKING_JOB_TEXTS& texts) {
    if (mode != 1) return -9;
    if (!block || !block->handle) return -10;
    // Zeroed first, so a null text leaves its field empty.
    BYTE record[kMarkingJobInfoSize] = {};
    Put32(record, kMarkingJobInfoSize);
    Put32(record + 4, static_cast<uint32_t>(std::time(nullptr)));
    struct Field {
        const WCHAR* text;
        uint32_t offset, size;
    };
    // The fields follow the size and time words without gaps: 8 + 16 = 24, 24 + 256 = 280, 280 +
    // 260 = 540, and 540 + 260 = 800, the record's end. A changed size must move the offsets after
    // it.
    const Field fields[] = {
        {texts.a, 8, 16}, {texts.b, 24, 256}, {texts.c, 280, 260}, {texts.d, 540, 260}};
    for (const Field& f : fields)
        if (f.text) CopyAnsiBounded(f.text, reinterpret_cast<char*>(record + f.offset), f.size);
    return Qzpf::VtgSetJobInfo(block->handle, record) != 0 ? 1 : -101;
}

int AddMarks(MARKING_HANDLE* block, LONG index, const WCHAR* text1, const WCHAR* text2,
             LONG value) {
    if (!block || !block->handle) return -10;
    // With 2 outputs, index 2 passes and 3 answers -11 before the module is called.
    if (index > block->outputs) return -11;
    std::string a, b;
    if (!ToAnsi(text1, a) || !ToAnsi(text2, b)) return -7;
    return Qzpf::VtgAddVT(block->handle, a.c_str(), b.c_str(), value, index) != 0 ? 1 : -101;
}

// The block is deleted even when the answer is -10, so the caller must drop its pointer after
// either answer.
int ReleaseMarkingHandle(MARKING_HANDLE* block) {
    if (!block) return -1;
    const bool had = block->handle != 0;
    if (had) Qzpf::VtgReleaseHandle(block->handle);
    delete block;
    return had ? 1 : -10;
}

int FreeMarkingIdList(MARKING_ID_LIST* list) {
    // The rows go first, since their pointer lives in the list; a null list is accepted and also
    // answers 1.
    if (list) delete[] list->rows;
    delete list;
    return 1;
}
