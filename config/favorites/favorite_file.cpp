/*
 * Exports a printer favourite to an INI-style profile file and imports it again. Write checks the
 * texts and the driver name first, has WriteFile fill a file beside the target, then renames it
 * into place. Read checks the size, takes the name from the header, then walks the other sections,
 * joining the comment lines and keeping the feature values that IsImportable accepts. Both reset
 * and fill error_ and dropped_, so a caller looks at these after each call, and
 * FavoriteFileMessage turns the error into text. Read does not compare models: IsSameModel is a
 * separate question for the caller.
 */
#include "config/favorites/favorite_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/printer_id.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

// These names are the file format, shared by the writing and the reading code: changing one makes
// files exported earlier unreadable in that part.
constexpr char16_t kHeader[] = u"Header";
constexpr char16_t kComment[] = u"Sel Comment";
constexpr char16_t kModelName[] = u"Model Name";
constexpr char16_t kDriverVersion[] = u"DRVVersion";
constexpr char16_t kLang[] = u"Lang";
constexpr char16_t kCustomizeId[] = u"CustomizeID";
constexpr char16_t kSelName[] = u"Sel Name";
constexpr char16_t kKeyword[] = u"Keyword";
// Between the exchange file's name and the writer's process id: the file
// being written beside it.
constexpr char16_t kExportTemporary[] = u".qzexport-";

// The profile functions create a new file in the ANSI code page, so a character outside it would
// be lost on export. Only the flag of the conversion matters here; the converted bytes are
// dropped.
bool FitsAnsi(std::u16string_view text) {
    bool ok = true;
    qz::ToCodePage(text, CP_ACP, &ok);
    return ok;
}

// A double-NUL list read whole: the buffer grows until the list fits, up to
// the bound. False when it does not fit within it.
template <typename ReadList>
bool ReadWholeList(ReadList read, std::u16string& out) {
    // When a list is cut off, the profile functions return size - 2. With 2048 units a cut list
    // gives 2046, and 2046 + 2 is not below 2048, so the loop tries 4096. A list that just fills
    // the buffer looks the same and is read again too.
    for (DWORD size = 2048;; size *= 2) {
        std::vector<WCHAR> buffer(size);
        const DWORD n = read(buffer.data(), size);
        if (n + 2 < size) {
            out.assign(buffer.data(), n);
            return true;
        }
        // Tested after the attempt, so the first size at or above the bound is still tried once.
        if (size >= kMaxFavoriteSectionUnits) return false;
    }
}

}  // namespace

CFavoriteINIFileInfo::CFavoriteINIFileInfo(std::u16string path, IDataMgr* data)
    : path_(std::move(path)), data_(data) {}

CFavoriteINIFileInfo::~CFavoriteINIFileInfo() = default;

// The result is false in every case, so that a caller can record the error and leave in one
// statement.
bool CFavoriteINIFileInfo::Fail(FavoriteFileError error) {
    error_ = error;
    return false;
}

bool CFavoriteINIFileInfo::ReadDriverName(std::u16string& driver, DWORD& version) {
    driver.clear();
    version = 0;
    HANDLE printer = data_ ? data_->GetPrinterHandle() : nullptr;
    if (!printer) return false;
    DWORD needed = 0;
    // With no buffer this call is expected to fail; it is made for the size it puts in needed. If
    // it fails for another reason, needed stays too small and the next line stops.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // The strings of the structure lie in the same buffer, so the name is copied out before the
    // buffer goes.
    if (info->pDriverName) driver = info->pDriverName;
    // A printer without a DEVMODE still succeeds, with version 0; only an empty driver name is a
    // failure.
    if (info->pDevMode) version = info->pDevMode->dmDriverVersion;
    return !driver.empty();
}

// Goes to the temporary file while writePath_ is set, which Write does for the length of an
// export, and otherwise to the file itself. The views are copied because the API needs
// NUL-terminated strings.
bool CFavoriteINIFileInfo::WriteValue(std::u16string_view section, std::u16string_view key,
                                      std::u16string_view value) {
    const std::u16string s(section), k(key), v(value);
    const std::u16string& file = writePath_.empty() ? path_ : writePath_;
    return WritePrivateProfileStringW(s.c_str(), k.c_str(), v.c_str(), file.c_str()) != FALSE;
}

