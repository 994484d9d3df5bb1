#include "config/forms/margins.h"

#include <vector>

#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr const char* kMarginParts[] = {"_Left", "_Right", "_Top", "_Bottom"};

}  // namespace

std::string CMargins::SettingName(int number, const char* part) {
    return "MarginsEntry" + std::to_string(number) + part;
}

bool CMargins::Read() {
    bool any = false;
    for (int number = 1; number <= kEntryCount; ++number) {
        MarginsEntry entry;
        LONG* margins[] = {&entry.left, &entry.right, &entry.top, &entry.bottom};
        bool whole = data_ && SUCCEEDED(data_->GetOption(SettingName(number, "_PaperSize"),
                                                         entry.paperSize));
        for (size_t i = 0; whole && i < std::size(kMarginParts); ++i)
            whole =
                SUCCEEDED(data_->GetOptionInt(SettingName(number, kMarginParts[i]), margins[i]));
        if (!whole) entry = MarginsEntry{};
        any = any || whole;
        entries_[static_cast<size_t>(number - 1)] = entry;
    }
    return any;
}

const MarginsEntry& CMargins::Entry(int number) const {
    static const MarginsEntry kNone;
    if (number < 1 || number > kEntryCount) return kNone;
    return entries_[static_cast<size_t>(number - 1)];
}

bool CMargins::RemoveEntry(int number) {
    if (!data_ || number < 1 || number > kEntryCount) return false;
    bool written =
        SUCCEEDED(data_->SetOption(SettingName(number, "_PaperSize"), MarginsEntry::kNotDefined));
    for (const char* part : kMarginParts) {
        const std::string name = SettingName(number, part);
        std::vector<std::string> defaults;
        const std::string value =
            data_->GetFeatureAttributeValues(name, "DefaultOption", defaults) == S_OK &&
                    !defaults.empty()
                ? defaults.front()
                : "0";
        written = SUCCEEDED(data_->SetOption(name, value)) && written;
    }
    entries_[static_cast<size_t>(number - 1)] = MarginsEntry{};
    if (written) Read();
    return written;
}

}  // namespace Qzpf
