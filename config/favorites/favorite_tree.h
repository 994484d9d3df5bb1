// The favourites tree of the edit dialog ("TV_D048_FavoriteTreeView"): what
// the selected favourite holds, arranged like the printing-preferences tabs.
// One branch per tab (and per dialog or menu a control of it opens), one leaf
// per setting reading "label : value"; a leaf whose value the favourite
// stores (not the default) begins with "*", and the branches above it are
// opened. A node factory (CFavNodeCreator) filters the layout elements and
// picks, by feature, the node kind that writes the value's text. The tree is
// rebuilt whenever another favourite is selected; it edits nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/ui/controls/ctrl_generic.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CFavoriteDataCache;
class CSPElement;
struct CFavoriteEntry;

// The description of one would-be node handed to the factory.
struct FavoriteLayoutItem {
    int kind = 0;         // the layout type of the element; 1 for a top-level one
    std::string control;  // the element (control) name; empty for a branch
    std::string feature;  // the feature bound to it; empty when none
    std::string group;    // the tab, dialog or menu it stands for; empty for a setting
};

// A branch or plain node: its label only. The base of every favourites node.
class CNodeItem_Favorite : public CNodeItem {
  public:
    // `name`: the layout element the node shows.
    CNodeItem_Favorite(CSystemUIInfo* owner, IDataMgr* data, HWND tree, std::string name,
                       CFavoriteDataCache* cache, FavoriteLayoutItem item);

    // The text, then the children; false (the node is dropped) when its
    // feature is not available, or it has neither a feature nor children.
    bool Initialize(CToolTip* toolTip = nullptr) override;
    void GetNodeText(std::u16string& text) override { text = BuildNodeText(); }
    // Inserts the node and its children; opened and marked when a child is marked.
    void InsertInto(HTREEITEM parent) override;
    void BuildChildren() override;

    virtual std::u16string BuildNodeText();
    virtual bool IsMarked() const { return marked_; }
    virtual void SetMarked(bool marked) { marked_ = marked; }
    // The layout items of the node's children.
    virtual void CollectChildItems(std::vector<FavoriteLayoutItem>& items);

    const FavoriteLayoutItem& GetLayoutItem() const { return layout_; }

  protected:
    // The "FavoriteName" resource of the element, else the feature's display
    // name, without accelerator marks; empty when there is neither.
    std::u16string Label();
    // The favourite's value of the node's feature; marks the node when the
    // favourite stores it.
    std::u16string Value();
    // "*" when marked, the label, " : ", `value`.
    std::u16string LeafText(const std::u16string& value);
    // True when the node stays without children and feature.
    virtual bool KeptWithoutChildren() const { return false; }
    // A display name that reads "unknown" is shown empty for paper features.
    std::u16string OptionText(const std::string& feature, const std::string& option);

    CFavoriteDataCache* cache_;
    FavoriteLayoutItem layout_;
    bool marked_ = false;
};

// The value text; a secret ("*Security:" "Encrypt") as one "*" per character.
class CNodeItem_Favorite_Text : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// An integer: a scale, a length in the user's unit, or a plain number.
class CNodeItem_Favorite_Number : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
    // The value's text for the feature (the settings give the unit).
    static std::u16string FormatNumber(IDataMgr* data, const std::string& feature, LONG value);
    // The label without "%s" and without any "[...]".
    static std::u16string CleanLabel(std::u16string label);
};

// The option's display name.
class CNodeItem_Favorite_PickOne : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// A COLORREF: the label, and children R, G, B (parts 1, 2, 3).
class CNodeItem_Favorite_Color : public CNodeItem_Favorite {
  public:
    CNodeItem_Favorite_Color(CSystemUIInfo* owner, IDataMgr* data, HWND tree, std::string name,
                             CFavoriteDataCache* cache, FavoriteLayoutItem item, LONG part)
        : CNodeItem_Favorite(owner, data, tree, std::move(name), cache, std::move(item)),
          part_(part) {}
    std::u16string BuildNodeText() override;
    void CollectChildItems(std::vector<FavoriteLayoutItem>& items) override;
    void BuildChildren() override;
    LONG GetPart() const { return part_; }

  protected:
    LONG part_;
};

// A LOGFONTW in hexadecimal: the label, and children face name, style and
// height (parts 1, 3, 2).
class CNodeItem_Favorite_Font : public CNodeItem_Favorite_Color {
  public:
    using CNodeItem_Favorite_Color::CNodeItem_Favorite_Color;
    std::u16string BuildNodeText() override;
    void BuildChildren() override;
};

