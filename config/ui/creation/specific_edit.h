// The edit and spin boxes of particular features, as the control tables make
// them: their base, the members they add and what they own or only point to.
#pragma once

#include <memory>
#include <string>

#include "config/favorites/favorite_edit.h"
#include "config/finishing/finishing_dialogs.h"
#include "config/options/layout_watermark_tab.h"
#include "config/options/device_info_controls.h"
#include "config/options/form_browse.h"
#include "config/options/graphics_controls.h"
#include "config/options/address_controls.h"
#include "config/options/density_controls.h"
#include "config/options/perfect_binding.h"
#include "config/options/small_dialogs.h"
#include "config/options/summary_boxes.h"
#include "config/options/unit_controls.h"
#include "config/options/zoom_info.h"
#include "config/specialpages/sp_dialogs.h"
#include "config/specialpages/sp_paper_controls.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_generic.h"
#include "config/forms/custom_form_dialog.h"
#include "config/ui/creation/specific_control.h"
#include "config/watermarks/watermark_edit_controls.h"

namespace Qzpf {

class CDspInfo;
class CFavoriteDataCache;
class CPaperInfo;
class CForm;

// ---- text boxes -------------------------------------------------------------------------------

// The document name of held jobs: its message names the field as the
// control shows it on multifunction devices.
class CEditBoxMBCS_DocName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    void ShowInputError() override;
};

// Owner names (and billing IDs): allowed characters and not only blanks; the
// byte limit bounds the length.
class CEditBox_JobOwnerName : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    bool IsValidText(const std::u16string& text) override;
    void ShowInputError() override;
};
// The comment of the PCL and ZLT save dialog ("FavoriteCommentSave"): shows
// the comment of the current favourite when the dialog opens; what the user
// types is stored at once, cut to the byte limit.
class CEditBox_CommentSave : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    void OnShowDisplay(int argument) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
};
// The owner name of the user-details pop-up: masked when the account
// settings hide it; its changes decide whether OK may be pressed.
class CEditBox_JobOwnerName_Popup : public CEditBox_JobOwnerName {
  public:
    using CEditBox_JobOwnerName::CEditBox_JobOwnerName;
    void OnShowDisplay(int argument) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
};

// The accounting dialog's owner name. Bound to "JobOwnerName_LoginName" it
// shows the login name (cut to the field's byte limit in the ANSI code
// page) read-only, stores it and always passes; bound to another feature
// it is an ordinary owner-name field.
class CEditBox_JobOwnerName_Init : public CEditBox_JobOwnerName {
  public:
    using CEditBox_JobOwnerName::CEditBox_JobOwnerName;
    int UpdateDisplay() override;
    bool Validate() override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    // The login name as the field shows it (empty until it was set up).
    const std::u16string& GetLoginName() const { return initial_; }

  protected:
    bool ShowsLoginName() const;
    // GetUserNameW cut to "*MaxLength:" bytes, or the default string 13076.
    void PrepareLoginName();
    std::u16string initial_;
};

// The user ID of secure, sample and mailbox jobs: empty, or at least
// "*MinLength:" characters of at most "*MaxLength:" bytes, not only blanks.
// Emptying it empties and disables the secure-print passcode.
class CEditBox_SecurePrintUserID : public CEditBoxMBCS_UserID {
  public:
    using CEditBoxMBCS_UserID::CEditBoxMBCS_UserID;
    bool IsValidText(const std::u16string& text) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    void OnShowDisplay(int argument) override;

  protected:
    // The passcode field follows the user ID: greyed beside an empty one,
    // and then also emptied with its setting when `clear`.
    void UpdatePasscodeField(bool emptyUserId, bool clear);
};
QZ_SPEC_CONTROL(CEditBox_PrivateMailboxUserID, CEditBox_SecurePrintUserID)

// The billing ID: the owner-name rule; its password is enabled only beside a
// billing ID.
class CEditBox_BillingID : public CEditBoxMBCS_UserID {
  public:
    using CEditBoxMBCS_UserID::CEditBoxMBCS_UserID;
    bool IsValidText(const std::u16string& text) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    void OnShowDisplay(int argument) override;

  protected:
    void UpdatePasswordField();
};
class CEditBox_BillingID_Popup : public CEditBox_BillingID {
  public:
    using CEditBox_BillingID::CEditBox_BillingID;
    void OnShowDisplay(int argument) override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
};

// The passcode: at most "*MaxLength:" bytes while typed, and on OK at least
// the minimum number of digits.
class CEditBox_SecurePrintPasscode : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    bool Validate() override;
    void ShowInputError() override;
    // The secure-print passcode is greyed while the user ID is empty.
    int GetState() override;
};
// The owner name's password: empty, or within the length limits.
class CEditBox_JobOwnerNamePassword : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    bool IsValidText(const std::u16string& text) override;
};
// The billing ID's password: on OK its stored value has the minimum digits.
class CEditBox_BillingIDPassword : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    bool Validate() override;
};
// The account ID of the pop-up: masked when the account settings hide it.
class CEditBox_AccountID_Popup : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    void OnShowDisplay(int argument) override;
};

// The separator pages: a comma-separated list of up to twenty pages (2 to
// 9999) that reaches the twenty location settings only when it parses; an
// invalid list brings its message and the stored list back.
class CEditBox_SeparatorLocations : public CEditBoxSBCS {
  public:
    using CEditBoxSBCS::CEditBoxSBCS;
    // Binds its own display info; false (and hidden) when the feature is absent.
    bool Initialize(CToolTip* toolTip = nullptr) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    // Whether the dialog may close: the window text parses (and is stored).
    bool Validate() override;

  protected:
    // Parses `text`; stores it, or shows the stored list again with the
    // message and takes the focus. True when stored.
    bool CheckAndStore(const std::u16string& text);

