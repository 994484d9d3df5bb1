// Convenience wrapper over the description query object: values as copied
// strings, references of all children with a keyword, and plain true/false
// answers for the readers that do not need HRESULTs.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/description/description_plugin.h"

namespace Qzpf {

class CDQDAccess {
  public:
    // The description is not owned and must outlive the wrapper.
    explicit CDQDAccess(CDeviceDescription_PlugIn* description) : description_(description) {}
    virtual ~CDQDAccess();

    // References of the children with `keyword`, one per value; children with
    // the same keyword and value yield the first of them each time. Returns
    // the number of references added.
    virtual int EnumChildNodes(const DqdNodeRef* parent, const char* keyword,
                               std::vector<DqdNodeRef>& nodes);
    virtual int EnumChildNodesList(const DqdNodeRef* parent, const char* keyword,
                                   std::list<DqdNodeRef>& nodes);
    // Appends copies of the values of the children with `keyword`.
    virtual bool GetChildValues(const DqdNodeRef* parent, const char* keyword,
                                std::vector<std::string>& values, bool prefix);
    virtual bool GetChildValuesList(const DqdNodeRef* parent, const char* keyword,
                                    std::list<std::string>& values, bool prefix);
    virtual bool FindChild(const DqdNodeRef* parent, const char* keyword, const char* value,
                           DqdNodeRef* found);
    virtual bool FindNthChild(const DqdNodeRef* parent, const char* keyword, DWORD n,
                              DqdNodeRef* found);
    virtual bool GetValue(const DqdNodeRef* node, std::string& value);
    virtual bool GetChildValue(const DqdNodeRef* parent, const char* keyword, DWORD n,
                               std::string& value);

    CDeviceDescription_PlugIn* Description() const { return description_; }

  protected:
    CDeviceDescription_PlugIn* description_;

  private:
    template <typename Out>
    int EnumInto(const DqdNodeRef* parent, const char* keyword, Out& nodes);
    template <typename Out>
    bool ValuesInto(const DqdNodeRef* parent, const char* keyword, Out& values, bool prefix);
};

}  // namespace Qzpf
