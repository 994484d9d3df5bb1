// The render core's services for one device record: setting items and
// description values through the PDEV object's device model manager, and the
// spooler, file and module calls the output encoding makes.
#pragma once

#include "render/devicedb/device_utils.h"
#include "render/host/render_pdev.h"

class COemPDEV;

// Setting items that are fields of the public DEVMODE.
constexpr uint32_t kItemDevmodeFields = 6;
constexpr uint32_t kItemDevmodeOrientation = 7;
constexpr uint32_t kItemDevmodePaperSize = 8;
constexpr uint32_t kItemDevmodePaperLength = 9;
constexpr uint32_t kItemDevmodePaperWidth = 10;
constexpr uint32_t kItemDevmodeScale = 11;
constexpr uint32_t kItemDevmodeCopies = 12;
constexpr uint32_t kItemDevmodeDefaultSource = 13;
constexpr uint32_t kItemDevmodeColor = 15;
constexpr uint32_t kItemDevmodeDuplex = 16;
constexpr uint32_t kItemDevmodeCollate = 18;
constexpr uint32_t kItemDevmodeResolution = 20;  // dots per inch

// The settings model's own answer for a numbered item: a field of the
// document's public DEVMODE for the items that are such fields, else the
// DEVMODE data map's value. 0 on success, -1 when it has none.
int ReadModelItem(COemPDEV* pdev, uint32_t item, int32_t* value);

class CRenderCore : public RenderCoreServices, public RenderDeviceBridge {
  public:
    // `record`: the device record whose override and default tables answer
    // setting items (none: the settings model alone answers).
    explicit CRenderCore(COemPDEV* pdev, RENDER_PDEV* record = nullptr)
        : pdev_(pdev), record_(record) {}

    // RenderCoreServices. With a record: settings by number (override row,
    // settings model, default table, then the fixed and dependency rules);
    // an item that neither table knows is the settings model's answer.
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
    HMODULE GetResourceModule() override;
    bool GetSettingItemText(uint32_t item, std::u16string& text) override;
    bool GetFeatureKeyword(const char* feature, const char* keyword, std::string& value) override;
    RenderDeviceBridge* GetDeviceBridge() override { return this; }
    bool GetFeatureDisplayName(const char* feature, std::u16string& name) override;
    bool GetCurrentOptionDisplayName(const char* feature, std::u16string& name) override;

    // RenderDeviceBridge
    int GetSettingValueA(const char* feature, DWORD size, char* buffer) override;
    int GetDescriptionValueA(const char* keyword, DWORD size, char* buffer) override;
    int GetFeatureKeywordValueA(const char* feature, const char* keyword, DWORD size,
                                char* buffer) override;
    int IsValueInKeywordList(const char* keyword, const char* feature, const char* value) override;
    int GetDriverRegistryKeyPath(DWORD size, WCHAR* buffer) override;
    int GetSettingItem(uint16_t itemId, DWORD* width, void* value) override;
    void SetSettingItemValue(uint16_t itemId, uint32_t value) override;

  private:
    COemPDEV* pdev_;
    RENDER_PDEV* record_;
};
