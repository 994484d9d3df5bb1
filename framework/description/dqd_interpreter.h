// The interpreters of layout elements: the root answers for the layout as a
// whole (resource DLLs, hierarchies and their tabs), the dialog and control
// interpreters for the elements of their kinds. Attribute lookups follow
// "*Switch:" blocks by the current option of the feature they name.
#pragma once

#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/description/dqd_layout_access.h"
#include "framework/description/layout_info.h"
#include "framework/description/layout_option_source.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDQDInterpreter {
  public:
    // Neither is owned; `options` may be null (no "*Switch:" is then followed).
    CDQDInterpreter(CDQDLayoutAccess* access, ILayoutOptionSource* options)
        : access_(access), options_(options) {}
    CDQDInterpreter(const CDQDInterpreter&) = delete;
    CDQDInterpreter& operator=(const CDQDInterpreter&) = delete;
    virtual ~CDQDInterpreter();

    // Names of the element's children of table level 2 and below.
    virtual bool EnumChildren(const CLayoutInfo& element, std::list<std::string>& names,
                              bool documentOrder);
    // The DLL list and id of the element's resource of `kind` ("Resource",
    // "Title", "Name", "SubResource", "FavoriteName"; any other kind raises
    // std::invalid_argument). `id` is 0 unless the answer is true.
    virtual bool GetResource(const CLayoutInfo& element, const char* kind, std::u16string& dlls,
                             UINT& id);
    // The feature the element is bound to, following "*Switch:" blocks.
    virtual bool GetFeature(const CLayoutInfo& element, std::string& feature);
    // Every feature the element names, in every branch of its "*Switch:"
    // blocks; sorted, without duplicates.
    virtual bool EnumFeatures(const CLayoutInfo& element, std::vector<std::string>& features);
    // The value of `keyword` for the element, following "*Switch:" blocks;
    // the empty text when there is none.
    virtual bool GetAttribute(std::string& text, const char* keyword, const CLayoutInfo& element);
    virtual bool IsHandled(const CLayoutInfo& element) const = 0;
    // Number of elements from the top down to the element, itself included.
    virtual int CountChain(const CLayoutInfo& element) const;

    // "*Switch:" blocks nest at most this deep; deeper branches are not read.
    static constexpr int kMaxSwitchDepth = 16;

  protected:
    bool FindKeywordValue(const DqdNodeRef& node, const char* keyword, std::string& value);

    CDQDLayoutAccess* access_;
    ILayoutOptionSource* options_;

  private:
    // Each entry is read once per query: a description may list one entry
    // twice (children with the same keyword and value).
    using Visited = std::unordered_set<DWORD>;
    bool FindKeywordValue(const DqdNodeRef& node, const char* keyword, std::string& value,
                          int depth, Visited& visited);
    void CollectFeatures(const DqdNodeRef& node, std::vector<std::string>& features, int depth,
                         Visited& visited);
};

class CRootInterpreter : public CDQDInterpreter {
  public:
    using CDQDInterpreter::CDQDInterpreter;
    ~CRootInterpreter() override;

    // The "*Name:" of every option of the feature "RESDLL", sorted, without
    // duplicates; false when the description has no such feature.
    virtual bool EnumResourceDlls(std::list<std::string>& names);
    // The default DLL list of `kind` ("String" or "Layout").
    virtual bool GetDefaultDll(const char* kind, std::u16string& dlls);
    // Names of all containers of the hierarchy ("DOCPROP" or "DEVPROP", any
    // other raises std::invalid_argument), at any depth; sorted, without
    // duplicates. False when the description lacks the hierarchy.
    virtual bool EnumTopLevels(const char* hierarchy, std::list<std::string>& names);
    // Names of the hierarchy's tabs in order; false without the hierarchy.
    virtual bool EnumTabs(const char* hierarchy, std::list<std::string>& names);
    bool IsHandled(const CLayoutInfo& element) const override;

  private:
    bool FindHierarchy(const char* hierarchy, const char* method, DqdNodeRef& entry);
};

class CDlgInterpreter : public CDQDInterpreter {
  public:
    using CDQDInterpreter::CDQDInterpreter;
    ~CDlgInterpreter() override;
    bool IsHandled(const CLayoutInfo& element) const override;
};

class CCtrlInterpreter : public CDQDInterpreter {
  public:
    using CDQDInterpreter::CDQDInterpreter;
    ~CCtrlInterpreter() override;
    bool IsHandled(const CLayoutInfo& element) const override;
};

}  // namespace Qzpf
