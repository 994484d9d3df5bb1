/*
 * Turns a device description into two views in memory and answers questions about them by name.
 * Init builds both: BuildElementMap collects the layout elements and maps each name to the first
 * one found, and BuildContainers records which container lies in which for the two hierarchies.
 * Queries about an element go through GetInterpreter, which pairs it with the one of three
 * interpreters that accepts its kind. Descendant queries walk childContainers_, while tab,
 * top-level and DLL queries go straight to the root interpreter. Before Init those root queries
 * return false and element queries throw.
 */
#include "framework/description/layout_handler.h"

#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace Qzpf {

ILayoutHandler::~ILayoutHandler() = default;

CLayoutHandler::CLayoutHandler() = default;

CLayoutHandler::~CLayoutHandler() = default;

bool CLayoutHandler::Init(CDeviceDescription_PlugIn* description, ILayoutOptionSource* options) {
    // The map holds raw pointers into elements_, so both are dropped together; a second Init keeps
    // no name of the earlier description.
    elementMap_.clear();
    elements_.clear();
    containers_.clear();
    childContainers_.clear();
    access_ = std::make_unique<CDQDLayoutAccess>(description);
    root_ = std::make_unique<CRootInterpreter>(access_.get(), options);
    dialogs_ = std::make_unique<CDlgInterpreter>(access_.get(), options);
    controls_ = std::make_unique<CCtrlInterpreter>(access_.get(), options);
    // The interpreters exist even without a description, so later calls still reach their argument
    // checks, such as the one on the hierarchy name.
    if (!description) return false;
    BuildElementMap();
    BuildContainers("DOCPROP", 1);
    BuildContainers("DEVPROP", 2);
    // Runs after both hierarchies are read, so the list under "Root" holds DOCPROP containers
    // before DEVPROP ones.
    for (size_t i = 0; i < containers_.size(); ++i)
        childContainers_[containers_[i].parent].push_back(i);
    return true;
}

void CLayoutHandler::BuildElementMap() {
    // An entry becomes one element at most, however often the description
    // lists it; this also bounds the walk by the size of the description.
    std::unordered_set<DWORD> seen;
    auto addChildren = [&](const CLayoutInfo* parent, int level) {
        for (size_t row = 0; row < kLayoutElementTable.size(); ++row) {
            if (kLayoutElementTable[row].level != level) continue;
            std::list<DqdNodeRef> nodes;
            access_->EnumChildNodesList(parent ? &parent->Node() : nullptr,
                                        kLayoutElementTable[row].keyword, nodes);
            for (const DqdNodeRef& node : nodes) {
                // Index 0 stands for the top level and is no child; a repeated index is an entry
                // that already became an element.
                if (node.index == 0 || !seen.insert(node.index).second) continue;
                std::string name;
                access_->GetValue(&node, name);
                elements_.push_back(std::make_unique<CLayoutInfo>(
                    node, parent, static_cast<int>(row), std::move(name)));
            }
        }
    };
    addChildren(nullptr, 1);
    // Elements added while a level is read are read for that level too.
    for (int level = 2; level <= 3; ++level) {
        // Goes by index because addChildren appends to elements_ and may reallocate it; the
        // unique_ptrs keep the CLayoutInfo objects in place, so parent pointers stay valid.
        for (size_t i = 0; i < elements_.size(); ++i) addChildren(elements_[i].get(), level);
    }
    for (const auto& element : elements_)
        elementMap_.try_emplace(element->GetName(), element.get());
}

void CLayoutHandler::BuildContainers(const char* hierarchy, int number) {
    DqdNodeRef entry;
    if (!access_->FindChild(nullptr, "*LayoutHierarchy:", hierarchy, &entry)) return;
    // Depth first, without recursion: a deeply nested description must not
    // exhaust the stack.
    struct Pending {
        DqdNodeRef node;
        std::string parent;
    };
    std::vector<Pending> stack;
    std::unordered_set<DWORD> seen;
    auto push = [&](const DqdNodeRef& node, const std::string& parent) {
        std::list<DqdNodeRef> children;
        access_->EnumElementsOfLevel(&node, 1, children, false);
        // Pushed in reverse so that the first child is popped first and containers_ ends up in
        // depth-first order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, parent});
    };
    push(entry, "Root");
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        // An entry that contains itself, directly or further down, would otherwise be expanded
        // forever.
        if (!seen.insert(item.node.index).second) continue;
        std::string name;
        access_->GetValue(&item.node, name);
        containers_.push_back({name, std::move(item.parent), number});
        push(item.node, name);
    }
}

