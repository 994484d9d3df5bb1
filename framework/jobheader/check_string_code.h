// Checks of texts a user types (owner names, account and user IDs, document
// and host names, paths) before they reach the job header or the device's
// panel: the character rules the description gives for a feature or one of
// its options, and the length and blank rules of the job texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;

class CCheckStringCode {
  public:
    // The rules of the feature ("*MinMaxSb:", "*InhibitCharsSb:", "*MinMaxDb:",
    // "*InhibitCharsDb:" as feature attributes), read once.
    CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature);
    // The same keys as attributes of one option of the feature.
    CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature,
                     const std::string& option);
    virtual ~CCheckStringCode();

    // The text converted to the description's code page; `singleByteOnly`
    // refuses every double-byte character. A text that cannot be measured or
    // converted in that page is refused; an empty text is allowed.
    bool IsAllowedString(std::u16string_view text, bool singleByteOnly) const;
    // A text already in the description's code page (NUL-terminated).
    bool IsAllowedMbcsString(const char* text) const;

    // Parses the values of `keyword` (hexadecimal numbers separated by
    // commas; each non-zero number gives its low byte) into `list`.
    void LoadCodeList(const std::string& keyword, std::vector<BYTE>& list, bool optionForm);

    bool InSingleByteRange(BYTE c) const;
    bool IsInhibitedSingleByte(BYTE c) const;
    bool InDoubleByteRange(BYTE lead, BYTE trail) const;
    bool IsInhibitedDoubleByte(BYTE lead, BYTE trail) const;

  private:
    void LoadAll(bool optionForm);
    bool WalkBytes(std::string_view bytes, UINT codePage, bool singleByteOnly) const;

    IDeviceModelMgr* manager_;
    std::string feature_;
    std::string option_;
    std::vector<BYTE> singleRanges_;
    std::vector<BYTE> singleInhibited_;
    std::vector<BYTE> doubleRanges_;
    std::vector<BYTE> doubleInhibited_;
};

// Flag word of the limit checks.
constexpr DWORD kLimitLengthOnly = 0x10000;
constexpr DWORD kLimitCutToMax = 0x20000;
constexpr DWORD kLimitRejectBlank = 0x40000;
constexpr DWORD kLimitCutKeepsDoubleBytes = 0x0008;
constexpr DWORD kLimitBlankSingleBytes = 0x0010;

// Result codes of the limit checks.
constexpr WORD kLimitOk = 0;
constexpr WORD kLimitBlank = 1;  // or, for wide text, not representable in the ANSI page
constexpr WORD kLimitTooShort = 2;
constexpr WORD kLimitTooLong = 3;

// `text` is a NUL-terminated narrow text in a writable buffer; with
// kLimitCutToMax it is cut in place to `max` bytes. 1 accepted, 0 rejected
// (*code says why; an empty text is rejected without a code).
int CheckStringLimits(char* text, DWORD flags, int min, int max, WORD* code);
// The same for a wide text, checked in the ANSI code page; an accepted, cut
// text replaces the caller's text.
int CheckWideStringLimits(WCHAR* text, DWORD flags, int min, int max, WORD* code);
// Ends the text after `max` bytes (never writes past a shorter text's end);
// `doubleByteSafe` also drops a lead byte left alone at the end (lead bytes
// of the machine's ANSI code page). Returns 1.
int CutToMaxBytes(int max, bool doubleByteSafe, char* text);
// True when the text is not empty and holds only blanks (0x20, or on a
// double-byte ANSI page the ideographic space 0x81 0x40 unless
// kLimitBlankSingleBytes).
bool IsBlankText(const char* text, DWORD flags);
// 1 when the text is not blank; otherwise *code = kLimitBlank and 0.
int CheckNotBlank(const char* text, WORD* code);
// Cuts the text to `count` bytes without splitting a double-byte character
// of the ANSI code page. 1, or 0 for a null text.
int TruncateMbcsString(int count, char* text);

// The path-length rule of the colour-profile check.
class CCommCheckICCProFile {
  public:
    CCommCheckICCProFile(IDeviceModelMgr* manager, std::string feature);
    virtual ~CCommCheckICCProFile() = default;

    // The first "*MaxLength:" value of the feature, 0 when there is none.
    DWORD GetMaxPathLength() const;
    // Profile headers are big-endian.
    static DWORD SwapBytes32(DWORD value);

  private:
    IDeviceModelMgr* manager_;
    std::string feature_;
};

}  // namespace Qzpf
