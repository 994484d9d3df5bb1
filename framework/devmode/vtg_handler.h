// The marking plug-in handler of a settings sheet: whether the marking
// plug-in may be used for this printer, its settings dialog, its conflict
// check and its output count, each through a plug-in handle made and released
// around the call. The plug-in asks for driver settings by function ID; the
// handler answers them through its own list of function-ID adapters.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/adapters/ddm_adapter.h"
#include "framework/adapters/ddm_feature.h"
#include "framework/devmode/vtg_binding.h"

namespace Qzpf {

// Results of ShowSettings besides the dialog's own.
inline constexpr LONG kVtgDialogNotShown = 2;

class CVtgHandler {
  public:
    // `printer` may be null: the manager's printer is used then.
    CVtgHandler(HANDLE printer, CDeviceModelMgr* manager);
    CVtgHandler(const CVtgHandler&) = delete;
    CVtgHandler& operator=(const CVtgHandler&) = delete;
    virtual ~CVtgHandler();

    // The description allows the interaction, the plug-in is installed and
    // lists this printer's driver.
    virtual bool IsInteractionEnabled();
    // The plug-in's dialog: its answer (1 accepted), or 2 when a step before
    // it failed. An accepted dialog sets "Veritaging" and the marking block.
    virtual LONG ShowSettings(HWND window);
    // 1 without conflict (also for an empty marking block), -1 when the check
    // cannot be made, else the plug-in's answer.
    virtual LONG CheckConflict(HWND window);
    // The number of outputs the plug-in makes for the blocks; false when it
    // cannot tell.
    virtual bool CountOutputs(std::span<const BYTE> settings, std::span<const BYTE> extra,
                              LONG* count);

    // Builds the adapter list the first time.
    void BuildAdapterList();
    // Asks the plug-in which IDs it wants and fills their values; false when
    // its count is unusable (the records are then empty).
    bool LoadPluginIdList(VTGHANDLE handle);
    CDdmAdapter* FindAdapter(WORD id) const;
    // Traces the ID as unreadable and answers 0; false without `value`.
    bool ReportUnreadableId(WORD id, LONG* value);
    // A handle for this printer and its language; 0 when none.
    VTGHANDLE CreatePluginHandle();
    void ReleasePluginHandle(VTGHANDLE handle);

    const std::vector<VtgIdRecord>& Records() const { return records_; }
    // The language name handed to the plug-in for a "PDLKind" option; null for none.
    static const char* LanguageName(const std::string& pdlKind);

  private:
    HANDLE Printer() const;
    const std::string& DriverName();

    HANDLE printer_;
    std::vector<VtgIdRecord> records_;
    CDeviceModelMgr* manager_;
    std::unique_ptr<CDdmFeature> ddmFeature_;
    std::vector<std::unique_ptr<CDdmAdapter>> adapters_;
    std::unordered_map<WORD, CDdmAdapter*> idMap_;
    std::string driverName_;
    std::string printerName_;
};

}  // namespace Qzpf
