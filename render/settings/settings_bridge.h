// The render code's way into the settings model. Render code works on the
// render device record and never on the framework's classes: it asks these
// free functions, which take the PDEV object first and reach its device
// model manager, description, printer and job. Every function answers 1 on
// success and 0 on failure; copies into caller buffers are bounded (a narrow
// buffer's size is in bytes, a wide buffer's in characters, both with the
// terminator) and a value that does not fit fails with an empty text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/jobheader/job_info_record.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

class COemPDEV;
namespace Qzpf {
class CDeviceModelMgr;
}

// ---- the job record the bridge reads -------------------------------------------

// Job-information record entries the render side reads.
constexpr int kJobEntryJobType = 17;
constexpr int kJobEntryOutputMethod = 25;

// What a job carries for the bridge: its job-information record (received
// from the configuration plug-in, or filled from the settings), and the
// marking-feature data of the configuration plug-in's packet.
struct RENDER_JOB_RECORD {
    bool receivedFromConfig = false;
    Qzpf::CJobInfoRecord info;
    std::vector<BYTE> marking[2];   // packet items 8197 and 8198
    int32_t markingValues[2] = {};  // packet item 8199
};

// The page values the job-header writer reads.
struct PjlPageInfo {
    int32_t bookletFold = 0;
    int32_t secondSideStartPage = 0;
};

// The job-header writer as the bridge uses it; the job-header component
// registers it once per process (SetJobHeaderSource).
class JobHeaderSource {
  public:
    virtual ~JobHeaderSource() = default;
    // Fills the record from the current settings and the printer.
    virtual void FillFromSettings(Qzpf::CDeviceModelMgr* manager, HANDLE printer,
                                  RENDER_JOB_RECORD* record) = 0;
    // Appends the special-pages section of the XML job ticket built from the
    // summary value and the manager's description; false when nothing was
    // appended.
    virtual bool AppendSpecialPagesTicket(Qzpf::CDeviceModelMgr* manager, std::string& text,
                                          const BYTE* summary, DWORD size) = 0;
    // Appends the PJL header (header true) or trailer; false when it fails.
    virtual bool Append(Qzpf::CDeviceModelMgr* manager, RENDER_JOB_RECORD* record,
                        const PjlPageInfo* page, bool header, std::string& text) = 0;
};
// Null removes it; the caller keeps ownership.
void SetJobHeaderSource(JobHeaderSource* source);
// The job header writer the bridge uses when no other is set.
JobHeaderSource* DefaultJobHeaderSource();

// ---- setting values by DEVMODE function ID ---------------------------------------

int GetItemIntById(COemPDEV* pdev, int32_t id, int32_t* value);
// The pointer stays valid while the manager lives and the value is not read again.
int GetItemDataById(COemPDEV* pdev, int32_t id, const WCHAR** text);
int SetItemIntById(COemPDEV* pdev, int32_t id, const int32_t* value);

// ---- setting and description values by name --------------------------------------

int GetSettingValueA(COemPDEV* pdev, const char* feature, DWORD size, char* buffer);
int GetDescriptionValueA(COemPDEV* pdev, const char* keyword, DWORD size, char* buffer);
int GetFeatureKeywordValueA(COemPDEV* pdev, const char* feature, const char* keyword, DWORD size,
                            char* buffer);
int GetOptionMaxLength(COemPDEV* pdev, const char* feature, const char* option, int32_t* length);
int IsValueInKeywordList(COemPDEV* pdev, const char* macro, const char* feature, const char* text);
int GetFeatureDisplayNameW(COemPDEV* pdev, const char* feature, DWORD size, WCHAR* buffer);
int GetCurrentOptionDisplayNameW(COemPDEV* pdev, const char* feature, DWORD size, WCHAR* buffer);

// ---- job data --------------------------------------------------------------------

// The PJL header or trailer of the current job in a new buffer of exactly
// its length (no terminator), freed with delete[].
int GetJobHeaderText(COemPDEV* pdev, char** text, uint32_t* length, int header,
                     const PjlPageInfo* page);
// Frees a text GetJobHeaderText handed out; 1, or 0 for null.
int FreeHeaderText(char* text);
int GetJobTypeTextA(COemPDEV* pdev, DWORD size, char* buffer);

struct MARKING_DATA_RECORD {
    uint32_t firstSize = 0;
    BYTE* first = nullptr;
    uint32_t secondSize = 0;
    BYTE* second = nullptr;
};
int GetJobMarkingDataSizes(COemPDEV* pdev, uint32_t* firstSize, uint32_t* secondSize);
// Each block is copied only into a buffer of at least its size (the record's
// size fields give the buffers' sizes on entry).
int GetJobMarkingData(COemPDEV* pdev, MARKING_DATA_RECORD* record, int32_t values[2]);
int ApplyJobOutputMethod(Qzpf::CDeviceModelMgr* manager, RENDER_JOB_RECORD* record);

// ---- resources, registry and fonts -----------------------------------------------

constexpr DWORD kResourceDllNameChars = 260;
// The resource-string DLL's file name: printer data "ResourseStringdll",
// else the description's default "String" DLL (then stored there).
int GetResourceStringDllName(COemPDEV* pdev, WCHAR* buffer /* kResourceDllNameChars */);
int GetDriverRegistryKeyPath(HANDLE printer, DWORD size, WCHAR* buffer);

// One device font: display, family and font-metrics names, 32 characters each.
struct DEVICE_FONT_RECORD {
    WCHAR displayName[32];
    WCHAR familyName[32];
    WCHAR metricsName[32];
};
static_assert(sizeof(DEVICE_FONT_RECORD) == 192);

// The stored table (printer data "DeviceFontTable"), in a new block freed
// with delete[]; a stored value that is not whole records ending with the
// empty record counts as absent.
int ReadDeviceFontTable(COemPDEV* pdev, DEVICE_FONT_RECORD** table);
// The same check and copy over stored bytes.
int ParseDeviceFontTable(const BYTE* bytes, DWORD size, DEVICE_FONT_RECORD** table);
int GetDeviceFontTable(COemPDEV* pdev, DEVICE_FONT_RECORD** table);
const DEVICE_FONT_RECORD* FindDeviceFontByMetricsName(const DEVICE_FONT_RECORD* table,
                                                      const char* name);

void ProtectSettingTextA(const char* text, char* buffer, DWORD size);

// Hands an escape that arrived in the configuration plug-in's packet to the
// render code's DrvEscape body; its result.
ULONG ForwardRenderEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, void* in, ULONG outSize,
                          void* out);