// A missing file, section or key gives the same empty string as an empty value, so callers cannot
// tell these apart.
std::u16string CFavoriteINIFileInfo::ReadValue(std::u16string_view section,
                                               std::u16string_view key) {
    const std::u16string s(section), k(key);
    for (DWORD size = 256;; size *= 2) {
        std::vector<WCHAR> buffer(size);
        const DWORD n =
            GetPrivateProfileStringW(s.c_str(), k.c_str(), u"", buffer.data(), size, path_.c_str());
        // A single value that is cut off returns size - 1: 255 for the first buffer of 256, which
        // leads to a try with 512. Once the bound is reached the cut value is returned as it is,
        // unlike ReadWholeList, which fails.
        if (n + 1 < size || size >= kMaxFavoriteSectionUnits) {
            // A value is a C string to every reader: it ends at a NUL the file holds.
            const std::u16string value(buffer.data(), n);
            return value.substr(0, value.find(u'\0'));
        }
    }
}

// False means only that the section is too large. A section that is missing or holds nothing gives
// true and an empty text, which Read has to test for itself.
bool CFavoriteINIFileInfo::ReadSectionText(const char16_t* section, std::u16string& text) {
    return ReadWholeList(
        [&](WCHAR* buffer, DWORD size) {
            return GetPrivateProfileSectionW(section, buffer, size, path_.c_str());
        },
        text);
}

bool CFavoriteINIFileInfo::IsSecret(const std::string& feature) {
    return IsSecretFavoriteFeature(data_, feature);
}

bool CFavoriteINIFileInfo::IsImportable(const std::string& feature, const std::u16string& value) {
    if (IsSecret(feature)) return false;
    // An empty bitmap path passes this test; any other must name a bitmap file that can be opened
    // on this machine now.
    if (feature == "wmBitmap" && !value.empty() && !IsReadableLocalBitmap(value)) return false;
    if (!data_) return false;
    CUICmd_Favorite store(data_);
    // Read asks this for one section after another, so the list of storable features is fetched
    // once and kept for the life of the object.
    if (!storableRead_) {
        storable_ = store.GetStorableFeatures();
        storableRead_ = true;
    }
    // A kept feature whose value its readers would refuse is left out too.
    return std::find(storable_.begin(), storable_.end(), feature) != storable_.end() &&
           store.IsWellFormedValue(feature, value);
}

bool CFavoriteINIFileInfo::Write(const CFavoriteEntry& entry) {
    error_ = FavoriteFileError::None;
    offending_.clear();
    dropped_.clear();
    // A feature left out does not fail the export; it is only listed for the caller.
    for (const auto& [keyword, value] : entry.values)
        if (!IsExported(keyword)) dropped_.push_back(keyword);
    // The pairs point at the value strings inside entry, and texts below points into both, so
    // neither entry nor values may change until the checks are done.
    const auto values = ExportedValues(entry);
    // Every text is checked before the file is touched: a refused export
    // leaves an older file of that name alone.
    std::vector<const std::u16string*> texts{&entry.name, &entry.comment};
    for (const auto& [section, value] : values) {
        texts.push_back(&section);
        texts.push_back(value);
    }
    // A line of the file ends at a CR, an LF or a NUL: a text holding one
    // would not read back as it was (the comment's "\r\n" end its lines).
    auto breaksLine = [&](const std::u16string* text) {
        // The comment alone may hold "\r\n", since WriteComment splits it there: "a\r\nb" passes,
        // while "a\nb" is refused, as is a name with any line break. The entry's comment is
        // recognised by its address, not its content. The length 3 is given because the NUL would
        // otherwise end the set of characters.
        std::u16string_view rest(*text);
        if (text == &entry.comment)
            for (size_t at; (at = rest.find(u"\r\n")) != std::u16string_view::npos;) {
                if (rest.substr(0, at).find_first_of(std::u16string_view(u"\r\n\0", 3)) !=
                    std::u16string_view::npos)
                    return true;
                rest.remove_prefix(at + 2);
            }
        return rest.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
    };
    for (const std::u16string* text : texts)
        if (!FitsAnsi(*text) || breaksLine(text)) {
            offending_ = *text;
            return Fail(FavoriteFileError::NotInCodePage);
        }
    // Read before any file is created, so a printer that cannot be asked leaves the older file
    // alone. It also proves data_ non-null for WriteFile.
    std::u16string driver;
    DWORD version = 0;
    if (!ReadDriverName(driver, version)) return Fail(FavoriteFileError::NoDriverName);
    if (!FitsAnsi(driver)) {
        offending_ = driver;
        return Fail(FavoriteFileError::NotInCodePage);
    }
    // Written beside, then renamed over the old file: a reader (or a kill)
    // finds the old file or the new one whole, never part or none.
    CFavoriteStoreLock lock;
    RemoveExportTemporaries();
    // For path "C:\fav.ini" and process 4321 this is "C:\fav.ini.qzexport-4321". Being in the same
    // folder, it can be renamed without a copy to another volume.
    writePath_ = path_ + kExportTemporary + Utf8ToWide(std::to_string(GetCurrentProcessId()));
    // The profile writer changes an existing file key by key, so sections left in an old one would
    // end up in the export.
    DeleteFileW(writePath_.c_str());
    // The rename is reached only when every value was written; otherwise the target is not
    // touched.
    const bool written = WriteFile(entry, driver, version) &&
                         MoveFileExW(writePath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!written) DeleteFileW(writePath_.c_str());
    RemoveExportTemporaries();
    // From here on WriteValue would address path_ again.
    writePath_.clear();
    return written || Fail(FavoriteFileError::WriteFailed);
}