bool CLayoutHandler::EnumResourceDlls(std::list<std::string>& names) {
    return root_ && root_->EnumResourceDlls(names);
}

bool CLayoutHandler::GetDefaultDll(const char* kind, std::u16string& dlls) {
    return root_ && root_->GetDefaultDll(kind, dlls);
}

bool CLayoutHandler::EnumTopLevels(const char* hierarchy, std::list<std::string>& names) {
    return root_ && root_->EnumTopLevels(hierarchy, names);
}

bool CLayoutHandler::EnumTabs(const char* hierarchy, std::list<std::string>& names) {
    return root_ && root_->EnumTabs(hierarchy, names);
}

bool CLayoutHandler::EnumDescendants(const char* name, std::list<std::string>& names, bool sort) {
    const bool result = CollectDescendants(name, names);
    if (sort) {
        // Sorts the whole list, so names the caller already had in it are merged and deduplicated
        // too.
        names.sort();
        names.unique();
    }
    return result;
}

bool CLayoutHandler::CollectDescendants(const char* name, std::list<std::string>& names) {
    if (!name) return false;
    // Marks containers by index, not by name, so two containers of the same name are both listed.
    std::vector<bool> listed(containers_.size());
    struct Frame {
        const std::vector<size_t>* children;
        size_t next;
    };
    std::vector<Frame> stack;
    auto descend = [&](const std::string& parent) {
        if (auto it = childContainers_.find(parent); it != childContainers_.end())
            stack.push_back({&it->second, 0});
    };
    descend(name);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.children->size()) {
            stack.pop_back();
            continue;
        }
        // The index is taken and the position advanced before descend, which may reallocate the
        // stack and leave frame dangling.
        const size_t i = (*frame.children)[frame.next++];
        if (listed[i]) continue;
        listed[i] = true;
        names.push_back(containers_[i].name);
        descend(containers_[i].name);
    }
    // A name with nothing below it, even an unknown one, is a success that adds no names.
    return true;
}

CLayoutHandler::Target CLayoutHandler::GetInterpreter(const char* name) {
    constexpr const char* kMethod = "CLayoutHandler::GetInterpreter()";
    auto it = name ? elementMap_.find(name) : elementMap_.end();
    if (it == elementMap_.end()) throw std::invalid_argument(kMethod);
    const CLayoutInfo& element = *it->second;
    // An unknown name has already raised invalid_argument; an element that no interpreter accepts
    // raises runtime_error below.
    for (CDQDInterpreter* interpreter :
         {static_cast<CDQDInterpreter*>(root_.get()), static_cast<CDQDInterpreter*>(dialogs_.get()),
          static_cast<CDQDInterpreter*>(controls_.get())}) {
        if (interpreter->IsHandled(element)) return {*interpreter, element};
    }
    throw std::runtime_error(kMethod);
}

bool CLayoutHandler::EnumLayout(const char* name, std::list<std::string>& names,
                                bool documentOrder) {
    Target t = GetInterpreter(name);
    return t.interpreter.EnumChildren(t.element, names, documentOrder);
}

bool CLayoutHandler::GetResource(const char* name, const char* kind, std::u16string& dlls,
                                 UINT& id) {
    Target t = GetInterpreter(name);
    return t.interpreter.GetResource(t.element, kind, dlls, id);
}

bool CLayoutHandler::GetFeature(const char* name, std::string& feature) {
    Target t = GetInterpreter(name);
    return t.interpreter.GetFeature(t.element, feature);
}

bool CLayoutHandler::EnumFeatures(const char* name, std::vector<std::string>& features) {
    Target t = GetInterpreter(name);
    return t.interpreter.EnumFeatures(t.element, features);
}

int CLayoutHandler::GetLayoutTypeID(const char* name) {
    // Looks the name up itself so that the exception names this method, and reads the type from
    // the table row without an interpreter.
    auto it = name ? elementMap_.find(name) : elementMap_.end();
    if (it == elementMap_.end()) throw std::invalid_argument("CLayoutHandler::GetLayoutTypeID()");
    return it->second->Row().type;
}

bool CLayoutHandler::GetLayoutAttrID(std::string& text, const char* keyword, const char* name) {
    Target t = GetInterpreter(name);
    return t.interpreter.GetAttribute(text, keyword, t.element);
}

int CLayoutHandler::GetLayoutLevel(const char* name) {
    Target t = GetInterpreter(name);
    return t.interpreter.CountChain(t.element);
}

}  // namespace Qzpf
