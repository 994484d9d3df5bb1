// Edit and spin boxes: the controls through which a user types a text or a
// number for a feature. Text is mirrored into the display info on every
// keystroke; a value reaches the settings only when the box loses the focus
// with valid input, when a spin button steps it, or when the page is
// validated. Invalid input brings its message and the last valid value back,
// except when the focus went to Cancel, to the box's related control, or the
// page is being left. Lengths of decimal boxes are kept in tenths of a
// millimetre and shown in the unit of the setting "Units".
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/ctrl_base.h"
#include "config/ui/controls/subclass.h"

namespace Qzpf {

class CCheckStringCode;

class CEditBox : public CCtrlBase {
  public:
    CEditBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);
    ~CEditBox() override;

    int UpdateDisplay() override;
    void OnCloseDisplay(int argument) override;
    void OnShowDisplay(int argument) override;
    INT_PTR OnCommand(CMsgInfo& message) override;
    void RefreshText() override;
    void RefreshState() override;

    virtual INT_PTR OnEditUpdate(CMsgInfo& message);
    virtual INT_PTR OnKillFocus(CMsgInfo& message);
    // The length lies within the feature's limits and the characters are allowed.
    virtual bool IsValidText(const std::u16string& text);
    virtual bool IsAllowedText(const std::u16string& text);
    // The display unit: 1 inches, 2 points, 0 millimetres.
    virtual int GetUnit();
    // The window text (at most 1023 units).
    virtual std::u16string GetText();
    // The window text, with the caret after it.
    virtual void SetText(const std::u16string& text);
    // True when the text is not acceptable; may normalise it.
    virtual bool IsInvalidInput(std::u16string& text);
    virtual void ShowInputError();
    // False when a kill focus must not raise an input message.
    virtual bool ShouldValidate(CMsgInfo* message);
    // The subclassed window's messages: the hot keys first.
    virtual LRESULT OnEditMessage(CMsgInfo& message);
    virtual void SubclassEdit();
    // The focus went to a Cancel or Defaults button being pressed.
    virtual bool IsCancelFocus(CMsgInfo* message);

    bool IsClosing() const { return closing_ != 0; }
    CCheckStringCode* GetCodeChecker() const { return checker_.get(); }

  protected:
    // The box's window procedure before it was subclassed.
    WNDPROC previous_ = nullptr;
    std::unique_ptr<CCheckStringCode> checker_;
    BYTE suppress_ = 0;
    BYTE closing_ = 0;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// What the double- and single-byte text boxes share: the last valid text,
// which invalid input falls back to, and the feature's character rules.
class CEditBoxCoded : public CEditBox {
  public:
    using CEditBox::CEditBox;
    void OnShowDisplay(int argument) override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    bool Validate() override;
    bool IsAllowedText(const std::u16string& text) override;
    const std::u16string& GetLastValidText() const { return lastValid_; }

  protected:
    virtual bool SingleByteOnly() const = 0;
    // The typed text cut from its end, a whole character at a time, to
    // "*MaxLength:" bytes of the description's code page; a cut text is
    // stored and put back into the window. True when it was cut.
    bool TrimToByteLimit();
    // A valid typed text is stored (and becomes the last valid one); an
    // invalid one is refused with the input message and the last valid text
    // comes back, with the focus kept in the box.
    void KeepOrRestoreTypedText(CMsgInfo& message);
    std::u16string lastValid_;
};

// A text box that allows double-byte characters.
class CEditBoxMBCS : public CEditBoxCoded {
  public:
    using CEditBoxCoded::CEditBoxCoded;
    void ShowInputError() override;
    // Stores the typed text, cut to the byte limit.
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    // The text in the description's code page, cut to the feature's maximum
    // length in bytes without splitting a double-byte character.
    virtual std::string ToDeviceCodePage(const std::u16string& text);

  protected:
    bool SingleByteOnly() const override { return false; }
};

// A text box of single-byte characters only.
class CEditBoxSBCS : public CEditBoxCoded {
  public:
    using CEditBoxCoded::CEditBoxCoded;
    void ShowInputError() override;

  protected:
    bool SingleByteOnly() const override { return true; }
};

class CEditBoxMBCS_UserID : public CEditBoxMBCS {
  public:
    using CEditBoxMBCS::CEditBoxMBCS;
    void ShowInputError() override;
};

// A read-only summary text that looks like an ordinary field and shows no
// context menu of its own.
class CEditBox_Summary : public CEditBox {
  public:
    using CEditBox::CEditBox;
    void OnShowDisplay(int argument) override;
    INT_PTR OnCtlColorStatic(CMsgInfo& message) override;
    // Gaining the focus opens the box's menu (GetMenuName) below it.
    INT_PTR OnCommand(CMsgInfo& message) override;
    // The layout name of the menu the box opens when it gets the focus;
    // empty: none.
    virtual std::string GetMenuName() { return {}; }

