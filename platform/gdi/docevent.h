// The document events a printer driver's user-interface part receives for
// every printer device context (the spooler's DrvDocumentEvent calls, which
// the cores hand on to their plug-ins' DocumentEvent): the event numbers,
// the records some of them carry and the answers.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

constexpr INT DOCUMENTEVENT_FIRST = 1;
constexpr INT DOCUMENTEVENT_CREATEDCPRE = 1;
constexpr INT DOCUMENTEVENT_CREATEDCPOST = 2;
constexpr INT DOCUMENTEVENT_RESETDCPRE = 3;
constexpr INT DOCUMENTEVENT_RESETDCPOST = 4;
constexpr INT DOCUMENTEVENT_STARTDOC = 5;
constexpr INT DOCUMENTEVENT_STARTPAGE = 6;
constexpr INT DOCUMENTEVENT_ENDPAGE = 7;
constexpr INT DOCUMENTEVENT_ENDDOC = 8;
constexpr INT DOCUMENTEVENT_ABORTDOC = 9;
constexpr INT DOCUMENTEVENT_DELETEDC = 10;
constexpr INT DOCUMENTEVENT_ESCAPE = 11;
constexpr INT DOCUMENTEVENT_ENDDOCPOST = 12;
constexpr INT DOCUMENTEVENT_STARTDOCPOST = 13;
constexpr INT DOCUMENTEVENT_QUERYFILTER = 14;
constexpr INT DOCUMENTEVENT_LAST = 15;

// QUERYFILTER's output: the driver lists the events it wants in
// aDocEventCall, at most cElementsAllocated of them; cElementsNeeded says how
// many it would list.
struct DOCEVENT_FILTER {
    UINT cbSize;
    UINT cElementsAllocated;
    UINT cElementsNeeded;
    UINT cElementsReturned;
    DWORD aDocEventCall[1];
};

// The event list of a filter: as many entries as the block it heads holds.
// (The declared one-element array only marks where the list starts; indexing
// it past its first entry is undefined, and optimisers act on that.)
inline DWORD* DocEventCalls(DOCEVENT_FILTER* filter) {
    return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(filter) +
                                    offsetof(DOCEVENT_FILTER, aDocEventCall));
}
inline const DWORD* DocEventCalls(const DOCEVENT_FILTER* filter) {
    return reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(filter) +
                                          offsetof(DOCEVENT_FILTER, aDocEventCall));
}

// CREATEDCPRE's input.
struct DOCEVENT_CREATEDCPRE {
    LPWSTR pszDriver;
    LPWSTR pszDevice;
    DEVMODEW* pdm;
    BOOL bIC;
};

// ESCAPE's input: the application's escape.
struct DOCEVENT_ESCAPE {
    int iEscape;
    int cjInput;
    LPVOID pvInData;
};
