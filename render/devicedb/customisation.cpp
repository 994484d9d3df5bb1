/*
 * Turns a printer model's section of a profile file into setting values and flags, and also builds
 * the default customisation record, the DEVMODE-emulation definition and the answers to form-list
 * queries. A read goes from model name to section name to the section's raw text, which is then
 * searched once for each key a table row asks for. The caller's tables thus decide what is looked
 * at, and other lines in the file are ignored. Nothing is cached: each read opens the file afresh.
 */
#include "render/devicedb/customisation.h"

#include <cwctype>
#include <new>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/profile.h"
#include "render/devicedb/ddd_handle.h"
#include "render/host/resource_text.h"

namespace {

// Folds only A to Z, so matching does not depend on the locale; accented letters must agree
// exactly.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The size test comes first because the loop indexes text by the prefix's length.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// A value of up to 32 characters whole; a longer one cut to 31.
std::u16string Bounded(std::u16string value) {
    // The cut goes one below the limit: 32 characters stay, 33 become 31.
    if (value.size() > kMaxCustomValue) value.resize(kMaxCustomValue - 1);
    return value;
}

// The value of the key "<name>.<suffix>=" or "<name>=" resolved; false when
// the key is too long, missing or its value does not resolve.
bool KeyValue(std::u16string_view section, const char16_t* name, const char16_t* suffix,
              const CUSTOM_VALUE_ROW* values, uint32_t* out) {
    // Duplex with the suffix enforced gives "Duplex.enforced=", 16 characters. The limit counts
    // dot, suffix and equals sign, so a name of 37 characters can still have a default key (46)
    // but not an enforced one (47).
    std::u16string prefix = name;
    if (suffix) prefix += u"." + std::u16string(suffix);
    prefix += u"=";
    std::u16string text;
    // The steps stop at the first failure and out is written only by the last one, so the caller's
    // earlier value survives a false result.
    return prefix.size() <= kMaxCustomKeyPrefix && FindSectionValue(section, prefix, &text) &&
           ResolveCustomValue(values, Bounded(text), out);
}

DWORD FileBytes(const std::u16string& file) {
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(file.c_str()), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    const DWORD size = GetFileSize(h, nullptr);
    CloseHandle(h);
    // INVALID_FILE_SIZE is the largest DWORD; passed on, it would make the buffer length in
    // Section wrap to 0 when cast.
    return size == INVALID_FILE_SIZE ? 0 : size;
}

std::u16string Section(const std::u16string& file, const std::u16string& name, DWORD bytes) {
    // The whole file's size in bytes serves as an upper estimate of one section's length in
    // characters, which saves growing the buffer and retrying.
    std::u16string buffer(static_cast<size_t>(bytes) + 1, u'\0');
    const DWORD n = GetPrivateProfileSectionW(
        reinterpret_cast<LPCWSTR>(name.c_str()), reinterpret_cast<LPWSTR>(buffer.data()),
        static_cast<DWORD>(buffer.size()), reinterpret_cast<LPCWSTR>(file.c_str()));
    // The count leaves out the final NUL but includes those between lines, so FindSectionValue can
    // still split on them. A missing section gives 0 and an empty string.
    buffer.resize(n);
    return buffer;
}

}  // namespace

// The caller owns the result and releases it with FreeRenderDmeDefinition. A pointer already in
// *out is overwritten, not freed, and becomes null when memory runs out.
int CreateRenderDmeDefinition(Qzpf::DmeDefinition** out) {
    if (!out) return -1;
    *out = new (std::nothrow) Qzpf::DmeDefinition(Qzpf::MakeStartDefinition());
    if (!*out) return -1;
    Qzpf::DmeDefinition& d = **out;
    d.sectionFound = 0;
    // Entry 5: the paper-source codes mapped to themselves.
    Qzpf::DmeItem& sources = d.items[Qzpf::kDmeMedia];
    // Clears whatever the start definition put in this entry, so that its map holds only the codes
    // added below.
    sources = Qzpf::DmeItem{};
    sources.code = 24;
    sources.defaultValue = -1;
    for (DWORD code : {0u, 1u, 2u, 3u, 13u, 14u, 15u, 16u, 17u})
        sources.valueMap.push_back({code, code, 0});
    return 1;
}

int FreeRenderDmeDefinition(Qzpf::DmeDefinition* definition) {
    if (!definition) return -1;
    delete definition;
    return 1;
}