    std::string narrow_;
};


// ---- number boxes -----------------------------------------------------------------------------

// The zoom of the basic tab: read-only while the application zoom is off
// and nothing else scales the page, any text accepted then; a stored zoom is
// checked against the poster.
class CEditBox_ApplicationZoom : public CEditBox_Value {
  public:
    using CEditBox_Value::CEditBox_Value;
    void ApplyUpdate(int flags, bool valueChanged) override;
    bool IsInvalidInput(std::u16string& text) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;

  protected:
    // Set while the poster message is up: the focus it takes is no loss.
    BYTE inPosterMessage_ = 0;
};

// ---- spin boxes -------------------------------------------------------------------------------

// The copies of the basic tab: sample print needs at least two.
class CSpinEditBox_Copies : public CSpinEditBox {
  public:
    using CSpinEditBox::CSpinEditBox;
    bool IsInvalidInput(std::u16string& text) override;
    void ShowInputError() override;
    INT_PTR OnDeltaPos(CMsgInfo& message) override;

  protected:
    bool IsSamplePrint();
    // Message 07 for one copy of a sample print.
    void ShowSampleCopiesMessage();
};
// Sheets per subset of booklets: more than fold-and-stapling can take asks
// whether to give up the finishing, or to keep the number it had.
class CSpinEditBox_SheetsPerSubsets : public CSpinEditBox {
  public:
    using CSpinEditBox::CSpinEditBox;
    // The feature's own display text, never a title string of the layout.
    std::u16string BuildDisplayText() override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
};
// The copies of the "Tarvik" basic tab: its one line of text centred
// vertically in the field.
class CSpinEditBox_Copies_Tarvik : public CSpinEditBox_Copies {
  public:
    using CSpinEditBox_Copies::CSpinEditBox_Copies;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// Decimal spin boxes whose values follow the unit setting; the table gives
// the digits and the scale.
#define QZ_LINKED_SPIN(Class, Base)                                                            \
    class Class : public Base {                                                                \
      public:                                                                                  \
        Class(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name, int digits, \
              int scale)                                                                       \
            : Base(owner, data, dialog, std::move(name), digits, scale, true) {}               \
    };

// The margins of the margins dialog: each box edits one edge of the selected
// entry, rotated with the orientation, and refuses a margin that together
// with the opposite one leaves no printable width or length.
class CSpinEditBox_PrintMargins : public CSpinEditBox_Decimal {
  public:
    enum class Edge { kLeft, kRight, kTop, kBottom };

    CSpinEditBox_PrintMargins(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                              int digits, int scale, std::string orientation, Edge edge)
        : CSpinEditBox_Decimal(owner, data, dialog, std::move(name), digits, scale, true),
          orientation_(std::move(orientation)),
          edge_(edge) {}
    const std::string& GetOrientationName() const { return orientation_; }

    bool Initialize(CToolTip* toolTip = nullptr) override;
    void UpdateState() override;
    int UpdateDisplay() override;
    INT_PTR OnDeltaPos(CMsgInfo& message) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    void ShowValue(LONG value) override;
    bool Validate() override;

    // The paper of the entry the dialog's list selects; null when it names
    // none or its size cannot be read.
    virtual std::unique_ptr<CPaperInfo> SelectedEntryPaperInfo();
    // What the box shows while the margins are not specified: the selected
    // paper's own margin of this box's edge, else the stored value; in the
    // unit shown.
    virtual LONG DefaultValue();
    // `own` (tenths of a millimetre) plus the stored margin of the opposite edge.
    virtual LONG OwnPlusOpposite(LONG own);
    // The stored margin this box shows (tenths of a millimetre).
    virtual LONG OwnStoredValue();
    // The paper's extent along this box's axis (tenths of a millimetre).
    virtual LONG ExtentAlongAxis(const CPaperInfo& paper);
    // `own` with the opposite margin reaches the selected paper's extent.
    virtual bool IsTooLarge(LONG own);

    // Set while message 50 is up from a box that lost the focus (shared by
    // every margin box of the process).
    static BYTE inMarginsMessage;

  protected:
    // The edge's control name of the dialog ("SPN_D071_MarginsEntry_Left" ...).
    static std::string ControlOf(Edge edge);
    // The stored integer of the feature the layout gives the edge's control.
    LONG StoredValueOf(Edge edge);
    // The edges this box reads for its own and the opposite margin.
    bool Rotated();
    Edge OwnEdge();
    Edge OppositeEdge();
    bool MarginsSpecified();
    // The typed value in tenths of a millimetre; false when the text is invalid.
    bool TypedValue(LONG& own);
    void ShowTooLargeMessage();

    std::string orientation_;
    Edge edge_;
    BYTE inStepMessage_ = 0;
    bool subclassed_ = false;
};

#define QZ_MARGIN_SPIN(Class, orientation, edge)                                               \
    class Class : public CSpinEditBox_PrintMargins {                                           \
      public:                                                                                  \
        Class(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name, int digits, \
              int scale)                                                                       \
            : CSpinEditBox_PrintMargins(owner, data, dialog, std::move(name), digits, scale,   \
                                        orientation, Edge::edge) {}                            \
    };
QZ_MARGIN_SPIN(CSpinEditBox_MarginLeft, "Portrait", kLeft)
QZ_MARGIN_SPIN(CSpinEditBox_MarginRight, "Portrait", kRight)
QZ_MARGIN_SPIN(CSpinEditBox_MarginTop, "Landscape", kTop)
QZ_MARGIN_SPIN(CSpinEditBox_MarginBottom, "Landscape", kBottom)
#undef QZ_MARGIN_SPIN

}  // namespace Qzpf
