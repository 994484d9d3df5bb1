// Fuzz target: the keywords of a predefined watermark as a description may
// spell them, and hexadecimal font values. The input's lines are the values
// of the option's keywords in a fixed order ("*Name:", the 13 other setting
// keywords, then the 14 font keywords); the whole input is also read as a
// hexadecimal "wmLogfont". Nothing may crash; the font's face name always
// ends within its 32 units, and a decoded hexadecimal font never comes from
// more than 92 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/watermarks/watermark_lists.h"
#include "framework/model/data_mgr.h"
#include "framework/model/testing/fake_device_model_mgr.h"

using namespace Qzpf;

namespace {

constexpr const char* kKeywords[] = {"*Name:",
                                     "*Type:",
                                     "*Text:",
                                     "*Bitmap:",
                                     "*TimeFormat:",
                                     "*Color:",
                                     "*Angle:",
                                     "*Density:",
                                     "*Scale:",
                                     "*Position:",
                                     "*Horizontal:",
                                     "*Vertical:",
                                     "*IsRepeatOnWholePage:",
                                     "*Border:",
                                     "*FontHeight:",
                                     "*FontWidth:",
                                     "*FontEscapement:",
                                     "*FontOrientation:",
                                     "*FontWeight:",
                                     "*FontItalic:",
                                     "*FontUnderline:",
                                     "*FontStrikeOut:",
                                     "*FontCharSet:",
                                     "*FontOutPrecision:",
                                     "*FontClipPrecision:",
                                     "*FontQuality:",
                                     "*FontPitchAndFamily:",
                                     "*FontFaceName:"};

bool Terminated(const LOGFONTW& font) {
    for (WCHAR c : font.lfFaceName)
        if (c == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    LOGFONTW decoded;
    if (DecodeHexLogFont(input, decoded) && (size % 2 != 0 || size > 184 || !Terminated(decoded)))
        std::abort();

    qztest::FakeDeviceModelMgr model;
    model.optionLists["WaterMarkDefaultList"] = {"X", "Y"};
    std::string_view rest = input;
    for (const char* keyword : kKeywords) {
        if (rest.empty()) break;
        const size_t end = rest.find('\n');
        model.optionAttributes[{"WaterMarkDefaultList", "X", keyword}] = {
            std::string(rest.substr(0, end))};
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    // The second option repeats the first one's name: it is never listed twice
    // (an option without a name goes by its keyword).
    model.optionAttributes[{"WaterMarkDefaultList", "Y", "*Name:"}] =
        model.optionAttributes[{"WaterMarkDefaultList", "X", "*Name:"}];
    CDataMgr settings;
    settings.SetDeviceModelMgr(&model);
    CWaterMarkPreDef predefined(&settings, "WaterMarkDefaultList");
    const auto& name = model.optionAttributes[{"WaterMarkDefaultList", "X", "*Name:"}];
    if (!name.empty() && !name.front().empty() && predefined.GetCount() > 1) std::abort();
    LOGFONTW font;
    predefined.ReadLogFont(&settings, "X", font);
    if (!Terminated(font)) std::abort();
    for (const std::u16string& name : predefined.GetNames())
        if (FAILED(predefined.Load(&settings, name))) std::abort();
    CWaterMarkPreDef::ParseFlags(input);
    CWaterMarkPreDef::ParseSymbol(input);
    return 0;
}
