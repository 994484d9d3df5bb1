// COM's task memory and BSTR texts, and CoInitializeEx: what COM servers hand
// their callers (arrays from CoTaskMemAlloc, texts as BSTRs that the caller
// frees) and the per-thread initialisation with a concurrency model.
#pragma once

#include "platform/base/wintypes.h"

using BSTR = WCHAR*;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// As CoInitialize (the model is accepted and not otherwise kept).
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);

// Null when memory runs out; CoTaskMemFree takes null.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
void WINAPI CoTaskMemFree(LPVOID pv);

// A BSTR: its length in bytes before the text, the text and a NUL. Null for a
// null text or when memory runs out.
BSTR WINAPI SysAllocString(const WCHAR* psz);
void WINAPI SysFreeString(BSTR bstrString);
// Characters of the text (0 for null).
UINT WINAPI SysStringLen(BSTR pbstr);
