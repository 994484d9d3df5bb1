// The document and page bodies behind DrvStartDoc, DrvStartPage,
// DrvSendPage and DrvEndDoc: they take the job's settings, open the page
// store and the drawer, start the host-based library's job, end each page,
// and at the end of the document emit the stored job (header, replayed pages
// and trailer) or only the trailer, then close the document. The page-level
// sequencing they start is page_sequence.h's.
#pragma once

#include <string>

#include "platform/gdi/ddi.h"
#include "render/host/render_pdev.h"

// Sheet sides an RXPL fax job may hold.
constexpr uint16_t kFaxSideLimit = 250;

// Each answers 0 or -1.
int SetUpDocument(RENDER_PDEV* pdev, void* jobData);
int OpenRenderDocument(RENDER_PDEV* pdev, const std::u16string& documentName,
                       const std::u16string& outputName);
int CloseRenderDocument(RENDER_PDEV* pdev);
int AbortJob(RENDER_PDEV* pdev);
// The end of a document with pages: -1 when any step failed (the output is
// then not committed).
int FinishJob(RENDER_PDEV* pdev);
int BeginJobEmission(RENDER_PDEV* pdev);
int MarkGeometryChanged(RENDER_PDEV* newPdev, RENDER_PDEV* oldPdev);
// The private-escape record from the job's header version, setting item
// 4103 and the device's colour type; -1 when the colour type cannot be read.
int InitPescRecord(RENDER_PDEV* pdev);
// 1 with option bit 0x200000 when an RXPL fax job has sent its 250 sheet
// sides; the job's status and the trace log then say so, once.
int IsPageLimitReached(RENDER_PDEV* pdev);
