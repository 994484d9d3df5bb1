// The layout of the property sheets as the description gives it: tabs,
// dialogs, menus, trees and controls addressed by name, the containers of
// the document ("DOCPROP") and device ("DEVPROP") hierarchies, and each
// element's feature, attributes and resources.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/description/dqd_interpreter.h"
#include "framework/description/dqd_layout_access.h"
#include "framework/description/layout_info.h"
#include "framework/description/layout_option_source.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// Operations on a name that is not an element of the layout, and bad
// arguments, raise std::invalid_argument naming the failing method.
class ILayoutHandler {
  public:
    virtual ~ILayoutHandler();
    virtual bool Init(CDeviceDescription_PlugIn* description, ILayoutOptionSource* options) = 0;
    virtual bool EnumResourceDlls(std::list<std::string>& names) = 0;
    virtual bool GetDefaultDll(const char* kind, std::u16string& dlls) = 0;
    virtual bool EnumTopLevels(const char* hierarchy, std::list<std::string>& names) = 0;
    virtual bool EnumTabs(const char* hierarchy, std::list<std::string>& names) = 0;
    virtual bool EnumDescendants(const char* name, std::list<std::string>& names, bool sort) = 0;
    virtual bool EnumLayout(const char* name, std::list<std::string>& names,
                            bool documentOrder) = 0;
    virtual bool GetResource(const char* name, const char* kind, std::u16string& dlls,
                             UINT& id) = 0;
    virtual bool GetFeature(const char* name, std::string& feature) = 0;
    virtual bool EnumFeatures(const char* name, std::vector<std::string>& features) = 0;
    virtual int GetLayoutTypeID(const char* name) = 0;
    virtual bool GetLayoutAttrID(std::string& text, const char* keyword, const char* name) = 0;
    virtual int GetLayoutLevel(const char* name) = 0;
    virtual bool CollectDescendants(const char* name, std::list<std::string>& names) = 0;
};

// A container of a layout hierarchy: its name, the name of the container it
// lies in ("Root" at the first level) and its hierarchy (1 "DOCPROP", 2
// "DEVPROP").
struct LayoutContainer {
    std::string name;
    std::string parent;
    int hierarchy = 0;
};

class CLayoutHandler : public ILayoutHandler {
  public:
    CLayoutHandler();
    ~CLayoutHandler() override;
    CLayoutHandler(const CLayoutHandler&) = delete;
    CLayoutHandler& operator=(const CLayoutHandler&) = delete;

    // Reads the layout of `description`; neither argument is owned and both
    // must outlive the handler. False (and an empty layout) without a
    // description.
    bool Init(CDeviceDescription_PlugIn* description, ILayoutOptionSource* options) override;
    bool EnumResourceDlls(std::list<std::string>& names) override;
    bool GetDefaultDll(const char* kind, std::u16string& dlls) override;
    bool EnumTopLevels(const char* hierarchy, std::list<std::string>& names) override;
    bool EnumTabs(const char* hierarchy, std::list<std::string>& names) override;
    // The containers below `name` at any depth (CollectDescendants); with
    // `sort`, sorted and without duplicates.
    bool EnumDescendants(const char* name, std::list<std::string>& names, bool sort) override;
    bool EnumLayout(const char* name, std::list<std::string>& names, bool documentOrder) override;
    bool GetResource(const char* name, const char* kind, std::u16string& dlls, UINT& id) override;
    bool GetFeature(const char* name, std::string& feature) override;
    bool EnumFeatures(const char* name, std::vector<std::string>& features) override;
    int GetLayoutTypeID(const char* name) override;
    bool GetLayoutAttrID(std::string& text, const char* keyword, const char* name) override;
    int GetLayoutLevel(const char* name) override;
    // The containers below `name`, depth first: each child container, then
    // its own descendants. Each container is listed at most once, so a
    // container named like one of its ancestors ends the descent there.
    bool CollectDescendants(const char* name, std::list<std::string>& names) override;

    const std::vector<LayoutContainer>& Containers() const { return containers_; }

  private:
    struct Target {
        CDQDInterpreter& interpreter;
        const CLayoutInfo& element;
    };
    Target GetInterpreter(const char* name);
    void BuildElementMap();
    void BuildContainers(const char* hierarchy, int number);

    std::unique_ptr<CDQDLayoutAccess> access_;
    std::unique_ptr<CRootInterpreter> root_;
    std::unique_ptr<CDlgInterpreter> dialogs_;
    std::unique_ptr<CCtrlInterpreter> controls_;
    // Every element read, in the order found; the map points at the first
    // element of each name.
    std::vector<std::unique_ptr<CLayoutInfo>> elements_;
    std::unordered_map<std::string, const CLayoutInfo*> elementMap_;
    std::vector<LayoutContainer> containers_;
    // Indexes into containers_ by parent name, in list order.
    std::unordered_map<std::string, std::vector<size_t>> childContainers_;
};

}  // namespace Qzpf
