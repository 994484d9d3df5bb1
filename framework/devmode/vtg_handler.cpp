/*
 * Runs one marking-library session per request: showing the settings dialog, checking for
 * conflicts or counting outputs. Each request gets a handle from CreatePluginHandle, works with it
 * and releases it before returning. For the dialog and the conflict check, LoadPluginIdList first
 * asks the library which driver values it wants and fills records_ through adapters found by
 * function ID. The adapters and the ID map are built at first need and kept for later sessions. An
 * accepted dialog is stored back through the manager and its CVtgInfo.
 */
#include "framework/devmode/vtg_handler.h"

#include <cstdio>
#include <exception>

#include "framework/adapters/adapter_lists.h"
#include "framework/description/resource_handler.h"
#include "framework/devmode/vtg_info.h"
#include "framework/util/number_parse.h"
#include "framework/util/settings_queries.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

constexpr UINT kMarkingNumberStringId = 8308;
constexpr size_t kDebugTextUnits = 261;

// The binding takes char strings and reads the registry through the ANSI calls, so names are
// converted to the same code page to compare equal.
std::string Ansi(std::u16string_view text) {
    return qz::ToCodePage(text, CP_ACP);
}

}  // namespace

CVtgHandler::CVtgHandler(HANDLE printer, CDeviceModelMgr* manager)
    : printer_(printer), manager_(manager) {}

CVtgHandler::~CVtgHandler() {
    ddmFeature_.reset();
    // The map holds plain pointers to objects owned by adapters_, so it is emptied before they are
    // destroyed.
    idMap_.clear();
    adapters_.clear();
}

HANDLE CVtgHandler::Printer() const {
    if (printer_ != nullptr || manager_ == nullptr) return printer_;
    return manager_->GetPrinterHandle();
}

const std::string& CVtgHandler::DriverName() {
    if (driverName_.empty()) driverName_ = Ansi(GetPrinterDriverName(Printer()));
    return driverName_;
}

// Maps the "PDLKind" option to the name passed to the library, "ZLT" to "ORVEX" for instance. Null
// for other kinds makes CreatePluginHandle give up before loading anything.
const char* CVtgHandler::LanguageName(const std::string& pdlKind) {
    if (pdlKind == "ZLT") return "ORVEX";
    if (pdlKind == "PCL") return "PCLXL";
    if (pdlKind == "RXPL") return "RXPL";
    return nullptr;
}

bool CVtgHandler::IsInteractionEnabled() {
    std::string allowed;
    if (manager_ == nullptr ||
        manager_->GetGlobalAttributeString("*CapSupport_ENABLE_VTG_INTERACTION:", allowed) !=
            S_OK ||
        allowed != "True")
        return false;
    if (!VtgIsInstalled()) return false;
    // Read anew instead of through DriverName(), which also refreshes the cached name for later
    // handles.
    driverName_ = Ansi(GetPrinterDriverName(Printer()));
    return VtgIsPrinterRegistered(driverName_.c_str()) != 0;
}

VTGHANDLE CVtgHandler::CreatePluginHandle() {
    if (manager_ == nullptr) return 0;
    CPrinterInfoBuffer info(Printer(), 4);
    // When the spooler query fails, the name from an earlier session stays in use.
    if (info.Refresh() && info.GetInfo4() != nullptr && info.GetInfo4()->pPrinterName != nullptr)
        printerName_ = Ansi(qz::WView(info.GetInfo4()->pPrinterName));
    std::string pdl;
    if (manager_->GetOption("PDLKind", pdl) != S_OK) pdl.clear();
    const char* language = LanguageName(pdl);
    if (language == nullptr) return 0;
    LONG number = 0;
    CDeviceDescription_PlugIn* description = manager_->GetPlugInDescription();
    if (description != nullptr) {
        // The "String" setting's DLLs, else the description's default ones.
        CResourceHandler resources(description->GetDirectory());
        std::u16string stringDll;
        std::u16string text;
        const bool found =
            (manager_->GetOptionW("String", stringDll) == S_OK && !stringDll.empty() &&
             resources.LoadString(stringDll, kMarkingNumberStringId, text)) ||
            resources.LoadDefaultString(description, kMarkingNumberStringId, text);
        // The number is optional: without the string, or with text that does not parse, the handle
        // is still requested with 0.
        if (!found || !ParseSignedDecimal(WideToUtf8(text).c_str(), &number)) number = 0;
    }
    return VtgCreateHandle(printerName_.c_str(), DriverName().c_str(), language, number);
}

void CVtgHandler::ReleasePluginHandle(VTGHANDLE handle) {
    VtgReleaseHandle(handle);
}

void CVtgHandler::BuildAdapterList() {
    if (!adapters_.empty()) return;
    if (!ddmFeature_) ddmFeature_ = std::make_unique<CDdmFeature>(manager_);
    BuildDdmAdapterList(manager_, ddmFeature_.get(), AdapterListKind::kMarking,
                        [this](std::unique_ptr<CDdmAdapter> adapter) {
                            CDdmAdapter* raw = adapter.get();
                            adapters_.push_back(std::move(adapter));
                            std::vector<WORD> ids;
                            raw->GetFunctionIds(ids);
                            // For an ID offered by several adapters try_emplace keeps the first,
                            // so the build order decides. ID 0 is never entered.
                            for (WORD id : ids)
                                if (id != 0) idMap_.try_emplace(id, raw);
                        });
}

