// The query interface through which every reader of the description asks for
// entries by keyword and value, and the node reference those queries pass.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// Reference to one entry of the description: the first word is always 0, the
// second the entry's record index (0 for none). A null reference passed as a
// parent means the top level.
struct DqdNodeRef {
    DWORD reserved = 0;
    DWORD index = 0;

    bool operator==(const DqdNodeRef&) const = default;
};
static_assert(sizeof(DqdNodeRef) == 8);

class CDeviceDescription_PlugIn {
  public:
    CDeviceDescription_PlugIn() = default;
    CDeviceDescription_PlugIn(const CDeviceDescription_PlugIn&) = delete;
    CDeviceDescription_PlugIn& operator=(const CDeviceDescription_PlugIn&) = delete;
    virtual ~CDeviceDescription_PlugIn();

    // Appends a reference for every child of `parent` whose keyword equals `keyword`.
    virtual HRESULT FindAllByKeyword(const DqdNodeRef* parent, std::vector<DqdNodeRef>& found,
                                     const char* keyword);
    // Appends the value of every child whose keyword equals (or, with
    // `prefix`, begins with) `keyword`.
    virtual HRESULT GetValuesByKeyword(const DqdNodeRef* parent, std::list<std::string>& values,
                                       const char* keyword, bool prefix) = 0;
    // The same as a NUL-terminated array of value pointers owned by the
    // description; never freed by the caller.
    virtual HRESULT GetValueArray(const DqdNodeRef* parent, const char* const** values,
                                  DWORD* count, const char* keyword, bool prefix) = 0;
    // The child with this keyword and value.
    virtual HRESULT FindChild(const DqdNodeRef* parent, DqdNodeRef* found, const char* keyword,
                              const char* value) = 0;
    // The n-th (from 0) child with this keyword.
    virtual HRESULT FindNthChild(const DqdNodeRef* parent, DqdNodeRef* found, const char* keyword,
                                 DWORD n) = 0;
    // Value text of a record, owned by the description.
    virtual const char* GetValueByIndex(DWORD index);
    virtual const char* GetNodeValue(const DqdNodeRef* node);
    // Value text and its length including the NUL.
    virtual HRESULT GetNodeValueEx(const DqdNodeRef* node, const char** text, DWORD* length) = 0;
    // Value of the n-th child with this keyword.
    virtual HRESULT GetChildValue(const DqdNodeRef* parent, const char** text, DWORD* length,
                                  const char* keyword, DWORD n) = 0;
    // Splits a typed value such as "STRING(64)" into "STRING" and "64".
    virtual bool SplitList(const char* text, std::list<std::string>& items);
    virtual void SetSignature(DWORD signature);
    virtual DWORD GetSignature();
    // Keeps the folder of `path` (up to and including its last '\').
    virtual void SetDirectoryFromPath(LPCWSTR path);
    virtual std::u16string GetDirectory();
    // A number no other description made in this process has: what was read
    // from a model's files once, so that a list made from it is not taken for
    // another model's, nor for the same files read again after a change.
    unsigned long long GetLoadNumber() const { return loadNumber_; }

  protected:
    std::u16string directory_;
    DWORD signature_ = 0;

  private:
    static unsigned long long NextLoadNumber();
    const unsigned long long loadNumber_ = NextLoadNumber();
};

}  // namespace Qzpf
