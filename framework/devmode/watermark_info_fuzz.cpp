// Fuzz target: a watermark settings block handed in from outside (any bytes,
// cut or padded with zeros to the block's 784 bytes) written to the settings
// and read back. Texts stay inside their fields; whatever was written reads
// back to the same fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/devmode/watermark_info.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "testing/fuzz_work_dir.h"

namespace {

class Settings : public qztest::FakeDataMgr {
  public:
    std::vector<BYTE> font;
    HRESULT GetFeatureValue(const std::string&, BYTE* buffer, DWORD* size) override {
        if (font.empty() || font.size() > *size) return E_FAIL;
        std::memcpy(buffer, font.data(), font.size());
        return S_OK;
    }
    HRESULT SetFeatureValue(const std::string&, const BYTE* data, DWORD length) override {
        font.assign(data, data + length);
        return S_OK;
    }
};

}  // namespace

// Time stamps read the machine's clock: a machine of the fuzzer's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("watermark");
    if (!dir.empty()) qz::SetMachineRoot(dir / "machine");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Qzpf::WatermarkSettingsBlock block{};
    std::memcpy(&block, data, std::min(size, sizeof block));
    Settings settings;
    Qzpf::CWatermarkInfo info(&settings);
    if (!info.SetData(block)) std::abort();  // the font and numbers are always written
    if (qz::ToUtf16(settings.options["wmBitmap"]).size() > Qzpf::kWatermarkBitmapUnits)
        std::abort();
    auto text = settings.options.find("wmText");
    if (text != settings.options.end() &&
        qz::ToUtf16(text->second).size() > Qzpf::kWatermarkTextUnits)
        std::abort();
    Qzpf::WatermarkSettingsBlock back{};
    if (!info.GetData(back)) return 0;  // a type, position or border without a name
    if (back.color != block.color || back.angle != block.angle ||
        std::memcmp(&back.font, &block.font, sizeof block.font) != 0 ||
        back.repeatWhole != (block.repeatWhole != 0))
        std::abort();
    return 0;
}
