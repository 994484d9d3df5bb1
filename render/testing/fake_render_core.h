// Test double of the render core's services over the platform's spooler,
// files and modules, with setting items from a table; and a fixture that
// gives each test a machine with the sample printer, an open RAW job, a
// render device record with its encoder, and the recording host library.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/encoder/encoder.h"
#include "render/host/render_pdev.h"
#include "testing/spooler_fixture.h"

namespace qztest {

class FakeRenderCore : public RenderCoreServices {
  public:
    int GetSettingItem(uint32_t item, int32_t* value) override;
    BOOL WritePrinterChunked(HANDLE printer, const BYTE* bytes, DWORD count,
                             DWORD* written) override;
    HANDLE OpenRawPrintJob(HANDLE printer, std::u16string_view document) override;
    BOOL CloseRawPrintJob(HANDLE job) override;
    BOOL AbortRawPrintJob(HANDLE job) override;
    bool CreateTempFileName(std::u16string& path, std::u16string_view prefix) override;
    void RegisterTempFileRecord(std::u16string_view path) override;
    void UnregisterTempFileRecord(std::u16string_view path) override;
    void CleanupStaleTempFiles() override;
    std::u16string GetDriverDirectory(HANDLE printer) override;
    std::u16string GetModuleDirectory() override;
    std::u16string GetModuleDllKeyword(int key) override;
    std::u16string GetPrinterPortName(HANDLE printer) override;
    HMODULE GetResourceModule() override { return resourceModule; }
    bool GetSettingItemText(uint32_t item, std::u16string& text) override;
    bool GetFeatureKeyword(const char* feature, const char* keyword, std::string& value) override;
    bool GetFeatureDisplayName(const char* feature, std::u16string& name) override;
    bool GetCurrentOptionDisplayName(const char* feature, std::u16string& name) override;

    std::map<uint32_t, int32_t> settings;
    std::map<uint32_t, std::u16string> texts;                         // text items
    std::set<uint32_t> unreadable;                                    // items whose reads fail
    std::map<std::string, std::string> keywords;                      // "feature/keyword" -> value
    std::map<std::string, std::u16string> featureNames, optionNames;  // display names
    std::map<int, std::u16string> dllNames;
    std::u16string port = u"FILE:";
    HMODULE resourceModule = nullptr;
    std::set<std::u16string> tempFiles;
    std::vector<DWORD> chunkSizes;  // the WritePrinter calls made
    // Fails the n-th WritePrinterChunked from now (1-based; 0 none).
    int failWriteAt = 0;
    int writeCalls = 0;
};

// The recording fake library's control exports, through a handle the test keeps.
class FakeHostLibrary {
  public:
    // Installs the fake in the machine's driver folder as `fileName` (".so").
    static void Install(const std::string& fileName);
    explicit FakeHostLibrary(const std::u16string& dllName);
    ~FakeHostLibrary();
    std::string Log() const;
    void Reset();
    void FailCall(const char* name, int nth = 0, int32_t result = -1);
    std::vector<uint8_t> Record(const char* which) const;
    bool Loaded() const { return module_ != nullptr; }

  private:
    HMODULE module_ = nullptr;
};

// How the fake library logs a byte array: its length and FNV-1a hash.
std::string FakeBytes(const void* p, size_t n);

class RenderJobTest : public FreshMachineTest {
  protected:
    static constexpr char16_t kPrinter[] = u"QZ Sample 5500";
    void SetUp() override;
    void TearDown() override;

    // The bytes of the job the test started on the printer handle.
    std::vector<BYTE> JobBytes() const;
    // Ends the document on the printer handle (once).
    void EndDocument();
    // Installs the fake as the host-based library ("*RXOUTDLL:" "qzrx?S.dll") and starts it.
    void StartLibrary();

    FakeRenderCore core_;
    HANDLE printer_ = nullptr;
    DWORD jobId_ = 0;
    bool docOpen_ = false;
    RENDER_PDEV pdev_;
    PDL_ENCODER* encoder_ = nullptr;
    std::unique_ptr<FakeHostLibrary> library_;
};

}  // namespace qztest
