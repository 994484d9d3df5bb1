// The PostScript core's helper stand-in: IPrintCoreHelperPS over a PPD file read
// through libcups, followed by the core's own '%' features, with the chosen
// options kept in the PostScript core part of a DEVMODE (core_helper_base.h).
//
// Features: the PPD's main keywords in file order (without '*'); "PageSize"
// lists "CustomPageSize" last when the PPD allows custom sizes (libcups' own
// "Custom" choice is left out of every list). Then "%MetafileSpooling" ("True",
// "False"), "%PagePerSheet" ("1", "2", "4", "6", "9", "16", "Booklet"),
// "%PagePerSheetOrder" (where the pages of a sheet go one after the other:
// "RightThenDown", "DownThenRight", "LeftThenDown", "DownThenLeft"),
// "%PageOrder" (the order the sheets come out in: "FrontToBack", the order
// drawn, or "BackToFront", the last first) and, with
// custom sizes, "%CustomPageSize": its value is the text
// "<width> <height> <width offset> <height offset> <feed>" (points, decimal
// integers within the PPD's *ParamCustomPageSize ranges; feed one of the listed
// options "LongEdge", "ShortEdge", "LongEdgeFlip", "ShortEdgeFlip").
//
// Attributes (answers owned by the helper, valid while it lives):
//   global  "HWMargins"            kADT_RECT, 4 LONGs in the PPD's order: left,
//                                  bottom, right, top margins, micrometres
//           "ParamCustomPageSize"  kADT_CUSTOMSIZEPARAMS, PsCustomSizeParam[5]
//           any other keyword      kADT_ASCII, its value text (first one of
//                                  that name), size with the NUL
//   feature "DisplayName"          kADT_UNICODE, the translation text (the
//                                  name when it has none; a '%' feature: its name)
//           "OpenGroupType"        kADT_ASCII "InstallableOptions" for a feature
//                                  inside *OpenGroup: InstallableOptions
//   option  "DisplayName"          kADT_UNICODE, as above
//   PageSize options:
//           "PaperDimension"       kADT_SIZE, width and height, micrometres
//           "ImageableArea"        kADT_RECT, 4 LONGs in the order left,
//                                  bottom, right, top, micrometres, x from the
//                                  left edge and y from the top edge (the PPD's
//                                  lower-left-origin box turned over)
//           "HWMargins"            as the global one
//           "ParamCustomPageSize"  (of "CustomPageSize") as the global one
// A null argument or an unknown feature or option gives E_INVALIDARG; an
// attribute that the PPD or the option does not have gives E_FAIL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/print_core_helpers.h"

namespace qz::pscript {

inline constexpr char kCustomPageSizeOption[] = "CustomPageSize";
inline constexpr char kMetafileSpooling[] = "%MetafileSpooling";
inline constexpr char kPagePerSheet[] = "%PagePerSheet";
inline constexpr char kPagePerSheetOrder[] = "%PagePerSheetOrder";
inline constexpr char kPageOrder[] = "%PageOrder";
inline constexpr char kBackToFront[] = "BackToFront";
inline constexpr char kCustomPageSizeFeature[] = "%CustomPageSize";

// One parameter of "ParamCustomPageSize": its order in the PPD (0 when the PPD
// does not give it) and its range. Parameters in this order: width, height,
// width offset, height offset (micrometres), orientation (0 to 3 as written).
struct PsCustomSizeParam {
    LONG order;
    LONG minValue;
    LONG maxValue;
};
static_assert(sizeof(PsCustomSizeParam) == 12);
inline constexpr size_t kCustomSizeParamCount = 5;

inline constexpr size_t kMaxPpdBytes = size_t{16} << 20;

// Makes a helper (one reference, released by the caller) over the PPD text.
// E_INVALIDARG with `error` set when libcups refuses the text or the PPD has no
// usable features; E_POINTER for a null `helper`.
HRESULT CreatePostScriptCoreHelper(std::string_view ppdText, IPrintCoreHelperPS** helper,
                                   std::string* error = nullptr);
// The same over a file (a Windows path on the machine, or a native one); a file
// that cannot be read gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT CreatePostScriptCoreHelperFromFile(std::u16string_view ppdPath, IPrintCoreHelperPS** helper,
                                           std::string* error = nullptr);

// The PPD's code of one chosen option, as the core sends it to the device.
struct PsOptionCode {
    std::string feature;  // the PPD keyword ("PageSize")
    std::string option;   // the chosen option ("A3")
    float order = 0;      // *OrderDependency (0 without one)
    std::string code;     // the invocation text (may be empty)
};

// The paper of the chosen "PageSize": name and size in points (width below or
// equal to the height as the PPD gives it); custom sizes from the
// "%CustomPageSize" text.
struct PsPaper {
    std::string name;
    double width = 0;
    double height = 0;
};

// The chosen options of `devmode`'s core part that have code in the PPD, in
// *OrderDependency order (file order among equals), but for "PageRegion"
// (PageSize's variant for manually fed paper); a custom page size gets
// its five numbers in front of the PPD's *CustomPageSize code. Empty for a
// helper that is not ours or a DEVMODE whose core part it cannot read.
std::vector<PsOptionCode> ChosenOptionCode(IPrintCoreHelperPS* helper, const DEVMODEW* devmode,
                                           DWORD size);
// The chosen paper; false when the helper is not ours or the PPD does not give
// the chosen size.
bool ChosenPaper(IPrintCoreHelperPS* helper, const DEVMODEW* devmode, DWORD size, PsPaper* paper);

// A DEVMODE with the spooler's public defaults and this helper's default core
// part (dmDriverExtra = its size); empty for a helper that is not ours.
std::vector<BYTE> BuildDefaultDevMode(IPrintCoreHelperPS* helper, std::u16string_view printerName);

}  // namespace qz::pscript
