// The spooler's forms database seen through one printer handle, and a reader
// that copies the level-1 form records out of the spooler's buffer.
#pragma once

#include <string>
#include <vector>

#include "platform/spooler/winspool.h"

namespace Qzpf {

// One form of the database, owned.
struct SpoolerForm {
    DWORD flags = 0;
    std::u16string name;
    SIZEL size{};
    RECTL area{};  // left, top, right, bottom
};

class CFormDBAccess {
  public:
    explicit CFormDBAccess(HANDLE printer) : printer_(printer) {}
    virtual ~CFormDBAccess() = default;

    // Each passes its arguments to the spooler with the stored printer
    // handle, at level 1, and answers the spooler's result.
    virtual BOOL Add(FORM_INFO_1W* form);
    virtual BOOL Delete(LPCWSTR name);
    virtual BOOL Enum(LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);
    virtual BOOL Set(LPCWSTR name, FORM_INFO_1W* form);
    virtual BOOL Get(LPCWSTR name, LPBYTE buffer, DWORD size, LPDWORD needed);
    virtual void SetPrinter(HANDLE printer) { printer_ = printer; }

    // Every form in enumeration order (size query, then data). False when
    // the database cannot be read or holds no form; records whose name does
    // not lie in the answer's buffer make the whole answer false.
    bool ReadAll(std::vector<SpoolerForm>& forms);

  private:
    HANDLE printer_;
};

}  // namespace Qzpf
