/*
 * Turns a layout element name into a display object. Each public factory searches its own table
 * first and asks the layout for the element's type only when the name is not listed, so a table
 * entry wins over the layout type. The chosen maker function then runs in one shared place that
 * turns lack of memory into a null result. Callers therefore get null both for an unknown name and
 * for a failed allocation, and own whatever else they receive.
 */
#include "config/ui/display/dsp_creator.h"

#include <exception>
#include <new>
#include <string_view>

#include "config/finishing/finishing_dialogs.h"
#include "config/ui/display/dsp_dialogs.h"
#include "config/ui/display/dsp_tabs.h"
#include "config/ui/display/dsp_tree_tab.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// These values are compared with what GetLayoutTypeID returns and must stay equal to its
// numbering.
constexpr int kLayoutTab = 1;        // "*Tab:"
constexpr int kLayoutDialog = 2;     // "*Dialog:"
constexpr int kLayoutPropSheet = 3;  // "*PropSheet:"
constexpr int kLayoutPropPage = 4;   // "*PropPage:"

// A plain function pointer, so that null can stand for "no maker found" and the tables need no
// allocation.
template <typename Base>
using Maker = std::unique_ptr<Base> (*)(CSystemUIInfo*, CDataMgr*, const std::string&, BYTE);

template <typename Base>
struct Entry {
    // A view is enough because the tables are filled from string literals, which live as long as
    // the program.
    std::string_view name;
    Maker<Base> make;
};

// One instance per class gives the tables a uniform signature. Class must derive from Base and
// take these four arguments; the result converts to a Base pointer, so Base needs a virtual
// destructor.
template <typename Base, typename Class>
std::unique_ptr<Base> Make(CSystemUIInfo* owner, CDataMgr* data, const std::string& name,
                           BYTE permission) {
    return std::make_unique<Class>(owner, data, name, permission);
}

// "TAB_T019_General" is made as the paper-and-output tab, as the driver
// always has: the tab's tool tips follow "pfsst_UseToolTip" like every other.
const Entry<CDspBase> kTabs[] = {
    {"TAB_T003_PaperOutput", Make<CDspBase, CTabPaperOutput>},
    {"TAB_T019_General", Make<CDspBase, CTabPaperOutput>},
    {"TAB_T007_Advanced", Make<CDspBase, CDspAdvanced>},
    {"TAB_T008_AdvancedConfiguration", Make<CDspBase, CDspAdvancedConfiguration>},
    {"TAB_T010_SpecialPages", Make<CDspBase, CTabSepcialPage>},
    {"TAB_T006_LayoutWatermark", Make<CDspBase, CTabLayoutWatermark>},
    {"TAB_T013_Basic", Make<CDspBase, CTabBasic>},
    {"TAB_T013_Basic_Tarvik", Make<CDspBase, CTabBasic>},
    {"TAB_T014_WatermarkForm", Make<CDspBase, CTabWatermarkForm>},
    {"TAB_T012_Fax", Make<CDspBase, CTabFax>},
    {"TAB_T001_Configuration", Make<CDspBase, CTabConfiguration>},
    {"TAB_T016_TrayOutput", Make<CDspBase, CTabTrayOutput>},
    {"TAB_T016_TrayOutput_Tarvik", Make<CDspBase, CTabTrayOutput>},
};

// Several names may share a class. The element name is passed to the constructor, so the object
// still knows which element it was made for. A new variant of an existing dialog needs its own row
// here, or it falls back to the generic class for its layout type.
const Entry<CDspBase> kDialogs[] = {
    {"DLG_D066_AdvancedTraySelection", Make<CDspBase, CDlgAdvancedTraySelection>},
    {"DLG_D008_SeparatorsCovers", Make<CDspBase, CDlgSeparatorsCovers>},
    {"DLG_D009_TransparencySeparators", Make<CDspBase, CDlgTransparencySeparators>},
    {"DLG_D060_TransparencySeparators", Make<CDspBase, CDlgTransparencySeparators>},
    {"DLG_D018_SaveSetting", Make<CDspBase, CDlgSaveSetting>},
    {"DLG_D019_LoadSetting", Make<CDspBase, CDlgLoadSetting>},
    {"DLG_D026_EditWatermark", Make<CDspBase, CDlgEditWatermark>},
    {"DLG_D029_About", Make<CDspBase, CDlgAbout>},
    {"DLG_D030_EnterUserDetails", Make<CDspBase, CDlgEnterUserDetails>},
    {"DLG_D035_AddCovers", Make<CDspBase, CDlgAddCovers>},
    {"DLG_D036_AddInserts", Make<CDspBase, CDlgAddInserts>},
    {"DLG_D037_AddExceptions", Make<CDspBase, CDlgAddExceptions>},
    {"DLG_D034_SpecifyPaperSize", Make<CDspBase, CDlgSpecifyPaperSize>},
    {"DLG_D010_MixedSizeSettings", Make<CDspBase, CDlgMixedSizeSettings>},
    {"DLG_D010_MixedSizeSettings_Second", Make<CDspBase, CDlgMixedSizeSettings>},
    // The installable-options dialog is named without the "DLG_" prefix.
    {"D032_InstallableOptions", Make<CDspBase, CDlgSpecifyPaperSize>},
    {"DLG_D045_SpecialPages", Make<CDspBase, CDlgSepcialPage>},
    {"DLG_D040_SPSpecifyPaperSize", Make<CDspBase, CDlgSPSpecifyPaperSize>},
    {"DLG_D040_SPSpecifyPaperSize2nd", Make<CDspBase, CDlgSPSpecifyPaperSize2nd>},
    {"DLG_D052_CustomForm", Make<CDspBase, CDlgCustomForm>},
    {"DLG_D016_BookletCreation", Make<CDspBase, CDlgBookletCreation>},
    {"DLG_D025_BookletFinishing", Make<CDspBase, CDlgBookletCreation>},
    {"DLG_D048_EditSetting", Make<CDspBase, CDlgEditSetting>},
    {"DLG_D058_SaveSetting", Make<CDspBase, CDlgFavoriteSaveSetting>},
    {"DLG_D059_TrimmerSquareFold", Make<CDspBase, CDlgTrimmerSquareFold>},
    {"DLG_D014_Folding", Make<CDspBase, CDlgFolding>},
    {"DLG_D014_FoldingWithTrimmer", Make<CDspBase, CDlgFolding>},
    {"DLG_D061_PosterBooklet", Make<CDspBase, CDlgPosterBooklet>},
    {"DLG_D061_PosterBookletWithTrimmer", Make<CDspBase, CDlgPosterBooklet>},
    {"DLG_D061_PosterBooklet_Creep", Make<CDspBase, CDlgPosterBooklet>},
    {"DLG_D061_PosterBookletWithTrimmer_Creep", Make<CDspBase, CDlgPosterBooklet>},
    {"DLG_D001_Accounting", Make<CDspBase, CDlgAccounting>},
    {"DLG_D002_SecurePrint", Make<CDspBase, CDlgSecurePrint>},
    {"DLG_D003_SamplePrint", Make<CDspBase, CDlgSamplePrint>},
    {"DLG_D092_PrivateMailBox", Make<CDspBase, CDlgPrivateMailbox>},
    {"DLG_D093_PublicMailBox", Make<CDspBase, CDlgPublicMailbox>},
    {"DLG_D091_Tovrel", Make<CDspBase, CDlgTovrel>},
    {"DLG_D094_CACPassword", Make<CDspBase, CDlgCACPassword>},
};

