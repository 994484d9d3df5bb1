// The base of the plug-in's controls: one dialog control window (and its
// title label), named by a layout element, bound to one feature through a
// display info. It works out the display state from the feature's constraint
// state, its availability and the user's permission, builds the title text
// (with its shared bold font) and the tool-tip text, gives the mnemonic hot
// keys, help and the context menu, and refreshes what changed after every
// settings change of the page.
//
// The virtual operations below are in their slot order; subclasses append
// their own after them. The message handlers get the message as the display
// received it and answer non-zero when they handled it; here they do nothing.
#pragma once

#include <memory>
#include <string>

#include "config/ui/controls/dsp_info.h"
#include "config/ui/controls/msg_info.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"

namespace Qzpf {

class CDspBase;

class CDataMgr;
class CSystemUIInfo;
class CToolTip;
class IDataMgr;

class CCtrlBase {
  public:
    // The bits of GetUpdateFlags.
    static constexpr int kUpdateBinding = 1;       // the bound feature or its option list changed
    static constexpr int kUpdateFeatureState = 2;  // the feature's constraint state changed
    static constexpr int kUpdateOptionStates = 4;  // the constraint states of its options changed

    // Finds the control's window and title window from the layout element's
    // "Resource" and "Title" IDs in `dialog`.
    CCtrlBase(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name, int textId);
    virtual ~CCtrlBase();
    CCtrlBase(const CCtrlBase&) = delete;
    CCtrlBase& operator=(const CCtrlBase&) = delete;

    // Makes the display info and registers the control window with the tool
    // tip (when one is given); false, with the control hidden, when the
    // control's feature is not available.
    virtual bool Initialize(CToolTip* toolTip = nullptr);
    // Shows and enables, greys or hides `window`, or the control and its title.
    virtual void SetState(int state, HWND window);
    virtual void UpdateState();
    virtual void ApplyState(HWND window);
    virtual bool HasControlID(int id) const;
    virtual bool HasWindow(HWND window) const;
    virtual bool HasTitleWindow(HWND window) const;
    // True when the control accepts leaving it.
    virtual bool Validate();
    // Validate's answer (the displays' check of every control).
    virtual bool RunValidate();
    virtual bool CheckInput();
    virtual void OnCloseDisplay(int argument);
    virtual void OnShowDisplay(int argument);
    // The refresh after a change: rebinds, re-reads the value and the states,
    // and redraws what changed. Returns 0.
    virtual int UpdateDisplay();

    virtual INT_PTR OnCommand(CMsgInfo& message);
    virtual INT_PTR OnHScroll(CMsgInfo& message);
    // TTN_GETDISPINFOW: points the request's text at the control's tip text.
    virtual INT_PTR OnGetToolTipText(CMsgInfo& message);
    virtual INT_PTR OnDateTimeChange(CMsgInfo& message);
    virtual INT_PTR OnDeltaPos(CMsgInfo& message);
    virtual INT_PTR OnDrawItem(DRAWITEMSTRUCT* item);
    virtual INT_PTR OnCtlColorStatic(CMsgInfo& message);
    virtual INT_PTR OnClick(CMsgInfo& message);
    virtual INT_PTR OnDblClk(CMsgInfo& message);
    virtual INT_PTR OnItemChanged(CMsgInfo& message);
    virtual INT_PTR OnKeyDown(CMsgInfo& message);
    // The context menu of the control's help topic at the message's point.
    virtual INT_PTR OnContextMenu(CMsgInfo& message);
    // Help on the control's topic, unless the help key only moves the focus.
    virtual INT_PTR OnHelpRequest(CMsgInfo& message);

    // True unless the setting "pfsst_UseToolTip" reads "Off".
    virtual bool UseToolTip();
    // The mnemonic characters of the title, or else of the shown options (UTF-8).
    virtual void GetHotKeys(std::string& keys);
    virtual int GetUpdateFlags();
    virtual void RefreshText();
    virtual void RefreshState();
    virtual void ApplyUpdate(int flags, bool valueChanged);
    virtual bool ReloadDspInfo();
    // True when the window's text fits its client width.
    virtual bool IsTextFullyVisible(HWND window);
    virtual bool HasDspInfo() const;
    // The title text into the title label, with the title font.
    virtual void DisplayText();
    // The first "*Action:" value of the bound feature.
    virtual bool GetAction(std::string& action);
    virtual bool HasDialogOrMenuAction();

