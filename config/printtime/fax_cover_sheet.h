// The fax cover sheet of a fax job: the configuration plug-in draws the
// cover page itself with the drawing layer, as PostScript or PCL XL, wraps
// it in a page header and trailer of that language, and hands the page to
// the render plug-in as packet item 8195, which puts it in front of the job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/printtime/fax_cover_sheet_data.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"
#include "platform/user/window.h"

namespace Qzpf {

class IDataMgr;
class IDeviceModelMgr;

// The generator's result buffer: its bytes, followed by a 0 byte, in room
// that grows as the drawing layer's output sink grows (1024 at first).
class CFaxCoverBuffer {
  public:
    void Append(std::string_view bytes);
    std::string_view Data() const { return bytes_; }
    DWORD Capacity() const { return capacity_; }
    // Item 8195: 32-bit length, 32-bit capacity, then capacity + 4 bytes
    // holding the bytes, their 0 byte and zeros up to the end.
    std::vector<BYTE> ToItem() const;

  private:
    std::string bytes_;
    DWORD capacity_ = 1024;
};

class IDFaxCoverSheetInjection {
  public:
    virtual ~IDFaxCoverSheetInjection() = default;
    // `width` and `height` in micrometres; the resolution of the drawing target.
    virtual void WriteHeader(const std::string& paper, LONG width, LONG height, LONG resolutionX,
                             LONG resolutionY, CFaxCoverBuffer& text) = 0;
    virtual void WriteTrailer(CFaxCoverBuffer& text) = 0;
};

class CDFaxCoverSheetInjection_PS : public IDFaxCoverSheetInjection {
  public:
    void WriteHeader(const std::string& paper, LONG width, LONG height, LONG resolutionX,
                     LONG resolutionY, CFaxCoverBuffer& text) override;
    void WriteTrailer(CFaxCoverBuffer& text) override;
};

class CDFaxCoverSheetInjection_PCL : public IDFaxCoverSheetInjection {
  public:
    void WriteHeader(const std::string& paper, LONG width, LONG height, LONG resolutionX,
                     LONG resolutionY, CFaxCoverBuffer& text) override;
    void WriteTrailer(CFaxCoverBuffer& text) override;
};

// The paper of the cover: "A4", "Letter", or empty for another kind.
std::string CoverPaperName(BYTE paperKind);

// The cover's paper and its imageable rectangle in micrometres.
struct CoverPaperGeometry {
    LONG width = 0, height = 0;
    RECT imageable{};
};
// From the "PaperDimension" and "ImageableArea" attributes of the paper's
// "PaperSize" option (the whole sheet when the area cannot be read); false
// when the dimension cannot be read.
bool GetCoverPaperGeometry(IDeviceModelMgr* model, const std::string& paper,
                           CoverPaperGeometry& out);
// Micrometres to pixels at `dpi`, as the cover page lays them out.
LONG MicrometresToPixels(LONG micrometres, LONG dpi);

class CFaxCoverSheetJobGenerator {
  public:
    CFaxCoverSheetJobGenerator();
    virtual ~CFaxCoverSheetJobGenerator() = default;

    // The cover page for the printer's fax job, or an empty buffer when the
    // model, the printer or the DEVMODE is missing or the page description
    // language is neither "PS" nor "PCL".
    void Generate(CFaxCoverBuffer& out, IDataMgr* data, HANDLE printer,
                  const FaxCoverSheetData& cover, const DEVMODEW* devmode);

  private:
    LONG screenX_ = 96, screenY_ = 96;
};

}  // namespace Qzpf
