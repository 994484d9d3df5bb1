// Table-driven function IDs: one feature whose options are spread over up
// to three IDs, each row giving an option and its value for every ID.
#pragma once

#include <span>

#include "framework/adapters/ddm_adapter.h"

namespace Qzpf {

struct MultiIdHeader {
    const char* feature;
    // The second and third may be 0 (no ID).
    WORD ids[3];
};

struct MultiIdRow {
    const char* option;
    LONG values[3];
};

class CDdmAdpt_MultiIDs : public CDdmAdapter {
  public:
    CDdmAdpt_MultiIDs(CDeviceModelMgr* owner, const MultiIdHeader* header,
                      std::span<const MultiIdRow> rows);

    void GetFunctionIds(std::vector<WORD>& ids) override;
    HRESULT GetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG* value) override;
    HRESULT SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) override;
    bool EnumValues(WORD id, std::vector<LONG>& values) override;

  protected:
    // The header column of `id`; -1 when the header does not list it.
    int Column(WORD id) const;
    // The first row whose value in the ID's column equals `value`, written.
    HRESULT TableSet(DEVMODEW* devmode, DWORD size, WORD id, LONG value);
    HRESULT TableGet(DEVMODEW* devmode, DWORD size, WORD id, LONG* value);
    const char* Feature() const { return header_->feature; }
    std::span<const MultiIdRow> Rows() const { return rows_; }

  private:
    const MultiIdHeader* header_;
    std::span<const MultiIdRow> rows_;
};

}  // namespace Qzpf
