/*
 * Keeps the margins table in memory and writes changes to it through the data manager. The
 * constructor fills the copy with Read, and the lookups answer from that copy alone, so a setting
 * changed elsewhere shows only after another Read. Resetting and removing write one setting at a
 * time and carry on past a failed one.
 */
#include "config/forms/margins.h"

#include <vector>

#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// Read pairs these with its margin pointers by index, so both lists must keep the same order.
constexpr const char* kMarginParts[] = {"_Left", "_Right", "_Top", "_Bottom"};

}  // namespace

CMargins::CMargins(IDataMgr* data) : data_(data) {
    Read();
}

std::string CMargins::Prefix(int number) {
    return number > kEntryCount ? std::string("Margins") : "MarginsEntry" + std::to_string(number);
}

std::string CMargins::SettingName(int number, const char* part) {
    return Prefix(number) + part;
}

bool CMargins::Read() {
    bool any = false;
    for (int number = 1; number <= kOtherSizes; ++number) {
        MarginsEntry entry;
        LONG* margins[] = {&entry.left, &entry.right, &entry.top, &entry.bottom};
        bool whole = data_ != nullptr;
        // The seventh entry has no paper size setting to read; the fixed name stands in for it.
        if (whole && number == kOtherSizes)
            entry.paperSize = kOtherSizesPaper;
        else if (whole)
            whole = SUCCEEDED(data_->GetOption(SettingName(number, "_PaperSize"), entry.paperSize));
        for (size_t i = 0; whole && i < std::size(kMarginParts); ++i)
            whole =
                SUCCEEDED(data_->GetOptionInt(SettingName(number, kMarginParts[i]), margins[i]));
        // Drops a half-read entry, so that each stored entry is either complete or blank.
        if (!whole) entry = MarginsEntry{};
        if (number <= kEntryCount) any = any || whole;
        entries_[static_cast<size_t>(number - 1)] = entry;
    }
    return any;
}

const MarginsEntry& CMargins::Entry(int number) const {
    // Static, because the caller gets a reference that must outlive this call.
    static const MarginsEntry kNone;
    if (number < 1 || number > kOtherSizes) return kNone;
    return entries_[static_cast<size_t>(number - 1)];
}

void CMargins::GetMargins(int number, LONG& left, LONG& top, LONG& right, LONG& bottom) const {
    const MarginsEntry& entry = Entry(number);
    left = entry.left;
    top = entry.top;
    right = entry.right;
    bottom = entry.bottom;
}

bool CMargins::ResetEntryToDefaults(int number) {
    if (!data_ || number < 1 || number > kOtherSizes) return false;
    bool whole = true;
    for (const char* part : kMarginParts) {
        const std::string name = SettingName(number, part);
        std::vector<std::string> defaults;
        if (data_->GetFeatureAttributeValues(name, "DefaultOption", defaults) != S_OK ||
            defaults.empty()) {
            whole = false;
            continue;
        }
        // The write stands left of the && so that an earlier failure does not skip it.
        whole = SUCCEEDED(data_->SetOption(name, defaults.front())) && whole;
    }
    // Rereads even after a failure, since some margins may have been written.
    Read();
    return whole;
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
    // After a failed write there is no reread, so the entry stays blank here until the next Read.
    entries_[static_cast<size_t>(number - 1)] = MarginsEntry{};
    if (written) Read();
    return written;
}

}  // namespace Qzpf