void CFavoriteINIFileInfo::RemoveExportTemporaries() {
    // Left by an export that died: "<file><marker><process>", and what the
    // profile writer left beside it.
    const std::u16string pattern = path_ + kExportTemporary + u"*";
    const size_t slash = path_.find_last_of(u"\\/");
    // The search returns bare file names, so the folder, with its closing slash, is put back in
    // front. A path without a slash stays relative.
    const std::u16string folder = slash == std::u16string::npos ? u"" : path_.substr(0, slash + 1);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    // The names are collected first and deleted after the search is closed, so the folder does not
    // change under the enumeration.
    std::vector<std::u16string> names;
    do {
        names.push_back(folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::u16string& name : names) DeleteFileW(name.c_str());
}

// Stops at the first value that fails and leaves the partial file behind; Write deletes it.
bool CFavoriteINIFileInfo::WriteFile(const CFavoriteEntry& entry, const std::u16string& driver,
                                     DWORD version) {
    const auto values = ExportedValues(entry);
    char number[48];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(version));
    if (!WriteValue(kHeader, kModelName, driver) ||
        !WriteValue(kHeader, kDriverVersion, Utf8ToWide(number)) ||
        !WriteValue(kHeader, kLang, Utf8ToWide(std::to_string(GetUserDefaultLangID()))))
        return false;
    // data_ is not tested here, because ReadDriverName has already failed in Write when it is
    // null.
    IDeviceModelMgr* model = data_->GetDeviceModelMgr();
    std::u16string id;
    // A customized driver whose id cannot be found still exports, without this key.
    // IsSameCustomizeID will then not accept the file on a customized driver.
    if (model && model->IsCustomizedDriver() && GetCustomizeID(id) &&
        !WriteValue(kHeader, kCustomizeId, id))
        return false;
    if (!WriteValue(kHeader, kSelName, entry.name) || !WriteComment(entry.comment)) return false;
    // Each feature becomes a section of its own, named after the feature, with a single key for
    // the value.
    for (const auto& [section, value] : values)
        if (!WriteValue(section, kKeyword, *value)) return false;
    return true;
}

// The result borrows the value strings from entry and must not outlive it; the section names are
// its own copies.
std::vector<std::pair<std::u16string, const std::u16string*>> CFavoriteINIFileInfo::ExportedValues(
    const CFavoriteEntry& entry) {
    std::vector<std::pair<std::u16string, const std::u16string*>> values;
    for (const auto& [keyword, value] : entry.values)
        if (IsExported(keyword)) values.emplace_back(Utf8ToWide(keyword), &value);
    return values;
}

bool CFavoriteINIFileInfo::IsExported(const std::string& feature) {
    // No secret, and nothing a favourite never keeps (a local temporary file name).
    return !IsSecret(feature) && IsFavoriteStorableFeature(feature, 0);
}

