// Page sequencing between StartDoc and EndDoc: when the job's output starts,
// when a sheet side opens and closes, when a logical page (one application
// page; N of them share a sheet side with N-up) begins and ends, what a page
// without drawing becomes, when a blank back side or an inserted sheet is
// fed, and the job header and trailer written around the page data. Every
// operation answers 0 or -1 unless said otherwise; callers OR the results.
#pragma once

#include <cstdint>

#include "render/host/render_pdev.h"

int BeginPageContent(RENDER_PDEV* pdev);
// Every drawing call first: 0 when the page is ready for drawing, else -1.
int EnsurePageContent(RENDER_PDEV* pdev);
int EndPage(RENDER_PDEV* pdev);
int EndLogicalPage(RENDER_PDEV* pdev);
int OpenSheetSide(RENDER_PDEV* pdev);
int EndSheetSide(RENDER_PDEV* pdev);
int BeginLogicalPage(RENDER_PDEV* pdev);
int RefreshPageGeometry(RENDER_PDEV* pdev);
// The scaling and place of a fax page on the device paper: a page at least
// as wide or as long as the paper takes the job's scaling (item 1281, scale
// item 263) and place (item 382); a smaller one is sent unscaled, centred.
void ApplyFaxScaling(RENDER_PDEV* pdev);
int CompleteDuplexSheet(RENDER_PDEV* pdev, int force);
// 1 when the sheet needs a blank back side.
int NeedsBlankBackSide(RENDER_PDEV* pdev, int kind);
int TrayAction(RENDER_PDEV* pdev, uint16_t tray, int kind);
int WriteJobStart(RENDER_PDEV* pdev, int32_t value);
int WriteJobEnd(RENDER_PDEV* pdev);
// The job header (header 1) or trailer (0) as a job wrapper record
// {u32 n + 8, u32 n, n bytes}, kept for the library and sent.
int WriteJobWrapper(RENDER_PDEV* pdev, int header, int32_t value);
int SelectDeviceFontSet(RENDER_PDEV* pdev);
int ComputePageTray(RENDER_PDEV* pdev, uint16_t* tray);
int SendSheetSideSetup(RENDER_PDEV* pdev);
// 1 when two-sided output is allowed for the paper from the tray.
int CheckModeAgainstDevice(RENDER_PDEV* pdev, const PAPER_BLOCK& paper, uint16_t tray);
// The job's state the job-information items are built from, from the job
// settings and the page layout.
void FillJobInfoState(RENDER_PDEV* pdev);
