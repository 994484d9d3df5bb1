// A render core that answers nothing (settings 0, no spooler, no modules) and
// names temporary files in the system's temporary folder: for benchmarks and
// fuzz targets that drive the encoder and the raster code on their own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/fileapi.h"
#include "render/host/render_pdev.h"

namespace qztest {

class NullRenderCore : public RenderCoreServices {
  public:
    // Temporary files are "<temp>/<stem>_<pid>.tmp".
    explicit NullRenderCore(std::string stem = "qz_null_core") : stem_(std::move(stem)) {}

    int GetSettingItem(uint32_t, int32_t* v) override {
        *v = 0;
        return 0;
    }
    BOOL WritePrinterChunked(HANDLE, const BYTE*, DWORD, DWORD*) override { return FALSE; }
    HANDLE OpenRawPrintJob(HANDLE, std::u16string_view) override { return nullptr; }
    BOOL CloseRawPrintJob(HANDLE) override { return FALSE; }
    BOOL AbortRawPrintJob(HANDLE) override { return FALSE; }
    bool CreateTempFileName(std::u16string& path, std::u16string_view) override {
        path = (std::filesystem::temp_directory_path() /
                (stem_ + "_" + std::to_string(::getpid()) + ".tmp"))
                   .u16string();
        return true;
    }
    HANDLE CreateTempFile(std::u16string& path, std::u16string_view prefix) override {
        if (!CreateTempFileName(path, prefix)) return INVALID_HANDLE_VALUE;
        return CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    }
    void RegisterTempFileRecord(std::u16string_view) override {}
    void UnregisterTempFileRecord(std::u16string_view) override {}
    void CleanupStaleTempFiles() override {}
    std::u16string GetDriverDirectory(HANDLE) override { return {}; }
    std::u16string GetModuleDirectory() override { return {}; }
    std::u16string GetModuleDllKeyword(int) override { return {}; }
    std::u16string GetPrinterPortName(HANDLE) override { return {}; }
    HMODULE GetResourceModule() override { return nullptr; }

  private:
    std::string stem_;
};

}  // namespace qztest
