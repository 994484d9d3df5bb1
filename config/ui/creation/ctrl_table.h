// The specific creation table: the element names of tabs, property pages and
// dialogs that get a control class of their own, each with the construction
// data its class takes. The table is consulted before the generic class of
// the element's layout type; it does not look at the layout type.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CCtrlBase;
class CDspFavoriteInfo;
class CFavoriteDataCache;
class CSystemUIInfo;
class IDataMgr;

// The context object a display hands to the controls it creates, tagged with
// its kind: the save and load favourites dialogs hold a CDspFavoriteInfo, the
// favourites editing dialog a CFavoriteDataCache. A control that needs one
// kind never sees an object of the other.
class CtrlContext {
  public:
    enum class Kind { None, FavoriteInfo, FavoriteCache };

    CtrlContext() = default;
    CtrlContext(std::nullptr_t) {}
    CtrlContext(CDspFavoriteInfo* info)
        : kind_(info ? Kind::FavoriteInfo : Kind::None), object_(info) {}
    CtrlContext(CFavoriteDataCache* cache)
        : kind_(cache ? Kind::FavoriteCache : Kind::None), object_(cache) {}

    Kind GetKind() const { return kind_; }
    void* Object() const { return object_; }
    // The object when it is of that kind, else null.
    CDspFavoriteInfo* FavoriteInfo() const {
        return kind_ == Kind::FavoriteInfo ? static_cast<CDspFavoriteInfo*>(object_) : nullptr;
    }
    CFavoriteDataCache* FavoriteCache() const {
        return kind_ == Kind::FavoriteCache ? static_cast<CFavoriteDataCache*>(object_) : nullptr;
    }

  private:
    Kind kind_ = Kind::None;
    void* object_ = nullptr;
};

// What every entry's class is made with: the common arguments, the layout
// name of the display (buttons and static texts) and the display's context
// object (the favourites dialogs').
struct CtrlTableArgs {
    CSystemUIInfo* owner;
    IDataMgr* data;
    HWND dialog;
    const std::string& name;
    const std::string& layoutName;
    CtrlContext context;
};

struct CtrlTableEntry {
    const char* name;
    std::unique_ptr<CCtrlBase> (*make)(const CtrlTableArgs& args);
    // The context object the entry's class is made with: the save and load
    // favourites dialogs' names need a CDspFavoriteInfo, the editing
    // dialog's a CFavoriteDataCache. Such an entry is made only for a
    // display whose context is of that kind (any other display gets the
    // generic class of the element's layout type).
    CtrlContext::Kind needs = CtrlContext::Kind::None;
};

// Every entry, tabs and pages first, then dialogs.
std::span<const CtrlTableEntry> SpecificControlTable();

// The control of the entry named exactly `args.name`; null when the table has
// none, or it needs a context object the display does not have (none, or one
// of another kind).
std::unique_ptr<CCtrlBase> CreateFromSpecificTable(const CtrlTableArgs& args);

// Factories of particular buttons.
std::unique_ptr<CCtrlBase> CreateButton_PrinterStatus(CSystemUIInfo* owner, IDataMgr* data,
                                                      HWND dialog, const std::string& name,
                                                      const std::string& layoutName);
std::unique_ptr<CCtrlBase> CreateButton_SPSelectPaper(CSystemUIInfo* owner, IDataMgr* data,
                                                      HWND dialog, const std::string& name,
                                                      const std::string& targetName,
                                                      const std::string& summaryName);

}  // namespace Qzpf
