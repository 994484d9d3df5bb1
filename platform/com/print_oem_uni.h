// The Unidrv core's rendering plug-in interface (IPrintOemUni3, in its slot
// order), the driver helper the core hands such a plug-in (IPrintOemDriverUni),
// the device object (PDEVOBJ) the core passes with every PDEV call, and the
// GetInfo modes. The core stand-in (platform/unidrv) calls these; the render
// plug-in implements them.
#pragma once

#include "platform/com/oem_devmode.h"
#include "platform/com/unknwn.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/devmode.h"

// What the core knows of one device context. pdevOEM is the plug-in's own PDEV
// object, stored by the core after EnablePDEV and handed back every time.
struct DEVOBJ {
    DWORD dwSize;
    void* pdevOEM;
    HANDLE hEngine;  // the GDI device (hdev)
    HANDLE hPrinter;
    HANDLE hOEM;
    DEVMODEW* pPublicDM;
    void* pOEMDM;  // the plug-in's private block inside pPublicDM's driver-extra area
    void* pDrvProcs;
};
using PDEVOBJ = DEVOBJ*;

// GetInfo modes.
constexpr DWORD OEMGI_GETSIGNATURE = 1;
constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
constexpr DWORD OEMGI_GETVERSION = 3;
constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;
constexpr DWORD OEMGI_GETREQUESTEDHELPERINTERFACES = 5;
// GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES): the core helper interface is wanted.
constexpr DWORD OEMPUBLISH_IPRINTCOREHELPER = 1;

// GetPDEVAdjustment kinds.
constexpr DWORD PDEV_ADJUST_PAPER_MARGIN_TYPE = 8;
constexpr DWORD PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE = 16;

// EndDoc flag of an aborted document.
constexpr ULONG ED_ABORTDOC = 1;

struct IPrintOemDriverUni : IUnknown {
    virtual HRESULT DrvGetDriverSetting(LPVOID pdriverobj, PCSTR feature, LPVOID output, DWORD size,
                                        PDWORD needed, PDWORD options) = 0;
    // Appends the bytes to the job's spool data; *written = bytes taken.
    virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, LPVOID buffer, DWORD size,
                                     DWORD* written) = 0;

  protected:
    ~IPrintOemDriverUni() = default;
};

struct IPrintOemUni : IUnknown {
    virtual HRESULT GetInfo(DWORD mode, LPVOID buffer, DWORD size, PDWORD needed) = 0;
    virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;
    virtual HRESULT EnableDriver(DWORD driverVersion, DWORD size, DRVENABLEDATA* data) = 0;
    virtual HRESULT DisableDriver() = 0;
    virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount,
                               HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
                               ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* data,
                               LPVOID* pdevOEM) = 0;
    virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
    virtual HRESULT ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) = 0;
    virtual HRESULT PublishDriverInterface(IUnknown* core) = 0;
    virtual HRESULT GetImplementedMethod(LPSTR methodName) = 0;
    virtual HRESULT DriverDMS(LPVOID devobj, LPVOID buffer, DWORD size, PDWORD needed) = 0;
    virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD command, DWORD count, PDWORD params,
                                    INT* result) = 0;
    virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE bits, LPVOID bitmapInfo,
                                    PBYTE colorTable, DWORD callbackId, LPVOID ipParams,
                                    PBYTE* result) = 0;
    virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) = 0;
    virtual HRESULT Compression(PDEVOBJ pdevobj, PBYTE in, PBYTE out, DWORD inLength,
                                DWORD outLength, INT* result) = 0;
    virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, PBYTE pattern, DWORD width, DWORD height,
                                    DWORD patternId, LPVOID resource, DWORD resourceSize) = 0;
    virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, LPVOID usage) = 0;
    virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD mode, LPVOID buffer, DWORD size,
                               DWORD* needed) = 0;
    virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, SURFOBJ* surface, LPVOID fontObject,
                                       DWORD* result) = 0;
    virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, SURFOBJ* surface, LPVOID fontObject,
                                      HANDLE glyph, PDWORD width, DWORD* result) = 0;
    virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, SURFOBJ* surface, LPVOID fontObject,
                                     DWORD* result) = 0;
    virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, LPVOID fontObject, DWORD type, DWORD count,
                                  LPVOID glyphs) = 0;
    virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, LPVOID fontObject, LPVOID fontInfo) = 0;
    virtual HRESULT TextOutAsBitmap(SURFOBJ* surface, LPVOID stringObject, LPVOID fontObject,
                                    LPVOID clip, RECTL* extra, RECTL* opaque, LPVOID foreground,
                                    LPVOID opaqueBrush, POINTL* origin, DWORD mix) = 0;
    virtual HRESULT WritePrinter(PDEVOBJ pdevobj, LPVOID buffer, DWORD size, PDWORD written) = 0;

  protected:
    ~IPrintOemUni() = default;
};

// The three methods after WritePrinter; the first and the third are not used
// by our core and answer E_NOTIMPL in every plug-in.
struct IPrintOemUni3 : IPrintOemUni {
    virtual HRESULT ReservedMethod1() = 0;
    virtual HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, LPVOID buffer, DWORD size,
                                      BOOL* done) = 0;
    virtual HRESULT ReservedMethod3() = 0;

  protected:
    ~IPrintOemUni3() = default;
};

inline constexpr IID IID_IPrintOemUni3 = {
    0x4E4A7747, 0xBC76, 0x4AED, {0xAC, 0xC8, 0xC7, 0x6A, 0xF2, 0x2A, 0xAD, 0x43}};
inline constexpr IID IID_IPrintOemDriverUni = {
    0xD67EBBF1, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// The class the Unidrv core asks a rendering plug-in module for.
inline constexpr CLSID CLSID_OEMRENDER = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
