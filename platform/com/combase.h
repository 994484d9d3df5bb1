// COM activation of in-process servers, as a program asks for an object by
// class identifier: the class is registered under
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 with the module name as the
// key's default value; the module is bound through qz::InprocServer and
// stays loaded until the last CoUninitialize of the process finds it unused.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// S_OK for the thread's first call, S_FALSE for a nested one.
HRESULT WINAPI CoInitialize(LPVOID reserved);
void WINAPI CoUninitialize();
// CO_E_NOTINITIALIZED on a thread without CoInitialize; REGDB_E_CLASSNOTREG
// for a class without an in-process server; otherwise the module's answer.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                LPVOID* object);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in upper case; the units written
// with the NUL, or 0 when `count` is below 39.
int WINAPI StringFromGUID2(const GUID& guid, LPWSTR text, int count);
