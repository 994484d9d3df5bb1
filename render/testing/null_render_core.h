// Render core services for code that drives the encoder, its page store or
// its player alone (fuzz targets, benchmarks, the spool listing of qzprint):
// every setting item reads 0, nothing reaches a printer, and temporary files
// are made in the system's temporary folder only when a prefix is given.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/text.h"
#include "render/core/render_pdev.h"

namespace rendertest {

class NullRenderCore : public RenderCoreServices {
  public:
    // `tempPrefix`: the name of the one temporary file ("<prefix>_<pid>.tmp"),
    // or null for no temporary files.
    explicit NullRenderCore(const char* tempPrefix = nullptr) : tempPrefix_(tempPrefix) {}
    int GetSettingItem(uint32_t, int32_t* v) override {
        *v = 0;
        return 0;
    }
    BOOL WritePrinterChunked(HANDLE, const BYTE*, DWORD, DWORD*) override { return FALSE; }
    HANDLE OpenRawPrintJob(HANDLE, std::u16string_view) override { return nullptr; }
    BOOL CloseRawPrintJob(HANDLE) override { return FALSE; }
    BOOL AbortRawPrintJob(HANDLE) override { return FALSE; }
    bool CreateTempFileName(std::u16string& path, std::u16string_view) override {
        if (!tempPrefix_) return false;
        path = qz::ToUtf16((std::filesystem::temp_directory_path() /
                            (std::string(tempPrefix_) + "_" + std::to_string(::getpid()) + ".tmp"))
                               .string());
        return true;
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
    const char* tempPrefix_;
};

}  // namespace rendertest
