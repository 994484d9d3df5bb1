// The job's paper in the device's terms, read through the PDEV object's
// device model manager when the render device record is set up: DEVMODE
// paper codes of the selected, output and default paper, a paper found by
// its size, a paper's form name, size and imageable area, the user's
// margins; and whether the pre-configuration fixes the colour mode.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "render/host/render_pdev.h"

class COemPDEV;

constexpr int16_t kPaperCodeUser = 256;         // a user-defined size
constexpr int16_t kPaperCodeA4 = 9;             // the default
constexpr int16_t kPaperCodeSameAsInput = 267;  // the output paper is the input paper

int GetDdmPaperSizeCode(COemPDEV* pdev);
int GetDdmOutputPaperSizeCode(COemPDEV* pdev);
// The default paper's code, its option name in the buffer (when it fits);
// 9 and "A4" when it cannot be read.
int GetDefaultPaperSizeCode(COemPDEV* pdev, char* buffer, DWORD size);
// The code of the first "PaperSize" option within 1000 micrometres of the size.
int FindPaperCodeBySize(COemPDEV* pdev, int32_t width, int32_t length);
int GetPaperSizeOptionA(COemPDEV* pdev, char* buffer, DWORD size);
int GetOutputPaperSizeOptionA(COemPDEV* pdev, char* buffer, DWORD size);
constexpr DWORD kPaperFormNameChars = 32;
int GetPaperFormName(COemPDEV* pdev, const char* option, WCHAR* buffer /* 32 characters */);
// Micrometres.
int GetPaperDimensionByName(COemPDEV* pdev, const char* option, int32_t* width, int32_t* length);
int GetOutputPaperDimensionByName(COemPDEV* pdev, const char* option, int32_t* width,
                                  int32_t* length);
int GetImageableAreaByName(COemPDEV* pdev, const char* option, int32_t* left, int32_t* top,
                           int32_t* right, int32_t* bottom);
// 1 with the margin set when the user specifies margins; 0 (the set cleared
// when a margin cannot be read) otherwise.
int GetMarginSet(COemPDEV* pdev, PAPER_MARGIN_SET* margins);
int IsOutputColorEnforced(HANDLE printer);
