/*
 * Carries a Unidrv job through its document events, drawing its print-time watermark, header and
 * footer and packing its data for the render side. The start events collect the document name and
 * the render side's blocks; BuildRenderSendData puts those blocks into one packet with the job's
 * own items. PageStep, run from the page-end and job-end events, asks the render side by escape
 * what to draw and may open one extra sheet. The header-and-footer job is shared by the events,
 * the packet and the page step.
 */
#include "config/printtime/doc_event_pclzlt.h"

#include <cstring>

#include "config/printtime/render_escapes.h"
#include "config/ui/controls/ctrl_base.h"
#include "config/watermarks/watermark_source.h"
#include "framework/constraints/cst_messages.h"
#include "framework/description/resource_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/devmode/vtg_handler.h"
#include "framework/devmode/vtg_info.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/data_mgr.h"
#include "framework/util/settings_queries.h"
#include "platform/base/lasterror.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/print_front.h"
#include "platform/user/messages.h"

namespace Qzpf {
namespace {

// The span views the caller's DWORD and copies nothing, so the variable must outlive every use of
// the span.
std::span<const BYTE> Word(const DWORD& value) {
    return {reinterpret_cast<const BYTE*>(&value), sizeof value};
}

}  // namespace

CDocEventPCLZLT::~CDocEventPCLZLT() = default;

void CDocEventPCLZLT::LocatePrivateDevmode() {
    SetPrivateBlock(FindPrivateDevmodeBytes(KeptBytes(), kCoreUnidrv));
}

// 0 also stands for a core part whose size could not be determined.
size_t CDocEventPCLZLT::GetCorePrivateSize(std::span<const BYTE> devmode) const {
    return GetCorePartSize(devmode, kCoreUnidrv).value_or(0);
}

DWORD CDocEventPCLZLT::GetRenderDevmodeCode() const {
    return kQzdmUnidrvDevmode;
}

// Call this instead of using headerFooter_ directly: an existing job is handed the model, the
// DEVMODE address and the size again, because the kept DEVMODE can be replaced between events and
// the old pointer would then be stale.
CHeaderFooterJob& CDocEventPCLZLT::EnsureHeaderFooterJob() {
    auto* devmode = reinterpret_cast<DEVMODEW*>(KeptBytes().data());
    const DWORD size = static_cast<DWORD>(KeptBytes().size());
    if (!headerFooter_)
        headerFooter_ = std::make_unique<CHeaderFooterJob>(PrintTimeModel(), description_, devmode,
                                                           size, printer_);
    else
        headerFooter_->Refresh(PrintTimeModel(), description_, devmode, size, printer_);
    headerFooter_->SetDc(dc_);
    return *headerFooter_;
}

// A watermark source, when there is one, decides alone; the model's settings count only without
// it.
bool CDocEventPCLZLT::WatermarkSelected() {
    if (watermarkSource_) return watermarkSource_->IsSelected();
    return IsWatermarkSelected(PrintTimeModel());
}

std::unique_ptr<CVtgHandler> CDocEventPCLZLT::CreateMarkingHandler() {
    return std::make_unique<CVtgHandler>(printer_, &model_);
}

// ---- events -------------------------------------------------------------------

INT CDocEventPCLZLT::OnResetDCPost(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) {
    const INT result = CDocEvent::OnResetDCPost(inputSize, input, outputSize, output);
    // Only a started job that already has a header-and-footer object sends its record again after
    // the reset. A refused escape turns the event into a failure, whatever the base handler
    // returned.
    if (JobStarted() && headerFooter_) {
        const HeaderFooterRecord& record = headerFooter_->Record();
        if (SendEscape(dc_, kEscapeHeaderFooter,
                       {reinterpret_cast<const BYTE*>(&record), sizeof record}, {}) <= 0)
            return DOCUMENTEVENT_FAILURE;
    }
    return result;
}

INT CDocEventPCLZLT::OnStartDoc(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) {
    const INT result = CDocEvent::OnStartDoc(inputSize, input, outputSize, output);
    CHeaderFooterJob& job = EnsureHeaderFooterJob();
    std::u16string name;
    // The input holds a pointer to the DOCINFOW, not the structure itself. A missing structure or
    // name leaves the text empty, which still replaces the previous document's name; a longer name
    // is cut to 260 units.
    if (input && inputSize >= sizeof(const DOCINFOW*)) {
        const DOCINFOW* info = nullptr;
        std::memcpy(&info, input, sizeof info);
        if (info && info->lpszDocName) name = std::u16string_view(info->lpszDocName).substr(0, 260);
    }
    job.SetDocumentName(name);
    // Cleared first, so that a failed escape leaves zeros and not the block of an earlier
    // document.
    renderBlock_.fill(0);
    SendEscape(dc_, kEscapeRenderBlock, {}, renderBlock_);
    return result;
}

INT CDocEventPCLZLT::OnStartDocPost(ULONG inputSize, LPVOID input, ULONG outputSize,
                                    LPVOID output) {
    // The render side's data of this document only: kept bytes of an earlier
    // document would go to the device with this one.
    markingRenderData_ = FetchRenderData(dc_, kEscapeMarkingData);
    renderData_ = FetchRenderData(dc_, kEscapeRenderData);
    const INT result = CDocEvent::OnStartDocPost(inputSize, input, outputSize, output);
    if (result == DOCUMENTEVENT_FAILURE) return result;
    // Asked only after the base handler succeeded; its own failure goes back without the refusal
    // message.
    if (RefusePrintHostJob()) {
        ShowPrintHostRefusal();
        return DOCUMENTEVENT_FAILURE;
    }
    return result;
}

INT CDocEventPCLZLT::OnEndPage(ULONG inputSize, LPVOID input, ULONG outputSize, LPVOID output) {
    CDocEvent::OnEndPage(inputSize, input, outputSize, output);
    // The extra page the job's last step opened on this DC ends inside that
    // step: a step of its own would draw the same sheet's drawing again.
    if (extraPageOpen_) return DOCUMENTEVENT_SUCCESS;
    FetchRenderSettings();
    return PageStep(0);
}

INT CDocEventPCLZLT::OnEndDoc(ULONG, LPVOID, ULONG, LPVOID) {
    // Without the render side's DEVMODE there is no job-end step, and the event counts as
    // successful.
    const INT result = renderDevmodeFetched_ ? PageStep(1) : DOCUMENTEVENT_SUCCESS;
    // A fax job of more sheets than the device sends at once: the direct-fax
    // program takes it over (a program that cannot start changes no result).
    if (FaxSheetLimitExceeded()) LaunchDirectFaxProgram();
    return result;
}

// ---- the page step --------------------------------------------------------------

INT CDocEventPCLZLT::PageStep(DWORD endOfJob) {
    PagePlaceRecord record{};
    if (!dc_) return DOCUMENTEVENT_FAILURE;
    // An escape that is refused or unsupported means nothing to draw, not an error.
    if (SendEscape(dc_, kEscapePagePlace, Word(endOfJob),
                   {reinterpret_cast<BYTE*>(&record), sizeof record}) <= 0)
        return DOCUMENTEVENT_SUCCESS;
    INT result = DOCUMENTEVENT_SUCCESS;
    bool extraPage = false;
    if (WatermarkSelected()) {
        if (record.drawWatermark != 0) result = DrawPrintTimeWatermark(record);
        if (record.drawAtJobEnd != 0) {
            // At a page's end the sheet is still open and takes the drawing directly; at the job's
            // end a sheet must be opened first.
            if (endOfJob) {
                if (!OpenExtraPage()) {
                    // StartPage has already run when the escape fails, so the page is closed here
                    // too.
                    CloseExtraPage();
                    return result;
                }
                extraPage = true;
            }
            result = DrawPrintTimeWatermark(record);
        }
    }
    if (record.drawHeaderFooter != 0) {
        CHeaderFooterJob& job = EnsureHeaderFooterJob();
        if (endOfJob && !extraPage) {
            if (!OpenExtraPage()) {
                CloseExtraPage();
                return result;
            }
            extraPage = true;
        }
        result = job.DrawPage(dc_, record, endOfJob);
    }
    if (extraPage) CloseExtraPage();
    return result;
}

INT CDocEventPCLZLT::DrawPrintTimeWatermark(const PagePlaceRecord& record) {
    const DWORD on = 1, off = 0;
    DWORD answer = 0;
    std::span<BYTE> out{reinterpret_cast<BYTE*>(&answer), sizeof answer};
    if (SendEscape(dc_, kEscapeDrawingBracket, Word(on), out) <= 0) {
        // The closing call is sent even though the opening one failed, so the bracket is not left
        // open.
        SendEscape(dc_, kEscapeDrawingBracket, Word(off), out);
        return DOCUMENTEVENT_FAILURE;
    }
    auto* devmode = reinterpret_cast<DEVMODEW*>(KeptBytes().data());
    const DWORD size = static_cast<DWORD>(KeptBytes().size());
    // A kept DEVMODE shorter than DEVMODEW is passed as null, since its later fields would lie
    // beyond the kept bytes.
    CGdiWatermarkJob job(PrintTimeModel(), size >= sizeof(DEVMODEW) ? devmode : nullptr, size, dc_,
                         watermarkSource_);
    const bool drawn = job.Draw(record);
    const bool closed = SendEscape(dc_, kEscapeDrawingBracket, Word(off), out) > 0;
    return drawn && closed ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
}

bool CDocEventPCLZLT::OpenExtraPage() {
    // Set before StartPage, so that events raised by the extra page already see it.
    extraPageOpen_ = true;
    StartPage(dc_);
    const DWORD on = 1;
    return SendEscape(dc_, kEscapeExtraPage, Word(on), {}) > 0;
}

void CDocEventPCLZLT::CloseExtraPage() {
    // EndPage comes before the flag is cleared: OnEndPage must still find it set, or it would
    // start another page step inside this one.
    EndPage(dc_);
    extraPageOpen_ = false;
    const DWORD off = 0;
    SendEscape(dc_, kEscapeExtraPage, Word(off), {});
}

// ---- the render data packet ----------------------------------------------------------

INT CDocEventPCLZLT::BuildRenderSendData() {
    CRenderSendData packet;
    AddJobInfoItem(packet);
    AddExternalPrinterDataItem(packet);
    AddFaxCoverSheetItem(packet);
    AddHeaderFooterItem(packet);
    // A marking failure does not stop the packet: the remaining items are added and it is sent,
    // but the failure then outranks the send result.
    const INT marking = AddMarkingItems(packet);
    AddRenderBlockItem(packet);
    AddRenderDataItem(packet);
    const INT sent = SendRenderSendData(packet);
    if (marking == DOCUMENTEVENT_FAILURE) return DOCUMENTEVENT_FAILURE;
    return sent;
}

INT CDocEventPCLZLT::AddHeaderFooterItem(CRenderSendData& packet) {
    CHeaderFooterJob& job = EnsureHeaderFooterJob();
    // The record must be built before its bytes are added below.
    job.BuildJobStartRecord();
    packet.AddItem(kItemHeaderFooter, sizeof(HeaderFooterRecord),
                   reinterpret_cast<const BYTE*>(&job.Record()));
    return DOCUMENTEVENT_SUCCESS;
}

INT CDocEventPCLZLT::AddMarkingItems(CRenderSendData& packet) {
    std::unique_ptr<CVtgHandler> handler = CreateMarkingHandler();
    std::string veritaging;
    model_.GetOption("Veritaging", veritaging);
    const bool wanted = !markingRenderData_.empty() || veritaging == "On";
    std::vector<BYTE> marking;
    if (wanted) {
        if (CVtgInfo* info = model_.GetVtgInfo()) marking = info->GetBlock();
        // The model's own block comes first; the render side's data serves only when that block is
        // missing or empty.
        if (marking.empty()) marking = markingRenderData_;
    }
    const bool available = handler && handler->IsInteractionEnabled();
    LONG value = 0;
    // The count runs even with no marking bytes, and a false answer ends as a cancelled print.
    if (available && !handler->CountOutputs(marking, markingRenderData_, &value)) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return DOCUMENTEVENT_FAILURE;
    }
    if (!marking.empty() && available) {
        packet.AddItem(kItemMarkingData, static_cast<DWORD>(marking.size()), marking.data());
        if (!markingRenderData_.empty())
            packet.AddItem(kItemMarkingRenderData, static_cast<DWORD>(markingRenderData_.size()),
                           markingRenderData_.data());
        // The count travels as the second value: 3 outputs give {1, 3}.
        const DWORD result[2] = {1, static_cast<DWORD>(value)};
        packet.AddItem(kItemMarkingResult, sizeof result, reinterpret_cast<const BYTE*>(result));
    }
    return DOCUMENTEVENT_SUCCESS;
}