    virtual CSystemUIInfo* GetOwner() const;
    virtual IDataMgr* GetDataMgr() const;
    virtual const std::string& GetName() const;
    virtual CDspInfo* GetDspInfo() const;
    // Replaces the display info (the old one is deleted).
    virtual void SetDspInfo(std::unique_ptr<CDspInfo> info);
    virtual HWND GetDialog() const;
    virtual HWND GetWindow() const;
    virtual HWND GetTitleWindow() const;
    virtual int GetControlID() const;
    virtual int GetTitleID() const;
    virtual std::string GetFeatureName() const;
    virtual int GetFeatureState() const;
    virtual std::u16string GetFeatureDisplayName() const;
    virtual void SetTextID(int id);
    virtual int GetTextID() const;
    virtual void SetDisplayText(const std::u16string& text);
    virtual const std::u16string& GetDisplayText() const;
    // The title: the display name's variant followed by the text-ID string.
    virtual std::u16string BuildDisplayText();
    // The data manager lists features and the layout names one of them.
    virtual bool IsAvailable();
    // The variant of `text` for this control (its name is the key).
    virtual std::u16string SelectVariant(const std::u16string& text);
    // Moves `window` left by `dx` and up by `dy` dialog units.
    virtual void MoveBy(int dx, int dy, HWND window);
    // The control's "*HelpTopic:" layout attribute.
    virtual bool GetHelpTopic(std::string& topic, CMsgInfo* message);
    // Runs the "OpenDialog" action of an option the user picked; 0 otherwise.
    virtual INT_PTR OnSelectAction(int option);
    // Opens the dialog of that layout name modally; its result, 0 when none opened.
    virtual INT_PTR OpenDialog(const std::string& dialogName);
    // The display of the dialog of that layout name, owned by this control's
    // dialog; null when the layout names no dialog.
    std::unique_ptr<CDspBase> MakeOwnedDialog(const std::string& dialogName);
    virtual void SetTitleFont();
    // True unless the global attribute "*SetTitleFont_NonBold:" reads "True".
    virtual bool UseBoldTitle();
    // The state a user without permission to change settings sees.
    virtual int AdjustStateForDevice(int state);
    // The display state from the constraint state, permission and availability.
    virtual int GetState();

    // The shared bold title font (null until a title needed it) and the
    // number of live controls.
    static HFONT SharedTitleFont();
    static long LiveControlCount();

  protected:
    CSystemUIInfo* owner_;
    IDataMgr* data_;
    HWND dialog_;
    HWND titleWindow_ = nullptr;
    int titleId_ = 0;
    HWND window_ = nullptr;
    int controlId_ = 0;
    std::string name_;
    std::unique_ptr<CDspInfo> info_;
    std::u16string displayText_;
    int textId_;
};

// Replaces `text` with the setting `name` + "_CustomName" (a user-given
// display name) when that reads a non-empty text; otherwise `text` stays.
void GetCustomName(IDataMgr* data, const std::string& name, std::u16string& text);

// The colours of an owner-drawn list item: grey text when it is disabled,
// highlight colours when it is selected (the button face for a selected
// disabled item). Each keeps the DC's previous colour in `old`.
void SetOwnerDrawTextColor(DRAWITEMSTRUCT* item, COLORREF& old);
void FillOwnerDrawBackground(DRAWITEMSTRUCT* item, COLORREF& old);

// The description's string libraries ("String" default DLLs).
std::u16string StringDlls(IDataMgr* data);

// The item of `dialog` that shows a layout element (its "Resource" ID); null
// when the layout does not know the element or gives it no ID.
HWND GetLayoutDialogItem(IDataMgr* data, HWND dialog, const char* name);

// The size `text` takes on one line in the font `fontOwner` answers to
// WM_GETFONT, measured on a DC of `window`; 0 by 0 when no DC can be had.
SIZE MeasureText(HWND window, HWND fontOwner, const std::u16string& text);

}  // namespace Qzpf