// Entries are typed CDspPropPage, so a class that derives merely from CDspBase does not compile in
// this table.
const Entry<CDspPropPage> kPages[] = {
    {"CTAB_C002_ProFileSettings", Make<CDspPropPage, CDlgProFileSettings>},
    {"CTAB_C004_EdgeErase", Make<CDspPropPage, CPropPageEdgeErase>},
    {"CTAB_C008_BodyFinishingSettings", Make<CDspPropPage, CDlgBodyFinishingSettings>},
};

// The layout type of an element; -1 for one the layout does not know.
int LayoutType(CDataMgr& data, const std::string& name) {
    // The layout lookup throws for names it does not have. The -1 returned instead equals none of
    // the type constants 1 to 4, so callers need no separate check.
    try {
        return data.GetLayoutTypeID(name.c_str());
    } catch (const std::exception&) {
        return -1;
    }
}

template <typename Base, size_t N>
Maker<Base> Find(const Entry<Base> (&table)[N], const std::string& name) {
    // Whole names are compared: "DLG_D014_FoldingWithTrimmer" does not match the row
    // "DLG_D014_Folding" and is found by its own. If a name were listed twice, the first row would
    // win.
    for (const Entry<Base>& entry : table)
        if (entry.name == name) return entry.make;
    return nullptr;
}

// A display that cannot be made (no memory) is no display.
template <typename Base>
std::unique_ptr<Base> Run(Maker<Base> make, CSystemUIInfo& owner, CDataMgr& data,
                          const std::string& name, BYTE permission) {
    // Only std::bad_alloc becomes null; another exception from a constructor goes on to the
    // caller.
    try {
        return make(&owner, &data, name, permission);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<CDspBase> CDspCreator::CreateTabByName(CSystemUIInfo& owner, CDataMgr& data,
                                                       BYTE permission, const std::string& name) {
    Maker<CDspBase> make = Find(kTabs, name);
    // "TAB_T012_Fax" is found in the table and the layout is not asked. An unlisted name of type 1
    // becomes a CDspTab, while one of type 2 leaves the maker null.
    if (!make && LayoutType(data, name) == kLayoutTab) make = Make<CDspBase, CDspTab>;
    return make ? Run(make, owner, data, name, permission) : nullptr;
}

std::unique_ptr<CDspBase> CDspCreator::CreateDlgByName(CSystemUIInfo& owner, CDataMgr& data,
                                                       BYTE permission, const std::string& name) {
    Maker<CDspBase> make = Find(kDialogs, name);
    if (!make) {
        // The type is read once and tested twice. Type 3 gives a nested sheet, type 2 a plain
        // dialog, and anything else, -1 included, leaves the maker null.
        const int type = LayoutType(data, name);
        if (type == kLayoutPropSheet) make = Make<CDspBase, CDspPropSheet>;
        if (type == kLayoutDialog) make = Make<CDspBase, CDspDlg>;
    }
    return make ? Run(make, owner, data, name, permission) : nullptr;
}

std::unique_ptr<CDspPropPage> CDspCreator::CreatePageByName(CSystemUIInfo& owner, CDataMgr& data,
                                                            BYTE permission,
                                                            const std::string& name) {
    Maker<CDspPropPage> make = Find(kPages, name);
    // The generic page is the base class itself, so CDspPropPage serves as both template
    // arguments.
    if (!make && LayoutType(data, name) == kLayoutPropPage) make = Make<CDspPropPage, CDspPropPage>;
    return make ? Run(make, owner, data, name, permission) : nullptr;
}

}  // namespace Qzpf