uint32_t GetCustomTableCount(const Qzpf::DmeDefinition* definition) {
    return definition ? definition->sectionFound : 0;
}

// The definition is tested first, so a null one gives -1 whatever the item; a null out shares -2
// with an item out of range.
int GetCustomTableRowKind(const Qzpf::DmeDefinition* definition, int item, int16_t* out) {
    if (!definition) return -1;
    if (item < Qzpf::kDmeCollate || item > Qzpf::kDmeMedia || !out) return -2;
    *out = definition->items[static_cast<size_t>(item)].merge;
    return 1;
}

std::u16string GetCustomisationSectionName(const std::u16string& file,
                                           const std::u16string& model) {
    std::u16string name = model;
    for (char16_t& c : name)
        if (c == u' ' || c == u'-' || c == u'/') c = u'_';
    const DWORD bytes = FileBytes(file);
    // Tests for content, not mere presence: a section that exists but has no lines also falls back
    // to "default".
    if (bytes == 0 || Section(file, name, bytes).empty()) return u"default";
    return name;
}

// A named section is read twice, once to choose the name and once here for its text. The "default"
// section may itself be missing, and the result is then empty.
std::u16string ReadCustomisationSection(const std::u16string& file, const std::u16string& model) {
    const DWORD bytes = FileBytes(file);
    if (bytes == 0) return {};
    return Section(file, GetCustomisationSectionName(file, model), bytes);
}

bool FindSectionValue(std::u16string_view section, std::u16string_view prefix,
                      std::u16string* out) {
    size_t at = 0;
    while (at < section.size()) {
        size_t end = section.find(u'\0', at);
        // The last line may lack its NUL; it then runs to the end of the section.
        if (end == std::u16string_view::npos) end = section.size();
        const std::u16string_view line = section.substr(at, end - at);
        // Strictly longer, so a key with nothing after its equals sign is passed over and a later
        // line with the same key and a value is still found.
        if (line.size() > prefix.size() && StartsWithNoCase(line, prefix)) {
            if (out) *out = std::u16string(line.substr(prefix.size()));
            return true;
        }
        at = end + 1;
    }
    return false;
}