  private:
    CSubClass_Summary summary_;
};

// An integer box; a value is shown as stored (scale 1).
class CEditBox_Value : public CEditBox {
  public:
    CEditBox_Value(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);

    void OnCloseDisplay(int argument) override;
    void RefreshText() override;
    void RefreshState() override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    bool Validate() override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    bool IsInvalidInput(std::u16string& text) override;
    void ShowInputError() override;

    virtual LONG ToStored(LONG value);
    virtual LONG ToDisplay(LONG value);
    // `value` in display units into the window.
    virtual void ShowValue(LONG value);
    virtual void SetScale(LONG scale) { scale_ = scale; }
    virtual LONG GetScale() const { return scale_; }
    virtual void GetRange(LONG& maximum, LONG& minimum);
    virtual std::u16string FormatValue(LONG value);
    virtual LONG GetMinStored();
    virtual LONG GetMaxStored();

  protected:
    // The title for the input message: the label up to its range placeholder.
    std::u16string InputErrorTitle();
    LONG scale_ = 1;
};

// An integer box with an up-down control (the element's "SubResource").
class CSpinEditBox : public CEditBox_Value {
  public:
    CSpinEditBox(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name);

    bool Initialize(CToolTip* toolTip = nullptr) override;
    void UpdateState() override;
    bool HasWindow(HWND window) const override;
    bool HasControlID(int id) const override;
    void RefreshText() override;
    INT_PTR OnEditUpdate(CMsgInfo& message) override;
    INT_PTR OnDeltaPos(CMsgInfo& message) override;
    virtual int GetSpinID() const { return spinId_; }

  private:
    int spinId_ = 0;
};

// A decimal box: the stored value in units of 1 / scale, shown with its
// decimals and the user's decimal separator; with the units switch a length
// in tenths of a millimetre, shown in millimetres, inches or points.
class CEditBox_Decimal : public CEditBox_Value {
  public:
    CEditBox_Decimal(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     int decimals, LONG scale, bool units);

    void RefreshState() override;
    bool Validate() override;
    INT_PTR OnKillFocus(CMsgInfo& message) override;
    bool IsInvalidInput(std::u16string& text) override;
    std::u16string BuildDisplayText() override;
    LONG ToStored(LONG value) override;
    LONG ToDisplay(LONG value) override;
    void ShowValue(LONG value) override;
    void GetRange(LONG& maximum, LONG& minimum) override;
    std::u16string FormatValue(LONG value) override;

    virtual LONG GetDisplayScale();
    virtual int GetDisplayDecimals();
    virtual LONG AdjustForRounding(LONG value, LONG maximum, LONG minimum, LONG scale,
                                   int decimals);

    LONG GetPendingValue() const { return pending_; }
    const std::u16string& GetSeparator() const { return separator_; }
    // The construction values: decimals, and whether the units switch applies.
    int GetDecimals() const { return decimals_; }
    bool IsUnitLinked() const { return units_; }

  protected:
    // The pending display value, converted and clamped, into the feature.
    void CommitPending();
    bool CheckWindowText();

    LONG pending_ = 0;
    short decimals_;
    std::u16string separator_;
    std::u16string title_;
    bool units_;
};

class CSpinEditBox_Decimal : public CEditBox_Decimal {
  public:
    CSpinEditBox_Decimal(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                         int decimals, LONG scale, bool units);

    bool Initialize(CToolTip* toolTip = nullptr) override;
    void UpdateState() override;
    bool HasWindow(HWND window) const override;
    bool HasControlID(int id) const override;
    void RefreshText() override;
    bool Validate() override;
    INT_PTR OnDeltaPos(CMsgInfo& message) override;
    virtual int GetSpinID() const { return spinId_; }
    // The pending value moved by the notification's steps of the last shown
    // decimal, within the range.
    virtual LONG GetSteppedValue(CMsgInfo& message);

  private:
    int spinId_ = 0;
};

// True when the description's character rules of `feature` allow `text`
// (the check of the text boxes, for controls that are not text boxes).
bool IsAllowedFeatureText(IDataMgr* data, const std::string& feature, const std::u16string& text,
                          bool singleByteOnly);

}  // namespace Qzpf
