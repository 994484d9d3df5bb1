// The render plug-in's COM object (COemUni3, interface IPrintOemUni3) and its
// class factory. The object answers the core's DEVMODE calls through the
// framework's DEVMODE handler, hands out the DDI hook table, creates and
// destroys the PDEV objects, and answers GetInfo, DriverDMS and
// GetPDEVAdjustment; every other method answers E_NOTIMPL.
#pragma once

#include <atomic>
#include <memory>

#include "platform/com/print_core_helpers.h"
#include "platform/com/print_oem_uni.h"
#include "render/settings/oem_pdev.h"

namespace Qzpf {
class CDeviceDescription_PlugIn;
class CDevmodeHandler;
}  // namespace Qzpf

// The signature GetInfo answers: the letters QZPF, most significant byte first.
constexpr DWORD kRenderPluginSignature = 0x515A5046;

// The surface hook sets of DriverDMS.
constexpr DWORD kHooksKnownHost = 0x3A5EF;
constexpr DWORD kHooksDefault = 0x24EB;

class CRenderClassFactory : public IClassFactory {
  public:
    CRenderClassFactory() = default;
    virtual ~CRenderClassFactory() = default;
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

  private:
    std::atomic<LONG> references_{1};
};

class COemUni3 : public IPrintOemUni3 {
  public:
    COemUni3();
    virtual ~COemUni3();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetInfo(DWORD mode, LPVOID buffer, DWORD size, PDWORD needed) override;
    HRESULT DevMode(DWORD mode, OEMDMPARAM* param) override;
    HRESULT EnableDriver(DWORD driverVersion, DWORD size, DRVENABLEDATA* data) override;
    HRESULT DisableDriver() override;
    HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                       ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                       DRVENABLEDATA* data, LPVOID* pdevOEM) override;
    HRESULT DisablePDEV(PDEVOBJ pdevobj) override;
    HRESULT ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) override;
    HRESULT PublishDriverInterface(IUnknown* core) override;
    HRESULT GetImplementedMethod(LPSTR methodName) override;
    HRESULT DriverDMS(LPVOID devobj, LPVOID buffer, DWORD size, PDWORD needed) override;
    HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD command, DWORD count, PDWORD params,
                            INT* result) override;
    HRESULT ImageProcessing(PDEVOBJ, PBYTE, LPVOID, PBYTE, DWORD, LPVOID, PBYTE*) override;
    HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) override;
    HRESULT Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) override;
    HRESULT HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, LPVOID, DWORD) override;
    HRESULT MemoryUsage(PDEVOBJ, LPVOID) override;
    HRESULT TTYGetInfo(PDEVOBJ, DWORD, LPVOID, DWORD, DWORD*) override;
    HRESULT DownloadFontHeader(PDEVOBJ, SURFOBJ*, LPVOID, DWORD*) override;
    HRESULT DownloadCharGlyph(PDEVOBJ, SURFOBJ*, LPVOID, HANDLE, PDWORD, DWORD*) override;
    HRESULT TTDownloadMethod(PDEVOBJ, SURFOBJ*, LPVOID, DWORD*) override;
    HRESULT OutputCharStr(PDEVOBJ, LPVOID, DWORD, DWORD, LPVOID) override;
    HRESULT SendFontCmd(PDEVOBJ, LPVOID, LPVOID) override;
    HRESULT TextOutAsBitmap(SURFOBJ*, LPVOID, LPVOID, LPVOID, RECTL*, RECTL*, LPVOID, LPVOID,
                            POINTL*, DWORD) override;
    HRESULT WritePrinter(PDEVOBJ, LPVOID, DWORD, PDWORD) override;
    HRESULT ReservedMethod1() override;
    HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD adjustType, LPVOID buffer, DWORD size,
                              BOOL* done) override;
    HRESULT ReservedMethod3() override;

    IPrintCoreHelperUni* CoreHelper() const { return coreHelper_; }
    const PDEV_ADJUSTMENT_CACHE& SurfaceCache() const { return surfaceCache_; }

  private:
    HRESULT DevModeBody(DWORD mode, OEMDMPARAM* param);

    Qzpf::CDeviceDescription_PlugIn* description_ = nullptr;
    std::atomic<LONG> references_{1};
    IPrintOemDriverUni* driverHelper_ = nullptr;
    std::unique_ptr<Qzpf::CDevmodeHandler> devmodeHandler_;
    IPrintCoreHelperUni* coreHelper_ = nullptr;
    PDEV_ADJUSTMENT_CACHE surfaceCache_;
};

// The module's class object: the factory of the COM object for
// CLSID_OEMRENDER (the module's other export, DllCanUnloadNow, is
// render/host/render_module.h's).
extern "C" {
HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, LPVOID* object);
}
