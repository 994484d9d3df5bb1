// COM activation of in-process servers, as a program asks for an object by
// class identifier: the class is registered under
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 with the module name as the
// key's default value; the module is bound through qz::InprocServer and
// stays loaded until the last CoUninitialize of the process finds it unused.
#pragma once

#include <span>

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// S_OK for the thread's first call, S_FALSE for a nested one.
HRESULT WINAPI CoInitialize(LPVOID reserved);
void WINAPI CoUninitialize();
// CO_E_NOTINITIALIZED on a thread without CoInitialize; a class the system
// itself provides (qz::RegisterSystemClass) is made directly; otherwise
// REGDB_E_CLASSNOTREG for a class without an in-process server, or the
// module's answer.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                LPVOID* object);
// Memory that COM callers hand over to each other (texts returned by objects);
// made in com_memory.cpp.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
void WINAPI CoTaskMemFree(LPVOID pv);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in upper case; the units written
// with the NUL, or 0 when `count` is below 39.
int WINAPI StringFromGUID2(const GUID& guid, LPWSTR text, int count);

namespace qz {

// Makes an object of a class the system provides (no registry entry, no
// module): the object for `iid`, or E_NOINTERFACE.
using SystemClassMaker = HRESULT (*)(REFIID iid, void** object);
// The layer's own classes come from constant tables (detail::kSystemClasses);
// a call for a class replaces its maker and answers the one it replaced (null
// for none), so a test can put it back.
SystemClassMaker RegisterSystemClass(const CLSID& clsid, SystemClassMaker maker);

namespace detail {

// A class the layer itself provides, as constant data: nothing runs for it
// when the layer is loaded; the table is read on the first activation.
struct SystemClassRecord {
    const CLSID* clsid;
    SystemClassMaker maker;
};
// The shell's file dialogs (user/item_dialog.cpp).
std::span<const SystemClassRecord> ShellSystemClasses();

}  // namespace detail

}  // namespace qz
