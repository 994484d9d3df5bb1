/*
 * Maps the exact name of a layout element to the function that makes its particular control class.
 * Each row of one constant array pairs a name with a maker, either an instance of a small template
 * that passes a fixed set of constructor arguments or a plain function, and some rows also name
 * the context object they need. A lookup goes through a hash map built from the array on first
 * use, checks the context, then calls the maker with the caller's arguments. Null stands for an
 * unlisted name as well as for a context that does not fit.
 */
#include "config/ui/creation/ctrl_table.h"

#include <string_view>
#include <unordered_map>

#include "config/favorites/favorite_context.h"
#include "config/ui/controls/menu_specific.h"
#include "config/ui/creation/nup_booklet_bitmap.h"
#include "config/ui/creation/specific_button.h"
#include "config/ui/creation/specific_combo.h"
#include "config/ui/creation/specific_edit.h"
#include "config/ui/creation/specific_list.h"
#include "config/ui/creation/specific_picture.h"
#include "config/ui/creation/specific_static.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

using Args = CtrlTableArgs;
using Made = std::unique_ptr<CCtrlBase>;
// The kinds of context a row can ask for, under short names. A row gives one as its third value,
// and CreateFromSpecificTable compares it with the kind of the caller's context. This one belongs
// to the rows of the save and load dialogs, D018 and D019.
constexpr CtrlContext::Kind kNeedsInfo = CtrlContext::Kind::FavoriteInfo;
// Belongs to the rows of the editing dialog D048. A row that uses WithCache or ButtonWithCache
// must name it, because those makers hand on the cache pointer without looking at it.
constexpr CtrlContext::Kind kNeedsCache = CtrlContext::Kind::FavoriteCache;

// The common arguments only.
template <class C>
Made Common(const Args& a) {
    // Makers share one signature, so their addresses fit the make field of a row whatever class
    // they build. The template argument fixes the class; the new object leaves as a pointer to
    // CCtrlBase and belongs to the caller. A class whose constructor demands more than these four
    // arguments does not compile here and needs one of the makers below.
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name);
}
// Buttons and static texts: the display's layout name too.
template <class C>
Made WithLayout(const Args& a) {
    // The layout name is the one the caller gave for the display, so one class can serve several
    // displays. CButton_DefaultSPPaper, for example, is listed for D035, D036, D037 and D039 and
    // is handed the name of the display it is made for.
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, a.layoutName);
}
// The number is a template argument because a row has room only for a name, a function address and
// a context kind. Every row that uses this maker passes 0, so what sets it apart from WithLayout
// is that the constructor gets the number explicitly, after the layout name.
template <class C, int textId>
Made WithLayoutAndText(const Args& a) {
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, a.layoutName, textId);
}

// Summary and paper-selection buttons: their target and their summary box.
template <class C, const char* target, const char* summary>
Made Summary(const Args& a) {
    // The target comes from the row and the caller's layout name is not used, so the button keeps
    // the same target on whatever display it is made. BTN_T003_SelectPaper, for example, gets
    // TAB_T003_PaperOutput as its target and EDT_T003_PaperSummary as its summary box.
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, target, summary, 0);
}
// The target is the display the button is on.
template <class C, const char* summary>
Made OwnSummary(const Args& a) {
    // Only the summary box is fixed by the row. BTN_D036_InsertSelectPaper, the one row that uses
    // this maker, gets EDT_D036_InsertPaperSummary with whatever layout name the caller passed;
    // under DLG_D036_AddInserts that dialog is its target, and under another layout name the
    // target changes with it.
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, a.layoutName, summary, 0);
}

// The direction is 1 in the DecreasePageOrder rows and 0 in the IncreasePageOrder rows, on T010 as
// well as D045. Apart from the element name nothing else differs in how the buttons are built, so
// a swapped number in a row would give a button the direction of its partner.
template <DWORD direction>
Made Move(const Args& a) {
    return std::make_unique<CButton_SP_Move>(a.owner, a.data, a.dialog, a.name, a.layoutName,
                                             direction);
}

// The flag is true in the tray rows of D008, T016 and D066 and false in the two OHPPaperTray rows,
// D009 and D060. The class is the same either way, so a new tray box has to choose its flag with
// care: nothing else in the row tells the two uses apart.
template <bool showAutomaticPaper>
Made TrayBox(const Args& a) {
    return std::make_unique<CComboBox_InputBinAndPaperInfo>(a.owner, a.data, a.dialog, a.name,
                                                            showAutomaticPaper);
}

// Serves the COLORMODE rows of T013 and T016. The class is the one the layout type for click icons
// gets anyway; what the rows add is the pair of nines. Without its row the name would fall back to
// the generic choice, which makes the same class with its own numbers.
Made ColorModeIcon(const Args& a) {
    return std::make_unique<CClickIconCtrl>(a.owner, a.data, a.dialog, a.name, 9, 9);
}

// Decimal spin boxes: digits and scale, unit-linked; or all three values.
template <class C, int digits, int scale>
Made LinkedSpin(const Args& a) {
    // Digits and scale are separate choices, and the scale need not be ten to the power of the
    // digits: the TrimWidth rows pass 1 and 10, the CreepMarginSize rows 0 and 10. Look at both
    // numbers in a row before changing one of them.
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, digits, scale);
}
// For constructors that take the unit link as an explicit flag. The CSpinEditBox_PerfectBinding
// rows of C011 to C015 use it directly, all with 1, 10 and true, while the plain decimal boxes
// come through DecimalSpin, which fixes the class.
template <class C, int digits, int scale, bool unitLinked>
Made ThreeValueSpin(const Args& a) {
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, digits, scale, unitLinked);
}
template <int digits, int scale, bool unitLinked>
Made DecimalSpin(const Args& a) {
    // Passes its three values on unchanged, so the D074 scale rows, written DecimalSpin<2, 100,
    // false>, build a CSpinEditBox_Decimal with 2, 100 and false. Those two are the only rows with
    // the unit link off; the remaining DecimalSpin rows pass true.
    return ThreeValueSpin<CSpinEditBox_Decimal, digits, scale, unitLinked>(a);
}

// The favourites editing dialog's controls keep its data cache, not owned.
template <class C>
Made WithCache(const Args& a) {
    // The pointer goes into the constructor without a test. That works because the rows using this
    // maker name kNeedsCache, and the lookup calls no maker unless the context is of the kind
    // asked for and its object is present. As the control does not own the cache, the cache has to
    // live for as long as the control uses it.
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, a.context.FavoriteCache());
}
// The button form of WithCache: the layout name stands between the element name and the cache, in
// the order the button constructors take them. The precondition is the same, so a new button of
// this sort needs kNeedsCache in its row as well.
template <class C>
Made ButtonWithCache(const Args& a) {
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, a.layoutName,
                               a.context.FavoriteCache());
}

// The save and load dialogs' controls keep the two parts of its favourites
// information, not owned.
template <class C>
Made WithFavoriteInfo(const Args& a) {
    // Used below without a null test, so a row with this maker must name kNeedsInfo. The check in
    // CreateFromSpecificTable then guarantees a present object; a row without that third value
    // would let the maker run with a context that holds no favourites information.
    CDspFavoriteInfo* info = a.context.FavoriteInfo();
    // The control receives two addresses that both depend on one CDspFavoriteInfo. The caller
    // therefore has to keep that object alive while the controls of the dialog are in use, since
    // neither pointer keeps it in existence.
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, &info->RegInfo(),
                               &info->UIInfo());
}
// Makes CButton_DeleteSetting for both D018 and D019. The class is shared: the layout name says
// which dialog the button is on, and the two pointers come from the context of the dialog being
// built. Its rows need kNeedsInfo for the same reason as those of WithFavoriteInfo.
template <class C>
Made ButtonWithFavoriteInfo(const Args& a) {
    CDspFavoriteInfo* info = a.context.FavoriteInfo();
    return std::make_unique<C>(a.owner, a.data, a.dialog, a.name, a.layoutName, &info->RegInfo(),
                               &info->UIInfo());
}

