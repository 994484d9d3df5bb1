// Answers to recurring questions about a printer's settings, read through the
// device model manager or the data manager, so that each rule lives in one
// place: finishing codes, tray numbering, model-identifier groups, paper-size
// codes, booklet paper, header, footer and watermark tests, and more.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "framework/constraints/cst_handler.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/model_id.h"

namespace Qzpf {

class IDataMgr;

// ---- finishing codes ------------------------------------------------------------

// The "MultipleUp" option keyword the finishing and layout rules name ("None",
// "2Up", "4Up", "6Up", "8Up", "9Up", "16Up", "32Up") for an option a package
// names by its page count ("1", "2", "4"...); other options as they are.
std::string NupKeyword(const std::string& option);
// "Portrait" or "Landscape": the sheet orientation that finishing positions
// refer to (pages of 2-, 6- and 8-up sheets are turned).
std::string GetFinishingOrientation(IDeviceModelMgr* manager);
// Staple position: 0 none; 2/4/6/8 one staple top left/top right/bottom
// right/bottom left; 1/3/5/7 two staples left/top/right/bottom; 12 to 15 the
// same edges for the third kind; 9/10 mixed sizes; 11 fold and staple.
WORD GetStapleKind(IDeviceModelMgr* manager);
// Hole-punch position: 0 none, 1 left, 2 top, 3 right, 4 bottom, 5 mixed sizes.
WORD GetPunchKind(IDeviceModelMgr* manager);
// Fold: 0 none, 1 Z-fold half sheet, 2 Z-fold, 3 C-fold, 4 bi-fold single,
// 5 bi-fold multiple, 6 Z-fold half sheet with mixed sizes.
WORD GetFoldingKind(IDeviceModelMgr* manager);

// ---- trays and model identifiers ---------------------------------------------------

// The tray number under the device's "TrayComposition"; `tray` unchanged when
// the composition cannot be read.
LONG GetTrayNumberForComposition(IDataMgr* dataMgr, LONG tray);

// ---- paper -------------------------------------------------------------------------

// False only when "pfsst_A3Device" reads "False".
bool IsA3Device(IDeviceModelMgr* manager);
bool HasNoPaperFromTray(std::string_view option);
// The paper (or the paper and the output paper) is one the booklet layout takes.
bool IsBookletPaper(IDeviceModelMgr* manager, std::string_view paper);
bool IsBookletPaperPair(IDeviceModelMgr* manager, std::string_view paper,
                        std::string_view outputPaper);
// The paper a booklet is made on; always true.
bool GetBookletPaper(IDeviceModelMgr* manager, const std::string& paper,
                     const std::string& outputPaper, std::string& result);
// As GetBookletPaper, with the signature sizes a PostScript device lacks replaced by "A4".
bool GetBookletPaperForPS(IDeviceModelMgr* manager, const std::string& paper,
                          const std::string& outputPaper, std::string& result);
// The current option's "PaperDimension" in millimetres, {smaller, larger};
// false (and zeros) when it cannot be read.
bool GetPaperDimensionMm(IDeviceModelMgr* manager, const std::string& feature,
                         std::array<LONG, 2>& out);
// Compares two {width, length} pairs: "OFF", "FACE" or "FULLBLEED" (true),
// else an empty text (false).
bool ClassifyPrintableArea(const std::array<LONG, 2>& first, const std::array<LONG, 2>& second,
                           std::string& out);
// The paper-size code (decimal text) under which the DEVMODE data map knows a
// "PaperSize" option, and the reverse ("NotDefined" for none).
std::string MapPaperSizeThroughDdmMap(IDeviceModelMgr* manager, const std::string& paperOption);
std::string MapDdmCodeToPaperSize(IDeviceModelMgr* manager, const std::string& code);

// Option-list masks of "PaperSize" that the paper-size codes are built from.
inline constexpr DWORD kPaperListDescription = 1;
inline constexpr DWORD kPaperListFormsA = 20;
inline constexpr DWORD kPaperListFormsB = 8;

// ---- features and layout ---------------------------------------------------------

bool IsFeatureValue(IDataMgr* dataMgr, const std::string& feature, const std::string& option);
bool IsCurrentOptionListed(IDataMgr* dataMgr, const std::string& feature);
// The current option is listed by the constraint handler as MARKED.
bool IsCurrentOptionConstrained(IDataMgr* dataMgr, const std::string& feature);
// Sets every feature used below a layout element to its "DefaultOption"; always true.
bool ResetLayoutFeaturesToDefault(IDataMgr* dataMgr, const char* element);
bool IsWatermarkSelected(IDeviceModelMgr* manager);
bool IsAnyHeaderFooterItemOn(IDeviceModelMgr* manager);
bool IsGlobalAttributeTrue(IDeviceModelMgr* manager, const std::string& keyword);
// Evaluates a constraint-macro reference for the manager without a
// constraint handler; true when the macro exists and could be evaluated.
bool EvaluateConstraintMacro(IDeviceModelMgr* manager, const char* expression, const char* feature,
                             CstOptionSet& options);
bool IsWarningDisplayOn(IDeviceModelMgr* manager);
// The bidirectional query that reads the device's trays; E_FAIL for a
// feature set that has none.
HRESULT GetBidiQueryName(IDataMgr* dataMgr, std::u16string& out);
// The code page of the description's texts (the feature set's "*CodePage:"),
// else the ANSI code page.
UINT GetDescriptionCodePage(IDeviceModelMgr* manager);
// Moves the output to the mailbox bin `method` names when the mailbox is
// chosen by the system; true only when the settings were changed.
bool ApplyMailBinOutputMethod(IDeviceModelMgr* manager, const std::string& method);
// The application-name prefixes of document names, in option order.
void GetAppNamePrefixes(IDeviceModelMgr* manager, std::vector<std::u16string>& list);
// Removes one leading application-name prefix when the setting asks for it;
// true when one was removed.
bool StripAppNameFromDocName(IDeviceModelMgr* manager, std::u16string& docName);
// Applies a block of NUL-terminated name and value texts (the settings list
// the render side returns) with SetOption. The walk ends at an empty name or
// at the end of the block; a text cut off by the end of the block is not
// used. Returns the number of pairs applied.
DWORD ParseNameValuePairs(IDeviceModelMgr* manager, DWORD byteCount, const BYTE* data);
// Whether a feature's setting travels as external printer data in the render
// data packet: its "*OEMDataType:" is "OEMDM", or "EXTERNAL_PRINTERDATA" with
// the "*FeatureProperty:" "DEVICE_OPTIONS".
bool IsExternalPrinterDataFeature(IDeviceModelMgr* manager, const std::string& feature);
// ParseNameValuePairs for the render data packet's external printer data: a
// pair whose feature is not external printer data is passed over (the packet
// comes through an escape any application can send).
DWORD ApplyExternalPrinterData(IDeviceModelMgr* manager, DWORD byteCount, const BYTE* data);

// ---- data types, device capabilities and function IDs ------------------------------

// DeviceCapabilities indexes the configuration plug-in answers itself.
bool IsHandledDeviceCapability(WORD index, bool isPostScriptCore);
// Byte size of a "*DataType:" value such as "DWORD(4)"; 0 for an unknown
// type and for a count that is not positive or makes a value larger than
// kMaxDataTypeSize.
DWORD GetDataTypeSize(const char* typeName);
inline constexpr DWORD kMaxDataTypeSize = 65536;
// The current DEVMODE function ID for an older one; 0 when not listed.
WORD TranslateFunctionId(WORD id);

// ---- other -------------------------------------------------------------------------

// Order of names in the binary description's string pool (unsigned bytes).
bool BinaryDescriptionKeyLess(const char* first, const char* second);

}  // namespace Qzpf
