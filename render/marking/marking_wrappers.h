// The render side's wrappers of the outside marking module: whether it is
// installed and knows the printer model, a module handle for the job's page
// description language, the job's settings handed over by ID and checked,
// the marking settings and job information, marks added per output, and the
// release at the end. The module's binding (loading by its registered path,
// the QZVTG_ entry points) is the framework's. Every wrapper answers 1 for
// success and a negative code otherwise; the caller prints without marks
// for any other answer.
#pragma once

#include <cstdint>

#include "framework/devmode/vtg_binding.h"
#include "platform/base/wintypes.h"

struct RENDER_PDEV;

// A module handle and the number of outputs the module announced.
struct MARKING_HANDLE {
    Qzpf::VTGHANDLE handle = 0;
    LONG outputs = 0;
};

// The IDs the module asks for, each filled with its setting item's value.
struct MARKING_ID_LIST {
    uint16_t count = 0;
    Qzpf::VtgIdRecord* rows = nullptr;
};

// The texts of the job information record (ANSI, cut to their fields).
struct MARKING_JOB_TEXTS {
    const WCHAR* a = nullptr;  // 16 bytes
    const WCHAR* b = nullptr;  // 256 bytes
    const WCHAR* c = nullptr;  // 260 bytes
    const WCHAR* d = nullptr;  // 260 bytes
};
constexpr uint32_t kMarkingJobInfoSize = 800;

// PDL keys: 0 "ORVEX", 1 "PCLXL", 2 "RXPL".
constexpr int kMarkingPdlKeys = 3;

int IsMarkingAvailable(RENDER_PDEV* pdev, void* ignored, const WCHAR* modelName);
int ReadMarkingInstallPath();
int OpenMarkingHandle(const WCHAR* text1, const WCHAR* text2, int pdlKey, MARKING_HANDLE** out);
int GetMarkingIds(MARKING_HANDLE* block, RENDER_PDEV* pdev, const void* data, int flag,
                  MARKING_ID_LIST** out);
int SetMarkingDriverSettings(MARKING_HANDLE* block, MARKING_ID_LIST* list);
int CheckMarkingConflict(HWND window, MARKING_HANDLE* block, MARKING_ID_LIST* list,
                         const BYTE* settings, LONG settingsSize);
int SetMarkingSettings(MARKING_HANDLE* block, const BYTE* settings, LONG size, const BYTE* second,
                       LONG secondSize, LONG* outputs);
int SetMarkingJobInfo(MARKING_HANDLE* block, int mode, const MARKING_JOB_TEXTS& texts);
int AddMarks(MARKING_HANDLE* block, LONG index, const WCHAR* text1, const WCHAR* text2, LONG value);
int ReleaseMarkingHandle(MARKING_HANDLE* block);
int FreeMarkingIdList(MARKING_ID_LIST* list);
// The ANSI form of a wide text in a field of `size` bytes: at most size - 1
// bytes and a terminator; a cut that would leave the first byte of a
// double-byte character drops it. 1, or 0 when the text cannot be converted.
int CopyAnsiBounded(const WCHAR* text, char* field, uint32_t size);
