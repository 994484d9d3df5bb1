// Reading and writing the driver's printer data: every value lives under the
// printer's key "PrinterDriverData", or "PrinterDriverData\<sub-key>" when a
// sub-key is given. Each function is true on success and false otherwise (a
// missing value and an access error look alike).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// A REG_SZ value of any length; the text up to its first NUL.
bool GetPrinterDataString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          std::u16string& out);
// A 4-byte value (the stored type is not examined).
bool GetPrinterDataDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                         DWORD& out);
// A non-empty REG_BINARY value into `buffer` of `*size` bytes. When the value
// needs more, `*size` is set to its size and nothing is read; on success
// `*size` is set to the bytes read.
bool GetPrinterDataBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          DWORD* size, BYTE* buffer);
bool SetPrinterDataString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          std::u16string_view text);
// REG_MULTI_SZ: each text with its NUL, then one more NUL.
bool SetPrinterDataMultiString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               const std::vector<std::u16string>& texts);
bool SetPrinterDataDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                         DWORD value);
// REG_BINARY; an empty vector stores an empty value.
bool SetPrinterDataBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          const std::vector<BYTE>& bytes);
// REG_BINARY; false without writing for an empty name, null data or size 0.
bool SetPrinterDataBytes(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                         const BYTE* data, DWORD size);
// False without a call for an empty name.
bool DeletePrinterDataValue(HANDLE printer, std::u16string_view subKey, std::u16string_view name);
// A non-empty value under "PrinterDriverData" in a new buffer of `*size` bytes
// (release it with delete[]); null when absent or unreadable.
BYTE* GetDriverDataAlloc(HANDLE printer, LPCWSTR name, DWORD* size);
// REG_BINARY under "PrinterDriverData"; false without a call for a null name or
// data or size 0.
bool SetDriverDataBinary(HANDLE printer, LPCWSTR name, const BYTE* data, DWORD size);

}  // namespace Qzpf
