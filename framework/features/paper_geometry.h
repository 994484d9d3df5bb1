// Geometry of paper sizes: the sheet, its printable area and margins of one
// "PaperSize" option (CPaperInfo), the printable sizes that the page
// description language, the margin settings, margin shift and poster printing
// leave (PaperSizeCalculator), and the zoom that fits one size onto another.
// Lengths are micrometres.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;

struct PrintableSize {
    LONG width = 0;
    LONG height = 0;
};

class CPaperInfo {
  public:
    // Reads "PaperDimension" and "ImageableArea" of `option` of "PaperSize";
    // Valid() tells whether both could be read.
    CPaperInfo(IDeviceModelMgr* manager, const std::string& option);
    virtual ~CPaperInfo();

    bool Valid() const { return valid_; }
    const std::string& Option() const { return option_; }

    IDeviceModelMgr* manager_;
    std::string option_;
    LONG paperWidth_ = 0;
    LONG paperLength_ = 0;
    LONG printableWidth_ = 0;
    LONG printableHeight_ = 0;
    LONG leftMargin_ = 0;
    LONG topMargin_ = 0;
    LONG rightMargin_ = 0;
    LONG bottomMargin_ = 0;

  private:
    bool valid_ = false;
};

// A paper info for `option` ("SameAsPaperSize" stands for the current
// "PaperSize"), owned by the caller; null when the option's size or
// imageable area cannot be read.
std::unique_ptr<CPaperInfo> CreatePaperInfo(IDeviceModelMgr* manager, const std::string& option);

class PaperSizeCalculator {
  public:
    explicit PaperSizeCalculator(IDeviceModelMgr* manager) : manager_(manager) {}

    // The current option of `feature` reads and equals `value` exactly.
    bool IsSettingEqual(const char* feature, const char* value);
    // "PosterMode" as "<columns>x<rows>"; false without an "x" or a number after it.
    bool GetPosterMode(WORD& columns, WORD& rows);
    // The printable size of `option` on the sheet of `info`; false when the
    // printable origin (or the PostScript imageable area) cannot be read.
    bool GetPrintableSize(const std::string& option, const CPaperInfo& info, PrintableSize& out);
    bool GetSourcePrintableSize(const std::string& option, PrintableSize& out);
    bool GetTargetPrintableSize(const std::string& option, PrintableSize& out);

  private:
    std::string Resolve(const std::string& option);

    IDeviceModelMgr* manager_;
};

// The zoom in percent that fits the printable area of `source` onto that of
// `target`, at most kMaxFitZoomPercent; 0 when either size cannot be had or
// the source's printable area is empty.
inline constexpr DWORD kMaxFitZoomPercent = 9999;
DWORD CalcFitZoomPercent(IDeviceModelMgr* manager, const std::string& source,
                         const std::string& target);

}  // namespace Qzpf
