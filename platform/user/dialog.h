// Dialogs made from the DIALOG/DIALOGEX templates of resource modules: the
// dialog window (class "#32770") with one control per template line, in
// pixels mapped from dialog units with a fixed base unit (6 x 13 pixels at 96
// dpi). Modal dialogs never wait for a person: DialogBoxParamW runs the
// script registered for the template (user_seams.h) after WM_INITDIALOG and
// then the posted messages, until EndDialog.
#pragma once

#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"

// Dialog styles
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

constexpr int IDHELP = 9;
constexpr int IDCLOSE = 8;

// Binary in-memory templates are not read: the layer's templates come from
// resource scripts. The type is here for the structures that name it.
struct DLGTEMPLATE;
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
using LPCDLGTEMPLATE = LPCDLGTEMPLATEW;

constexpr DWORD ERROR_RESOURCE_NOT_FOUND_DIALOG = 1814;  // ERROR_RESOURCE_NAME_NOT_FOUND
// The template is not one the layer reads (an unknown control statement, a bad number).
constexpr DWORD ERROR_INVALID_DIALOG_TEMPLATE_DATA = 13;  // ERROR_INVALID_DATA

// Makes the dialog and its controls, sends WM_SETFONT to each control and
// WM_INITDIALOG(focus control, dwInitParam) to the dialog; a TRUE answer puts
// the focus on the first WS_TABSTOP control. A WS_VISIBLE dialog is shown.
// Null with GetLastError when the template is missing or unreadable.
HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Runs the dialog modally (see the file comment); returns EndDialog's value,
// or -1 when the dialog could not be made. The owner is disabled while it runs.
INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Ends a modal dialog (it is destroyed when DialogBoxParamW returns); for a
// modeless one it only hides it, as Windows does.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
// The dialog window procedure: runs the DLGPROC kept at DWLP_DLGPROC; when
// it answers TRUE, returns DWLP_MSGRESULT (or the answer itself for
// WM_INITDIALOG, WM_CTLCOLOR*, WM_COMPAREITEM and the like); otherwise the
// default dialog handling (IDOK/IDCANCEL from Enter/Escape, WM_CLOSE ->
// IDCANCEL, focus keeping).
LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);

// Dialog units to pixels with the dialog's base unit.
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
// LOWORD: 6 (horizontal base unit), HIWORD: 13 (vertical), at 96 dpi.
LONG WINAPI GetDialogBaseUnits();

// Dialog items
BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Checks nIDCheckButton and unchecks the other buttons from nIDFirstButton
// to nIDLastButton (by id).
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
// The next (or previous) visible, enabled WS_TABSTOP control, wrapping.
HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
