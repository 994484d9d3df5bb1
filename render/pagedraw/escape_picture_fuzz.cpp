// Fuzz target: an application's picture escape block from arbitrary bytes
// (the request at offset 4), drawn through the drawer over a closed
// encoder: every offset, size and colour count must be checked against the
// block before it is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/drawing/drawer.h"
#include "render/encoder/encoder.h"
#include "render/host/output_state.h"
#include "render/host/render_pdev.h"
#include "render/pagedraw/escape_pictures.h"

namespace {

class Core : public RenderCoreServices {
  public:
    int GetSettingItem(uint32_t, int32_t* v) override {
        *v = 0;
        return 0;
    }
    BOOL WritePrinterChunked(HANDLE, const BYTE*, DWORD, DWORD*) override { return FALSE; }
    HANDLE OpenRawPrintJob(HANDLE, std::u16string_view) override { return nullptr; }
    BOOL CloseRawPrintJob(HANDLE) override { return FALSE; }
    BOOL AbortRawPrintJob(HANDLE) override { return FALSE; }
    bool CreateTempFileName(std::u16string&, std::u16string_view) override { return false; }
    HANDLE CreateTempFile(std::u16string&, std::u16string_view) override {
        return INVALID_HANDLE_VALUE;
    }
    void RegisterTempFileRecord(std::u16string_view) override {}
    void UnregisterTempFileRecord(std::u16string_view) override {}
    void CleanupStaleTempFiles() override {}
    std::u16string GetDriverDirectory(HANDLE) override { return {}; }
    std::u16string GetModuleDirectory() override { return {}; }
    std::u16string GetModuleDllKeyword(int) override { return {}; }
    std::u16string GetPrinterPortName(HANDLE) override { return {}; }
    HMODULE GetResourceModule() override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Core core;
    static PDL_ENCODER* encoder = CreateEncoder(&core, nullptr);
    RENDER_OUTPUT_STATE state;
    RENDER_PDEV pdev;
    pdev.core = &core;
    pdev.encoder = encoder;
    pdev.output = &state;
    pdev.pageLayout.resolutionX = pdev.pageLayout.resolutionY = 600;
    pdev.pageLayout.surfacePaper.printableWidth = 2000;
    pdev.pageLayout.surfacePaper.printableHeight = 2870;
    static PDL_DRAWER* drawer = CreateDrawer(&pdev, 0);
    drawer->encoder = encoder;
    pdev.drawing.drawer = drawer;
    // A copy, so the block is exactly the input and its size word its length.
    std::vector<uint8_t> block(data, data + size);
    DrawEscapePicture(&pdev, block.data(), 4, static_cast<uint32_t>(block.size()));
    pdev.output = nullptr;
    pdev.drawing.drawer = nullptr;
    return 0;
}
