// The common property-sheet UI's item tree: a caller describes its settings
// as OPTITEMs (with OPTTYPE/OPTPARAM choices, extended check boxes and push
// buttons) in a COMPROPSHEETUI, and the standard tree-view page
// (DP_STD_TREEVIEWPAGE) shows them in a "SysTreeView32" with an action push
// button, calling the caller back for every user action and honouring the
// CPSUICB_ACTION it answers and the OPTIF_/OPTPF_ flags it sets.
#pragma once

#include <string>
#include <vector>

#include "platform/user/prsht.h"

// Item types (OPTTYPE::Type)
constexpr BYTE TVOT_2STATES = 0;
constexpr BYTE TVOT_3STATES = 1;
constexpr BYTE TVOT_UDARROW = 2;
constexpr BYTE TVOT_TRACKBAR = 3;
constexpr BYTE TVOT_SCROLLBAR = 4;
constexpr BYTE TVOT_LISTBOX = 5;
constexpr BYTE TVOT_COMBOBOX = 6;
constexpr BYTE TVOT_EDITBOX = 7;
constexpr BYTE TVOT_PUSHBUTTON = 8;
constexpr BYTE TVOT_CHKBOX = 9;

// OPTITEM::Flags
constexpr DWORD OPTIF_COLLAPSE = 0x00000001;
constexpr DWORD OPTIF_HIDE = 0x00000002;
constexpr DWORD OPTIF_CALLBACK = 0x00000004;
constexpr DWORD OPTIF_CHANGED = 0x00000008;
constexpr DWORD OPTIF_CHANGEONCE = 0x00000010;
constexpr DWORD OPTIF_DISABLED = 0x00000020;
constexpr DWORD OPTIF_ECB_CHECKED = 0x00000040;
constexpr DWORD OPTIF_EXT_HIDE = 0x00000080;
constexpr DWORD OPTIF_EXT_DISABLED = 0x00000100;
constexpr DWORD OPTIF_SEL_AS_HICON = 0x00000200;
constexpr DWORD OPTIF_EXT_IS_EXTPUSH = 0x00000400;
constexpr DWORD OPTIF_NO_GROUPBOX_NAME = 0x00000800;
constexpr DWORD OPTIF_OVERLAY_WARNING_ICON = 0x00001000;
constexpr DWORD OPTIF_OVERLAY_STOP_ICON = 0x00002000;
constexpr DWORD OPTIF_OVERLAY_NO_ICON = 0x00004000;
constexpr DWORD OPTIF_INITIAL_TVITEM = 0x00008000;

// OPTPARAM::Flags
constexpr BYTE OPTPF_HIDE = 0x01;
constexpr BYTE OPTPF_DISABLED = 0x02;
constexpr BYTE OPTPF_ICONID_AS_HICON = 0x04;
constexpr BYTE OPTPF_OVERLAY_WARNING_ICON = 0x08;
constexpr BYTE OPTPF_OVERLAY_STOP_ICON = 0x10;
constexpr BYTE OPTPF_OVERLAY_NO_ICON = 0x20;

// OPTPARAM::Style of a TVOT_PUSHBUTTON
constexpr BYTE PUSHBUTTON_TYPE_DLGPROC = 0;
constexpr BYTE PUSHBUTTON_TYPE_CALLBACK = 1;
constexpr BYTE PUSHBUTTON_TYPE_HTCLRADJ = 2;
constexpr BYTE PUSHBUTTON_TYPE_HTSETUP = 3;

// Callback reasons (CPSUICBPARAM::Reason)
constexpr WORD CPSUICB_REASON_SEL_CHANGED = 0;
constexpr WORD CPSUICB_REASON_PUSHBUTTON = 1;
constexpr WORD CPSUICB_REASON_ECB_CHANGED = 2;
constexpr WORD CPSUICB_REASON_DLGPROC = 3;
constexpr WORD CPSUICB_REASON_UNDO_CHANGES = 4;
constexpr WORD CPSUICB_REASON_EXTPUSH = 5;
constexpr WORD CPSUICB_REASON_APPLYNOW = 6;
constexpr WORD CPSUICB_REASON_OPTITEM_SETFOCUS = 7;
constexpr WORD CPSUICB_REASON_ITEMS_REVERTED = 8;
constexpr WORD CPSUICB_REASON_ABOUT = 9;
constexpr WORD CPSUICB_REASON_SETACTIVE = 10;
constexpr WORD CPSUICB_REASON_KILLACTIVE = 11;

// Callback answers
constexpr LONG CPSUICB_ACTION_NONE = 0;
constexpr LONG CPSUICB_ACTION_OPTIF_CHANGED = 1;
constexpr LONG CPSUICB_ACTION_REINIT_ITEMS = 2;
constexpr LONG CPSUICB_ACTION_NO_APPLY_EXIT = 3;
constexpr LONG CPSUICB_ACTION_ITEMS_APPLIED = 4;

// COMPROPSHEETUI::Flags
constexpr WORD CPSUIF_UPDATE_PERMISSION = 0x0001;
constexpr WORD CPSUIF_ICONID_AS_HICON = 0x0002;
constexpr WORD CPSUIF_ABOUT_CALLBACK = 0x0004;

// DLGPAGE::DlgTemplateID of the standard pages
constexpr WORD DP_STD_TREEVIEWPAGE = 0xFFFF;
constexpr WORD DP_STD_DOCPROPPAGE2 = 0xFFFE;
constexpr WORD DP_STD_DOCPROPPAGE1 = 0xFFFD;

