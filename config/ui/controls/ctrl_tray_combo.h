// The input-tray list: the paper sources of "InputBin", each shown with the
// paper the device reports loaded in it (size with its feed direction as
// text and icon, type, colour) in columns measured so that the widened list
// fits them. A tray's settings are numbered by its place among the valid
// trays of the automatic tray sequence ("ValidTray").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/tool_tip.h"

namespace Qzpf {

// The paper texts of one tray.
class CTrayInfo {
  public:
    virtual ~CTrayInfo() = default;
    std::u16string typeText;
    std::u16string sizeText;
    std::u16string colorText;
};

// The tray names of a "ValidTray" text: each ends with "#"; a last name
// without its "#" is kept too.
std::vector<std::string> ParseValidTrays(const std::string& text);

class CComboBox_InputBinAndPaperInfo : public CComboBox {
  public:
    // `showAutoPaper`: the automatic tray shows the paper type and colour of
    // the document.
    CComboBox_InputBinAndPaperInfo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                   std::string name, bool showAutoPaper);
    ~CComboBox_InputBinAndPaperInfo() override;

    bool Initialize(CToolTip* toolTip = nullptr) override;
    int UpdateDisplay() override;
    void ApplyUpdate(int flags, bool valueChanged) override;
    void DrawItemIcons(DRAWITEMSTRUCT* item) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    void SetToolTip(CToolTip* toolTip) override;
    std::u16string GetCurrentOptionDisplayName() override;

    // "ValidTray" := the trays of the automatic sequence the rules leave.
    void RefreshValidTrays();
    void ParseValidTrayList();
    // The number of the tray's settings; -1 for an option that is no valid tray.
    int TrayNumberOf(const std::string& option);
    const std::vector<std::string>& GetValidTrays() const { return validTrays_; }
    bool GetShowAutoPaper() const { return showAutoPaper_; }
    const CTrayInfo* GetTrayInfo(const std::string& option) const;

  private:
    void ReadTrayTexts(const std::string& option, CTrayInfo& tray);
    HICON LoadFeedIcon(int trayNumber);
    int DialogUnitsX(int units);

    std::vector<std::string> validTrays_;
    bool showAutoPaper_;
    std::map<std::string, std::unique_ptr<CTrayInfo>> trays_;
    int nameWidth_ = 0, typeWidth_ = 0, sizeWidth_ = 0, colorWidth_ = 0, totalWidth_ = 0;
    CToolTip ownToolTip_;
    std::u16string severalTrays_;
};

}  // namespace Qzpf
