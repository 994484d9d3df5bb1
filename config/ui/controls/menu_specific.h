// The menu entries of particular features: paper, trays, special pages and
// watermarks. Each is an entry of its generic kind, made by name.
#pragma once

#include <string>
#include <vector>

#include "config/ui/controls/menu.h"
#include "config/watermarks/watermark_lists.h"

namespace Qzpf {

// The paper menu of a cover, insert or exception page.
class CMenu_SPSelectPaper : public CMenu {
  public:
    using CMenu::CMenu;
};

class CMenuItems_PaperSize : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;

  protected:
    DWORD sizeState_ = 0;
};

class CMenuItems_InputBin : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
};

// One item per paper combination loaded in the device's trays.
class CMenuItems_PaperInDevice : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;

    struct TrayPaper {
        std::string size;
        std::string color;
        std::string type;
        std::u16string text;
        int32_t width = 0;
        int32_t length = 0;
    };

  protected:
    std::string sizeFeature_;
    std::string typeFeature_;
    std::string colorFeature_;
    std::vector<TrayPaper> papers_;
    std::u16string sizesOnSeveralTrays_;
};

class CMenuItems_SPPaperInDevice : public CMenuItems_PaperInDevice {
  public:
    using CMenuItems_PaperInDevice::CMenuItems_PaperInDevice;
};

class CMenuItems_SPPaper : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
};

class CMenuItems_Watermark : public CMenuItems {
  public:
    using CMenuItems::CMenuItems;
};

class CMenuAction_TransparencySeparators : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
};

class CMenuAction_MixedSizeSettings : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
};

class CMenuAction_SeparatorsCovers : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
};

class CMenuAction_SPNoChange : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
};

class CMenuAction_SPTray8Inserter : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
};

// The watermark entries act on the process-wide watermark list (not owned).
class CMenuAction_NewWM : public CMenuAction {
  public:
    CMenuAction_NewWM(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                      WORD firstCommandId)
        : CMenuAction(owner, data, dialog, std::move(name), firstCommandId),
          list_(FindWaterMarkList(data)) {}
    CWaterMarkList* GetWaterMarkList() const { return list_; }

  protected:
    CWaterMarkList* list_;
};

class CMenuAction_EditWM : public CMenuAction {
  public:
    using CMenuAction::CMenuAction;
};

class CMenuAction_DelWM : public CMenuAction_NewWM {
  public:
    using CMenuAction_NewWM::CMenuAction_NewWM;
};

}  // namespace Qzpf
