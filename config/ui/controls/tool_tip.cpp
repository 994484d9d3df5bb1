/*
 * Wraps one system tool-tip window and registers windows or rectangles of an owner with it. Create
 * comes first: it makes the window and settles the record size that MakeToolInfo stamps on the
 * later messages. The tools are kept by the tool-tip control itself and found again by owner and
 * ID, so an update has to name the same window or number the tool was added with. Without a window
 * the messages go to a null handle, and the adding methods return false.
 */
#include "config/ui/controls/tool_tip.h"

#include "config/core/module_state.h"
#include "platform/base/sysinfo.h"
#include "platform/user/activation.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// True on Windows 2000 (version 5.0), whose tool records are shorter.
bool IsWindows2000() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // A failed version query counts as not Windows 2000, so the longer record is used; 5.1 fails
    // the minor-version test and gets it too.
    return GetVersionExW(&version) && version.dwMajorVersion == 5 && version.dwMinorVersion == 0;
}

// Initialises the common controls inside the module's manifest context, so
// that the manifest's version of the controls is the one used.
void InitCommonControlsForModule() {
    HINSTANCE module = ModuleState().module.load();
    ACTCTXW context{};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.hModule = module;
    context.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE handle = module ? CreateActCtxW(&context) : INVALID_HANDLE_VALUE;
    ULONG_PTR cookie = 0;
    // Only a context that was really activated has a valid cookie, hence the flag. With no module
    // or no usable manifest the controls are still initialised, in whatever context is current.
    const bool active = handle != INVALID_HANDLE_VALUE && ActivateActCtx(handle, &cookie);
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    InitCommonControlsEx(&controls);
    if (active) DeactivateActCtx(0, cookie);
    if (handle != INVALID_HANDLE_VALUE) ReleaseActCtx(handle);
}

}  // namespace

CToolTip::~CToolTip() {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

bool CToolTip::Create(HWND owner, int maxWidth) {
    // A second Create starts afresh: the tools of the former window go with it. IsWindow skips a
    // handle whose window was already destroyed along with its owner.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    owner_ = owner;
    toolInfoSize_ = IsWindows2000() ? kToolInfoSizeV2 : kToolInfoSizeV3;
    InitCommonControlsForModule();
    window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                              ModuleState().module.load(), nullptr);
    if (!window_) return false;
    if (maxWidth != 0) SendMessageW(window_, TTM_SETMAXTIPWIDTH, 0, maxWidth);
    return true;
}

TTTOOLINFOW CToolTip::MakeToolInfo(UINT flags, UINT_PTR id) const {
    TTTOOLINFOW info{};
    info.cbSize = toolInfoSize_;
    info.uFlags = flags;
    info.hwnd = owner_;
    info.uId = id;
    return info;
}

bool CToolTip::AddToolRect(UINT_PTR id, const RECT& rect, LPCWSTR text) {
    // TTF_SUBCLASS lets the tool-tip control watch the mouse messages itself, so the owner need
    // not relay them.
    TTTOOLINFOW info = MakeToolInfo(TTF_SUBCLASS, id);
    info.rect = rect;
    info.lpszText = const_cast<LPWSTR>(text);
    return SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

bool CToolTip::AddToolText(HWND window, LPCWSTR text) {
    TTTOOLINFOW info =
        MakeToolInfo(TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(window));
    info.lpszText = const_cast<LPWSTR>(text);
    return SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

bool CToolTip::AddTool(HWND window) {
    TTTOOLINFOW info =
        MakeToolInfo(TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(window));
    info.hinst = ModuleState().module.load();
    // The callback value in place of a text makes the control send TTN_GETDISPINFOW to the
    // record's hwnd, which is the owner.
    info.lpszText = LPSTR_TEXTCALLBACKW;
    return SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

void CToolTip::UpdateToolText(HWND window, LPCWSTR text) {
    TTTOOLINFOW info =
        MakeToolInfo(TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(window));
    info.hinst = ModuleState().module.load();
    info.lpszText = const_cast<LPWSTR>(text);
    SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(window_, TTM_UPDATE, 0, 0);
}

void CToolTip::UpdateToolRectText(UINT_PTR id, LPCWSTR text) {
    TTTOOLINFOW info = MakeToolInfo(TTF_SUBCLASS, id);
    info.lpszText = const_cast<LPWSTR>(text);
    SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTip::SetToolRect(UINT_PTR id, const RECT& rect) {
    TTTOOLINFOW info = MakeToolInfo(TTF_SUBCLASS, id);
    info.rect = rect;
    SendMessageW(window_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTip::Update() {
    SendMessageW(window_, TTM_UPDATE, 0, 0);
}

}  // namespace Qzpf
