// Shared pieces of the adapters that serve a fixed list of function IDs:
// the ID list itself and the option-to-code tables most of them translate
// through.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "framework/adapters/ddm_adapter.h"

namespace Qzpf {

class CDdmAdpt_FixedIds : public CDdmAdapter {
  public:
    // `ids` is a constant table that outlives the adapter.
    CDdmAdpt_FixedIds(CDeviceModelMgr* owner, std::span<const WORD> ids, DWORD valueType,
                      DWORD byteWidth = 0);

    void GetFunctionIds(std::vector<WORD>& ids) override;

  protected:
    bool Lists(WORD id) const;

  private:
    std::span<const WORD> ids_;
};

struct OptionCode {
    const char* option;
    LONG code;
};

// The code of the first row naming `option`.
bool CodeForOption(std::span<const OptionCode> table, std::string_view option, LONG* code);
// The option of the first row with `code`; null when none.
const char* OptionForCode(std::span<const OptionCode> table, LONG code);
// Appends the values; always true (the adapters' enumerations).
bool AppendValues(std::vector<LONG>& values, std::initializer_list<LONG> listed);

}  // namespace Qzpf