INT CDocEventPCLZLT::AddRenderBlockItem(CRenderSendData& packet) {
    packet.AddItem(kItemRenderBlock, static_cast<DWORD>(renderBlock_.size()), renderBlock_.data());
    return DOCUMENTEVENT_SUCCESS;
}

INT CDocEventPCLZLT::AddRenderDataItem(CRenderSendData& packet) {
    if (!renderData_.empty())
        packet.AddItem(kItemRenderData, static_cast<DWORD>(renderData_.size()), renderData_.data());
    return DOCUMENTEVENT_SUCCESS;
}

// ---- the print host -------------------------------------------------------------------

bool CDocEventPCLZLT::RefusePrintHostJob() {
    if (!IsPrintHost() || ExchangeState() == kExchangeRenderWaits) return false;
    if (IsAnyHeaderFooterItemOn(PrintTimeModel()) || WatermarkSelected()) return true;
    if (IsFeatureOptionEqual("PDLKind", "ZLT") && IsFeatureOptionEqual("Veritaging", "On")) {
        std::unique_ptr<CVtgHandler> handler = CreateMarkingHandler();
        if (handler && handler->IsInteractionEnabled()) return true;
        // With no interaction possible the job is let through, but with the option switched off in
        // the model, so later readers see "Off".
        model_.SetOption("Veritaging", "Off");
    }
    return false;
}

void CDocEventPCLZLT::ShowPrintHostRefusal() {
    CDataMgr data;
    data.SetDeviceModelMgr(&model_);
    data.SetPlugInDescription(description_);
    // Declared outside the block because data holds only the raw pointer, which must stay valid
    // until Show returns.
    std::unique_ptr<CResourceHandler> resources;
    if (description_) {
        resources = std::make_unique<CResourceHandler>(description_->GetDirectory());
        data.SetResourceHandler(resources.get());
    }
    CCstMessage_111(&data, StringDlls(&data), GetActiveWindow()).Show();
}

}  // namespace Qzpf
