/*
 * Reads a model's options as strings through IDataMgr and compares them exactly, resets a layout's
 * features to their defaults, and starts the status monitor or retrieves the device configuration.
 * With a null data manager the functions answer false or 0, or change nothing.
 */
#include "config/options/option_services.h"

#include <list>
#include <vector>

#include "config/core/bidi_exe.h"
#include "config/core/prop_sheet.h"
#include "config/printtime/adc_control.h"
#include "framework/model/data_mgr.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

bool IsDataMgrValue::operator()(const std::string& feature, const std::string& option) const {
    std::string value;
    return data_ && SUCCEEDED(data_->GetOption(feature, value)) && value == option;
}

int GetMinDigitPasscode(IDataMgr* data) {
    std::string text;
    if (!data || FAILED(data->GetOption("MinDigitPasscode", text))) return 0;
    // Exactly one of "0" to "12": no sign, no blanks, no leading zero.
    for (int digits = 0; digits <= kMaxPasscodeDigits; ++digits)
        if (text == std::to_string(digits)) return digits;
    return 0;
}

bool IsDeviceCommunicationEnabled(IDataMgr* data) {
    if (!data) return false;
    std::string isProtected;
    // A failed read counts as not protected, so a model without this option still goes on to its
    // communication switch.
    if (SUCCEEDED(data->GetOption("IsIEProtectedProcess", isProtected)) && isProtected == "True")
        return false;
    std::u16string query;
    // The query name is itself the name of the option to read, so without one there is no switch
    // to be "On".
    if (FAILED(GetBidiQueryName(data, query)) || query.empty()) return false;
    std::string value;
    return SUCCEEDED(data->GetOption(WideToUtf8(query), value)) && value == "On";
}

void ResetLayoutFeaturesToDefaults(IDataMgr* data, const char* layoutName) {
    if (!data || !layoutName) return;
    std::list<std::string> elements;
    data->EnumLayout(layoutName, elements, false);
    for (const std::string& element : elements) {
        std::vector<std::string> features;
        if (!data->EnumLayoutFeatures(element.c_str(), features)) continue;
        for (const std::string& feature : features) {
            std::vector<std::string> defaults;
            // Only S_OK counts, so another success code such as S_FALSE skips the feature too.
            // With no default or several there is no single value to choose, and the feature keeps
            // its current option.
            if (data->GetFeatureAttributeValues(feature, "DefaultOption", defaults) == S_OK &&
                defaults.size() == 1)
                data->SetOption(feature, defaults.front());
        }
    }
}

bool CBidiADCInitializer::StartStatusMonitor() {
    auto* data = dynamic_cast<CDataMgr*>(data_);
    if (!data) return false;
    constexpr DWORD kPollingSeconds = 10;
    // This comes before the monitor starts, because the monitor reads these settings.
    CPrinterBidiKey(data->GetPrinterHandle()).WriteBidiSettings(*data, kPollingSeconds);
    CBidiExe monitor;
    // A false Init skips Run and counts as success.
    return !monitor.Init(*data) || monitor.Run(false);
}

bool CBidiADCInitializer::Run(int mode, HWND window) {
    if (!data_) return false;
    CADCInfomationControl control(window, data_);
    std::string address;
    return AdcSucceeded(control.Retrieve(static_cast<WORD>(mode), address));
}

}  // namespace Qzpf
