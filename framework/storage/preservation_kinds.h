// The settings store kinds that keep one value per feature: the DEVMODE
// store (values travel in the private DEVMODE block, copied to and from saved
// settings sets), the "NonDev" store, the two "UserInfo" kinds and the
// temporary store.
#pragma once

#include <map>
#include <string>

#include "framework/storage/preservation.h"

namespace Qzpf {

// The first character of a protected value in the DEVMODE; a text without it
// is a value an earlier version kept as typed, read as it stands.
inline constexpr char kProtectedDevmodeMark = '\x01';

// "OEMDM_MUST": the private DEVMODE's data area; saved sets only. A feature
// marked "*Security: Encrypt" is kept in the DEVMODE in its protected form
// (kProtectedDevmodeMark, then the protected-value encoding), never as typed:
// a DEVMODE goes wherever documents and printer defaults go.
class CPreservation_Devmode : public CPreservation {
  protected:
    bool ToBlockText(const CFeatureOnDevmode& entry, std::string_view text,
                     std::string& kept) override;
    void FromBlockText(const CFeatureOnDevmode& entry, std::string& text) override;
    StoredWrite WriteStoredValue(int mode, std::string_view name, std::string_view text) override;
    bool ReadStoredValue(int mode, std::string_view name, std::string& text) override;
    // By the "*DMOrder:" text, byte by byte.
    void SortEntries(std::vector<StoredFeatureRecord>& records) override;
};

// "OEMDM": sub-key "NonDev" of printer data or of the per-user printer key, a
// saved set, or the per-document file.
class CPreservation_NonDev : public CPreservation {
  public:
    void Reload(HANDLE printer, int mode, int storageKind) override;

  protected:
    StoredWrite WriteStoredValue(int mode, std::string_view name, std::string_view text) override;
    bool ReadStoredValue(int mode, std::string_view name, std::string& text) override;
    // With the context value "PrinterPreference" "True", the per-user
    // "NonDev" values first.
    bool ReadUserValue(std::u16string_view subKey, std::u16string_view name,
                       std::u16string& text) override;
    void LoadUserNonDevValues();

  private:
    std::map<std::u16string, std::u16string> userValues_;
};

// "EXTERNAL" / "DOC_PROPERTY": sub-key "UserInfo" of printer data or of the
// per-user printer key.
class CPreservation_UserInfo_DocProp : public CPreservation {
  protected:
    StoredWrite WriteStoredValue(int mode, std::string_view name, std::string_view text) override;
    bool ReadStoredValue(int mode, std::string_view name, std::string& text) override;

  private:
    bool IsMailNotifyModel(std::string_view name);
};

// "EXTERNAL" / "PRINTER_PROPERTY" and "POPUP": read from the per-user printer key.
class CPreservation_UserInfo_UserOnly : public CPreservation {
  protected:
    StoredWrite WriteStoredValue(int mode, std::string_view name, std::string_view text) override;
    bool ReadStoredValue(int mode, std::string_view name, std::string& text) override;
};

// "TEMPORARY": memory only, defaults in mode 7.
class CPreservation_Temp : public CPreservation {
  protected:
    StoredWrite WriteStoredValue(int, std::string_view, std::string_view) override {
        return StoredWrite::kNotKept;
    }
    bool ReadStoredValue(int mode, std::string_view name, std::string& text) override;
};

}  // namespace Qzpf
