// The layout and watermark tab: the page layout radio group (normal, N-up,
// poster; a booklet comes from the booklet setting), the image order of N-up
// pages, the watermark summary with its menu (one item per watermark, New,
// Edit, Delete), the defaults and booklet finishing buttons, and what
// entering the tab settles of a watermark edited before. The watermarks are
// the combined list of the data manager's driver model (watermark_lists.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_edit.h"
#include "config/ui/controls/ctrl_radio.h"
#include "config/ui/controls/dsp_info.h"

namespace Qzpf {

class CWaterMarkList;

// Opens the watermark edit dialog for the settings of `data`; true when it
// stored the watermark. Hosts and tests may put their own.
using WatermarkEditorOpener = std::function<bool(IDataMgr* data, HWND owner)>;
// Sets the opener (empty: the entry's own "*Action:"); returns the one before.
WatermarkEditorOpener SetWatermarkEditorOpener(WatermarkEditorOpener opener);
// The opener set, else `ownAction`; false when neither opens anything.
bool OpenWatermarkEditor(IDataMgr* data, HWND owner, const std::function<bool()>& ownAction);
// The edit dialog for `control`'s settings: the opener set, else the watermark
// edit dialog itself (for a new watermark while "IsNewWatermark" is "True")
// on the control's sheet, else (no sheet, or settings of no driver model)
// `ownAction`. True when the watermark was stored.
bool OpenWatermarkEditorFor(CCtrlBase& control, const std::function<bool()>& ownAction);

// Settles the watermark "wmName" names when a tab that shows it opens: a
// changed user watermark is stored or put back as the user answers; a name
// no list holds is stored as a new user watermark while the list has room,
// else the watermark is dropped (each said in a message).
void ConfirmWatermarkChanges(IDataMgr* data, HWND owner);

// The page layout without "Booklet", which the booklet setting chooses.
class CDspInfo_PageLayout : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;
    // (The first item is current while the value has none, as "Booklet".)
    bool BuildOptionList(std::vector<Option>& list) override;
    // "Booklet" while "BookletLayout" is "On", else the chosen item.
    bool WriteValue() override;
};

// The image order: two pages per sheet name their horizontal orders with
// texts of their own.
class CDspInfo_ImageOrder : public CDspInfo_Select {
  public:
    CDspInfo_ImageOrder(IDataMgr* data, ICstHandler* handler, std::u16string regularText,
                        std::u16string converseText)
        : CDspInfo_Select(data, handler),
          regularText_(std::move(regularText)),
          converseText_(std::move(converseText)) {}
    const std::u16string& GetOptionText(int index) const override;

  private:
    std::u16string regularText_;
    std::u16string converseText_;
};

// The watermarks to choose from, bound to "wmName": the no-watermark item
// (empty name), then every watermark of the list by name.
class CDspInfo_WaterMarkList : public CDspInfo_Select {
  public:
    CDspInfo_WaterMarkList(IDataMgr* data, ICstHandler* handler);
    CWaterMarkList* GetWaterMarkList() const { return list_; }
    // The items; rebuilt (by the binding) whenever a name or the count changed.
    bool BuildOptionList(std::vector<Option>& list) override;
    // The item of "wmName"; a name no item has selects no watermark.
    bool ReadValue() override;
    bool WriteValue() override { return false; }
    // Selects the watermark of the item (its definition into the settings).
    bool ChangeSelection(CCstMessageCreator* creator, int shown) override;
    // The watermark name of an item; empty for the no-watermark item.
    std::u16string NameAt(int index) const;
    // The item of a watermark name; 0 (the no-watermark item) for none.
    int FindName(const std::u16string& name) const;

  private:
    CWaterMarkList* list_;
};

class CRadioButtons_PageLayout : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

class CComboBox_ImageOrder : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

class CIconicComboBox_ImageOrder : public CIconicComboBox {
  public:
    using CIconicComboBox::CIconicComboBox;
    bool Initialize(CToolTip* toolTip = nullptr) override;
};

// The chosen watermark's name, or the no-watermark text; the box opens the
// watermark menu while its button is enabled.
class CEditBox_WatermarkSummary : public CEditBox_Summary {
  public:
    using CEditBox_Summary::CEditBox_Summary;
    int UpdateDisplay() override;
    std::string GetMenuName() override;
    // The text the box shows.
    std::u16string BuildSummary();
};

// The tab's defaults: with a PostScript or PCL model those of the whole
// sheet's function, else the tab's.
class CButton_DefaultLayoutWatermark : public CButton {
  public:
    CButton_DefaultLayoutWatermark(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                   std::string name, std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void ExecuteDefault() override;
};

// Opens the booklet finishing dialog; when the button is hidden afterwards
// the focus goes to the tab stop before it.
class CButton_OpenBookletFinishing : public CButton {
  public:
    CButton_OpenBookletFinishing(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                 std::string name, std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
};

}  // namespace Qzpf
