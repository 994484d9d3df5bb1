// The rules of the custom paper form dialog: when adding, sharing, deleting
// and resizing a form is allowed (four override handlers that count the
// forms of the store against the description's limits "*MaxLocalForm:" and
// "*MaxCommonForm:" and its write access), the messages of adding, the name
// rule, the range of the size boxes with its text, and the geometry of the
// form preview.
#pragma once

#include <functional>
#include <string>

#include "framework/constraints/cst_engine.h"
#include "framework/constraints/cst_message_creator.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/gdi.h"

namespace Qzpf {

class CForm;
class IDataMgr;

// The forms of the store and its limits, as the rules count them.
struct CustomFormCounts {
    DWORD own = 0;        // forms in the user's own store
    DWORD shared = 0;     // forms in the spooler's forms database
    DWORD maxOwn = 0;     // "*MaxLocalForm:"
    DWORD maxShared = 0;  // "*MaxCommonForm:"
    DWORD access = 0;     // kFormsCannotAdd, kFormsAddOnly or kFormsAddAndChange
};
CustomFormCounts CountCustomForms(CForm* forms, IDataMgr* data);

// Raises a constraint state to "unavailable" (9); higher states stay.
LONG RaiseToDimOut(LONG state);

// The base of the four handlers: the sheet's handler (asked first), the data
// manager and the forms store; none is owned.
class CCstHandler_CustomForm : public CCstHandler_Override {
  public:
    CCstHandler_CustomForm(ICstHandler* inner, IDataMgr* data, CForm* forms);
    IDataMgr* GetDataMgr() const { return data_; }
    CForm* GetForms() const { return forms_; }

  protected:
    // The current option of a setting; empty when it cannot be read.
    std::string Current(const char* feature) const;
    // The stored form "CustomFormListView" names; false for "None" or a form
    // the store does not know.
    bool FindSelectedForm(struct FormEntry& entry) const;
    bool IsBrillen() const;

    IDataMgr* data_;
    CForm* forms_;
};

// Adding a form ("AddCustomForm" switched on) within the limits: while the
// shared forms are full a shared form becomes the user's own (with consent),
// and without room in either store adding is refused; a store whose shared
// forms cannot be written makes the new form the user's own silently.
class CCstHandler_AddCustomForm : public CCstHandler_CustomForm {
  public:
    CCstHandler_AddCustomForm(ICstHandler* inner, IDataMgr* data, CForm* forms)
        : CCstHandler_CustomForm(inner, data, forms) {}
    LONG CheckConstraintDefault(DWORD context1, DWORD context2, const char* feature,
                                const char* option, CWhyCstInfo& why) override;
    bool ResolveConstraints(DWORD context1, DWORD context2, const char* feature, const char* option,
                            CFinalSolutionsInfo& solutions) override;
};

// The share box: unavailable when shared forms cannot be written, and while
// a new form is added with the shared forms full and room among the own ones.
class CCstHandler_ShareCustomForm : public CCstHandler_CustomForm {
  public:
    CCstHandler_ShareCustomForm(ICstHandler* inner, CForm* forms, IDataMgr* data)
        : CCstHandler_CustomForm(inner, data, forms) {}
    LONG GetFeatureConstraintState(const char* feature) override;
};

// The Delete button: unavailable for a shared form the store may not change,
// and for a printer form while forms may only be added.
class CCstHandler_DeleteCustomForm : public CCstHandler_CustomForm {
  public:
    using CCstHandler_CustomForm::CCstHandler_CustomForm;
    LONG GetFeatureConstraintState(const char* feature) override;
};

// The size boxes: unavailable for a selected form the store may not change.
class CCstHandler_Decimal_CustomForm : public CCstHandler_CustomForm {
  public:
    using CCstHandler_CustomForm::CCstHandler_CustomForm;
    LONG GetFeatureConstraintState(const char* feature) override;
};

// The messages of adding: "WARNING_99" (the shared forms are full, the form
// becomes the user's own) and "WARNING_100" (no room).
class CCstMessageCreator_AddCustomForm : public CCstMessageCreator {
  public:
    using CCstMessageCreator::CCstMessageCreator;
    CCstMessage* CreateWarning(const char* name) override;
    CCstMessage* CreateForAction(LONG kind, const char* messageName) override;
};

// The form name rule beyond the framework's length and character checks:
// not empty, and neither a blank nor a backslash first.
bool IsCustomFormNameStart(const std::u16string& text);

// The allowed sizes (0.1 mm) of the size boxes and the range text.
struct CustomFormLimits {
    LONG minWidth = 0;
    LONG maxWidth = 0;
    LONG minLength = 0;
    LONG maxLength = 0;
};
// PostScript descriptions before version 1.2 ("PDLKind" "PS" and
// "*DQDSpecVersion:" missing or below 1.2) take their sizes from the
// "ParamCustomPageSize" record of "CustomPageSize".
bool UsesPostScriptCustomRange(IDataMgr* data);
// The record's width and height ranges, micrometres to 0.1 mm (minimum
// rounded up, maximum down); false when the record cannot be read.
bool ReadPostScriptCustomRange(IDataMgr* data, CustomFormLimits& limits);
// The first values of "*MinValue:" and "*MaxValue:" of the two settings.
bool ReadSettingCustomRange(IDataMgr* data, CustomFormLimits& limits);

// Unit kinds of the range text: 0 millimetres, 1 inches, 2 points.
int CustomFormUnitKind(const std::string& units);
// One limit as the range text writes it: "%1.%2" (string 50128, its "."
// the decimal separator) of tenths of a millimetre or of hundredths of an
// inch, or the whole points.
using CustomFormStringLoader = std::function<std::u16string(UINT id)>;
std::u16string FormatCustomFormLimit(LONG tenthsMm, int unitKind,
                                     const std::u16string& decimalSeparator,
                                     const CustomFormStringLoader& load);
// String 20505 with the four limits and the unit name (13093, 20506 or
// 35235) twice; empty when the template cannot be formatted.
std::u16string BuildCustomFormRangeText(const CustomFormLimits& limits, int unitKind,
                                        const std::u16string& decimalSeparator,
                                        const CustomFormStringLoader& load);

// The preview's size fitted to the ratio of the largest width and length
// (0.1 mm): only ever the client size or smaller; the client size when no
// fit is found or the limits give no ratio.
SIZE FitCustomFormPreview(SIZE client, double largestWidth, double largestLength);
// The lower-right corner of the form's outline from (0, 0) in a client area
// of `client`; false when nothing is drawn (limits without a size).
bool CustomFormOutline(SIZE client, LONG width, LONG length, double largestWidth,
                       double largestLength, POINT& corner);

}  // namespace Qzpf
