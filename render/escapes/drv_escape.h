// The DrvEscape body: QUERYESCSUPPORT, the standard escapes SETCOPYCOUNT,
// PASSTHROUGH and GETTECHNOLOGY, the private job escapes 0x1071-0x1086
// (private_job_escapes.h) and the page-layer escapes 0x5001-0x5044 the
// configuration plug-in's document events send while a job prints: page
// information for watermarks, the stamp and header layers, a paper offset,
// the header/footer record, the private-escape status, the job-owner
// information and the job ID. Escape inputs come from any application on
// the device context: sizes are checked before every read and write.
#pragma once

#include <cstdint>

#include "platform/gdi/ddi.h"
#include "render/host/render_pdev.h"

// Positive for success or "supported", 0 for "not supported", negative
// (-1, or a code of the private job escapes) for a refusal.
ULONG HandleDrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, LPVOID in, ULONG outSize,
                      LPVOID out);

// The name the trace prints for an escape number (its low 16 bits), or null.
const char* GetEscapeName(uint32_t number);

// The header/footer block 0x5007 fills: five parts {A 128, B 66, C 522,
// D 22, E 12 bytes} and a word, outside the record's heap (it moves with
// the document at ResetPDEV).
struct HEADER_FOOTER_BLOCK {
    BYTE* parts[5] = {};
    uint32_t word = 0;
};
inline constexpr uint32_t kHeaderFooterPartSizes[5] = {128, 66, 522, 22, 12};
void FreeHeaderFooterBlock(RENDER_PDEV* pdev);

int EscSetCopyCount(const void* in, ULONG inSize, RENDER_PDEV* pdev, void* out, ULONG outSize);
int EscGetPageInfo(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out);
int EscGetSetStampMode(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out);
int EscSetPaperOffset(RENDER_PDEV* pdev, ULONG inSize, const void* in);
int EscGetHeaderFooter(RENDER_PDEV* pdev, ULONG outSize, void* out);
int EscSetHeaderFooter(RENDER_PDEV* pdev, ULONG inSize, const void* in);
int EscGetSetHeaderMode(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out);
int EscGetVtgData(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out);
int EscSetJobOwnerInfo(RENDER_PDEV* pdev, ULONG inSize, const void* in);
int EscGetJobOwnerInfo(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out);
int EscGetSetCallStartPage(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize,
                           void* out);
