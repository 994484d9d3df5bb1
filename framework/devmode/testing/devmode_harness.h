// Test driver of the DEVMODE handler: the DevMode entries of both plug-ins as
// they answer the core driver (the render plug-in, caller kind 1, and the
// configuration plug-in, caller kind 2, under its process-wide lock), and the
// core's side of the calls: whole DEVMODEs (public part, core part, private
// block) built for an installed printer and handed over in an OEMDMPARAM.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "framework/devmode/devmode_handler.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/testing/settings_session.h"
#include "platform/com/oem_devmode.h"

namespace qztest {

// Each plug-in's lock around its DevMode calls, one per process.
std::recursive_mutex& ConfigDevModeLock();
std::recursive_mutex& RenderDevModeLock();

class DevmodeHarness {
  public:
    enum class Plugin { Render, Config };

    DevmodeHarness() = default;
    DevmodeHarness(const DevmodeHarness&) = delete;
    DevmodeHarness& operator=(const DevmodeHarness&) = delete;
    ~DevmodeHarness();

    // Reads the printer's GPD or PPD into the core's helper; `descriptions`
    // (null: the process's cache) gives the plug-ins the printer's description.
    bool Open(HANDLE printer, Qzpf::CDQDSingleton* descriptions, SessionCore core,
              std::string* error = nullptr);

    // The plug-ins' DevMode entries; no exception leaves them.
    HRESULT RenderDevMode(DWORD mode, OEMDMPARAM* param);
    HRESULT ConfigDevMode(DWORD mode, OEMDMPARAM* param);
    // The configuration plug-in's PRINTER_EVENT_INITIALIZE: the stored default
    // is checked (a ".dqdm" default is stored in printer data), the manager set
    // up over it loads and saves the printer's settings (storage kind 7), and a
    // customized driver gets its customized defaults.
    HRESULT ConfigPrinterInitialize(HANDLE printer);
    HRESULT DevMode(Plugin plugin, DWORD mode, OEMDMPARAM* param) {
        return plugin == Plugin::Render ? RenderDevMode(mode, param) : ConfigDevMode(mode, param);
    }

    // The core's side. A DEVMODE with the public part and the core part only.
    std::vector<BYTE> CoreDevmode() const { return coreDevmode_; }
    // OEMDM_SIZE.
    HRESULT QuerySize(Plugin plugin, DWORD* size);
    // A whole default DEVMODE: the core's part, then a private part of the
    // size the plug-in asked for, filled by OEMDM_DEFAULT.
    HRESULT MakeDefault(Plugin plugin, std::vector<BYTE>& devmode);
    // OEMDM_CONVERT and OEMDM_MERGE of `in` into `out` (whole DEVMODEs); the
    // private parts are where the core finds them (after its own part).
    HRESULT Convert(Plugin plugin, std::vector<BYTE>& in, std::vector<BYTE>& out);
    HRESULT Merge(Plugin plugin, std::vector<BYTE>& in, std::vector<BYTE>& out);
    // The parameter block the core hands over for `in` and `out`.
    OEMDMPARAM Param(std::vector<BYTE>* in, std::vector<BYTE>* out) const;

    // Where the core puts the private part of a whole DEVMODE.
    size_t PrivateOffset(std::span<const BYTE> devmode) const;
    int CoreKind() const;
    IPrintCoreHelper* Helper() const;

    // The plug-in objects' handlers (null before their first call) and the
    // configuration plug-in's manager.
    Qzpf::CDevmodeHandler* RenderHandler() { return render_.handler.get(); }
    Qzpf::CDevmodeHandler* ConfigHandler() { return config_.handler.get(); }
    Qzpf::CDeviceModelMgr& ConfigManager() { return config_.manager; }

  private:
    struct RenderPlugin {
        std::unique_ptr<Qzpf::CDevmodeHandler> handler;
    };
    struct ConfigPlugin {
        std::unique_ptr<Qzpf::CDevmodeHandler> handler;
        Qzpf::CDeviceModelMgr manager;
        // What the manager works on after a printer initialisation.
        std::vector<BYTE> initDevmode;
        std::vector<BYTE> initBlock;
    };

    HRESULT RenderCall(DWORD mode, OEMDMPARAM& param);
    HRESULT ConfigCall(DWORD mode, OEMDMPARAM& param);
    Qzpf::CDeviceDescription_PlugIn* Description(HANDLE printer);
    // Binds a manager to the printer and `devmode` as the plug-ins do.
    HRESULT BindManager(Qzpf::CDeviceModelMgr& manager, HANDLE printer, DEVMODEW* devmode);
    // The bounded private part behind pOEMDMOut.
    static std::span<BYTE> OutBlock(const OEMDMPARAM& param);

    HANDLE printer_ = nullptr;
    Qzpf::CDQDSingleton* descriptions_ = nullptr;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    std::vector<BYTE> coreDevmode_;
    RenderPlugin render_;
    ConfigPlugin config_;
};

}  // namespace qztest