bool ResolveCustomValue(const CUSTOM_VALUE_ROW* values, std::u16string_view text, uint32_t* out) {
    if (!out || text.empty()) return false;
    // Names go before digits, so a row can give a numeric text another value. A null table leads
    // straight to the digits.
    for (const CUSTOM_VALUE_ROW* row = values; row && row->name && row->name[0]; ++row)
        if (EqualsNoCase(row->name, text)) {
            *out = row->value;
            return true;
        }
    if (text[0] < u'0' || text[0] > u'9') return false;
    uint64_t n = 0;
    // Capping at every step keeps n within 32 bits before the next multiplication, so n * 10 + 9
    // fits in 64 bits however many digits follow.
    for (size_t i = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        n = std::min<uint64_t>(n * 10 + (text[i] - u'0'), 0xFFFFFFFFu);
    *out = static_cast<uint32_t>(n);
    return true;
}

CUSTOMISATION_RESULT ParseCustomisationSettings(std::u16string_view section,
                                                const CUSTOM_SETTING_ROW* first,
                                                const CUSTOM_VALUE_ROW* values,
                                                const CUSTOM_SETTING_ROW* second) {
    CUSTOMISATION_RESULT result;
    for (const CUSTOM_SETTING_ROW* row = first; row && row->name && row->name[0]; ++row) {
        CUSTOM_SETTING setting;
        setting.id = row->id;
        // An enforced key that is present but does not resolve falls through to the default key.
        if (KeyValue(section, row->name, u"enforced", values, &setting.value))
            setting.flags |= CUSTOM_ENFORCED;
        else if (KeyValue(section, row->name, u"default", values, &setting.value))
            setting.flags |= CUSTOM_DEFAULT;
        uint32_t display = 0;
        // The shift turns 0, 1 and 2 into the flags 4, 8 and 16. Display is read independently of
        // the value, so a row with only a display key is reported with value 0.
        if (KeyValue(section, row->name, u"display", values, &display) && display <= 2)
            setting.flags |= static_cast<uint16_t>(CUSTOM_DISPLAY_0 << display);
        if (setting.flags) result.settings.insert(result.settings.begin(), setting);
    }
    for (const CUSTOM_SETTING_ROW* row = second; row && row->name && row->name[0]; ++row) {
        CUSTOM_PLAIN_VALUE plain;
        plain.id = row->id;
        if (KeyValue(section, row->name, nullptr, values, &plain.value))
            result.values.insert(result.values.begin(), plain);
    }
    return result;
}

std::unique_ptr<CUSTOMISATION_RESULT> ReadCustomisationSettings(const std::u16string& model,
                                                                const std::u16string& file,
                                                                const CUSTOM_SETTING_ROW* first,
                                                                const CUSTOM_VALUE_ROW* values,
                                                                const CUSTOM_SETTING_ROW* second) {
    const std::u16string section = ReadCustomisationSection(file, model);
    if (section.empty()) return nullptr;
    return std::make_unique<CUSTOMISATION_RESULT>(
        ParseCustomisationSettings(section, first, values, second));
}

void InitCustomRecordDefaults(CUSTOM_RECORD* record, HMODULE resources) {
    if (!record) return;
    *record = CUSTOM_RECORD{};
    // With no name table only leading digits count; a text that is empty or starts otherwise
    // leaves v at 0.
    auto number = [&](UINT id) {
        uint32_t v = 0;
        ResolveCustomValue(nullptr, LoadResourceText(resources, id), &v);
        return v;
    };
    record->values[0] = number(5156);
    record->values[1] = number(5172);
    record->values[2] = number(5173);
    record->byteValue = static_cast<uint8_t>(number(21090));
    record->words[0] = 0;
    record->words[1] = 400;
    const uint8_t bytes[7] = {0, 0, 0, 0, 0, 2, 0};
    std::copy(std::begin(bytes), std::end(bytes), record->bytes);
    std::u16string name = LoadResourceText(resources, 1812);
    if (name.empty()) name = u"Undefined";
    // At most 32 of the 33 places are filled, so the zero from the reset above ends the name.
    name.resize(std::min<size_t>(name.size(), 32));
    std::copy(name.begin(), name.end(), record->name);
}

int HasFormList(const DDD_HANDLE* handle) {
    return handle && handle->forms ? 1 : 0;
}

int GetFormCount(const DDD_HANDLE* handle, uint32_t* out, int kind) {
    if (!handle) return -1;
    if (!handle->forms) return -2;
    const DDD_FORM_LIST& f = *handle->forms;
    const uint32_t sum = static_cast<uint32_t>(f.firstCount) + f.secondCount;
    if (!out) return -100;
    switch (kind) {
        case 1:
            *out = f.firstCount;
            return 0;
        case 2:
            *out = f.secondCount;
            return 0;
        case 3:
            *out = sum;
            return 0;
        case 4: {
            bool zero = false;
            // Bounded by the stored entries too, as firstCount is a separate field. However many
            // entries have ID 0, only one is taken off the sum.
            for (uint32_t i = 0; i < f.firstCount && i < f.entries.size(); ++i)
                zero |= f.entries[i].id == 0;
            *out = zero && sum > 0 ? sum - 1 : sum;
            return 0;
        }
        default:
            return -100;
    }
}

int GetFormValue(const DDD_HANDLE* handle, uint32_t index, int kind, void* out) {
    if (!handle) return -1;
    if (!handle->forms) return -2;
    const DDD_FORM_LIST& f = *handle->forms;
    // The index runs through both parts as one sequence and must lie within the counts and the
    // stored entries alike.
    if (index >= static_cast<uint32_t>(f.firstCount) + f.secondCount || index >= f.entries.size())
        return -3;
    if (!out) return -100;
    const DDD_FORM_ENTRY& e = f.entries[index];
    // Since out is untyped, the caller must pass the type that belongs to the kind; kind 4 writes
    // two values.
    switch (kind) {
        case 1:
            *static_cast<uint16_t*>(out) = e.value;
            return 0;
        case 2:
            *static_cast<uint16_t*>(out) = e.id;
            return 0;
        // Hands out a pointer into the list, not a copy; it holds only while the entry's name is
        // neither changed nor destroyed.
        case 3:
            *static_cast<const char16_t**>(out) = e.name.c_str();
            return 0;
        case 4:
            // Integer division drops the remainder: 29700 and 29750 both give 297.
            static_cast<uint32_t*>(out)[0] = e.size[0] / 100;
            static_cast<uint32_t*>(out)[1] = e.size[1] / 100;
            return 0;
        default:
            return -100;
    }
}