// Fits CreateButton_PrinterStatus, defined further down, to the signature of a maker. The
// InvokeEWS rows of T003, T013 and T016 point here, so the table and a direct call of that
// function build the button in one and the same place.
Made PrinterStatus(const Args& a) {
    return CreateButton_PrinterStatus(a.owner, a.data, a.dialog, a.name, a.layoutName);
}

// Reads the current option of a feature for the makers that choose a class by a setting. A null
// data manager and a failed read both give an empty string, which matches none of the values
// compared below, so the maker ends in its default class and no error reaches the caller.
std::string Option(IDataMgr* data, const char* feature) {
    std::string option;
    // The null test has to come first, since the evaluation stops there and GetOption is not
    // called through a null pointer. Clearing after a failure drops whatever the call may have
    // left in the string, so that a leftover value cannot choose a class.
    if (!data || FAILED(data->GetOption(feature, option))) option.clear();
    return option;
}

// The two entries whose class the current settings choose.
Made SenderName(const Args& a) {
    // The setting is read when the control is made, so a later change of pfsst_DevicePF does not
    // alter the class of a control that already exists. Only the exact text Brillen selects the
    // special box. Another value, another case or a setting that cannot be read gives
    // CEditBoxSBCS, the class that the D001 account ID row names directly.
    if (Option(a.data, "pfsst_DevicePF") == "Brillen") return Common<CEditBox_SenderName>(a);
    return Common<CEditBoxSBCS>(a);
}
Made MixBitmap(const Args& a) {
    // The order of the two tests matters when both would hold. With pfsst_MixSizeSettingPattern at
    // Second and PDLKind at ZLT, this one returns CBitmapCtrl_MixBitmap_Second and PDLKind is
    // never read; the other way round the same settings would give the ZLT class.
    if (Option(a.data, "pfsst_MixSizeSettingPattern") == "Second")
        return Common<CBitmapCtrl_MixBitmap_Second>(a);
    // Reached only when the pattern is not Second, which includes a pattern that could not be
    // read. Anything but ZLT ends in the plain CBitmapCtrl_MixBitmap, so BMP_D010_MixBitmap gets a
    // control of its own whatever the settings are.
    if (Option(a.data, "PDLKind") == "ZLT") return Common<CBitmapCtrl_MixBitmap_ZLT>(a);
    return Common<CBitmapCtrl_MixBitmap>(a);
}

// Layout and element names used as template arguments of Summary and OwnSummary. They are named
// arrays at namespace scope because a template can take such an array as a pointer argument, but
// not a string literal. The first four are targets, and this one serves both the finishing and the
// paper button of T003.
constexpr char kPaperOutputTab[] = "TAB_T003_PaperOutput";
constexpr char kLayoutWatermarkTab[] = "TAB_T006_LayoutWatermark";
// Target of both D035 paper buttons, the one for the cover and the one for the back cover. Since
// they share it, only the element name and the summary box tell the two buttons apart.
constexpr char kAddCoversDialog[] = "DLG_D035_AddCovers";
constexpr char kAddExceptionsDialog[] = "DLG_D037_AddExceptions";
// From here on the names are those of summary boxes, and each is also the name of a row below;
// this one is made as a CEditBox_SPPaperSummary. Nothing ties the two spellings together at
// compile time, so a renamed element needs the constant and the row changed together, or the
// button keeps the name of a box that is gone.
constexpr char kBackCoverSummary[] = "EDT_D035_BackCoverPaperSummary";
constexpr char kCoverSummary[] = "EDT_D035_CoverPaperSummary";
// The only summary name that goes through OwnSummary, which is why no dialog constant for D036
// stands among the targets above.
constexpr char kInsertSummary[] = "EDT_D036_InsertPaperSummary";
constexpr char kExceptionSummary[] = "EDT_D037_ExceptionPaperSummary";
constexpr char kFinishingSummary[] = "EDT_T003_FinishingSummary";
constexpr char kPaperSummary[] = "EDT_T003_PaperSummary";
constexpr char kWatermarkSummary[] = "EDT_T006_Watermark";

