// The job-information items built from the render device record's job and
// page state, and the text that closes every job of the render plug-in: the
// universal exit language, the job-information block when the job asks for
// it, and "@PJL EOJ".
#pragma once

#include <cstdint>
#include <functional>

struct RENDER_PDEV;

void BuildJobInfoJobItems(RENDER_PDEV* pdev);
int AddJobInfoPageItems(RENDER_PDEV* pdev, int customSize);

int GetTrailerWithUELSize();
int WriteTrailerWithUEL(RENDER_PDEV* pdev, char* buffer);
int GetUELBufferSize();
int WriteUELOnly(char* buffer);
int GetEOJTrailerSize();
int WriteTrailerEOJ(RENDER_PDEV* pdev, char* buffer);

uint32_t GetStoreRecordSize(int kind);
void CopyStoreRecord(void* destination, const void* source, int kind);
uint32_t GetMaxHeaderVersion();

// The paper-source code as the device's tray number (0x8000 when unknown).
uint32_t MapPaperSourceToTray(int code);

// Writes the job's trailer in its pieces through `write` (0 on success); the
// first failed piece ends it. 0, -1 after a failed write, or the negative
// code of a failing text step.
using TrailerWrite = std::function<int(const char* bytes, uint32_t count)>;
int WriteJobTrailer(RENDER_PDEV* pdev, const TrailerWrite& write);
// The same, written to the job's printer with the render core's chunked writes.
int WriteJobTrailerToSpooler(RENDER_PDEV* pdev);