// Writes "a\r\nb" as String1=a and String2=b. An empty comment still writes an empty String1, and
// a closing "\r\n" gives a last empty line, so Read can join the lines to the same text.
bool CFavoriteINIFileInfo::WriteComment(std::u16string_view comment) {
    int n = 1;
    for (;;) {
        const size_t end = comment.find(u"\r\n");
        char key[128];
        std::snprintf(key, sizeof key, "String%d", n++);
        if (!WriteValue(kComment, Utf8ToWide(key), comment.substr(0, end))) return false;
        if (end == std::u16string_view::npos) return true;
        comment.remove_prefix(end + 2);
    }
}

bool CFavoriteINIFileInfo::GetCustomizeID(std::u16string& id) {
    id.clear();
    IDeviceModelMgr* model = data_ ? data_->GetDeviceModelMgr() : nullptr;
    if (!model || !model->IsCustomizedDriver()) return false;
    std::string text;
    // The printer's id is used only when the attribute cannot be read. An attribute that is read
    // but empty gives no id and does not fall back.
    if (SUCCEEDED(data_->GetGlobalAttributeString("*PDCTID:", text))) {
        id = Utf8ToWide(text);
    } else if (!GetPrinterId(data_->GetPrinterHandle(), id)) {
        id.clear();
    }
    return !id.empty();
}

bool CFavoriteINIFileInfo::IsSameCustomizeID() {
    const std::u16string stored = ReadValue(kHeader, kCustomizeId);
    std::u16string current;
    GetCustomizeID(current);
    IDeviceModelMgr* model = data_ ? data_->GetDeviceModelMgr() : nullptr;
    // For a driver that is not customized, the file must hold no id either. For a customized one,
    // both ids must be there and equal, so two missing ids do not count as a match.
    if (!model || !model->IsCustomizedDriver()) return stored.empty();
    return !current.empty() && current == stored;
}

bool CFavoriteINIFileInfo::CheckSize() {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;  // the reading says what is wrong
    LARGE_INTEGER size{};
    const bool known = GetFileSizeEx(file, &size);
    CloseHandle(file);
    // A file of exactly the bound passes, and so does one whose size cannot be found.
    if (known && static_cast<uint64_t>(size.QuadPart) > kMaxFavoriteFileBytes)
        return Fail(FavoriteFileError::TooLarge);
    return true;
}

// Matches when the customize ids agree and the driver names are equal to the letter. The driver
// version is in the file too but plays no part in the match.
bool CFavoriteINIFileInfo::IsSameModel() {
    if (!IsSameCustomizeID()) return false;
    std::u16string driver;
    DWORD version = 0;
    if (!ReadDriverName(driver, version)) return false;
    // Read whole: a driver name of any length can match.
    const std::u16string stored = ReadValue(kHeader, kModelName);
    return !stored.empty() && stored == driver;
}

size_t CFavoriteINIFileInfo::NameLimit() {
    std::vector<std::string> values;
    if (data_ &&
        SUCCEEDED(data_->GetFeatureAttributeValues("FavoriteNameEdit", "*MaxLength:", values)) &&
        !values.empty()) {
        // Text that is no number gives 0 and so the default limit, as do negative values and those
        // at or above the section bound. "31" gives 31.
        const long limit = std::strtol(values.front().c_str(), nullptr, 10);
        if (limit > 0 && static_cast<size_t>(limit) < kMaxFavoriteSectionUnits)
            return static_cast<size_t>(limit);
    }
    return kDefaultFavoriteNameLimit;
}