struct OPTPARAM {
    WORD cbSize;
    BYTE Flags;
    BYTE Style;
    LPWSTR pData;
    ULONG_PTR IconID;
    LPARAM lParam;
    ULONG_PTR dwReserved[2];
};
using POPTPARAM = OPTPARAM*;

struct OPTTYPE {
    WORD cbSize;
    BYTE Type;
    BYTE Flags;
    WORD Count;
    WORD BegCtrlID;
    POPTPARAM pOptParam;
    WORD Style;
    WORD wReserved[3];
    ULONG_PTR dwReserved[3];
};
using POPTTYPE = OPTTYPE*;

struct EXTPUSH {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    union {
        DLGPROC DlgProc;
        FARPROC pfnCallBack;
    };
    ULONG_PTR IconID;
    union {
        WORD DlgTemplateID;
        HANDLE hDlgTemplate;
    };
    ULONG_PTR dwReserved[3];
};
using PEXTPUSH = EXTPUSH*;

struct EXTCHKBOX {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    LPWSTR pSeparator;
    LPWSTR pCheckedName;
    ULONG_PTR IconID;
    WORD wReserved[4];
    ULONG_PTR dwReserved[2];
};
using PEXTCHKBOX = EXTCHKBOX*;

struct OIEXT;
struct OPTITEM {
    WORD cbSize;
    BYTE Level;
    BYTE DlgPageIdx;
    DWORD Flags;
    ULONG_PTR UserData;
    LPWSTR pName;
    union {
        LONG_PTR Sel;
        LPWSTR pSel;
    };
    union {
        PEXTCHKBOX pExtChkBox;
        PEXTPUSH pExtPush;
    };
    POPTTYPE pOptType;
    DWORD HelpIndex;
    BYTE DMPubID;
    BYTE UserItemID;
    WORD wReserved;
    OIEXT* pOIExt;
    ULONG_PTR dwReserved[3];
};
using POPTITEM = OPTITEM*;

struct DLGPAGE {
    WORD cbSize;
    WORD Flags;
    DLGPROC DlgProc;
    LPWSTR pTabName;
    ULONG_PTR IconID;
    union {
        WORD DlgTemplateID;
        HANDLE hDlgTemplate;
    };
};
using PDLGPAGE = DLGPAGE*;

struct CPSUICBPARAM {
    WORD cbSize;
    WORD Reason;
    HWND hDlg;
    POPTITEM pOptItem;
    WORD cOptItem;
    WORD Flags;
    POPTITEM pCurItem;
    union {
        LONG_PTR OldSel;
        LPWSTR pOldSel;
    };
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
using PCPSUICBPARAM = CPSUICBPARAM*;
using _CPSUICALLBACK = LONG(CALLBACK*)(PCPSUICBPARAM);

struct COMPROPSHEETUI {
    WORD cbSize;
    WORD Flags;
    HINSTANCE hInstCaller;
    LPWSTR pCallerName;
    ULONG_PTR UserData;
    LPWSTR pHelpFile;
    _CPSUICALLBACK pfnCallBack;
    POPTITEM pOptItem;
    PDLGPAGE pDlgPage;
    WORD cOptItem;
    WORD cDlgPage;
    ULONG_PTR IconID;
    LPWSTR pOptItemName;
    WORD CallerVersion;
    WORD OptItemVersion;
    ULONG_PTR dwReserved[4];
};
using PCOMPROPSHEETUI = COMPROPSHEETUI*;

namespace qz {

// Control IDs on the tree-view page.
constexpr int kTreePageTree = 0x3100;
constexpr int kTreePageButton = 0x3101;

// The pages of a COMPROPSHEETUI (one per DLGPAGE; DP_STD_TREEVIEWPAGE gives
// the tree page; a page with its own DlgTemplateID is a dialog of
// hInstCaller run by the DLGPAGE's DlgProc). The items stay the caller's and
// must live as long as the pages. Empty when the description is not usable
// (sizes, counts, a missing callback for OPTIF_CALLBACK items).
std::vector<HPROPSHEETPAGE> CreateCompPropSheetPages(const COMPROPSHEETUI* ui);

namespace ui {

// Acting on a tree page as a person would; false when the item is hidden,
// disabled, or does not take the action (then nothing changes and no
// callback runs). Each action calls the caller back and honours its answer.
// Selecting a tree row: CPSUICB_REASON_OPTITEM_SETFOCUS.
bool FocusTreeItem(HWND page, int item);
// A new choice (index of an OPTPARAM, or a number for up-down items):
// CPSUICB_REASON_SEL_CHANGED with the old choice.
bool ChooseTreeItemValue(HWND page, int item, LONG_PTR sel);
// The extended check box: CPSUICB_REASON_ECB_CHANGED.
bool ToggleTreeItemCheckBox(HWND page, int item);
// The action button for the focused item: CPSUICB_REASON_PUSHBUTTON for a
// push-button item, CPSUICB_REASON_EXTPUSH for an extended push button.
bool PressTreeItemButton(HWND page, int item);
// The caller's answer to the last callback.
LONG LastTreeCallbackAnswer(HWND page);
// The reasons the caller was called with, in order.
std::vector<WORD> TreeCallbackReasons(HWND page);
// The rows as shown ("Name: value", two spaces per level).
std::vector<std::u16string> TreePageRows(HWND page);

}  // namespace ui
}  // namespace qz
