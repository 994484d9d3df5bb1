// The record of what is drawn on a device context: while recording is on for
// a DC, the state and drawing calls made on it (and the escapes sent on a
// printer DC) are kept in order, with their arguments, so that a test can read
// them back and a host can play them again on a memory DC to see the page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/logfont.h"

namespace qz {

struct DcCall {
    DcCall() = default;
    DcCall(std::string callName, std::vector<int64_t> callArgs = {})
        : name(std::move(callName)), args(std::move(callArgs)) {}

    std::string name;           // "TextOutW", "ExtEscape", ...
    std::vector<int64_t> args;  // numbers in the call's order
    std::u16string text;        // TextOutW, DrawTextW
    LOGFONTW font{};            // SelectObject of a font
    std::vector<BYTE> data;     // StretchDIBits: header, colours and bits; ExtEscape: input
    // One line: the name and the arguments ("TextOutW 10 20 \"ABC\"").
    std::string Describe() const;
};

// Starts (again, emptied) or stops keeping the calls of one DC.
void StartDcRecording(HDC hdc);
void StopDcRecording(HDC hdc);
// The calls kept so far; the record is emptied.
std::vector<DcCall> TakeDcRecord(HDC hdc);
// The same, one Describe() line each.
std::vector<std::string> TakeDcRecordLines(HDC hdc);

namespace detail {
// Keeps the call when the DC is being recorded.
void RecordDcCall(HDC hdc, DcCall call);
bool IsDcRecorded(HDC hdc);
}  // namespace detail

}  // namespace qz
