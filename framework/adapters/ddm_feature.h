// The function IDs that the description itself declares: every feature with a
// feature-level "*DdmMap:" maps one ID onto its options (a code per option),
// its integer value, its text or its LOGFONT record.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/model/device_model_mgr.h"

namespace Qzpf {

// Input kinds of a mapping.
inline constexpr DWORD kDdmInputPickOne = 0;
inline constexpr DWORD kDdmInputInteger = 1;
inline constexpr DWORD kDdmInputText = 2;
inline constexpr DWORD kDdmInputLogfont = 3;
// GetFunctionIds filter that takes every kind.
inline constexpr DWORD kDdmInputAll = 4;

// The ID a PostScript description may not map.
inline constexpr WORD kDdmIdRefusedForPS = 8210;

struct DdmMapping {
    std::string feature;
    DWORD inputKind = kDdmInputPickOne;
    // Bytes of the feature's value ("*DataType:"); 4 without the keyword.
    DWORD valueSize = 4;
};

class CDdmFeature {
  public:
    // Reads the current "PDLKind" now; it stays for the object's life.
    explicit CDdmFeature(IDeviceModelMgr* owner);
    CDdmFeature(const CDdmFeature&) = delete;
    CDdmFeature& operator=(const CDdmFeature&) = delete;
    virtual ~CDdmFeature();

    // Appends, in ascending order, the IDs of that input kind (kDdmInputAll: every ID).
    virtual void GetFunctionIds(std::vector<WORD>& ids, DWORD kindFilter);
    // Empties `values` first.
    virtual bool EnumValues(WORD id, std::vector<LONG>& values);
    virtual bool GetMapping(WORD id, std::string& feature, DWORD* inputKind, DWORD* valueSize);
    // The first option of the feature whose code equals `value`.
    virtual bool OptionForValue(WORD id, LONG value, std::string& option);
    // A pick-one option's code.
    virtual bool ValueForOption(WORD id, const std::string& option, LONG* value);

  private:
    // Fills the table from the description while it is empty.
    void LoadMappings();
    const DdmMapping* Find(WORD id);
    bool GetOptionCode(const std::string& feature, const std::string& option, LONG* code);

    std::map<WORD, DdmMapping> mappings_;
    IDeviceModelMgr* owner_;
    std::string pdlKind_;
};

}  // namespace Qzpf
