// Fuzz target: the job settings snapshot over DEVMODE bytes. The sample
// printer's settings are read through the function-ID manager from a DEVMODE
// whose public fields (all but its two size words) and whole private block
// come from the input; both loaders must end with 0 or -1, never read past
// the block or fault.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/testing/settings_session.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/winspool.h"
#include "render/settings/job_settings.h"
#include "render/settings/oem_pdev.h"
#include "testing/fuzz_work_dir.h"

namespace {

// A PDEV object over the session's manager.
class FuzzPdev : public COemPDEV {
  public:
    Qzpf::CDeviceModelMgrDdm* GetDeviceModelMgr() override { return manager; }
    Qzpf::CDeviceModelMgrDdm* manager = nullptr;
};

struct Setup {
    std::unique_ptr<qztest::SettingsSession> session;
    FuzzPdev object;
    RENDER_PDEV record;
    std::vector<BYTE> fresh;  // the session's DEVMODE before any input
};

Setup* gSetup = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("job-settings");
    if (dir.empty()) std::abort();
    qz::SetMachineRoot(dir / "machine");
    const std::u16string name =
        qz::InstallDriverPackage(std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "qzsample")
            .printerName;
    HANDLE printer = nullptr;
    std::u16string open = name;
    if (!OpenPrinterW(open.data(), &printer, nullptr)) std::abort();
    auto* setup = new Setup;
    setup->session = std::make_unique<qztest::SettingsSession>(
        [] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    Qzpf::CDeviceDescription_PlugIn_bin* description =
        Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    if (!setup->session->Open(printer, description, qztest::SessionCore::Unidrv)) std::abort();
    setup->object.manager = dynamic_cast<Qzpf::CDeviceModelMgrDdm*>(&setup->session->Manager());
    if (!setup->object.manager) std::abort();
    setup->object.description = description;
    setup->object.printer = printer;
    setup->record.pdevObject = &setup->object;
    setup->object.renderPdev = &setup->record;
    const auto* dm = setup->session->Devmode();
    const auto* bytes = reinterpret_cast<const BYTE*>(dm);
    setup->fresh.assign(bytes, bytes + setup->session->DevmodeSize());
    gSetup = setup;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = *gSetup;
    DEVMODEW* dm = s.session->Devmode();
    BYTE* all = reinterpret_cast<BYTE*>(dm);
    std::memcpy(all, s.fresh.data(), s.fresh.size());
    // The public fields after the two size words, then the private block.
    const WORD dmSize = dm->dmSize, extra = dm->dmDriverExtra;
    const size_t publicBytes = std::min(size, sizeof(DEVMODEW));
    std::memcpy(all, data, publicBytes);
    dm->dmSize = dmSize;
    dm->dmDriverExtra = extra;
    const std::span<BYTE> block = s.session->PrivateBlock();
    if (size > publicBytes)
        std::memcpy(block.data(), data + publicBytes, std::min(size - publicBytes, block.size()));
    JOB_SETTINGS settings;
    PAGE_LAYOUT layout;
    if (LoadJobSettings(&settings, &s.record, kLowestHeaderVersion, dm, block.data()) == 0)
        LoadPageLayoutSettings(&layout, &s.record, &settings, dm, block.data());
    return 0;
}