CDdmAdapter* CVtgHandler::FindAdapter(WORD id) const {
    const auto it = idMap_.find(id);
    return it == idMap_.end() ? nullptr : it->second;
}

bool CVtgHandler::ReportUnreadableId(WORD id, LONG* value) {
    char16_t text[kDebugTextUnits] = {};
    char narrow[kDebugTextUnits];
    std::snprintf(narrow, sizeof narrow, "Fail to access iKVF Devmode from VTG. a_wFuncID = %04x\n",
                  id);
    qz::CopyToBuffer(qz::ToUtf16(narrow), text, kDebugTextUnits);
    OutputDebugStringW(text);
    if (value == nullptr) return false;
    *value = 0;
    return true;
}

bool CVtgHandler::LoadPluginIdList(VTGHANDLE handle) {
    records_.clear();
    // The count comes from the plug-in: -1 is its failure, and no count may
    // size more records than the driver hands out.
    const LONG count = VtgGetNumOfIDs(handle);
    // 4096 records pass; 4097 are refused before anything is allocated.
    if (count < 0 || count > kVtgMaxIds) return false;
    records_.assign(static_cast<size_t>(count), VtgIdRecord{sizeof(VtgIdRecord), 0, 0, 0});
    // A refused list does not end the session: the caller goes on with the records as they stand.
    if (VtgGetIDList(handle, records_.data()) == 0) return true;
    try {
        BuildAdapterList();
        for (VtgIdRecord& record : records_) {
            // Only the lookup uses the translated ID; the record keeps the library's own number.
            const WORD id = TranslateFunctionId(record.functionId);
            CDdmAdapter* adapter = FindAdapter(id);
            if (adapter == nullptr) continue;
            // An ID without an adapter is skipped and its value left alone, but the first
            // unreadable one is set to 0 and ends the loop, so later records are not filled.
            if (FAILED(adapter->GetValue(nullptr, 0, id, &record.value))) {
                ReportUnreadableId(id, &record.value);
                return true;
            }
        }
    } catch (const std::exception&) {
        // The values read so far stay; the plug-in keeps its own for the rest.
    }
    return true;
}

LONG CVtgHandler::ShowSettings(HWND window) {
    const VTGHANDLE handle = CreatePluginHandle();
    if (handle == 0) return kVtgDialogNotShown;
    LONG result = kVtgDialogNotShown;
    // manager_ is not null here, as CreatePluginHandle gives no handle without one.
    CVtgInfo* info = manager_->GetVtgInfo();
    if (LoadPluginIdList(handle) && VtgSetDriverSettings(handle, records_.data()) != 0 &&
        info != nullptr) {
        const std::vector<BYTE>& block = info->GetBlock();
        const LONG size = VtgSetVTGSettings(handle, block.empty() ? nullptr : block.data(),
                                            static_cast<LONG>(block.size()), nullptr, 0) != 0
                              ? VtgGetSizeOfSettings(handle)
                              : -1;
        // The size sizes a buffer: only what the driver would store is taken.
        if (size >= 0 && size <= kVtgMaxSettingsBytes) {
            // A size of 0 gets this far too: the dialog is still shown, with a null buffer.
            std::vector<BYTE> buffer(static_cast<size_t>(size), 0);
            LONG enabled = 0;
            result = VtgDisplayUI(handle, window, buffer.empty() ? nullptr : buffer.data(), size,
                                  &enabled);
            // Only 1 stores anything; after a cancel or a failure the option and the stored block
            // stay as they were and the new buffer is dropped.
            if (result == 1) {
                manager_->SetOption("Veritaging", enabled != 0 ? "On" : "Off");
                info->SetBlock(std::move(buffer));
            }
        }
    }
    ReleasePluginHandle(handle);
    return result;
}

LONG CVtgHandler::CheckConflict(HWND window) {
    const VTGHANDLE handle = CreatePluginHandle();
    if (handle == 0) return -1;
    LONG result = -1;
    CVtgInfo* info = manager_->GetVtgInfo();
    if (LoadPluginIdList(handle) && info != nullptr) {
        const std::vector<BYTE>& block = info->GetBlock();
        // Without stored settings the library is not asked and the answer is 1.
        result = block.empty() ? 1
                               : VtgCheckConflict(handle, records_.data(), block.data(),
                                                  static_cast<LONG>(block.size()), window);
    }
    ReleasePluginHandle(handle);
    return result;
}

// Works on settings given by the caller, not on the stored block, and does without the ID list.
// *count is written only on success.
bool CVtgHandler::CountOutputs(std::span<const BYTE> settings, std::span<const BYTE> extra,
                               LONG* count) {
    const VTGHANDLE handle = CreatePluginHandle();
    if (handle == 0) return false;
    bool counted = false;
    // The limits are checked before the casts, so both sizes fit in a LONG.
    if (settings.size() <= static_cast<size_t>(kVtgMaxSettingsBytes) &&
        extra.size() <= static_cast<size_t>(kVtgMaxSettingsBytes) &&
        VtgSetVTGSettings(handle, settings.empty() ? nullptr : settings.data(),
                          static_cast<LONG>(settings.size()),
                          extra.empty() ? nullptr : extra.data(),
                          static_cast<LONG>(extra.size())) != 0) {
        const LONG outputs = VtgGetNumOfOutputs(handle);
        // 0 outputs is a valid count; -1 alone means failure.
        if (outputs != -1) {
            if (count != nullptr) *count = outputs;
            counted = true;
        }
    }
    ReleasePluginHandle(handle);
    return counted;
}

}  // namespace Qzpf