// A row gives the element name, the maker and, where needed, the kind of context. Names match
// exactly, so BTN_T005_Defaults is found and btn_t005_defaults is not. The order of the rows has
// no effect unless a name is repeated. BTN_D018_SaveSetting asks for kNeedsInfo although its maker
// passes on no favourites information, so that button too is left to the generic choice when the
// information is absent. A class written with a leading :: is the one in the global namespace.
const CtrlTableEntry kTable[] = {
    // T001, configuration tab (TAB_T001_Configuration)
    {"TXT_T001_AccountingInfo", &WithLayoutAndText<CStaticText_Info, 0>},
    {"TXT_T001_BiDiSetupInfo", &WithLayoutAndText<CStaticText_Info, 0>},
    {"TXT_T001_InstallableOptionsInfo", &WithLayoutAndText<CStaticText_Info, 0>},
    // T003, paper and output tab (TAB_T003_PaperOutput)
    {"BMP_T003_BidiLink", &Common<CActionBitmap_BidiLink>},
    {"BMP_T003_Corporation", &Common<CActionBitmap_Corporation>},
    {"BMP_T003_Favorites", &Common<CBitmapCtrl_Favorites>},
    {"BMP_T003_OutputColor", &Common<CBitmapCtrl_OutputColor>},
    {"BMP_T003_SelectFinishingA", &Common<CBitmapCtrl_FinisherSummaryA>},
    {"BMP_T003_SelectFinishingB", &Common<CBitmapCtrl_FinisherSummaryB>},
    {"BTN_T003_EditSetting", &WithLayout<CButton_OpenEditSetting>},
    {"BTN_T003_InvokeEWS", &PrinterStatus},
    {"BTN_T003_JobTypeSetup", &WithLayoutAndText<CButton_DOT, 0>},
    {"BTN_T003_LoadSetting", &WithLayout<CButton_OpenLoadSetting>},
    {"BTN_T003_SaveSetting", &WithLayout<CButton_OpenSaveSetting>},
    {"BTN_T003_SelectFinishing", &Summary<CButtonSummary, kPaperOutputTab, kFinishingSummary>},
    {"BTN_T003_SelectPaper", &Summary<CButton_SelectPaper, kPaperOutputTab, kPaperSummary>},
    {"CMB_T003_JobType", &Common<CComboBox_JobType>},
    {"CMB_T003_OutputColor", &Common<CComboBox_OutputColor>},
    {"CMB_T003_OutputMethod", &Common<CComboBox_OutputMethod>},
    {"CMB_T003_SelectFavoriteName", &Common<CComboBox_SelectFavoriteName>},
    {"EDT_T003_FinishingSummary", &Common<CEditBox_FinishingSummary>},
    {"EDT_T003_PaperSummary", &Common<CEditBox_PaperSummary>},
    {"TXT_T003_Favorites", &WithLayout<CStaticText_Favorites>},
    // T005, graphics tab (TAB_T005_Graphics)
    {"BTN_T005_Defaults", &WithLayoutAndText<CButton_PrintPosition_Default, 0>},
    {"CHK_T005_TonerSave", &Common<CCheckBox_TonerSave>},
    {"CMB_T005_TonerSave", &Common<CComboBox_TonerSave>},
    {"EDT_T005_AppZoomValue", &Common<CEditBox_AppZoomValue>},
    {"EDT_T005_ImageShiftSummary", &Common<CEditBox_ImageShiftSummary>},
    {"SLD_T005_AppZoomValue", &Common<CSliderCtrl_AppZoomValue>},
    {"SPN_T005_Brightness", &Common<CSpinEditBox_Density>},
    // T006, layout and watermark tab (TAB_T006_LayoutWatermark)
    {"BMP_T006_BookletFinishingBitmap", &Common<CBitmapCtrl_NupBooklet>},
    {"BTN_T006_Defaults", &WithLayout<CButton_DefaultLayoutWatermark>},
    {"BTN_T006_OpenBookletFinishing", &WithLayout<CButton_OpenBookletFinishing>},
    {"BTN_T006_Watermark", &Summary<CButtonSummary, kLayoutWatermarkTab, kWatermarkSummary>},
    {"CMB_T006_ImageOrder", &Common<CComboBox_ImageOrder>},
    {"EDT_T006_Watermark", &Common<CEditBox_WatermarkSummary>},
    {"RBN_T006_PageLayout", &Common<CRadioButtons_PageLayout>},
    // T009
    {"BMP_T009_Brightness", &Common<CBitmapCtrl_Lightness>},
    {"BMP_T009_ImageTypePreview", &Common<CBitmapCtrl_ImageTypePreview>},
    {"LST_T009_CMYKColorCorrection", &Common<CListBox_GraphicsMode>},
    {"LST_T009_RGBColorCorrection", &Common<CListBox_GraphicsMode>},
    // T010, special pages tab (TAB_T010_SpecialPages)
    {"BMP_T010_AddCovers", &Common<CActionBitmap_Covers>},
    {"BMP_T010_AddExceptions", &Common<CActionBitmap_Exceptions>},
    {"BMP_T010_AddInserts", &Common<CActionBitmap_Inserts>},
    {"BTN_T010_AddCovers", &WithLayout<CButton_SP_AddCovers>},
    {"BTN_T010_AddExceptions", &WithLayout<CButton_SP_AddExceptions>},
    {"BTN_T010_AddInserts", &WithLayout<CButton_SP_AddInserts>},
    {"BTN_T010_DecreasePageOrder", &Move<1>},
    {"BTN_T010_IncreasePageOrder", &Move<0>},
    {"BTN_T010_SpecialPagesDelete", &WithLayout<CButton_SP_Delete>},
    {"BTN_T010_SpecialPagesDeleteAll", &WithLayout<CButton_SP_DeleteAll>},
    {"BTN_T010_SpecialPagesEdit", &WithLayoutAndText<CButton_SP_Edit, 0>},
    {"BTN_T010_SpecialPagesHelp", &WithLayout<CButton_SP_Help>},
    {"BTN_T010_SpecialPagesUndo", &WithLayout<CButton_SP_Undo>},
    {"LST_T010_SpecialPagesSummary", &Common<CListView_SP_Summary>},
    // T011
    {"BMP_T011_ImageTypePreview", &Common<CBitmapCtrl_ImageTypePreview>},
    {"BTN_T011_Defaults", &WithLayout<CButton_DefaultColor>},
    // T012, fax tab (TAB_T012_Fax)
    {"BTN_T012_FaxExeTool", &WithLayout<CButton_FaxExeTool>},
    {"EDT_T012_SenderName", &SenderName},
    // T013, basic tab (TAB_T013_Basic and TAB_T013_Basic_Tarvik)
    {"BMP_T013_FinishingBitmap", &Common<CFinishingBitmap>},
    {"BTN_T013_Defaults", &WithLayout<CButton_DefaultPaperOutput>},
    {"BTN_T013_InvokeEWS", &PrinterStatus},
    {"BTN_T013_JobTypeSetup", &WithLayoutAndText<CButton_JobType, 0>},
    {"CHK_T013_ApplicationZoom", &Common<CCheckBox_ApplicationZoom>},
    {"CLI_T013_BOOKLET", &Common<CClickIconCtrl_Booklet>},
    {"CLI_T013_COLORMODE", &ColorModeIcon},
    {"CMB_T013_Booklet", &Common<CComboBox_Booklet>},
    {"CMB_T013_DualColorHue", &Common<CIconicComboBox_DualColorHue>},
    {"CMB_T013_ImageOrder", &Common<CIconicComboBox_ImageOrder>},
    {"CMB_T013_JobType", &Common<CComboBox_JobType>},
    {"CMB_T013_OutputPaperSize", &Common<CComboBox_PaperSizeZLT>},
    {"CMB_T013_PaperSize", &Common<CComboBox_PaperSizeZLT>},
    {"CMB_T013_SelectFavoriteName", &Common<CComboBox_SelectFavoriteName>},
    {"CMB_T013_SelectFavoriteName_Tarvik", &Common<CComboBox_SelectFavoriteName_Tarvik>},
    {"EDT_T013_SpecifyZoomValue", &Common<CEditBox_ApplicationZoom>},
    {"SPN_T013_Copies", &Common<CSpinEditBox_Copies>},
    {"SPN_T013_Copies_Tarvik", &Common<CSpinEditBox_Copies_Tarvik>},
    {"TXT_T013_PaperSizeZoomInfo", &WithLayout<CStaticText_ZoomInfo_AdvancePaperSelection>},
    // T014, watermark and form tab (TAB_T014_WatermarkForm)
    {"BMP_T014_wmPreviewBitmap", &Common<CBitmapCtrl_WatermarkPreview>},
    {"BTN_T014_Browse", &WithLayout<CButton_BrowseForm>},
    {"BTN_T014_Defaults", &WithLayout<CButton_DefaultT014>},
    {"BTN_T014_DeleteWatermark", &WithLayout<CButton_DelWM>},
    {"BTN_T014_EditWatermark", &WithLayout<CButton_EditWM>},
    {"BTN_T014_NewWatermark", &WithLayout<CButton_NewWM>},
    {"BTN_T014_OpenVeritagSettings", &WithLayout<CButton_OpenVeritagSettings>},
    {"BTN_T014_RegisterForm", &WithLayout<CButton_OpenRegisterForm>},
    {"EDT_T014_FormOverlayName", &Common<CEditBox_FormOverlayName>},
    {"LST_T014_Watermark", &Common<CListBox_WaterMark>},
    // T016, tray and output tab (TAB_T016_TrayOutput)
    {"BMP_T016_FinishingBitmap", &Common<CFinishingBitmap>},
    {"BTN_T016_InvokeEWS", &PrinterStatus},
    {"BTN_T016_OpenStapleOrPunch", &WithLayoutAndText<CButton_DOT, 0>},
    {"CLI_T016_BOOKLET", &Common<CClickIconCtrl_Booklet>},
    {"CLI_T016_COLORMODE", &ColorModeIcon},
    {"CMB_T016_InputBin", &TrayBox<true>},
    {"CMB_T016_SelectFavoriteName_Tarvik", &Common<CComboBox_SelectFavoriteName_Tarvik>},
    {"TXT_T016_OutputBin", &WithLayout<CStaticText_OutputBin>},
    {"TXT_T016_PaperSizeZoomInfo", &WithLayout<CStaticText_ZoomInfo_AdvancePaperSelection>},
    // T017
    {"BMP_T017_Contrast", &Common<CBitmapCtrl_Lightness>},
    {"BMP_T017_ImageSettingsPreview", &Common<CBitmapCtrl_ImageSettingsPreview>},
    {"BMP_T017_Lightness", &Common<CBitmapCtrl_Lightness>},
    {"LST_T017_DualColorHue", &Common<CListBox_DualColorHue>},
    {"LST_T017_ImageType", &Common<CListBox_ImageType>},
    {"SPN_T017_Contrast", &Common<CSpinEditBox_Density>},
    {"SPN_T017_Lightness", &Common<CSpinEditBox_Density>},
    {"SPN_T017_Saturation", &Common<CSpinEditBox_Density>},
    // T018, perfect binding tab (TAB_T018_PerfectBinding)
    {"BMP_T018_BookletFinishingBitmap", &Common<CBitmapCtrl_NupBooklet>},
    {"BMP_T018_FinishingBitmap", &Common<CFinishingBitmap>},
    // T019, general tab (TAB_T019_General)
    {"RBN_T019_OutputColor", &Common<CRadioButtons_OutputColor>},
    // T020
    {"CHK_T020_ApplicationZoom", &Common<CCheckBox_AppZoom>},
    {"EDT_T020_SpecifyZoomValue", &Common<CEditBox_AppZoom>},
    // C002, profile settings page (CTAB_C002_ProFileSettings)
    {"BTN_C002_Defaults", &WithLayout<CButton_DefaultProFile>},
    {"BTN_C002_InputImage", &WithLayout<CButton_BrowseProFile>},
    {"BTN_C002_Pro_BrowseMonitor", &WithLayout<CButton_BrowseProFile>},
    {"CMB_C002_PRO_INPUTIMAGE", &Common<CComboBox_ProFile>},
    {"CMB_C002_PRO_MONITOR", &Common<CComboBox_ProFile>},
    {"RBN_C002_ProFileSettings", &Common<CRadioButtons_ProFileSettings>},
    // C006
    {"BTN_C006_Defaults", &WithLayoutAndText<CButton_PrintPosition_Default, 0>},
    // C008, body finishing settings page (CTAB_C008_BodyFinishingSettings)
    {"BMP_C008_CutMethodBitmap", &Common<::CBitmapCtrl_CutMethod>},
    {"CMB_C008_BodyPaperSize", &Common<CComboBox_PerfectBindingPaperSize>},
    {"CMB_C008_CutMethod", &Common<::CComboBox_CutMethod>},
    {"CMB_C008_FinishingSize", &Common<CComboBox_PerfectBindingPaperSize>},
    {"RBN_C008_Units", &Common<CRadioButtons_Units>},
    {"SPN_C008_FinishingSizeLength", &LinkedSpin<CSpinEditBox_FinishingSizeLength, 1, 10>},
    {"SPN_C008_FinishingSizeWidth", &LinkedSpin<CSpinEditBox_FinishingSizeWidth, 1, 10>},
    // C010
    {"LST_C010_PerfectBindingSettingSummary", &Common<CListBox_PB_Summary>},
    // C011
    {"BMP_C011_FinishingSizeShiftBitmap", &Common<::CBitmapCtrl_FinishingSizeShift>},
    {"SPN_C011_FinishingSizeShift_Fore", &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    {"SPN_C011_FinishingSizeShift_HeadTail",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    // C012
    {"SPN_C012_ImagePositionShift_Height",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    {"SPN_C012_ImagePositionShift_Width",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    // C013
    {"SPN_C013_TrimAngleShift_Fore", &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    {"SPN_C013_TrimAngleShift_Head", &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    {"SPN_C013_TrimAngleShift_Head_TopBind",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    {"SPN_C013_TrimAngleShift_Tail", &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    {"SPN_C013_TrimAngleShift_Tail_TopBind",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    // C014
    {"SPN_C014_TrimPositionShift_HeadTail",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    // C015
    {"SPN_C015_CoverPositionShift_Horizontal",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    {"SPN_C015_CoverPositionShift_Vertical",
     &ThreeValueSpin<CSpinEditBox_PerfectBinding, 1, 10, true>},
    // Names without a display number
    {"BTN_GeneralDefaults", &WithLayout<CButton_DefaultPaperOutput>},
    {"BTN_PaperOutputDefaults", &WithLayout<CButton_DefaultPaperOutput>},
    // D001, accounting (DLG_D001_Accounting)
    {"BTN_D001_Defaults", &WithLayout<CButton_DefaultAccounting>},
    {"CMB_D001_AccountingSystem", &Common<CComboBox_AccountingSystem>},
    {"CMB_D001_SpecifyJobOwnerName", &Common<CComboBox_SpecifyJobOwnerName>},
    {"EDT_D001_AccountID", &Common<CEditBoxSBCS>},
    {"EDT_D001_BillingID", &Common<CEditBox_BillingID>},
    {"EDT_D001_BillingIDPassword", &Common<CEditBox_BillingIDPassword>},
    {"EDT_D001_JobOwnerName", &Common<CEditBox_JobOwnerName_Init>},
    {"EDT_D001_JobOwnerNamePassword", &Common<CEditBox_JobOwnerNamePassword>},
    // D002, secure print (DLG_D002_SecurePrint)
    {"EDT_D002_RetrieveDocName", &Common<CEditBoxMBCS_DocName>},
    {"EDT_D002_SecurePrintPasscode", &Common<CEditBox_SecurePrintPasscode>},
    {"EDT_D002_SecurePrintUserID", &Common<CEditBox_SecurePrintUserID>},
    // D003, sample print (DLG_D003_SamplePrint)
    {"EDT_D003_RetrieveDocName", &Common<CEditBoxMBCS_DocName>},
    {"EDT_D003_SecurePrintUserID", &Common<CEditBox_SecurePrintUserID>},
    // D004
    {"EDT_D004_RetrieveDocName", &Common<CEditBoxMBCS_DocName>},
    // D005, save to mailbox (DLG_D005_SaveToMailbox)
    {"EDT_D005_MailboxNumber", &Common<CEditBox_MailBoxNumber>},
    {"EDT_D005_MailboxPassword", &Common<CEditBoxSBCS>},
    {"EDT_D005_RetrieveDocName", &Common<CEditBoxMBCS_DocName>},
    // D007, advanced paper selection (DLG_D007_AdvancedPaperSelection)
    {"CMB_D007_PaperSize", &Common<CComboBox_PaperSize>},
    {"EDT_D007_PaperSummary", &Common<CEditBox_PaperSummary>},
    {"TXT_D007_ZoomInfo", &WithLayout<CStaticText_ZoomInfo_AdvancePaperSelection>},
    // D008, separators and covers (DLG_D008_SeparatorsCovers)
    {"CMB_D008_BackCoverTray", &TrayBox<true>},
    {"CMB_D008_FrontCoverTray", &TrayBox<true>},
    {"CMB_D008_SeparatorTray", &TrayBox<true>},
    {"EDT_D008_SeparatorLocations", &Common<CEditBox_SeparatorLocations>},
    // D009, transparency separators (DLG_D009_TransparencySeparators)
    {"CMB_D009_OHPPaperTray", &TrayBox<false>},
    {"EDT_D009_PaperSummary", &Common<CEditBox_PaperSummary>},
    // D010, mixed size settings (DLG_D010_MixedSizeSettings, DLG_D010_MixedSizeSettings_Second)
    {"BMP_D010_MixBitmap", &MixBitmap},
    {"TXT_D010_MixPageSize", &WithLayout<CStaticText_MixPageSize>},
    {"TXT_D010_MixSizeInfo", &WithLayout<CStaticText_MixPageInfo>},
    // D014, folding (DLG_D014_Folding, DLG_D014_FoldingWithTrimmer)
    {"RBN_D014_FoldingType", &Common<CRadioButtons_FoldingType>},
    {"RBN_D014_Units", &Common<CRadioButtons_Units>},
    {"SPN_D014_TrimWidth", &LinkedSpin<CSpinEditBox_TrimWidth, 1, 10>},
    {"TXT_D014_BIFOLDMULTIPLETITLE", &WithLayout<CStaticTextTitle_FoldingType>},
    {"TXT_D014_BIFOLDSINGLETITLE", &WithLayout<CStaticTextTitle_FoldingType>},
    {"TXT_D014_CTRIFOLDSINGLETITLE", &WithLayout<CStaticTextTitle_FoldingType>},
    {"TXT_D014_TrimmingSize", &WithLayout<CStaticText_TrimmingSize>},
    {"TXT_D014_UnitTrimWidth", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D014_ZTRIFOLDSINGLETITLE", &WithLayout<CStaticTextTitle_FoldingType>},
    // D016, booklet creation (DLG_D016_BookletCreation)
    {"BMP_D016_BookletFinishingBitmap", &Common<CBitmapCtrl_NupBooklet>},
    {"EDT_D016_SheetsPerSubsets", &Common<CEditBox_SheetsPerSubsets>},
    {"RBN_D016_BookletFinishing", &Common<CRadioButtons_BookletFinishing>},
    {"RBN_D016_Divide", &Common<CRadioButtons_Divide>},
    {"RBN_D016_Units", &Common<CRadioButtons_BookletCreationUnits>},
    {"SPN_D016_CenterMarginWidth", &Common<CSpinEditBox_CenterMarginWidth>},
    {"TXT_D016_CenterMarginsUnit", &WithLayout<CStaticText_BookletCreationUnits>},
    // D018, save setting (DLG_D018_SaveSetting)
    {"BTN_D018_DeleteSetting", &ButtonWithFavoriteInfo<CButton_DeleteSetting>, kNeedsInfo},
    {"BTN_D018_SaveSetting", &WithLayout<CButton_FavoriteOk_PS>, kNeedsInfo},
    {"CMB_D018_SaveSettingName", &WithFavoriteInfo<CEditComboBox_Favorite_PS>, kNeedsInfo},
    // D019, load setting (DLG_D019_LoadSetting)
    {"BTN_D019_DeleteSetting", &ButtonWithFavoriteInfo<CButton_DeleteSetting>, kNeedsInfo},
    {"CMB_D019_LoadSettingName", &WithFavoriteInfo<CComboBox_Favorite_PS>, kNeedsInfo},
    // D022
    {"CMB_D022_CMYKColorCorrection", &Common<CComboBox_RGBColorCorrection>},
    {"CMB_D022_RGBColorCorrection", &Common<CComboBox_RGBColorCorrection>},
    // D023
    {"BMP_D023_INDICATOR", &Common<CBitmapCtrl_Indicator>},
    {"SPN_D023_HighDensity", &Common<CSpinEditBox_Density>},
    {"SPN_D023_LowDensity", &Common<CSpinEditBox_Density>},
    {"SPN_D023_MiddleDensity", &Common<CSpinEditBox_Density>},
    // D024
    {"BTN_D024_Defaults", &WithLayoutAndText<CButton_PrintPosition_Default, 0>},
    {"RBN_D024_Units", &Common<CRadioButtons_PrintPositionUnits>},
    {"SPN_D024_LeftRightShift", &DecimalSpin<1, 10, true>},
    {"SPN_D024_UpDownShift", &DecimalSpin<1, 10, true>},
    {"TXT_D024_LeftRightShift", &WithLayout<CStaticText_PrintPositionUnits>},
    {"TXT_D024_UpDownShift", &WithLayout<CStaticText_PrintPositionUnits>},
    // D025, booklet finishing (DLG_D025_BookletFinishing)
    {"BMP_D025_BookletFinishingBitmap", &Common<CBitmapCtrl_NupBooklet>},
    {"EDT_D025_SheetsPerSubsets", &Common<CEditBox_SheetsPerSubsets>},
    {"RBN_D025_BookletFinishing", &Common<CRadioButtons_BookletFinishing>},
    {"RBN_D025_Divide", &Common<CRadioButtons_Divide>},
    {"RBN_D025_Units", &Common<CRadioButtons_BookletFinishingUnits>},
    {"SPN_D025_CenterMarginWidth", &Common<CSpinEditBox_CenterMarginWidth>},
    {"TXT_D025_CenterMarginsUnit", &WithLayout<CStaticText_BookletFinishingUnits>},
    // D026, edit watermark (DLG_D026_EditWatermark)
    {"BMP_D026_wmPreviewBitmap", &Common<CBitmapCtrl_WatermarkPreview>},
    {"BTN_D026_Defaults", &WithLayout<CButton_DefaultWatermark>},
    {"BTN_D026_wmOpenSelectBitmap", &WithLayout<CButton_OpenSelectBitmap>},
    {"BTN_D026_wmOpenStampColor", &WithLayout<CButton_OpenStampColor>},
    {"BTN_D026_wmOpenStampFont", &WithLayout<CButton_OpenStampFont>},
    {"EDT_D026_wmName", &Common<CEditBox_WmName>},
    {"EDT_D026_wmText", &Common<CEditBox_WmName>},
    {"RBN_D026_wmPosition", &Common<CRadioButtons_WmPosition>},
    {"RBN_D026_wmUnits", &Common<CRadioButtons_Units>},
    {"SPN_D026_wmHorizontal", &DecimalSpin<0, 10, true>},
    {"SPN_D026_wmVertical", &DecimalSpin<0, 10, true>},
    // D027, e-mail job confirmation (DLG_D027_EMailJobConfirmation)
    {"BTN_D027_OK", &WithLayout<CButton_EmailAddressOk>},
    {"EDT_D027_EMailAddress", &Common<CEditBox_EmailAddress>},
    // D028
    {"RBN_D028_Units", &Common<CRadioButtons_Units>},
    {"SPN_D028_MarginShiftSide1", &DecimalSpin<0, 10, true>},
    {"SPN_D028_MarginShiftSide2", &DecimalSpin<0, 10, true>},
    {"TXT_D028_MarginShiftSide1_Units", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D028_MarginShiftSide2_Units", &WithLayoutAndText<CStaticText_Units, 0>},
    // D029, about (DLG_D029_About)
    {"BMP_D029_CORPORATELOGO", &Common<CBitmapCtrl_CorporationLogo>},
    {"BMP_D029_CORPORATELOGO2", &Common<CActionBitmap_Corporation>},
    {"BTN_D029_ExecuteWebSite", &WithLayout<CButton_ExecuteWebSite>},
    {"TXT_D029_AboutModelName", &WithLayout<CStaticText_VersionInfo>},
    {"TXT_D029_CommentInfo", &WithLayout<CStaticText_VersionInfo>},
    {"TXT_D029_CopyRightInfo", &WithLayout<CStaticText_VersionInfo>},
    {"TXT_D029_VersionInfo", &WithLayout<CStaticText_VersionInfo>},
    // D030, enter user details (DLG_D030_EnterUserDetails)
    {"BTN_D030_OK", &WithLayout<CButton_EnterUserDetailsOk>},
    {"EDT_D030_AccountID_Popup", &Common<CEditBox_AccountID_Popup>},
    {"EDT_D030_BillingIDPassword_Popup", &Common<CEditBox_BillingIDPassword>},
    {"EDT_D030_BillingID_Popup", &Common<CEditBox_BillingID_Popup>},
    {"EDT_D030_JobOwnerNamePassword_Popup", &Common<CEditBox_JobOwnerNamePassword>},
    {"EDT_D030_JobOwnerName_Popup", &Common<CEditBox_JobOwnerName_Popup>},
    // D032
    {"BTN_D032_OptionsDefault", &WithLayout<CButton_DefaultOptions>},
    {"CMB_D032_SettingsToChange", &Common<CComboBox_SettingsToChange>},
    {"LST_D032_InstallableOptionList", &Common<CListBox_OptionList>},
    {"ST_D032_ProductName", &WithLayout<CStaticText_ProductName>},
    // D034, specify paper size (DLG_D034_SpecifyPaperSize)
    {"RBN_D034_CustomPageUnits", &Common<CRadioButtons_Units>},
    {"SPN_D034_CustomPageLength", &DecimalSpin<1, 10, true>},
    {"SPN_D034_CustomPageWidth", &DecimalSpin<1, 10, true>},
    {"TXT_D034_UNITCUSTOMPAGELENGTH", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D034_UNITCUSTOMPAGEWIDTH", &WithLayoutAndText<CStaticText_Units, 0>},
    // D035, add covers (DLG_D035_AddCovers)
    {"BTN_D035_BackCoverSelectPaper",
     &Summary<CButton_SPSelectPaper, kAddCoversDialog, kBackCoverSummary>},
    {"BTN_D035_CoverSelectPaper", &Summary<CButton_SPSelectPaper, kAddCoversDialog, kCoverSummary>},
    {"BTN_D035_Defaults", &WithLayout<CButton_DefaultSPPaper>},
    {"CMB_D035_CoverOptions", &Common<CComboBox_CoverOptions>},
    {"EDT_D035_BackCoverPaperSummary", &Common<CEditBox_SPPaperSummary>},
    {"EDT_D035_CoverPaperSummary", &Common<CEditBox_SPPaperSummary>},
    {"EDT_D035_JobSettingReferenceSummary", &Common<CEditBox_SPPaperSummary>},
    // D036, add inserts (DLG_D036_AddInserts)
    {"BTN_D036_Defaults", &WithLayout<CButton_DefaultSPPaper>},
    {"BTN_D036_InsertSelectPaper", &OwnSummary<CButton_SPSelectPaper, kInsertSummary>},
    {"BTN_D036_OK", &WithLayout<CButton_AddSPPages>},
    {"CMB_D036_InsertOptions", &Common<CComboBox_InsertOptions>},
    {"EDT_D036_InsertPages", &Common<CEditBox_Pages>},
    {"EDT_D036_InsertPaperSummary", &Common<CEditBox_SPPaperSummary>},
    {"EDT_D036_JobSettingReferenceSummary", &Common<CEditBox_SPPaperSummary>},
    // D037, add exceptions (DLG_D037_AddExceptions)
    {"BMP_D037_ExceptionDuplex", &Common<CSelectOptionBitmap_NoChange>},
    {"BTN_D037_Defaults", &WithLayout<CButton_DefaultSPPaper>},
    {"BTN_D037_ExceptionSelectPaper",
     &Summary<CButton_SPSelectPaper, kAddExceptionsDialog, kExceptionSummary>},
    {"BTN_D037_OK", &WithLayout<CButton_AddSPPages>},
    {"CMB_D037_ExceptionDuplex", &Common<CComboBox_NoChange>},
    {"EDT_D037_ExceptionPages", &Common<CEditBox_Pages>},
    {"EDT_D037_ExceptionPaperSummary", &Common<CEditBox_SPPaperSummary>},
    {"EDT_D037_JobSettingReferenceSummary", &Common<CEditBox_SPPaperSummary>},
    // D038
    {"BTN_D038_GetPrinterInfomation", &WithLayout<CButton_GetprinterInfomation>},
    {"EDT_D038_ADCResult", &Common<CEdit_ADCResult>},
    {"RBN_D038_BiDirectionalCommunication", &Common<CRadioButtons_BiDirectionalCommunication>},
    // D039, special-pages advanced paper selection (DLG_D039_SPAdvancedPaperSelection)
    {"BTN_D039_Defaults", &WithLayout<CButton_DefaultSPPaper>},
    {"BTN_D039_Defaults2nd", &WithLayout<CButton_DefaultSPPaper>},
    {"CMB_D039_SPPaperColor", &Common<CComboBox_NoChange>},
    {"CMB_D039_SPPaperColor2nd", &Common<CComboBox_NoChange>},
    {"CMB_D039_SPPaperSize", &Common<CComboBox_NoChange>},
    {"CMB_D039_SPPaperSize2nd", &Common<CComboBox_NoChange>},
    {"CMB_D039_SPPaperType", &Common<CComboBox_NoChange>},
    {"CMB_D039_SPPaperType2nd", &Common<CComboBox_NoChange>},
    {"EDT_D039_SPPaperSummary", &Common<CEditBox_SPPaperSummary>},
    {"EDT_D039_SPPaperSummary2nd", &Common<CEditBox_SPPaperSummary>},
    // D040, special-pages paper size (DLG_D040_SPSpecifyPaperSize, DLG_D040_SPSpecifyPaperSize2nd)
    {"RBN_D040_CustomPageUnits", &Common<CRadioButtons_Units>},
    {"RBN_D040_CustomPageUnits2nd", &Common<CRadioButtons_Units>},
    {"SPN_D040_CustomPageLength", &DecimalSpin<1, 10, true>},
    {"SPN_D040_CustomPageLength2nd", &DecimalSpin<1, 10, true>},
    {"SPN_D040_CustomPageWidth", &DecimalSpin<1, 10, true>},
    {"SPN_D040_CustomPageWidth2nd", &DecimalSpin<1, 10, true>},
    {"TXT_D040_CustomPageLength_Unit", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D040_CustomPageLength_Unit2nd", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D040_CustomPageWidth_Unit", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D040_CustomPageWidth_Unit2nd", &WithLayoutAndText<CStaticText_Units, 0>},
    // D045, special pages (DLG_D045_SpecialPages)
    {"BMP_D045_AddCovers", &Common<CActionBitmap_Covers>},
    {"BMP_D045_AddExceptions", &Common<CActionBitmap_Exceptions>},
    {"BMP_D045_AddInserts", &Common<CActionBitmap_Inserts>},
    {"BTN_D045_AddCovers", &WithLayout<CButton_SP_AddCovers>},
    {"BTN_D045_AddExceptions", &WithLayout<CButton_SP_AddExceptions>},
    {"BTN_D045_AddInserts", &WithLayout<CButton_SP_AddInserts>},
    {"BTN_D045_DecreasePageOrder", &Move<1>},
    {"BTN_D045_IncreasePageOrder", &Move<0>},
    {"BTN_D045_SpecialPagesDelete", &WithLayout<CButton_SP_Delete>},
    {"BTN_D045_SpecialPagesDeleteAll", &WithLayout<CButton_SP_DeleteAll>},
    {"BTN_D045_SpecialPagesEdit", &WithLayoutAndText<CButton_SP_Edit, 0>},
    {"BTN_D045_SpecialPagesHelp", &WithLayout<CButton_SP_Help>},
    {"BTN_D045_SpecialPagesUndo", &WithLayout<CButton_SP_Undo>},
    {"LST_D045_SpecialPagesSummary", &Common<CListView_SP_Summary>},
    // D046
    {"CMB_D046_TabMarginShift", &Common<CComboBox_TabMarginShift>},
    {"RBN_D046_Units", &Common<CRadioButtons_TabMarginShiftUnits>},
    {"SPN_D046_TabMarginShiftValue", &LinkedSpin<CSpinEditBox_TabMarginShiftValue, 1, 10>},
    {"TXT_D046_TabMarginShiftUnit", &WithLayout<CStaticText_TabMarginShiftUnitsText>},
    // D047
    {"BTN_D047_Browse", &WithLayout<CButton_BrowseForm>},
    {"EDT_D047_Folder", &Common<CEditBox_FormFolder>},
    {"EDT_D047_FormName", &Common<CEditBox_FormName>},
    // D048, edit settings (DLG_D048_EditSetting)
    {"BTN_D048_FavoriteDelete", &ButtonWithCache<CButton_FavoriteDelete>, kNeedsCache},
    {"BTN_D048_FavoriteDown", &ButtonWithCache<CButton_FavoriteDown>, kNeedsCache},
    {"BTN_D048_FavoriteFileRead", &ButtonWithCache<CButton_FavoriteFileRead>, kNeedsCache},
    {"BTN_D048_FavoriteFileSave", &ButtonWithCache<CButton_OpenFavoriteFileSave>, kNeedsCache},
    {"BTN_D048_FavoriteUp", &ButtonWithCache<CButton_FavoriteUp>, kNeedsCache},
    {"EDT_D048_FavoriteCommentEdit", &WithCache<CEditBox_CommentEdit>, kNeedsCache},
    {"EDT_D048_FavoriteNameEdit", &WithCache<CEditBox_SettingName>, kNeedsCache},
    {"LST_D048_FavoriteList", &WithCache<CListBox_FavoriteList>, kNeedsCache},
    {"TV_D048_FavoriteTreeView", &WithCache<CTreeView_Favorite>, kNeedsCache},
    // D049
    {"BMP_D049_Contrast", &Common<CBitmapCtrl_Lightness>},
    {"BMP_D049_ImageSettingsPreview", &Common<CBitmapCtrl_ImageSettingsPreview>},
    {"BMP_D049_Lightness", &Common<CBitmapCtrl_Lightness>},
    {"BMP_D049_Saturation", &Common<CBitmapCtrl_Lightness>},
    {"SPN_D049_Contrast", &Common<CSpinEditBox_Density>},
    {"SPN_D049_Lightness", &Common<CSpinEditBox_Density>},
    {"SPN_D049_Saturation", &Common<CSpinEditBox_Density>},
    // D052, custom form (DLG_D052_CustomForm)
    {"BMP_D052_CustomFormPreview", &Common<CBitmapCtrl_CustomFormPreview>},
    {"BTN_D052_Cancel", &WithLayout<CButton_CustomFormCancel>},
    {"BTN_D052_DeleteCustomForm", &WithLayout<CButton_DeleteCustomForm>},
    {"BTN_D052_OK", &WithLayout<CButton_CustomFormOK>},
    {"BTN_D052_SaveCustomForm", &WithLayout<CButton_SaveCustomForm>},
    {"CHK_D052_AddCustomForm", &Common<CCheckBox_AddCustomForm>},
    {"CHK_D052_ShareCustomForm", &Common<CCheckBox_ShareCustomForm>},
    {"EDT_D052_CustomFormName", &Common<CEditBox_CustomFormName>},
    {"LST_D052_CustomFormListView", &Common<CListView_FormList>},
    {"RBN_D052_CustomFormUnits", &Common<CRadioButtons_Units>},
    {"SPN_D052_CustomFormLength", &LinkedSpin<CSpinEditBox_Decimal_CustomForm, 1, 10>},
    {"SPN_D052_CustomFormWidth", &LinkedSpin<CSpinEditBox_Decimal_CustomForm, 1, 10>},
    {"TXT_D052_CustomFormInfo", &WithLayout<CStaticText_FormInfo>},
    {"TXT_D052_CustomFormSizeInfo", &WithLayout<CStaticText_FormSizeInfo>},
    {"TXT_D052_UNITCUSTOMFORMLENGTH", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D052_UNITCUSTOMFORMWIDTH", &WithLayoutAndText<CStaticText_Units, 0>},
    // D053
    {"BTN_D053_Browse", &WithLayout<CButton_BrowseForm>},
    {"EDT_D053_Folder", &Common<CEditBox_FormFolder>},
    {"EDT_D053_FormOverlayName", &Common<CEditBox_FormOverlayName>},
    // D054
    {"CMB_D054_FontSetupNotAppFontSize", &Common<CEditComboBox_FontSize>},
    // D056
    {"CHK_D056_HFFontBold", &Common<CCheckBox_HFFontBoldItalic>},
    {"CHK_D056_HFFontItalic", &Common<CCheckBox_HFFontBoldItalic>},
    {"CMB_D056_HFFont", &Common<CComboBox_HFFont>},
    {"CMB_D056_HFFontColor", &Common<CComboBox_HFFontColor>},
    {"CMB_D056_HFFontSize", &Common<CEditComboBox_HFFontSize>},
    {"LST_D056_HFPrintedItems", &Common<CListBox_HFPrintedItems>},
    // D058, save setting (DLG_D058_SaveSetting)
    {"CMB_D058_SaveSettingName", &Common<CEditComboBox_Favoriate_PCLZLT>},
    {"EDT_D058_FavoriteCommentSave", &Common<CEditBox_CommentSave>},
    // D059, trimmer and square fold (DLG_D059_TrimmerSquareFold)
    {"CHK_D059_BookletTrim", &Common<CCheckBox_TrimWidth>},
    {"RBN_D059_Units", &Common<CRadioButtons_Units>},
    {"SPN_D059_TrimWidth", &LinkedSpin<CSpinEditBox_TrimWidth, 1, 10>},
    {"TXT_D059_DisplayTrimWidth", &WithLayout<CStaticText_DisplayTrimWidth>},
    {"TXT_D059_UnitTrimWidth", &WithLayoutAndText<CStaticText_Units, 0>},
    // D060, transparency separators (DLG_D060_TransparencySeparators)
    {"BMP_D060_FinishingBitmap", &Common<CFinishingBitmap>},
    {"CMB_D060_OHPPaperTray", &TrayBox<false>},
    {"TXT_D060_PaperSizeZoomInfo", &WithLayout<CStaticText_ZoomInfo_AdvancePaperSelection>},
    // D061, poster and booklet (DLG_D061_PosterBooklet, DLG_D061_PosterBookletWithTrimmer,
    // DLG_D061_PosterBookletWithTrimmer_Creep, DLG_D061_PosterBooklet_Creep)
    {"BMP_D061_FinishingBitmap", &Common<CFinishingBitmap>},
    {"CMB_D061_CreepPaperType", &Common<CComboBox_CreepPaperType>},
    {"CMB_D061_PosterMode", &Common<CIconicComboBox_PosterMode>},
    {"RBN_D061_Divide", &Common<CRadioButtons_Divide>},
    {"RBN_D061_PageLayout", &Common<CRadioButtons_PageLayoutZLT>},
    {"RBN_D061_Units", &Common<CRadioButtons_Units>},
    {"SPN_D061_CenterMarginWidth", &DecimalSpin<0, 10, true>},
    {"SPN_D061_CreepMarginSize", &LinkedSpin<::CSpinEditBox_CreepMarginSize, 0, 10>},
    {"SPN_D061_CreepSize", &DecimalSpin<2, 100, true>},
    {"SPN_D061_SheetsPerSubsets", &Common<CSpinEditBox_SheetsPerSubsets>},
    {"SPN_D061_TrimWidth", &LinkedSpin<CSpinEditBox_TrimWidth, 1, 10>},
    {"TXT_D061_CenterMarginInfo", &WithLayout<CStaticText_CenterMarginInfo>},
    {"TXT_D061_CenterMarginsUnit", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D061_PaperSizeZoomInfo", &WithLayout<CStaticText_ZoomInfo_AdvancePaperSelection>},
    {"TXT_D061_TrimmingSize", &WithLayout<CStaticText_TrimmingSize>},
    {"TXT_D061_UnitTrimWidth", &WithLayoutAndText<CStaticText_Units, 0>},
    // D066, advanced tray selection (DLG_D066_AdvancedTraySelection)
    {"CMB_D066_InputBin", &TrayBox<true>},
    // D071
    {"CMB_D071_MarginsPaperSize", &Common<CComboBox_MarginsPaperSize>},
    {"LST_D071_MarginsEntryList", &Common<CListBox_MarginsEntry>},
    {"RBN_D071_Units", &Common<CRadioButtons_Units>},
    {"SPN_D071_MarginsEntry_Bottom", &LinkedSpin<CSpinEditBox_MarginBottom, 1, 10>},
    {"SPN_D071_MarginsEntry_Left", &LinkedSpin<CSpinEditBox_MarginLeft, 1, 10>},
    {"SPN_D071_MarginsEntry_Right", &LinkedSpin<CSpinEditBox_MarginRight, 1, 10>},
    {"SPN_D071_MarginsEntry_Top", &LinkedSpin<CSpinEditBox_MarginTop, 1, 10>},
    {"TXT_D071_UnitMargins_Bottom", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D071_UnitMargins_Left", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D071_UnitMargins_Right", &WithLayoutAndText<CStaticText_Units, 0>},
    {"TXT_D071_UnitMargins_Top", &WithLayoutAndText<CStaticText_Units, 0>},
    // D074
    {"SPN_D074_ScaleHorizontal", &DecimalSpin<2, 100, false>},
    {"SPN_D074_ScaleVertical", &DecimalSpin<2, 100, false>},
    // D075
    {"BTN_D075_OK", &WithLayout<CButton_URLOk>},
    {"EDT_D075_SpecifyURL", &Common<CEditBox_URL>},
    // D078
    {"CMB_D078_CreepPaperType", &Common<CComboBox_CreepPaperType>},
    {"RBN_D078_Units", &Common<CRadioButtons_CreepSettingUnits>},
    {"SPN_D078_CreepMarginSize", &LinkedSpin<::CSpinEditBox_CreepMarginSize, 0, 10>},
    {"SPN_D078_CreepSize", &DecimalSpin<2, 100, true>},
    // D091, guided envelope and postcard printing (DLG_D091_Tovrel)
    {"BMP_D091_TovrelGuidanceBitmap", &Common<CBitmapCtrl_GuidanceBitmap>},
    {"BMP_D091_TovrelObjectTypeBitmap", &Common<CBitmapCtrl_ObjectType>},
    {"BMP_D091_TovrelStatus_Step1", &Common<CBitmapCtrl_StatusStep>},
    {"BMP_D091_TovrelStatus_Step2", &Common<CBitmapCtrl_StatusStep>},
    {"BMP_D091_TovrelStatus_Step3", &Common<CBitmapCtrl_StatusStep>},
    {"BTN_D091_BACK", &WithLayout<CButton_TovrelBack>},
    {"BTN_D091_FINISH", &WithLayout<CButton_TovrelOk>},
    {"BTN_D091_NEXT", &WithLayout<CButton_TovrelNext>},
    {"RBN_D091_TovrelObjectType", &Common<CRadioButtons_ObjectType>},
    {"TXT_D091_TovrelGuidance_Info", &WithLayout<CStaticText_GuidanceText>},
    {"TXT_D091_TovrelGuidance_InfoFrame", &WithLayout<CStaticText_GuidanceText>},
    {"TXT_D091_TovrelStatus_Info", &WithLayout<CStaticText_StatusText>},
    {"TXT_D091_TovrelStatus_InfoFrame", &WithLayout<CStaticText_StatusText>},
    {"TXT_D091_TovrelStatus_Step1", &WithLayout<CStaticText_StatusStep>},
    {"TXT_D091_TovrelStatus_Step2", &WithLayout<CStaticText_StatusStep>},
    {"TXT_D091_TovrelStatus_Step3", &WithLayout<CStaticText_StatusStep>},
    // D092, private mailbox (DLG_D092_PrivateMailBox)
    {"EDT_D092_RetrieveDocName", &Common<CEditBoxMBCS_DocName>},
    {"EDT_D092_SecurePrintPasscode", &Common<CEditBox_SecurePrintPasscode>},
    {"EDT_D092_SecurePrintUserID", &Common<CEditBox_PrivateMailboxUserID>},
    // D093, public mailbox (DLG_D093_PublicMailBox)
    {"EDT_D093_RetrieveDocName", &Common<CEditBoxMBCS_DocName>},
    {"EDT_D093_SecurePrintUserID", &Common<CEditBox_SecurePrintUserID>},
};

}  // namespace

// Gives the rows in the order they are written, as a view and not a copy. The array has static
// storage, so the span stays valid for the whole run. A caller that walks it gets none of the
// checks of CreateFromSpecificTable: before calling a row's maker it has to see for itself that
// the context fits the row's needs.
std::span<const CtrlTableEntry> SpecificControlTable() {
    return kTable;
}

// Finds the row, checks that the context meets its needs, then calls its maker. Null is a normal
// answer and means that the table has nothing for this name on this display; it is no sign of an
// error. Only the index is kept between calls: each call that succeeds makes a new control, which
// belongs to the caller.
std::unique_ptr<CCtrlBase> CreateFromSpecificTable(const CtrlTableArgs& args) {
    // Built on the first call and only read afterwards. The language guarantees that a local
    // static is initialized once, even when several threads arrive together. The keys are views of
    // the row names and the values are addresses of rows, so nothing is copied; both rely on
    // kTable staying in place, which its static storage ensures.
    static const std::unordered_map<std::string_view, const CtrlTableEntry*> byName = [] {
        std::unordered_map<std::string_view, const CtrlTableEntry*> map;
        // emplace leaves an existing key alone, so with a name listed twice the first row is used
        // and the second is ignored without notice. To change the class of a listed name, edit its
        // row; a second row further down would have no effect.
        for (const CtrlTableEntry& entry : kTable) map.emplace(entry.name, &entry);
        return map;
    }();
    // The whole name has to match, case included. CMB_T013_SelectFavoriteName and
    // CMB_T013_SelectFavoriteName_Tarvik are therefore two rows with two classes, and a name with
    // some other suffix is not found, however close it is to a listed one.
    const auto it = byName.find(args.name);
    if (it == byName.end()) return nullptr;
    const CtrlContext::Kind needs = it->second->needs;
    // A row that needs nothing passes whatever the context is. Otherwise the kind must be the one
    // asked for and the object must be there: CMB_D018_SaveSettingName gives null with an empty
    // context, and also with a favourites cache, which its maker could not use. Both halves are
    // needed, since the right kind with a null object would still leave the maker with a null
    // pointer.
    if (needs != CtrlContext::Kind::None &&
        (needs != args.context.GetKind() || !args.context.Object()))
        return nullptr;
    // By now the context fits the row, which is what lets the favourites makers use their pointers
    // unchecked. The owner, the data manager and the dialog are passed on as they came and are not
    // tested here, so a maker that uses one of them itself has to allow for null, as Option does
    // for the data manager.
    return it->second->make(args);
}

// Makes the button without a lookup, so the name need not be one the table lists and no context is
// asked for. The PrinterStatus maker calls it as well, so a change to the arguments here also
// reaches the InvokeEWS buttons made from the table.
std::unique_ptr<CCtrlBase> CreateButton_PrinterStatus(CSystemUIInfo* owner, IDataMgr* data,
                                                      HWND dialog, const std::string& name,
                                                      const std::string& layoutName) {
    return std::make_unique<CButton_PrinterStatus>(owner, data, dialog, name, layoutName);
}

// The run-time counterpart of the Summary maker for CButton_SPSelectPaper: the target and the
// summary box are arguments here and not fixed by a row. Called with DLG_D035_AddCovers and
// EDT_D035_CoverPaperSummary, it builds the button just as the row BTN_D035_CoverSelectPaper does.
// Neither name is compared with the table or the layout, so a misspelt one goes into the button
// unnoticed.
std::unique_ptr<CCtrlBase> CreateButton_SPSelectPaper(CSystemUIInfo* owner, IDataMgr* data,
                                                      HWND dialog, const std::string& name,
                                                      const std::string& targetName,
                                                      const std::string& summaryName) {
    // The closing 0 is the value that Summary and OwnSummary pass too. Keep the three alike, or
    // the same class starts out differently depending on whether it came from the table or from
    // this function.
    return std::make_unique<CButton_SPSelectPaper>(owner, data, dialog, name, targetName,
                                                   summaryName, 0);
}

}  // namespace Qzpf
