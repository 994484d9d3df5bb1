// The menu entries of particular features: paper, trays, special pages and
// watermarks. Each is an entry of its generic kind, made by name.
#pragma once

#include <string>
#include <vector>

#include "config/specialpages/sp_paper_controls.h"
#include "config/ui/controls/menu.h"
#include "config/watermarks/watermark_lists.h"

namespace Qzpf {

// The paper menu of a cover, insert or exception page.
class CMenu_SPSelectPaper : public CMenu {
  public:
    using CMenu::CMenu;
};

// The paper sizes: the custom size shows its width and length and opens its
// dialog; one separator between the standard sizes and the user forms after them.
class CMenuItems_PaperSize : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
    std::u16string GetOptionItemText(int option) override;
    bool HasSeparatorAfter(int option) override;
    int IndexFromCommandID(WORD commandId) const override;
    bool OnMenuCommand(WORD commandId) override;
    // The command ID the separator took; 0: none placed.
    WORD GetSeparatorID() const { return separator_; }

  protected:
    // The "FormType" of a paper size option; -1 when it cannot be read.
    virtual LONG FormType(const std::string& option);
    WORD separator_ = 0;
};

// The trays: each shows what the device reports loaded in it.
class CMenuItems_InputBin : public CMenuItems {
  public:
    CMenuItems_InputBin(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                        WORD firstCommandId);
    std::u16string GetOptionItemText(int option) override;

  protected:
    std::u16string severalTrays_;
};

// One item per paper combination loaded in the device's trays; choosing one
// sets the paper size, type and colour it stands for.
class CMenuItems_PaperInDevice : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;

    struct TrayPaper {
        std::string size;
        std::string color;
        std::string type;
        std::u16string text;
        int32_t width = 0;  // a custom size's, in thousandths of a millimetre
        int32_t length = 0;
    };

    // No items unless the driver may talk to the device.
    void Prepare() override;
    void BuildItems() override;
    bool OnMenuCommand(WORD commandId) override;

    virtual void SetPaperFeatureNames();
    virtual void CollectTrayPapers();
    // The options of the feature the rules put in `state`.
    virtual std::vector<std::string> GetOptionsInState(const std::string& feature, LONG state);
    virtual bool IsUnavailableCombination(const TrayPaper& paper,
                                          const std::vector<std::string>& sizes,
                                          const std::vector<std::string>& types,
                                          const std::vector<std::string>& colors);
    static bool ListContains(const std::vector<std::string>& list, const std::string& name);
    virtual bool IsCurrentCombination(const TrayPaper& paper);
    virtual bool ApplyTrayPaper(const TrayPaper& paper);
    virtual bool TryChangeFeature(const std::string& feature, const std::string& option);
    virtual bool ReadTrayPaper(LONG tray, TrayPaper& paper);
    static std::string MakeTrayKey(const char* prefix, LONG tray);
    virtual bool GetSizeText(const TrayPaper& paper, std::u16string& text);
    virtual bool GetTypeText(const TrayPaper& paper, std::u16string& text);
    virtual bool GetColorText(const TrayPaper& paper, std::u16string& text);
    static bool IsDefinedTrayPaper(const TrayPaper& paper);

    const std::vector<TrayPaper>& GetPapers() const { return papers_; }

  protected:
    std::string sizeFeature_;
    std::string typeFeature_;
    std::string colorFeature_;
    std::vector<TrayPaper> papers_;
    std::u16string sizesOnSeveralTrays_;
};

// The papers loaded in the device's trays for a special page:
// "MI_SPPaperInDevice2nd" works on the back cover's settings, the other name
// on the front cover's (and those of inserts and exceptions). While a field is
// left alone ("NoChange") no entry is the current one; a chosen paper takes
// the fields back, switches the tray-8 inserter off, and in "Both" mode goes
// to both covers.
class CMenuItems_SPPaperInDevice : public CMenuItems_PaperInDevice {
  public:
    using CMenuItems_PaperInDevice::CMenuItems_PaperInDevice;
    void SetPaperFeatureNames() override;
    bool IsCurrentCombination(const TrayPaper& paper) override;
    bool ApplyTrayPaper(const TrayPaper& paper) override;

  protected:
    // "2nd" for the back cover's menu, else empty.
    std::string Suffix() const;
    // Sets the paper into the special-page settings ending in `suffix`.
    bool ApplyToSet(const TrayPaper& paper, const std::string& suffix);
};

// One item per watermark after the no-watermark item (layout_watermark_tab.cpp).
class CMenuItems_Watermark : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
    void BuildItems() override;
};

class CMenuAction_TransparencySeparators : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    // Checked while the setting it stands for is on.
    UINT GetMenuFlags() override;
};

class CMenuAction_MixedSizeSettings : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    // Checked while the setting it stands for is on.
    UINT GetMenuFlags() override;
};

class CMenuAction_SeparatorsCovers : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    // Checked while the setting it stands for is on.
    UINT GetMenuFlags() override;
};

// The watermark entries act on the process-wide watermark list (not owned).
class CMenuAction_NewWM : public CMenuAction {
  public:
    CMenuAction_NewWM(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                      WORD firstCommandId)
        : CMenuAction(owner, data, dialog, std::move(name), firstCommandId),
          list_(FindWaterMarkList(data)) {}
    CWaterMarkList* GetWaterMarkList() const { return list_; }
    // Greyed while the user may not change settings.
    UINT GetMenuFlags() override;
    // The edit dialog for a new watermark while the list has room, else message 29.
    bool OnMenuCommand(WORD commandId) override;

  protected:
    CWaterMarkList* list_;
};

class CMenuAction_EditWM : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
    // The edit dialog for the chosen watermark.
    bool OnMenuCommand(WORD commandId) override;
};

class CMenuAction_DelWM : public CMenuAction_NewWM {
  public:
    using CMenuAction_NewWM::CMenuAction_NewWM;
    // Greyed also while a predefined watermark is chosen.
    UINT GetMenuFlags() override;
    // Deletes the chosen watermark after asking (message 36).
    bool OnMenuCommand(WORD commandId) override;
};

}  // namespace Qzpf
