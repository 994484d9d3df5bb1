// What the configuration plug-in's object asks of the print-time services:
// which device capabilities the plug-in answers, the capability handlers
// (devcaps.h), the document events (doc_event_registry.h) and the PrintTicket
// provider object.
#pragma once

#include <memory>

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

class IDeviceModelMgr;

// Windows' DC_ capability indices the plug-in may answer.
inline constexpr WORD DC_FIELDS = 1;
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_MINEXTENT = 4;
inline constexpr WORD DC_MAXEXTENT = 5;
inline constexpr WORD DC_BINS = 6;
inline constexpr WORD DC_DUPLEX = 7;
inline constexpr WORD DC_BINNAMES = 12;
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;
inline constexpr WORD DC_TRUETYPE = 15;
inline constexpr WORD DC_PAPERNAMES = 16;
inline constexpr WORD DC_ORIENTATION = 17;
inline constexpr WORD DC_COLLATE = 22;
inline constexpr WORD DC_STAPLE = 30;
inline constexpr WORD DC_COLORDEVICE = 32;
inline constexpr WORD DC_NUP = 33;
inline constexpr WORD DC_MEDIATYPES = 35;

// True for the indices the plug-in answers on that core.
bool IsSupportedDeviceCapability(WORD index, bool postScript);

// A device-capability answerer over one printer's settings.
class CDevCapsHandlerBase {
  public:
    virtual ~CDevCapsHandlerBase() = default;
    // The result code for an index (E_NOTIMPL: not answered).
    virtual HRESULT GetResultCode(WORD index) = 0;
    // The answer into `output` (null asks for the count); compute 0 answers
    // from the cache only. False when no answer was given.
    virtual bool Answer(WORD index, LPVOID output, DEVMODEW* devmode, bool compute,
                        DWORD* result) = 0;
    // Recomputes and caches the answers of `indices`.
    virtual void Refresh(const WORD* indices, size_t count, int mode, int flag) = 0;
};

// `forDevice`: the handler kind with its own model on the printer's default
// DEVMODE (printer events, upgrades, the printer-properties sheet); `flag`:
// long-term answers in the printer's data get a time stamp.
std::unique_ptr<CDevCapsHandlerBase> CreateDevCapsHandler(IDeviceModelMgr* manager, bool postScript,
                                                          HANDLE printer, int flag, bool forDevice);

// True when a change flag of the capability answers is "On", or the printer's
// stored paper answers predate the system's forms.
bool HaveCapabilitiesChanged(HANDLE printer, IDeviceModelMgr* manager);

// A document event of a device context (doc_event_registry.cpp): QUERYFILTER
// answered for the core kind (1 PostScript, 3 Unidrv), every other event
// handed to the printer handle's document-event object.
INT DispatchDocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inputSize, LPVOID input,
                          ULONG outputSize, LPVOID output, IUnknown* coreHelper, int coreKind);

// A new PrintTicket provider object with one reference; null when memory runs out.
IUnknown* CreatePrintTicketProvider();

}  // namespace Qzpf
