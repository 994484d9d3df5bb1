/*
 * Gives the render core its settings, description texts, raw print jobs, temporary files,
 * directories and display names. A numeric setting comes from the render device record when that
 * is valid, and otherwise from the public DEVMODE or the device model manager. The text queries
 * look in the manager through the PDEV object and copy only whole texts. Many other methods adapt
 * free functions of the same name, turning string views into terminated strings and fixed buffers
 * into string objects.
 */
#include "render/settings/render_core_services.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "render/host/render_module.h"
#include "render/host/spool_output.h"
#include "render/host/temp_file_records.h"
#include "render/host/temp_file_sweep.h"
#include "render/settings/host_helpers.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/setting_items.h"
#include "render/settings/settings_bridge.h"

namespace {

// A text into a caller's buffer; a text that does not fit leaves an empty one
// and answers 0 (the text is not cut).
int CopyText(const std::string& text, DWORD size, char* buffer) {
    // With a size of 0 there is not even room for the terminator that would empty the buffer.
    if (!buffer || size == 0) return 0;
    if (text.size() + 1 > size) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace

int ReadModelItem(COemPDEV* pdev, uint32_t item, int32_t* value) {
    // An item number above 0xFFFF is refused because the later cast to 16 bits would turn it into
    // another item: 0x10007 would become 7.
    if (!value || !pdev || !pdev->GetDeviceModelMgr() || item > 0xFFFF) return -1;
    // The items that are fields of the public DEVMODE are read from the
    // document's public DEVMODE.
    if (const DEVMODEW* dm = pdev->GetDeviceModelMgr()->GetPublicDevmode();
        dm && dm->dmSize >= sizeof(DEVMODEW)) {
        // Reached only when dmSize covers the whole structure, so each field read here lies inside
        // the DEVMODE. With a shorter one the items come from the manager.
        switch (item) {
            case kItemDevmodeFields:
                *value = static_cast<int32_t>(dm->dmFields);
                return 0;
            case kItemDevmodeOrientation:
                *value = dm->dmOrientation;
                return 0;
            case kItemDevmodePaperSize:
                *value = dm->dmPaperSize;
                return 0;
            case kItemDevmodePaperLength:
                *value = dm->dmPaperLength;
                return 0;
            case kItemDevmodePaperWidth:
                *value = dm->dmPaperWidth;
                return 0;
            case kItemDevmodeScale:
                *value = dm->dmScale;
                return 0;
            case kItemDevmodeCopies:
                *value = dm->dmCopies;
                return 0;
            case kItemDevmodeColor:
                *value = dm->dmColor;
                return 0;
            case kItemDevmodeDefaultSource:
                *value = dm->dmDefaultSource;
                return 0;
            case kItemDevmodeDuplex:
                *value = dm->dmDuplex;
                return 0;
            case kItemDevmodeCollate:
                *value = dm->dmCollate;
                return 0;
            case kItemDevmodeResolution:
                // A negative dmPrintQuality is a quality level and not a number of dots per inch,
                // so only positive values count. With -4 here and 600 in dmYResolution the answer
                // is 600.
                if (dm->dmPrintQuality > 0) {
                    *value = dm->dmPrintQuality;
                    return 0;
                }
                if (dm->dmYResolution > 0) {
                    *value = dm->dmYResolution;
                    return 0;
                }
                // Neither field holds a resolution, so the manager is asked, as for an item that
                // is no DEVMODE field.
                break;
            default:
                break;
        }
    }
    LONG v = 0;
    // The result goes through a local, so the caller's value stays unchanged when the manager
    // fails.
    if (pdev->GetDeviceModelMgr()->DdmGetValue(nullptr, 0, static_cast<WORD>(item), &v) != S_OK)
        return -1;
    *value = v;
    return 0;
}

// Finds the item's type first, because the checked read needs it: from an override in the record,
// else from the table of defaults. An item with neither is read from the model.
int CRenderCore::GetSettingItem(uint32_t item, int32_t* value) {
    if (!value || item > 0xFFFF) return -1;
    if (!IsValidRenderPdev(record_)) return ReadModelItem(pdev_, item, value);
    const auto id = static_cast<uint16_t>(item);
    uint16_t type = 0;
    uint8_t probe[8] = {};
    // Only the type is kept from this lookup; the bytes in probe are dropped and the value is read
    // again below.
    if (FindItemOverride(record_, 0, probe, id, &type) != kItemOk) {
        const ITEM_DEFAULT_ROW* row = FindItemDefault(record_, id, nullptr);
        if (!row) return ReadModelItem(pdev_, item, value);
        // A type override of 0 means none, and the row's ordinary type applies.
        type = static_cast<uint16_t>(row->typeOverride ? row->typeOverride : row->type);
    }
    // Texts and blocks are no numbers.
    if (type == 6 || type == 9) return -1;
    const uint32_t width = GetItemWidth(type);
    uint8_t read[4] = {};
    if (width == 0 || GetItemChecked(id, record_, type, width, read) != kItemOk) return -1;
    // Starts at zero because an item may fill only its low bytes. Narrow values are therefore not
    // sign-extended: a two-byte 0xFFFF would give 65535, not -1.
    uint32_t n = 0;
    std::memcpy(&n, read, width);
    *value = static_cast<int32_t>(n);
    return 0;
}

// Failure is 1 here, not the -1 of the overload it calls. On entry the width is the room the
// caller has, on success the number of bytes copied.
int CRenderCore::GetSettingItem(uint16_t itemId, DWORD* width, void* value) {
    int32_t v = 0;
    if (!width || !value || GetSettingItem(itemId, &v) != 0) return 1;
    // At most four bytes are copied: with room for 2 the caller gets the low two, and with room
    // for 8 the width comes back as 4.
    const DWORD n = std::min<DWORD>(*width, sizeof v);
    std::memcpy(value, &v, n);
    *width = n;
    return 0;
}

void CRenderCore::SetSettingItemValue(uint16_t itemId, uint32_t value) {
    // Page header items are dropped from both records before the new value is stored. The core's
    // own record is handled even without a PDEV object, in which case nothing is stored.
    ForgetPageHeaderItems(record_);
    if (pdev_) ForgetPageHeaderItems(pdev_->renderPdev);
    if (pdev_ && pdev_->GetDeviceModelMgr())
        pdev_->GetDeviceModelMgr()->DdmSetValue(nullptr, 0, itemId, static_cast<LONG>(value));
}

// A 0 can leave the buffer in two states: untouched when the feature cannot be read, empty when
// the option does not fit. Callers have to test the result before using the text.
int CRenderCore::GetSettingValueA(const char* feature, DWORD size, char* buffer) {
    std::string option;
    if (!feature || !pdev_ || !pdev_->GetDeviceModelMgr() ||
        pdev_->GetDeviceModelMgr()->GetOption(feature, option) != S_OK)
        return 0;
    return CopyText(option, size, buffer);
}

int CRenderCore::GetDescriptionValueA(const char* keyword, DWORD size, char* buffer) {
    std::string text;
    if (!keyword || !pdev_ || !pdev_->GetDeviceModelMgr() ||
        pdev_->GetDeviceModelMgr()->GetGlobalAttributeString(keyword, text) != S_OK)
        return 0;
    return CopyText(text, size, buffer);
}

int CRenderCore::GetFeatureKeywordValueA(const char* feature, const char* keyword, DWORD size,
                                         char* buffer) {
    std::vector<std::string> values;
    if (!feature || !keyword || !pdev_ || !pdev_->GetDeviceModelMgr() ||
        pdev_->GetDeviceModelMgr()->GetFeatureAttributeValues(feature, keyword, values) != S_OK ||
        values.empty())
        return 0;
    // Only the first value is returned when the keyword has several.
    return CopyText(values.front(), size, buffer);
}

BOOL CRenderCore::WritePrinterChunked(HANDLE printer, const BYTE* bytes, DWORD count,
                                      DWORD* written) {
    // The leading :: selects the free function. Without it the name would find this member again
    // and the call would never end.
    return ::WritePrinterChunked(printer, bytes, count, written);
}

HANDLE CRenderCore::OpenRawPrintJob(HANDLE printer, std::u16string_view document) {
    // A string view need not end in a null, so it is copied to get a terminated string for the
    // call.
    const std::u16string doc(document);
    return ::OpenRawPrintJob(printer, doc.c_str());
}

BOOL CRenderCore::CloseRawPrintJob(HANDLE job) {
    return ::CloseRawPrintJob(job);
}

BOOL CRenderCore::AbortRawPrintJob(HANDLE job) {
    return ::AbortRawPrintJob(job);
}

bool CRenderCore::CreateTempFileName(std::u16string& path, std::u16string_view prefix) {
    WCHAR name[kTempFileNameChars];
    const std::u16string p(prefix);
    // The caller's path is assigned only after success and keeps its old text otherwise.
    if (!::CreateTempFileName(name, p.c_str())) return false;
    path = std::u16string(qz::WView(name));
    return true;
}

void CRenderCore::RegisterTempFileRecord(std::u16string_view path) {
    const std::u16string p(path);
    ::RegisterTempFileRecord(p.c_str());
}

void CRenderCore::UnregisterTempFileRecord(std::u16string_view path) {
    const std::u16string p(path);
    ::UnregisterTempFileRecord(p.c_str());
}

void CRenderCore::CleanupStaleTempFiles() {
    ::CleanupStaleTempFiles();
    // Files of jobs killed before their file was recorded.
    SweepUnrecordedTempFiles();
}

std::u16string CRenderCore::GetDriverDirectory(HANDLE printer) {
    DWORD needed = 0;
    // Asks only for the size. This call is expected to fail, so its result is ignored and a size
    // still at 0 is the sign of a real error.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    // The structure's strings lie in the same buffer, so the path is copied out before the buffer
    // goes away.
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    if (!info->pDriverPath) return {};
    std::u16string path(qz::WView(info->pDriverPath));
    const size_t slash = path.rfind(u'\\');
    // The trailing backslash is kept, so a file name can be appended directly. A path without one
    // gives an empty string.
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string CRenderCore::GetModuleDirectory() {
    WCHAR path[MAX_PATH] = {};
    // On failure the length is 0, the text is empty and no backslash is found, so the result is
    // empty without a separate check.
    const DWORD n = GetModuleFileNameW(GetRenderModuleHandle(), path, MAX_PATH);
    std::u16string text(path, n);
    const size_t slash = text.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}

std::u16string CRenderCore::GetModuleDllKeyword(int key) {
    std::u16string name;
    // The range is checked before the cast to 16 bits. This helper reports success with 0, unlike
    // the display name helpers below.
    if (key < 0 || key > 0xFFFF ||
        ::GetModuleDllKeyword(this, static_cast<uint16_t>(key), &name) != 0)
        return {};
    return name;
}

std::u16string CRenderCore::GetPrinterPortName(HANDLE printer) {
    DWORD needed = 0;
    // The same two-step read as for the driver directory: the size first, then the data.
    GetPrinterW(printer, 5, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 5, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    return info->pPortName ? std::u16string(qz::WView(info->pPortName)) : std::u16string();
}

HMODULE CRenderCore::GetResourceModule() {
    return ::GetResourceModule();
}

bool CRenderCore::GetFeatureDisplayName(const char* feature, std::u16string& name) {
    WCHAR buffer[513] = {};
    // 513 is the size of the array above in characters; the two must change together.
    if (!::GetFeatureDisplayNameW(pdev_, feature, 513, buffer)) return false;
    name = std::u16string(qz::WView(buffer));
    return true;
}

bool CRenderCore::GetCurrentOptionDisplayName(const char* feature, std::u16string& name) {
    WCHAR buffer[513] = {};
    if (!::GetCurrentOptionDisplayNameW(pdev_, feature, 513, buffer)) return false;
    name = std::u16string(qz::WView(buffer));
    return true;
}

bool CRenderCore::GetFeatureKeyword(const char* feature, const char* keyword, std::string& value) {
    char buffer[512] = {};
    if (!::GetFeatureKeywordValueA(pdev_, feature, keyword, sizeof buffer, buffer)) return false;
    value = buffer;
    return true;
}

bool CRenderCore::GetSettingItemText(uint32_t item, std::u16string& text) {
    if (item > 0xFFFF) return false;
    const WCHAR* value = nullptr;
    if (record_) {
        // The type goes in as 6, the text type, and is checked again after the call, because an
        // item of another type would not leave a text pointer in value.
        uint16_t type = 6;
        uint32_t size = sizeof(value);
        if (::GetSettingItem(static_cast<uint16_t>(item), record_, &type, &size, &value) !=
                kItemOk ||
            type != 6)
            return false;
    } else if (!GetItemDataById(pdev_, static_cast<int32_t>(item), &value)) {
        // Without a record the text is looked up through the PDEV object; a failure there ends the
        // call with the caller's text unchanged.
        return false;
    }
    if (!value) return false;
    // Copied, because value only points at a text owned elsewhere.
    text = std::u16string(qz::WView(value));
    return true;
}

int CRenderCore::IsValueInKeywordList(const char* keyword, const char* feature, const char* value) {
    return ::IsValueInKeywordList(pdev_, keyword, feature, value);
}

int CRenderCore::GetDriverRegistryKeyPath(DWORD size, WCHAR* buffer) {
    // Without a PDEV object there is no printer to ask about: the answer is 0 and the buffer is
    // not touched.
    return pdev_ ? ::GetDriverRegistryKeyPath(pdev_->printer, size, buffer) : 0;
}
