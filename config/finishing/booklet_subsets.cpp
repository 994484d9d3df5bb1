/*
 * Checks the sheets per subset against the number that ends the MaxBookletNumber option, once
 * three settings together select the case. A limit that cannot be read or parsed counts as 0, so a
 * sheet count above 0 then exceeds it.
 */
#include "config/finishing/booklet_subsets.h"

#include <charconv>
#include <string>

#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// A setting that cannot be read counts as not matching.
bool Is(IDataMgr* data, const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data->GetOption(feature, value)) && value == option;
}

}  // namespace

LONG ParseMaxBookletNumber(std::string_view option) {
    const size_t underscore = option.rfind('_');
    if (underscore == std::string_view::npos) return 0;
    const char* first = option.data() + underscore + 1;
    const char* last = option.data() + option.size();
    LONG number = 0;
    // from_chars accepts a leading minus, hence the test for a negative number. "MaxBooklet_15"
    // gives 15; "MaxBooklet_15a" stops before the "a" and gives 0.
    const auto [end, error] = std::from_chars(first, last, number);
    // Digits only, to the end; a number beyond the range is no limit either.
    if (error != std::errc() || end != last || first == last || number < 0) return 0;
    return number;
}

LONG GetMaxBookletNumber(IDataMgr* data) {
    std::string option;
    if (!data || FAILED(data->GetOption("MaxBookletNumber", option))) return 0;
    return ParseMaxBookletNumber(option);
}

bool IsBookletSubsetLimitExceeded(IDataMgr* data) {
    if (!data || !Is(data, "PageLayout", "Booklet") || !Is(data, "Divide", "CustomSubsets") ||
        !Is(data, "BookletFinishing", "FoldAndStaple"))
        return false;
    LONG sheets = 0;
    return SUCCEEDED(data->GetOptionInt("SheetsPerSubsets", &sheets)) &&
           sheets > GetMaxBookletNumber(data);
}

}  // namespace Qzpf
