// The specific creation table: the element names of tabs, property pages and
// dialogs that get a control class of their own, each with the construction
// data its class takes. The table is consulted before the generic class of
// the element's layout type; it does not look at the layout type.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CCtrlBase;
class CSystemUIInfo;
class IDataMgr;

// What every entry's class is made with: the common arguments, the layout
// name of the display (buttons and static texts) and the display's context
// object (the favourites dialogs').
struct CtrlTableArgs {
    CSystemUIInfo* owner;
    IDataMgr* data;
    HWND dialog;
    const std::string& name;
    const std::string& layoutName;
    void* context;
};

struct CtrlTableEntry {
    const char* name;
    std::unique_ptr<CCtrlBase> (*make)(const CtrlTableArgs& args);
    // The save and load favourites dialogs' names: made only for a display
    // that has its context object.
    bool needsContext = false;
};

// Every entry, tabs and pages first, then dialogs.
std::span<const CtrlTableEntry> SpecificControlTable();

// The control of the entry named exactly `args.name`; null when the table has
// none, or it needs a context object the display does not have.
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
