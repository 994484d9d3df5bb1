// Activation contexts (the module's manifest choosing common controls 6) and
// HTML Help. Neither exists on this machine: contexts are handles that only
// count their activations, and help requests are recorded for the host or
// test to look at (no viewer opens).
#pragma once

#include <string>
#include <vector>

#include "platform/user/messages.h"

constexpr DWORD ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID = 0x001;
constexpr DWORD ACTCTX_FLAG_LANGID_VALID = 0x002;
constexpr DWORD ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID = 0x004;
constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x008;
constexpr DWORD ACTCTX_FLAG_SET_PROCESS_DEFAULT = 0x010;
constexpr DWORD ACTCTX_FLAG_APPLICATION_NAME_VALID = 0x020;
constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x080;

struct ACTCTXW {
    ULONG cbSize;
    DWORD dwFlags;
    LPCWSTR lpSource;
    USHORT wProcessorArchitecture;
    LANGID wLangId;
    LPCWSTR lpAssemblyDirectory;
    LPCWSTR lpResourceName;
    LPCWSTR lpApplicationName;
    HMODULE hModule;
};
using PCACTCTXW = const ACTCTXW*;

// A context for a module's manifest resource (ACTCTX_FLAG_HMODULE_VALID with
// ACTCTX_FLAG_RESOURCE_NAME_VALID), or INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER for a bad size and ERROR_RESOURCE_TYPE_NOT_FOUND
// when the module has no such manifest (resource type 24).
HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx);
void WINAPI AddRefActCtx(HANDLE hActCtx);
void WINAPI ReleaseActCtx(HANDLE hActCtx);
BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie);
// Cookies must come back in the reverse order of their activation.
BOOL WINAPI DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_DISPLAY_TEXT_POPUP = 0x000E;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;
constexpr UINT HH_GET_WIN_HANDLE = 0x0020;
// Recorded; HH_DISPLAY_TOPIC and HH_HELP_CONTEXT answer a stand-in help
// window (the same one until HH_CLOSE_ALL), HH_GET_WIN_HANDLE answers it while
// it is open, everything else null.
HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);

namespace qz {

struct HelpRequest {
    HWND caller = nullptr;
    std::u16string file;
    UINT command = 0;
    DWORD_PTR data = 0;
    std::u16string text;  // dwData read as a text for HH_DISPLAY_TOPIC and HH_GET_WIN_HANDLE
};
std::vector<HelpRequest> TakeHelpRequests();
// Activation contexts made and not released, and the activations not undone.
size_t LiveActivationContexts();
size_t ActiveActivations();
void ResetActivationAndHelp();

}  // namespace qz
