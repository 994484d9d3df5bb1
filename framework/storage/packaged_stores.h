// The stores that keep their whole data block as one scrambled package: the
// "PRINTERDATA" store (with the accounting values other software shares in
// printer data) and the two "EXTERNAL_PRINTERDATA" stores (with a per-user
// copy chosen by its update time). A package can only be read with the
// layout it was written with, so after a description change the old values
// are carried over by feature name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/storage/preservation.h"

namespace Qzpf {

// The accounting values mirrored in printer data "OEMJobAccountMode" and
// "OEMJobAccountInfo". Passwords are held, and written, in the protected-value
// encoding; a value written by older software in clear text is read once and
// written back encoded.
class CDevicePortal {
  public:
    virtual ~CDevicePortal() = default;
    virtual bool GetAccountValue(std::u16string_view name, std::u16string& text) const;
    virtual bool SetAccountValue(std::u16string_view name, std::u16string_view text);
    // Writes nothing unless the values were loaded first: a save must not
    // erase what other software stored.
    virtual bool SaveAccountValues(HANDLE printer);
    virtual bool LoadAccountValues(HANDLE printer);

    static bool IsAccountFeature(std::u16string_view name);
    // Key features whose values are passwords.
    static bool IsPasswordFeature(std::u16string_view name);
    bool IsLoaded() const { return loaded_; }

  private:
    std::map<std::u16string, std::u16string> values_;
    bool loaded_ = false;
};

// "PRINTERDATA": the package "PackageData_DriverSettings" under "DriverSettings".
class CPreservation_PrinterData_PS : public CPreservation {
  public:
    CPreservation_PrinterData_PS();
    bool Initialize(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                    const char* featureType, const char* featureProperty, bool writeCache) override;
    void OnFeaturesCollected(HANDLE printer,
                             const std::vector<StoredFeatureRecord>& records) override;
    HRESULT SetValue(Block block, std::string_view name, std::string_view text) override;
    HRESULT GetValue(Block block, std::string_view name, std::string& text) override;
    bool SaveAll(HANDLE printer, int mode) override;
    void Reload(HANDLE printer, int mode, int storageKind) override;
    void ApplyMigratedValues() override;
    void MarkAllUnread() override;

    CDevicePortal& Portal() { return *portal_; }

  protected:
    // The whole package is written by SaveAll.
    StoredWrite WriteStoredValue(int, std::string_view, std::string_view) override {
        return StoredWrite::kNotKept;
    }
    bool ReadStoredValue(int mode, std::string_view name, std::string& text) override;

  private:
    void LoadPackage();
    void MigratePackage(HANDLE printer);

    std::unique_ptr<CDevicePortal> portal_;
    CDeviceDescription_PlugIn* migrationDescription_ = nullptr;
    bool packageLoaded_ = false;
    std::map<std::u16string, std::u16string> migrated_;
};

// "EXTERNAL_PRINTERDATA": device options or device communication settings.
class CPreservation_UserDriverSettings : public CPreservation {
  public:
    explicit CPreservation_UserDriverSettings(bool deviceOptions);
    bool Initialize(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                    const char* featureType, const char* featureProperty, bool writeCache) override;
    void OnFeaturesCollected(HANDLE printer,
                             const std::vector<StoredFeatureRecord>& records) override;
    HRESULT SetValue(Block block, std::string_view name, std::string_view text) override;
    HRESULT GetValue(Block block, std::string_view name, std::string& text) override;
    bool SaveAll(HANDLE printer, int mode) override;
    void Reload(HANDLE printer, int mode, int storageKind) override;
    void ApplyMigratedValues() override;
    void MarkAllUnread() override;

    bool IsUserCopyNewer() const { return userCopyNewer_; }
    const SYSTEMTIME& UpdateTime() const { return updateTime_; }
    // Deletes stored values no operation of the driver reads any more.
    bool DeleteStoredValues(int source, const std::vector<std::u16string>& names);

  protected:
    // The whole package is written by SaveAll.
    StoredWrite WriteStoredValue(int, std::string_view, std::string_view) override {
        return StoredWrite::kNotKept;
    }
    bool ReadStoredValue(int mode, std::string_view name, std::string& text) override;

  private:
    void LoadPackage();
    void MigratePackage(HANDLE printer, int source);
    bool IsUserCacheStale(HANDLE printer, DWORD signature);
    bool WriteUserPackage();
    bool PrinterDataChain(std::string_view name, std::u16string& text);
    bool NewerCopyChain(std::string_view name, std::u16string& text);

    bool deviceOptions_;
    SYSTEMTIME updateTime_{};
    bool userCopyNewer_ = false;
    bool printerDataAllowed_ = true;
    std::u16string subKey_;
    bool packageLoaded_ = false;
    std::map<std::u16string, std::u16string> migratedPrinter_;
    std::map<std::u16string, std::u16string> migratedUser_;
    HANDLE savedPrinter_ = nullptr;
    CDeviceDescription_PlugIn* migrationDescription_ = nullptr;

    std::u16string PackageValue() const;
    std::u16string KeywordCacheValue() const;
    std::u16string FeatureCacheValue() const;
};

}  // namespace Qzpf
