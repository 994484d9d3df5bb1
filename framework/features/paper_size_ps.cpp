/*
 * Answers the paper-size questions of a PostScript printer from its core-driver model and writes
 * the custom size back to it. Lookups go through CoreAttribute, which puts the feature and option
 * into the core's names and copies the raw bytes; CoreLongs and GetRegisteredFormName then read
 * those as numbers or text. Forms are found by comparing that text with the spooler's names. The
 * custom area is worked out from the hardware margins and a size, so customWidth_ and
 * customLength_ must be set before LoadCustomMargins runs.
 */
#include "framework/features/paper_size_ps.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/model/device_model.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

// Folds only A to Z, so other letters must match exactly. The length test comes first because
// std::equal reads as many characters from `b` as `a` has.
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Needs four margins; the first is kept clear at both sides, the fourth at top and bottom. Margins
// {4000, 4000, 4000, 5000} on 210000 x 297000 give left 4000, bottom 292000, right 206000, top
// 5000. In 64 bits a size smaller than its margin gives a negative edge instead of wrapping.
PaperArea HardwareArea(int64_t w, int64_t l, const std::vector<LONG>& margins) {
    auto clamp = [](int64_t v) {
        return static_cast<LONG>(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(),
                                                     std::numeric_limits<LONG>::max()));
    };
    return {margins[0], clamp(l - margins[3]), clamp(w - margins[0]), margins[3]};
}

}  // namespace

CFeature_PaperSize_PS::CFeature_PaperSize_PS(IDeviceModelMgr* manager,
                                             CDeviceModelContainer* container, PCSTR name,
                                             const DqdNodeRef& node)
    : CFeature_PaperSize(manager, container, name, node) {}

DWORD CFeature_PaperSize_PS::GetCustomPaperId() {
    return kPSCustomPaperId;
}

bool CFeature_PaperSize_PS::CoreAttribute(PCSTR option, PCSTR keyword, DWORD& type,
                                          std::vector<BYTE>& bytes) {
    CDeviceModel* core = Model(kModelKeyCore);
    const std::string& feature = GetKeywordMapFeature();
    if (core == nullptr || feature.empty() || option == nullptr) return false;
    PCSTR coreOption = option;
    // An option without a mapping goes to the core under its own name.
    if (!MapOptionName(option, &coreOption) || coreOption == nullptr) coreOption = option;
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (core->GetOptionAttribute(feature.c_str(), coreOption, keyword, &type, &data, &size) !=
            S_OK ||
        data == nullptr)
        return false;
    bytes.assign(data, data + size);
    return true;
}

// A value shorter than `count` LONGs counts as missing, and extra bytes are ignored. The
// attribute's type is not looked at.
std::optional<std::vector<LONG>> CFeature_PaperSize_PS::CoreLongs(PCSTR option, PCSTR keyword,
                                                                  size_t count) {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!CoreAttribute(option, keyword, type, bytes) || bytes.size() < count * sizeof(LONG))
        return std::nullopt;
    std::vector<LONG> values(count);
    std::memcpy(values.data(), bytes.data(), count * sizeof(LONG));
    return values;
}

bool CFeature_PaperSize_PS::GetPaperDimensions(PCSTR option, DWORD& width, DWORD& length) {
    const auto size = CoreLongs(option, "PaperDimension", 2);
    // Zero passes, but a negative number would become a huge DWORD. On failure the outputs keep
    // their values.
    if (!size || (*size)[0] < 0 || (*size)[1] < 0) return false;
    width = static_cast<DWORD>((*size)[0]);
    length = static_cast<DWORD>((*size)[1]);
    return true;
}

bool CFeature_PaperSize_PS::GetRegisteredFormName(PCSTR option, std::u16string& name) {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!CoreAttribute(option, "DisplayName", type, bytes)) return false;
    if (type == kADT_UNICODE) {
        // Halving the byte count drops an odd last byte, and c_str() cuts the name at its first
        // NUL, so the terminator does not end up in the name.
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        name = text.c_str();
    } else {
        const auto* text = reinterpret_cast<const char*>(bytes.data());
        name = qz::ToUtf16(std::string(text, strnlen(text, bytes.size())));
    }
    return !name.empty();
}

// The list's length stands for "not found", so a result must be compared with it before use; for
// an empty list it is 0.
DWORD CFeature_PaperSize_PS::FindFormIndex(PCSTR option, const std::vector<SpoolerForm>& forms) {
    const auto count = static_cast<DWORD>(forms.size());
    std::u16string name;
    if (count == 0 || !GetRegisteredFormName(option, name)) return count;
    for (DWORD i = 0; i < count; ++i)
        if (EqualIgnoringAsciiCase(forms[i].name, name)) return i;
    return count;
}

HRESULT CFeature_PaperSize_PS::SetCustomPaperSize(DEVMODEW* devmode, DWORD size, DWORD width,
                                                  DWORD length, DWORD flags) {
    CDeviceModel* core = Model(kModelKeyCore);
    if (core == nullptr) return E_FAIL;
    const auto clamp = [](DWORD v) { return static_cast<LONG>(std::min<DWORD>(v, INT32_MAX)); };
    // 210000 x 297000 micrometres become "595 842 0 0 ShortEdge". The string must outlive the
    // SetOptions call, since `pairs` only points into it.
    const std::string value = std::to_string(ToPoints(clamp(width), 1000, true)) + " " +
                              std::to_string(ToPoints(clamp(length), 1000, true)) +
                              " 0 0 ShortEdge";
    const PRINT_FEATURE_OPTION pairs[] = {{"PageSize", "CustomPageSize"},
                                          {"%CustomPageSize", value.c_str()}};
    DWORD written = 0, result = 0;
    // The core is asked first, so that its refusal returns before the public fields are touched.
    if (core->SetOptions(devmode, size, TRUE, pairs, 2, &written, &result) != S_OK) return E_FAIL;
    // The public fields name the custom size too: a DEVMODE read or merged
    // again takes its paper from them.
    if (WriteCustomSizeToDevmode(devmode, size, width, length, flags) != S_OK ||
        WriteSetting("dmPaperSize", std::to_string(GetCustomPaperId()), devmode, size) != S_OK)
        return E_FAIL;
    return S_OK;
}

bool CFeature_PaperSize_PS::LoadCustomMargins() {
    const auto margins = CoreLongs("SpecifySize", "HWMargins", 4);
    if (!margins) return false;
    customArea_ = HardwareArea(customWidth_, customLength_, *margins);
    return true;
}

// Takes the size from the entry, not from customWidth_ and customLength_, so the caller must fill
// in width and length first.
bool CFeature_PaperSize_PS::GetCustomImageableArea(FormEntry& entry) {
    const auto margins = CoreLongs("SpecifySize", "HWMargins", 4);
    if (!margins) return false;
    const PaperArea area = HardwareArea(entry.width, entry.length, *margins);
    entry.left = area.left;
    entry.bottom = area.bottom;
    entry.right = area.right;
    entry.top = area.top;
    return true;
}

bool CFeature_PaperSize_PS::GetImageableArea(FormEntry& entry) {
    const auto area = CoreLongs(entry.optionName.c_str(), "ImageableArea", 4);
    if (!area) return false;
    entry.left = (*area)[0];
    entry.bottom = (*area)[1];
    entry.right = (*area)[2];
    entry.top = (*area)[3];
    return true;
}

}  // namespace Qzpf
