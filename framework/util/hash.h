// A small running hash (signatures of the description-file set) and the 16-bit
// CRC that derives codes from paper-size names.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace Qzpf {

// value = value * 137 + byte, 32-bit wrapping, starting at 0.
class CMyHash {
  public:
    virtual DWORD GetValue() const { return value_; }
    virtual void AddByte(BYTE b);
    // Low byte first.
    virtual void AddWord(WORD w);
    // Lowest byte first.
    virtual void AddDword(DWORD d);
    // Each UTF-16 unit up to the terminating NUL, as a word; a null text adds nothing.
    virtual void AddWideString(LPCWSTR text);

  private:
    DWORD value_ = 0;
};

// CRC with the CCITT polynomial 0x1021 (most significant bit first), initial value 0,
// no final XOR, in the augmented form over bit-reversed input bytes; no zero bytes
// are appended at the end.
WORD ComputeNameCrc16(const BYTE* bytes, size_t count);

}  // namespace Qzpf
