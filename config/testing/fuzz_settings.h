// Support of the fuzz targets that read and write a printer's settings: the
// settings of a fuzz printer installed with a given description (the Unidrv
// core's side reduced to one feature), and a reader of the fuzz input's bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "platform/unidrv/unidrv_helper.h"
#include "testing/fuzz_printer.h"

namespace qztest {

// The data manager of the printer "QZ Fuzz" with `description`, made once
// per process (aborts when it cannot be made: the target cannot run).
inline Qzpf::CDataMgr* MakeFuzzSettings(const char* tag, std::string_view description) {
    static constexpr char kGpd[] =
        "*GPDSpecVersion: \"1.0\"\n*MasterUnits: PAIR(1200, 1200)\n"
        "*Feature: Orientation\n{\n    *DefaultOption: PORTRAIT\n"
        "    *Option: PORTRAIT\n    {\n        *Name: \"Portrait\"\n    }\n}\n";
    HANDLE printer = InstallFuzzPrinter(tag, description);
    Qzpf::CDeviceDescription_PlugIn* plugIn =
        Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    if (!plugIn) std::abort();
    auto* manager = new Qzpf::CDeviceModelMgr;
    manager->SetPrinterHandle(printer);
    manager->SetPlugInDescription(plugIn);
    IPrintCoreHelperUni* helper = nullptr;
    std::string why;
    if (FAILED(qz::unidrv::CreateUnidrvCoreHelper(kGpd, &helper, &why))) std::abort();
    manager->SetCoreHelperUni(helper);
    if (FAILED(manager->Initialize(1))) std::abort();
    auto* data = new Qzpf::CDataMgr;
    data->SetDeviceModelMgr(manager);
    return data;
}

// The fuzz input read front to back; past its end every read gives zeros.
class FuzzBytes {
  public:
    explicit FuzzBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Empty() const { return at_ >= bytes_.size(); }
    uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::vector<BYTE> Bytes(size_t count) {
        std::vector<BYTE> out;
        while (count-- > 0 && !Empty()) out.push_back(Byte());
        return out;
    }
    // UTF-16 units, two bytes each (low byte first).
    std::u16string Units(size_t count) {
        std::u16string out;
        while (count-- > 0 && !Empty()) {
            const uint8_t low = Byte();
            out.push_back(static_cast<char16_t>(low | (Byte() << 8)));
        }
        return out;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace qztest
