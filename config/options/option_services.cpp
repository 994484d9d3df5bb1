#include "config/options/option_services.h"

#include <charconv>
#include <vector>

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
    if (!data) return kDefaultMinPasscodeDigits;
    std::vector<std::string> values;
    if (FAILED(data->GetFeatureAttributeValues("SecurePrintPasscode", "*MinLength:", values)) ||
        values.empty())
        return kDefaultMinPasscodeDigits;
    const std::string& text = values.front();
    int digits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), digits);
    if (error != std::errc() || end != text.data() + text.size() || digits < 1)
        return kDefaultMinPasscodeDigits;
    return digits;
}

bool IsDeviceCommunicationEnabled(IDataMgr* data) {
    if (!data) return false;
    std::string isProtected;
    if (SUCCEEDED(data->GetOption("IsIEProtectedProcess", isProtected)) && isProtected == "True")
        return false;
    std::u16string query;
    if (FAILED(GetBidiQueryName(data, query)) || query.empty()) return false;
    std::string value;
    return SUCCEEDED(data->GetOption(WideToUtf8(query), value)) && value == "On";
}

bool CBidiADCInitializer::Run(int mode, HWND window) {
    if (!data_) return false;
    CADCInfomationControl control(window, data_);
    std::string address;
    return AdcSucceeded(control.Retrieve(static_cast<WORD>(mode), address));
}

}  // namespace Qzpf
