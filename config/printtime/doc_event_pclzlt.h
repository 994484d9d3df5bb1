// The document-event object of a Unidrv printer (PCL XL and the maker's own
// page description languages). At every page end, and once at the end of
// the job, a page step asks the render plug-in where the logical pages lie
// (escape 0x5001) and draws the print-time watermark and the header and
// footer there with GDI; the render data packet carries the header and
// footer record, the marking data and the render side's own blocks.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "config/printtime/doc_event.h"
#include "config/printtime/gdi_watermark.h"
#include "config/printtime/header_footer.h"

namespace Qzpf {

class CVtgHandler;
class IWatermarkSource;

class CDocEventPCLZLT : public CDocEvent {
  public:
    explicit CDocEventPCLZLT(HANDLE printer) : CDocEvent(printer, kDocEventCoreUnidrv) {}
    ~CDocEventPCLZLT() override;

    void LocatePrivateDevmode() override;
    size_t GetCorePrivateSize(std::span<const BYTE> devmode) const override;
    DWORD GetRenderDevmodeCode() const override;

    INT OnResetDCPost(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) override;
    INT OnStartDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) override;
    INT OnStartDocPost(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) override;
    INT OnEndPage(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) override;
    INT OnEndDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) override;
    INT BuildRenderSendData() override;

    // 1, or -1 when a drawing step failed or there is no DC.
    INT PageStep(DWORD endOfJob);
    INT DrawPrintTimeWatermark(const PagePlaceRecord& record);
    bool OpenExtraPage();
    void CloseExtraPage();
    INT AddHeaderFooterItem(CRenderSendData& packet);
    INT AddMarkingItems(CRenderSendData& packet);
    INT AddRenderBlockItem(CRenderSendData& packet);
    INT AddRenderDataItem(CRenderSendData& packet);
    bool RefusePrintHostJob();
    void ShowPrintHostRefusal();

    // Where the watermark comes from (null, the default: the job's settings).
    void SetWatermarkSource(IWatermarkSource* source) { watermarkSource_ = source; }
    CHeaderFooterJob* HeaderFooterJob() { return headerFooter_.get(); }
    const std::array<BYTE, kRenderBlockSize>& RenderBlock() const { return renderBlock_; }
    const std::vector<BYTE>& MarkingRenderData() const { return markingRenderData_; }
    const std::vector<BYTE>& RenderData() const { return renderData_; }

  protected:
    // The marking plug-in's handler for the printer and the model.
    virtual std::unique_ptr<CVtgHandler> CreateMarkingHandler();
    // The settings the print-time drawing reads (the job's model).
    virtual IDeviceModelMgr* PrintTimeModel() { return &model_; }

  private:
    CHeaderFooterJob& EnsureHeaderFooterJob();
    bool WatermarkSelected();

    std::unique_ptr<CHeaderFooterJob> headerFooter_;
    std::array<BYTE, kRenderBlockSize> renderBlock_{};
    std::vector<BYTE> markingRenderData_;  // 0x502E
    std::vector<BYTE> renderData_;         // 0x5034
    IWatermarkSource* watermarkSource_ = nullptr;
    bool extraPageOpen_ = false;  // between OpenExtraPage and CloseExtraPage
};

}  // namespace Qzpf
