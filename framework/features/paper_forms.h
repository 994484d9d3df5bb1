// The user's own paper forms: common forms in the spooler's forms database
// of the printer (seen by every user) and local forms in the current user's
// registry branch of the driver. One process-wide store holds both kinds,
// lists them as paper-size entries with their option names ("QZC_<n>",
// "QZL_<n>"), limits how many of each are offered, changes them, and probes
// once whether the user may write to the forms database.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/features/form_db_access.h"
#include "framework/features/paper_size_entry.h"
#include "framework/storage/current_user_reg.h"

namespace Qzpf {

class IDataMgr;
class IDeviceModelMgr;
class IResourceHandler;
class CDeviceDescription_PlugIn;

// Where display names of forms get their templates: a resource handler over
// the description's folder and the "String" setting's DLL list.
struct FormTextSource {
    IResourceHandler* handler = nullptr;
    std::u16string stringDll;
};

// Write-access levels of the forms database found by the probe.
inline constexpr DWORD kFormsCannotAdd = 1;
inline constexpr DWORD kFormsAddOnly = 2;
inline constexpr DWORD kFormsAddAndChange = 3;

// The mode of AcceptsForm in which a common form may be offered for change.
inline constexpr int kAcceptForChange = 3;

class CAbstractForm {
  public:
    CAbstractForm(HANDLE printer, DWORD kind, DWORD maxForms, std::u16string decimalText,
                  const FormTextSource* texts);
    CAbstractForm(const CAbstractForm&) = delete;
    CAbstractForm& operator=(const CAbstractForm&) = delete;
    virtual ~CAbstractForm();

    virtual bool Add(const FormEntry& entry) = 0;
    virtual bool Set(const FormEntry& entry) = 0;
    virtual bool Delete(const FormEntry& entry) = 0;
    virtual bool FindByFormName(std::u16string_view name, FormEntry& entry);
    virtual bool FindByOptionName(std::string_view name, FormEntry& entry);
    // Appends the offered entries, or with `otherForms` those not offered.
    virtual bool AppendEntries(std::vector<FormEntry>& list, bool otherForms);
    virtual bool HandlesKind(const FormEntry& entry) const;
    virtual bool Reload() = 0;
    virtual bool FormNameExists(std::u16string_view name, DWORD kind, DWORD* flags) = 0;
    virtual bool AcceptsForm(const FormEntry& entry, int mode) = 0;
    virtual void SetPrinter(HANDLE printer);
    virtual void SetDecimalText(std::u16string text);
    virtual const std::vector<FormEntry>& GetEntries(bool otherForms) const;
    virtual void ReplaceEntries(std::vector<FormEntry> entries);
    virtual std::string MakeOptionName(DWORD number) const = 0;
    virtual DWORD GetMaxForms() const;
    virtual const std::u16string& GetDecimalText() const;

  protected:
    // The display name of a form of `name` and size.
    std::u16string DisplayName(std::u16string_view name, DWORD width, DWORD length) const;

    std::vector<FormEntry> entries_;
    HANDLE printer_;
    std::u16string decimalText_;
    DWORD kind_;
    DWORD maxForms_;
    const FormTextSource* texts_;
};

// Common forms: the spooler's forms database of the printer.
class CFormCommon : public CAbstractForm {
  public:
    // The printer-form names that may be offered are the description's
    // default strings 20110 to 20129 (none without a handler or description).
    CFormCommon(HANDLE printer, DWORD maxForms, std::u16string decimalText,
                const FormTextSource* texts, CDeviceDescription_PlugIn* description);
    ~CFormCommon() override;

    bool Add(const FormEntry& entry) override;
    bool Set(const FormEntry& entry) override;
    bool Delete(const FormEntry& entry) override;
    bool AppendEntries(std::vector<FormEntry>& list, bool otherForms) override;
    bool Reload() override;
    bool FormNameExists(std::u16string_view name, DWORD kind, DWORD* flags) override;
    bool AcceptsForm(const FormEntry& entry, int mode) override;
    void SetPrinter(HANDLE printer) override;
    const std::vector<FormEntry>& GetEntries(bool otherForms) const override;
    std::string MakeOptionName(DWORD number) const override;

    static constexpr UINT kFirstPrinterFormNameId = 20110;
    static constexpr UINT kPrinterFormNameCount = 20;

  private:
    bool IsPrinterFormName(std::u16string_view name) const;
    bool Qualifies(const FormEntry& entry) const;

    std::vector<FormEntry> otherForms_;
    std::unique_ptr<CFormDBAccess> access_;
    std::vector<std::u16string> printerFormNames_;
};

// Local forms: one registry key per form below the driver's per-user key.
class CFormLocal : public CAbstractForm {
  public:
    CFormLocal(HANDLE printer, DWORD maxForms, std::u16string decimalText,
               const FormTextSource* texts);
    ~CFormLocal() override;

    bool Add(const FormEntry& entry) override;
    bool Set(const FormEntry& entry) override;
    bool Delete(const FormEntry& entry) override;
    bool Reload() override;
    bool FormNameExists(std::u16string_view name, DWORD kind, DWORD* flags) override;
    bool AcceptsForm(const FormEntry& entry, int mode) override;
    std::string MakeOptionName(DWORD number) const override;

    // The key below HKEY_CURRENT_USER that holds the forms.
    const std::u16string& KeyPath() const { return keyPath_; }

  private:
    bool Write(const FormEntry& entry);

    std::unique_ptr<CCurrentUserRegAccess> registry_;
    std::u16string keyPath_;
};

class CForm {
  public:
    // The one store of the process, bound to `manager`.
    static CForm* GetInstance(IDeviceModelMgr* manager);

    CForm();
    CForm(const CForm&) = delete;
    CForm& operator=(const CForm&) = delete;
    virtual ~CForm();

    virtual bool AddForm(const FormEntry& entry);
    virtual bool SetForm(const FormEntry& entry);
    virtual bool DeleteForm(const FormEntry& entry);
    virtual bool ReloadAll();
    virtual bool FindFormByName(std::u16string_view name, DWORD kind, FormEntry& entry);
    virtual bool FindFormByOptionName(std::string_view option, FormEntry& entry);
    // `selection`: bit 1 local forms, bit 2 common forms; with `otherForms`
    // the spooler forms not offered stand for the common forms.
    virtual bool EnumForms(std::vector<FormEntry>& list, DWORD selection, bool otherForms);
    virtual bool FormNameExists(std::u16string_view name, DWORD kind, DWORD* flags);
    virtual bool AcceptsForm(const FormEntry& entry, int mode);
    // kFormsCannotAdd, kFormsAddOnly or kFormsAddAndChange; probes on the first call.
    virtual DWORD GetDBAccessLevel();
    virtual DWORD CountLocalForms();
    virtual DWORD CountCommonForms();
    virtual DWORD GetMaxLocalForms(IDataMgr* dataMgr);
    virtual DWORD GetMaxCommonForms(IDataMgr* dataMgr);
    virtual void Bind(IDeviceModelMgr* manager);

  private:
    CAbstractForm* StoreFor(DWORD kind);
    DWORD Probe();

    std::vector<std::unique_ptr<CAbstractForm>> stores_;  // common, then local
    DWORD accessLevel_ = 0;
    std::unique_ptr<IResourceHandler> resources_;
    FormTextSource texts_;
};

}  // namespace Qzpf