// On failure entry may already be partly filled, so the caller should use it only when the result
// is true. Values already in entry stay unless the file holds the same feature.
bool CFavoriteINIFileInfo::Read(CFavoriteEntry& entry) {
    error_ = FavoriteFileError::None;
    dropped_.clear();
    if (!CheckSize()) return false;
    const size_t limit = NameLimit();
    std::u16string name = ReadValue(kHeader, kSelName);
    // Half a surrogate pair names nothing a user can see or type (every text of the tools and
    // dialogs outside the store is UTF-8 or the code page): it becomes U+FFFD, so that the
    // favourite can be shown, chosen and deleted by its name.
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // A valid pair such as D83D DE00 is kept and its second half skipped, so that it is not
        // taken for a lone one on the next turn. D83D followed by "a" becomes U+FFFD and "a".
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            name[i] = 0xFFFD;
        }
    }
    if (name.size() > limit) name.resize(limit);
    // A file that cannot be opened ends here as well, since its name reads as empty.
    if (name.empty()) return Fail(FavoriteFileError::NoName);
    // The limit is applied a second time for the printer's description code page, where a
    // character can take more than one byte. The name is tested again in case nothing is left.
    TruncateToAnsiLength(name, data_ ? GetDescriptionCodePage(data_->GetDeviceModelMgr()) : CP_ACP,
                         limit);
    if (name.empty()) return Fail(FavoriteFileError::NoName);
    entry.storedName = entry.name = name;
    entry.fromFile = true;

    std::u16string list;
    if (!ReadWholeList(
            [&](WCHAR* buffer, DWORD size) {
                return GetPrivateProfileSectionNamesW(buffer, size, path_.c_str());
            },
            list))
        return Fail(FavoriteFileError::TooLarge);
    if (list.empty()) return Fail(FavoriteFileError::NoSections);
    std::u16string_view rest(list);
    while (!rest.empty()) {
        const size_t end = rest.find(u'\0');
        const std::u16string section(rest.substr(0, end));
        rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
        if (section.empty() || section == kHeader) continue;
        std::u16string text;
        if (!ReadSectionText(section.c_str(), text)) return Fail(FavoriteFileError::TooLarge);
        // A section with no text at all rejects the whole file, while one whose text yields no key
        // and value pair is merely skipped further down.
        if (text.empty()) return Fail(FavoriteFileError::EmptySection);
        std::vector<std::pair<std::u16string, std::u16string>> pairs;
        ParseSectionLines(text, pairs);
        if (section == kComment) {
            std::u16string comment;
            // The lines are joined in file order; the key names are not looked at.
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (i) comment += u"\r\n";
                comment += pairs[i].second;
            }
            entry.comment = comment;
            continue;
        }
        if (pairs.empty()) continue;  // no value to take
        const std::string keyword = WideToUtf8(section);
        // The first pair of the section counts, whatever its key is called. A refused feature is
        // noted and the import goes on with the rest.
        if (!IsImportable(keyword, pairs.front().second)) {
            dropped_.push_back(keyword);
            continue;
        }
        entry.values[keyword] = pairs.front().second;
    }
    return true;
}

// Splits each line at its first "=", so "a=b=c" gives "a" and "b=c". The first line without "="
// ends the parsing; the pairs found before it are kept.
void CFavoriteINIFileInfo::ParseSectionLines(
    std::u16string_view text, std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    while (!text.empty()) {
        const size_t end = text.find(u'\0');
        const std::u16string_view line = text.substr(0, end);
        if (line.empty()) return;
        const size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos) return;
        pairs.emplace_back(std::u16string(line.substr(0, eq)), std::u16string(line.substr(eq + 1)));
        if (end == std::u16string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// No error gives an empty text. The offending text is quoted whole, and that case also covers
// texts refused for their line breaks, not only for the code page.
std::u16string FavoriteFileMessage(const CFavoriteINIFileInfo& file) {
    switch (file.LastError()) {
        case FavoriteFileError::None:
            return {};
        case FavoriteFileError::NoDriverName:
            return u"The printer's driver could not be read.";
        case FavoriteFileError::WriteFailed:
            return u"The favorite file could not be written.";
        case FavoriteFileError::NotInCodePage:
            return u"\"" + file.OffendingText() +
                   u"\" has characters that a favorite file cannot hold. Change it and export "
                   u"again.";
        case FavoriteFileError::NoName:
            return u"The file holds no favorite name.";
        case FavoriteFileError::NoSections:
        case FavoriteFileError::EmptySection:
            return u"The file is not a favorite file or is damaged.";
        case FavoriteFileError::TooLarge:
            return u"The favorite file is too large.";
    }
    // Reached only by a value outside the enumeration; without a default label the compiler can
    // warn when a new error has no message.
    return {};
}

bool IsReadableLocalBitmap(std::u16string_view path) {
    // "X:\..." only: no share, device or relative path.
    if (path.size() < 4 || path[1] != u':' || path[2] != u'\\' ||
        !((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
        return false;
    const std::u16string name(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BYTE head[2] = {};
    DWORD read = 0;
    // A file shorter than two bytes reads successfully but with a smaller count, hence the test of
    // read. Only the "BM" signature is compared, not the rest of the bitmap.
    const bool ok = ReadFile(file, head, sizeof head, &read, nullptr) && read == 2 &&
                    head[0] == 'B' && head[1] == 'M';
    CloseHandle(file);
    return ok;
}

}  // namespace Qzpf
