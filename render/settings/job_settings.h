// The job settings snapshot: at the start of a document every setting that
// steers page emission is read once, through the settings by number, into
// the render device record's JOB_SETTINGS and PAGE_LAYOUT. Page emission,
// the document bodies and the encoder only read them afterwards. Every value
// is checked against the set the device can print: a value outside it fails
// the load at that field (the fields after it stay cleared), and the
// document start treats the job as failed.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "render/host/render_pdev.h"

struct DEVMODEW;

// The header versions a job may have.
constexpr uint32_t kLowestHeaderVersion = 0x3000000;
constexpr uint32_t kHighestHeaderVersion = 0x3010000;

// Job modes of JOB_SETTINGS.
constexpr int32_t kJobModeSecure = 1;
constexpr int32_t kJobModeSample = 2;
constexpr int32_t kJobModeMailBox = 3;
constexpr int32_t kJobModeFax = 6;
constexpr int32_t kJobModeDelayed = 7;

// Every loader answers 0, or -1 for a missing argument or a value outside
// its set (the field where the load stopped is left cleared).
int LoadJobSettings(JOB_SETTINGS* settings, RENDER_PDEV* pdev, uint32_t headerVersion,
                    const DEVMODEW* devmode, const BYTE* privateDevmode);
int LoadPageLayoutSettings(PAGE_LAYOUT* layout, RENDER_PDEV* pdev, const JOB_SETTINGS* settings,
                           const DEVMODEW* devmode, const BYTE* privateDevmode);
// The job-start entry: the page sizes, the header version, the job's data
// blocks, both loads, the resolution, the page state and the orientation code.
int PrepareJobLayout(RENDER_PDEV* pdev, const DEVMODEW* devmode, const BYTE* privateDevmode);

// Columns and rows of the layout's N-up: 1 -> 1 x 1, 2 -> 1 x 2, 4 -> 2 x 2,
// 8 -> 2 x 4, 9 -> 3 x 3, 16 -> 4 x 4, 32 -> 4 x 8; -1 for another N-up.
int SetNupGrid(PAGE_LAYOUT* layout);
// The page's colour class from a colour code: 0 and 4-9 -> 0, 1 -> 1,
// 2 -> 2, 3 -> 3; -1 for another code.
int SetPageColorClass(RENDER_PDEV* pdev, int32_t code);
int RefreshPageColorClass(RENDER_PDEV* pdev);
// The sheet's orientation code 0-4; the booklet rule applies at the job start.
int ComputeFeedOrientationCode(const JOB_SETTINGS* settings, const PAGE_LAYOUT* layout,
                               int32_t* code, int bookletRule);

int ClearJobSettings(JOB_SETTINGS* settings);
int ClearPageLayout(PAGE_LAYOUT* layout);
int ClearPageState(PAGE_STATE* state);
// Counters and flags cleared, the output page counter and the page count
// valid flag set to 1.
int ResetPageState(PAGE_STATE* state);

// The job's header version: setting item 8205 (the highest version the
// render side writes when it cannot be read, or when above it), at least
// kLowestHeaderVersion.
uint32_t ChooseHeaderVersion(RENDER_PDEV* pdev);

// The job mode of a job-type text ("SecurePrint" 1 ... "DelayedPrint" 7, else 0).
int32_t JobModeOfJobType(const char* jobType);
