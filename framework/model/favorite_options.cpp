/*
 * Copies the options of a device model to and from the registry strings of one named settings set.
 * Both directions walk the caller's feature list and derive the same sub key from the set name, so
 * a load finds what a save wrote. The feature name serves as the value name, converted from UTF-8
 * to UTF-16.
 */
#include "framework/model/favorite_options.h"

#include "framework/storage/current_user_reg.h"
#include "framework/util/text_convert.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

bool HasSetName(HANDLE printer, PCWSTR setName) {
    return printer != nullptr && setName != nullptr && setName[0] != 0;
}

}  // namespace

void SaveModelOptionsToFavorite(CDeviceModel& model, HANDLE printer, PCWSTR setName,
                                const std::vector<std::string>& features) {
    if (!HasSetName(printer, setName)) return;
    const std::u16string subKey = MakeFavoriteSubKeyName(qz::WView(setName));
    for (const std::string& feature : features) {
        PCSTR option = nullptr;
        // Nothing is written for a skipped feature, so a value stored for it earlier stays in the
        // set.
        if (FAILED(model.GetOption(feature.c_str(), &option)) || option == nullptr) continue;
        WritePrinterUserRegString(printer, subKey, Utf8ToWide(feature), Utf8ToWide(option));
    }
}

void LoadModelOptionsFromFavorite(CDeviceModel& model, HANDLE printer, PCWSTR setName,
                                  const std::vector<std::string>& features) {
    if (!HasSetName(printer, setName)) return;
    const std::u16string subKey = MakeFavoriteSubKeyName(qz::WView(setName));
    for (const std::string& feature : features) {
        std::u16string text;
        if (!ReadPrinterUserRegString(printer, subKey, Utf8ToWide(feature), text)) continue;
        const std::string option = WideToUtf8(text);
        // The pair only points into feature and option, so both strings must stay alive until
        // SetOption returns.
        const PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
        DWORD result = 0;
        model.SetOption(&pair, &result);
    }
}

}  // namespace Qzpf
