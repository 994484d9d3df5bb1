// The paper-size features. "PaperSize" offers the description's sizes that
// the spooler knows as forms, the custom size "SpecifySize" and the user's
// own forms from the forms store, keeps the DEVMODE's paper fields and the
// chosen form's name in step, and answers each option's size, imageable area
// and form identity as attributes. The Unidrv and PostScript kinds read the
// sizes from the GPD keywords or the PPD attributes. Features that only need
// the regional default paper are CFeature_PaperSize_Common.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/features/feature.h"
#include "framework/features/form_db_access.h"
#include "framework/features/paper_size_entry.h"

namespace Qzpf {

// Imageable area in FormEntry order.
struct PaperArea {
    LONG left = 0;
    LONG bottom = 0;
    LONG right = 0;
    LONG top = 0;
};

// A paper-size feature whose default follows the user's country.
class CFeature_PaperSize_Common : public CFeature_PlugIn {
  public:
    CFeature_PaperSize_Common(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                              PCSTR name, const DqdNodeRef& node);

    // "Letter" for the Letter countries, "A4" for all others and when the
    // country cannot be read.
    virtual PCSTR GetRegionalDefaultPaper();

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
};

class CFeature_PaperSize : public CFeature_PaperSize_Common {
  public:
    CFeature_PaperSize(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                       const DqdNodeRef& node);
    ~CFeature_PaperSize() override;

    // `filter`: the selection mask (0 means 31): 1 fixed sizes, 4 common
    // forms, 8 local forms, 2 "SpecifySize", 16 the spooler's other forms
    // under DEVMODE emulation, 32 no "@CM_PaperSize" filter on fixed sizes.
    HRESULT EnumOptions(const PCSTR** options, DWORD* count, DWORD filter = 0) override;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;

    virtual HRESULT SetCustomPaperSize(DEVMODEW* devmode, DWORD size, DWORD width, DWORD length,
                                       DWORD flags) = 0;
    virtual bool GetPaperDimensions(PCSTR option, DWORD& width, DWORD& length) = 0;
    virtual bool GetRegisteredFormName(PCSTR option, std::u16string& name) = 0;
    virtual DWORD GetDevmodePaperId(PCSTR option);
    virtual DWORD FindFormIndex(PCSTR option, const std::vector<SpoolerForm>& forms) = 0;
    virtual const FormEntry* FindSelectedFormEntry(DEVMODEW* devmode, DWORD size);
    virtual std::u16string GetSelectedFormName(DEVMODEW* devmode, DWORD size);
    virtual bool IsSelectedFormLocal();
    virtual HRESULT GetOptionFromDevmodeRaw(DEVMODEW* devmode, DWORD size, PCSTR* option);
    virtual void SwapTopBottom(RECTL& rect);
    virtual bool IsOversizedPaperHidden();
    // MmToPointsEx of value x 10 / divisor (0 for a divisor of 0).
    virtual LONG ToPoints(LONG value, LONG divisor, bool rounding);
    virtual LONG FromPoints(LONG value, LONG multiplier, bool rounding);
    virtual DWORD GetDevmodePaperSize(DEVMODEW* devmode, DWORD size);
    virtual bool GetDevmodePaperLength(DEVMODEW* devmode, DWORD size, LONG& length);
    virtual bool GetDevmodePaperWidth(DEVMODEW* devmode, DWORD size, LONG& width);
    virtual bool GetDevmodeFormName(std::u16string& name);
    virtual bool HasValidCustomSize();
    virtual bool ReadCustomSize();
    virtual bool LoadCustomMargins() = 0;
    virtual bool GetCustomImageableArea(FormEntry& entry);
    virtual bool GetImageableArea(FormEntry& entry);
    virtual bool ApplyNoMargins(FormEntry& entry);
    virtual bool ApplySpecifiedMargins(FormEntry& entry);
    virtual bool ReadCustomSizeFromDevmode();
    virtual bool ReadCustomSizeFromSettings();
    virtual HRESULT WriteCustomSizeToDevmode(DEVMODEW* devmode, DWORD size, DWORD width,
                                             DWORD length, DWORD flags);
    virtual DWORD GetUserPaperId();
    virtual DWORD GetCustomPaperId() = 0;

    // The lists as built so far (tests and the related kinds read them).
    const std::vector<FormEntry>& FixedEntries() const { return fixed_; }
    const std::vector<FormEntry>& FormEntries() const { return forms_; }
    DWORD CustomWidth() const { return customWidth_; }
    DWORD CustomLength() const { return customLength_; }
    const PaperArea& CustomArea() const { return customArea_; }

  protected:
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;

    // Settings and DEVMODE fields by name, with or without a DEVMODE.
    std::optional<std::string> ReadSetting(const char* name, DEVMODEW* devmode = nullptr,
                                           DWORD size = 0);
    HRESULT WriteSetting(const char* name, const std::string& value, DEVMODEW* devmode = nullptr,
                         DWORD size = 0);
    std::optional<LONG> ReadNumber(const char* name, DEVMODEW* devmode = nullptr, DWORD size = 0);
    // The option's attribute text through the manager's "PaperSize".
    std::optional<std::string> OptionText(PCSTR option, PCSTR keyword);
    // A name answered to callers, kept for the feature's life.
    PCSTR Keep(const std::string& name);

    void BuildFixedList();
    void RebuildFormList();
    void EnsureLists();
    const FormEntry* FindEntryByOption(std::string_view option);
    const FormEntry* FindEntryByFormName(std::u16string_view name);
    // `paper`: the DEVMODE's paper number, read once by the caller.
    bool EntryMatchesDevmode(const FormEntry& entry, LONG paper, DEVMODEW* devmode, DWORD size);
    const FormEntry* FindEntryForDevmode(DEVMODEW* devmode, DWORD size);
    bool IsAmongOtherForms(const FormEntry& entry) const;
    // The custom-size bounds in micrometres; false when any is unreadable.
    bool ReadCustomBounds(DWORD& minWidth, DWORD& maxWidth, DWORD& minLength, DWORD& maxLength);
    HRESULT AnswerAttribute(DWORD type, const void* bytes, DWORD size, DWORD* outType,
                            const BYTE** data, DWORD* outSize);

    BYTE changedBySet_ = 0;
    DWORD customWidth_ = 0;
    DWORD customLength_ = 0;
    PaperArea customArea_;
    std::vector<FormEntry> fixed_;
    std::vector<FormEntry> forms_;
    std::vector<FormEntry> otherForms_;  // the emulation's other spooler forms
    bool formsBuilt_ = false;
    std::set<std::string, std::less<>> kept_;
    std::vector<BYTE> attribute_;  // the last attribute answered
};

}  // namespace Qzpf
