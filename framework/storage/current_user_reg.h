// Everything the driver keeps for the current user below HKEY_CURRENT_USER:
// the accessor of one key, the per-user printer key (driver key + "\" +
// printer identifier) with its readers and writers, saved settings sets, and
// the upkeep of keys of deleted printers and of don't-show-again answers.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// One key below HKEY_CURRENT_USER, opened anew for each operation. Every
// operation answers true on success; failures (missing key or value, wrong
// type, access denied) all look alike.
class CCurrentUserRegAccess {
  public:
    explicit CCurrentUserRegAccess(std::u16string path) : path_(std::move(path)) {}
    virtual ~CCurrentUserRegAccess() = default;

    // Writers create the key when needed.
    // REG_MULTI_SZ: each text with its NUL, then one more NUL.
    virtual bool WriteMultiString(std::u16string_view name, const std::list<std::u16string>& texts);
    virtual bool WriteDword(std::u16string_view name, DWORD value);
    virtual bool WriteBinary(std::u16string_view name, const BYTE* bytes, DWORD count);
    // REG_SZ of 2 x length bytes: the terminating NUL is not stored.
    virtual bool WriteString(std::u16string_view name, std::u16string_view text);

    // REG_MULTI_SZ, not empty: its texts up to the first empty text or the end.
    virtual bool ReadMultiString(std::u16string_view name, std::list<std::u16string>& texts);
    // Any type of at most 4 bytes (shorter values are zero-extended).
    virtual bool ReadDword(std::u16string_view name, DWORD& value);
    // REG_BINARY. Without `bytes` reports the size in `count`; with it reads
    // the value when it fits in `count` and sets `count` to the bytes read.
    virtual bool ReadBinary(std::u16string_view name, BYTE* bytes, DWORD& count);
    // REG_SZ: the units up to the first NUL or the end of the data.
    virtual bool ReadString(std::u16string_view name, std::u16string& text);

    // RegDeleteKeyW: fails for a sub-key that has sub-keys.
    virtual bool DeleteSubKey(std::u16string_view name);
    virtual bool DeleteValue(std::u16string_view name);
    // Names in enumeration order, up to the first name that does not fit
    // (255 units for keys, 260 for values, NUL included).
    virtual bool EnumSubKeys(std::list<std::u16string>& names);
    // Every value with a non-empty name, read as text; the first of a name wins.
    virtual bool EnumValues(std::map<std::u16string, std::u16string>& values);
    virtual bool EnumValueNames(std::list<std::u16string>& names);
    virtual bool KeyExists();

    const std::u16string& Path() const { return path_; }

  private:
    std::u16string path_;
};

// A REG_DWORD below HKEY_CURRENT_USER (the key is made when needed).
bool WriteUserRegistryDword(std::u16string_view path, std::u16string_view name, DWORD value);
bool ReadUserRegistryDword(std::u16string_view path, std::u16string_view name, DWORD& value);

// The driver key + "\" + the printer identifier; false without an identifier.
bool GetPrinterUserRegistryPath(HANDLE printer, std::u16string& path);

// Values below the per-user printer key; `subKey` is relative to it (may be empty).
bool ReadPrinterUserRegString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              std::u16string& text);
bool ReadPrinterUserRegDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                             DWORD& value);
// True only for a non-empty REG_BINARY value.
bool ReadPrinterUserRegBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              std::vector<BYTE>& bytes);
// A new buffer holding the value (null when absent or empty); `size` gets its size.
std::unique_ptr<BYTE[]> ReadPrinterUserRegBinaryAlloc(HANDLE printer, std::u16string_view subKey,
                                                      std::u16string_view name, DWORD& size);
bool ReadPrinterUserRegMultiString(HANDLE printer, std::u16string_view subKey,
                                   std::u16string_view name, std::list<std::u16string>& texts);
bool DeletePrinterUserRegValue(HANDLE printer, std::u16string_view subKey,
                               std::u16string_view name);

// Writers make the per-user printer key first (EnsurePrinterUserKey) and
// write nothing when that fails.
bool WritePrinterUserRegString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               std::u16string_view text);
bool WritePrinterUserRegDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                              DWORD value);
bool WritePrinterUserRegBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               const BYTE* bytes, DWORD count);
bool WritePrinterUserRegBinaryBytes(HANDLE printer, std::u16string_view subKey,
                                    std::u16string_view name, const std::vector<BYTE>& bytes);
bool WritePrinterUserRegMultiString(HANDLE printer, std::u16string_view subKey,
                                    std::u16string_view name,
                                    const std::list<std::u16string>& texts);

// "Favorite\" + the set name in hexadecimal (four digits per unit).
std::u16string MakeFavoriteSubKeyName(std::u16string_view setName);

// The per-user printer key at `path` exists afterwards. A key about to be
// made is first given room by CleanUpOrphanedPrinterKeys, then created with
// the printer's attributes (4 bytes) as its default value; true only when
// that value was written.
bool EnsurePrinterUserKey(std::u16string_view path, HANDLE printer);

// Removes the per-user keys of local printers that no longer exist. Keys are
// removed only when every local printer could be enumerated and asked for its
// identifier: a printer that exists but cannot be opened (access denied, a
// passing error) might own any of the keys, so nothing is removed then.
void CleanUpOrphanedPrinterKeys(HANDLE printer);
// Deletes (with everything below them) the listed sub-keys of the driver key
// whose default value marks a local printer; keys without that value are left
// alone. False when a key was kept because its printer was not local.
bool DeleteStaleLocalPrinterKeys(const std::list<std::u16string>& names, HANDLE printer);

// After a printer was deleted or connected: removes the printer's own
// per-user key (local printers) and its two don't-show-again answers. False
// when the printer has no identifier.
bool ResetDontShowAgainChoices(HANDLE printer);

// Delete the driver key's "WaterMark" / "CustomForms" sub-key with
// everything below it; true when it was deleted.
bool DeleteUserWaterMarkKey(HANDLE printer);
bool DeleteUserCustomFormsKey(HANDLE printer);

// What showing document properties inside a protected-mode browser process
// does to the user's stored data: nothing. The user's watermarks, custom
// forms, saved settings sets and don't-show-again answers are the user's own
// and are kept; a sheet shown in such a process only reads them. Always true.
bool PrepareProtectedModeDocumentProperties(HANDLE printer);

// The store side of saved settings sets of one printer.
class CFavoriteRegInfo {
  public:
    explicit CFavoriteRegInfo(HANDLE printer) : printer_(printer) {}
    virtual ~CFavoriteRegInfo() = default;

    // The driver key + "\" + identifier + "\Favorite"; empty without an identifier.
    std::u16string GetFavoritesKeyPath() const;
    // Replaces the list by the set names found (sub-key names turned back
    // from hexadecimal), in enumeration order.
    bool ReadNames();
    bool FindIndex(std::u16string_view name, size_t& index) const;
    // Deletes the set's key, then reads the names again; false only when the
    // favorites key cannot be opened.
    bool DeleteFavorite(std::u16string_view name);

    const std::vector<std::u16string>& Names() const { return names_; }

  private:
    HANDLE printer_;
    std::vector<std::u16string> names_;
};

}  // namespace Qzpf
