// The favourite exchange file: one favourite (name, comment, stored values)
// in a private-profile file that travels between users and computers. The
// favourites edit dialog writes it with Export and reads it with Import; the
// file is always made new, so the platform writes it in the ANSI code page.
//
//   [Header]       Model Name, DRVVersion, Lang, CustomizeID (customised
//                  drivers only), Sel Name
//   [Sel Comment]  String1, String2 ... one key per comment line
//   [<feature>]    Keyword=<value text as the registry store keeps it>
//
// Other drivers read these files: the sections and keys stay as they are.
// Unlike the first form of the format, nothing is cut: "Model Name", section
// lists and values are read whole (bounded only by kMaxFavoriteSectionUnits),
// secret features never leave in an export, and an import keeps only the
// features a favourite may store.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// One favourite as the dialogs edit it.
struct CFavoriteEntry {
    std::u16string storedName;  // the name in the store (or in the file it came from)
    std::u16string name;        // the current name
    std::u16string comment;     // lines separated by "\r\n"
    // Feature keyword (UTF-8) to value text, in byte order of the keyword.
    std::map<std::string, std::u16string> values;
    bool fromFile = false;  // read from an exchange file, not (yet) in the store
};

// Why the last operation failed.
enum class FavoriteFileError {
    None,
    NoDriverName,   // the printer's driver name could not be read
    WriteFailed,    // the file could not be written
    NotInCodePage,  // a text has characters the ANSI code page lacks
    NoName,         // "Sel Name" missing or empty
    NoSections,     // no section could be read
    EmptySection,   // a section without text
    TooLarge,       // a section or the section list is beyond the bound
};

// The longest section text (and section name list) read, in UTF-16 units.
inline constexpr size_t kMaxFavoriteSectionUnits = 1u << 20;
// The largest exchange file read.
inline constexpr uint64_t kMaxFavoriteFileBytes = 10u << 20;
// The name limit when "FavoriteNameEdit" has no "*MaxLength:".
inline constexpr size_t kDefaultFavoriteNameLimit = 255;

class CFavoriteINIFileInfo {
  public:
    // Made on the stack for one operation; the data manager is the caller's.
    CFavoriteINIFileInfo(std::u16string path, IDataMgr* data);
    virtual ~CFavoriteINIFileInfo();
    CFavoriteINIFileInfo(const CFavoriteINIFileInfo&) = delete;
    CFavoriteINIFileInfo& operator=(const CFavoriteINIFileInfo&) = delete;

    // Writes name, comment and values as a new file, beside the old one, then
    // renamed over it: the old file stays whole until the new one is. Secret
    // features and those a favourite never keeps are left out
    // (DroppedFeatures lists them). Refused, with the file left alone, when a
    // text cannot be written in the ANSI code page.
    bool Write(const CFavoriteEntry& entry);
    // False, with TooLarge, for a file beyond kMaxFavoriteFileBytes (checked
    // first: such a file is not read at all).
    bool CheckSize();
    // The file was written for this driver (the whole "Model Name", case
    // sensitive) and this customisation.
    bool IsSameModel();
    bool IsSameCustomizeID();
    // "*PDCTID:", else the printer identifier; false (and empty) for a driver
    // that is not customised or without either.
    bool GetCustomizeID(std::u16string& id);
    // Fills the entry (marked as from a file) from the file; stops at the first failure with the
    // entry as far as it was filled. Sections of features a favourite may not store, secret
    // features and a "wmBitmap" that names no readable local bitmap file are left out
    // (DroppedFeatures lists them).
    bool Read(CFavoriteEntry& entry);

    // Steps of Write and Read.
    bool WriteComment(std::u16string_view comment);
    // A section's text (lines, each ended by a NUL, the list by an empty line)
    // into (key, value) pairs; a line without '=' ends the section.
    static void ParseSectionLines(std::u16string_view text,
                                  std::vector<std::pair<std::u16string, std::u16string>>& pairs);

    FavoriteFileError LastError() const { return error_; }
    // For NotInCodePage: the text that cannot be written.
    const std::u16string& OffendingText() const { return offending_; }
    const std::vector<std::string>& DroppedFeatures() const { return dropped_; }

  protected:
    // Whether an imported value may join the favourite.
    virtual bool IsImportable(const std::string& feature, const std::u16string& value);
    // Whether a feature is kept out of every export.
    virtual bool IsSecret(const std::string& feature);

  private:
    bool ReadDriverName(std::u16string& driver, DWORD& version);
    // The file's contents, written to `writePath_`.
    bool WriteFile(const CFavoriteEntry& entry, const std::u16string& driver, DWORD version);
    std::vector<std::pair<std::u16string, const std::u16string*>> ExportedValues(
        const CFavoriteEntry& entry);
    bool IsExported(const std::string& feature);
    // Deletes the files an export that died left beside the file.
    void RemoveExportTemporaries();
    bool WriteValue(std::u16string_view section, std::u16string_view key,
                    std::u16string_view value);
    std::u16string ReadValue(std::u16string_view section, std::u16string_view key);
    bool ReadSectionText(const char16_t* section, std::u16string& text);
    size_t NameLimit();
    bool Fail(FavoriteFileError error);

    std::u16string path_;
    std::u16string writePath_;  // while the file is written beside
    IDataMgr* data_;
    FavoriteFileError error_ = FavoriteFileError::None;
    std::u16string offending_;
    std::vector<std::string> dropped_;
    std::vector<std::string> storable_;
    bool storableRead_ = false;
};

// The user's message for a failure (English; the tool shows it).
std::u16string FavoriteFileMessage(const CFavoriteINIFileInfo& file);

// Whether `path` names a readable bitmap file on a local drive (not a share
// or a device): the only "wmBitmap" an import keeps.
bool IsReadableLocalBitmap(std::u16string_view path);

}  // namespace Qzpf