// The header and footer font name; empty shows the default font's name.
class CNodeItem_Favorite_HFFont : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// Hour (bits 8-15) and minute (bits 0-7) as "h:m".
class CNodeItem_Favorite_DelayedPrintTime : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// The separator pages that are set, joined with ",".
class CNodeItem_Favorite_SeparatorLocations : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// The paper that mixed-size printing pairs with the favourite's paper.
class CNodeItem_Favorite_MixPageSize : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// A margins entry's paper size (made only while the favourite specifies
// margins per paper size and the entry is defined).
class CNodeItem_Favorite_MarginsEntry : public CNodeItem_Favorite_PickOne {
  public:
    using CNodeItem_Favorite_PickOne::CNodeItem_Favorite_PickOne;
};

// The margins of the other paper sizes.
class CNodeItem_Favorite_MarginsEntryOtherSize : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// A colour profile: the file name when a file is chosen.
class CNodeItem_Favorite_ProfileName : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// The page order, with texts of their own for two pages per sheet.
class CNodeItem_Favorite_ImageOrder : public CNodeItem_Favorite {
  public:
    using CNodeItem_Favorite::CNodeItem_Favorite;
    std::u16string BuildNodeText() override;
};

// The special pages: the list node has one child per special page of the
// favourite's "SpecialPagesSummary".
class CNodeItem_Favorite_SpecialPages : public CNodeItem_Favorite {
  public:
    CNodeItem_Favorite_SpecialPages(CSystemUIInfo* owner, IDataMgr* data, HWND tree,
                                    std::string name, CFavoriteDataCache* cache,
                                    FavoriteLayoutItem item, const CSPElement* element)
        : CNodeItem_Favorite(owner, data, tree, std::move(name), cache, std::move(item)),
          isList_(element == nullptr),
          element_(element) {}
    std::u16string BuildNodeText() override;
    void BuildChildren() override;

  protected:
    bool KeptWithoutChildren() const override { return isList_; }

    bool isList_;
    const CSPElement* element_;
};

// Makes the nodes of the favourites tree; made on the stack for one pass.
class CFavNodeCreator {
  public:
    CFavNodeCreator(CSystemUIInfo* owner, IDataMgr* data, CFavoriteDataCache* cache, HWND tree)
        : owner_(owner), data_(data), cache_(cache), tree_(tree) {}
    virtual ~CFavNodeCreator() = default;
    // A new node for the item, or none. `part`: the part of a colour or
    // font child; `element`: the special page of a special-pages child.
    virtual std::unique_ptr<CNodeItem_Favorite> CreateNode(const FavoriteLayoutItem& item,
                                                           LONG part = 0,
                                                           const CSPElement* element = nullptr);
    virtual std::unique_ptr<CNodeItem_Favorite> CreateSpecialNode(const FavoriteLayoutItem& item,
                                                                  LONG part,
                                                                  const CSPElement* element);
    virtual std::unique_ptr<CNodeItem_Favorite> CreateGenericNode(const FavoriteLayoutItem& item);

  private:
    std::unique_ptr<CNodeItem_Favorite> CreateKnownNode(const FavoriteLayoutItem& item, LONG part,
                                                        const CSPElement* element);
    template <typename Node>
    std::unique_ptr<CNodeItem_Favorite> Make(std::string name, const FavoriteLayoutItem& item);

    CSystemUIInfo* owner_;
    IDataMgr* data_;
    CFavoriteDataCache* cache_;
    HWND tree_;
};

// Whether the tree shows a feature: the few named ones, those the printer
// commands map, and those that store data.
bool IsFavoriteTreeFeature(IDataMgr* data, const std::string& feature);

// The favourites tree of the editing dialog.
class CTreeView_Favorite : public CTreeView {
  public:
    CTreeView_Favorite(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       CFavoriteDataCache* cache)
        : CTreeView(owner, data, dialog, std::move(name)), cache_(cache) {}
    CFavoriteDataCache* GetDataCache() const { return cache_; }

    bool Initialize(CToolTip* toolTip = nullptr) override;
    bool IsAvailable() override { return true; }
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    // The top level: one branch per top-level element of "DOCPROP".
    void BuildChildren() override;
    // True (remembering the name) when the selected favourite is another than
    // the one shown, or none was shown.
    bool NeedsRebuild();
    // Shows the selected favourite: its values applied for the time of the
    // build, the settings put back afterwards.
    void Rebuild();

  protected:
    CFavoriteDataCache* cache_;
    std::u16string selected_;
    // The entry shown (compared only, never read: it may be gone).
    const CFavoriteEntry* shownEntry_ = nullptr;
    bool shown_ = false;
};

}  // namespace Qzpf
