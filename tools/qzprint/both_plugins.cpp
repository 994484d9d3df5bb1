/*
 * Runs one print job on a GDI printer DC, records what passes between its two sides, and turns the
 * record into text. PrintThroughBothPlugins installs a sink factory and an event observer, then
 * drives the DC from CreateDCW to DeleteDC; meanwhile RecordingSink and the observer append to the
 * same BothPluginsRun. Both callbacks have to be in place before the DC is made and stay until it
 * is deleted. ListTranscript and ListPacket work on the kept data alone and need no DC.
 */
#include "tools/qzprint/both_plugins.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/jobheader/job_info_record.h"
#include "framework/jobheader/render_send_data.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/print_front.h"
#include "testing/escape_sink.h"
#include "tools/common/text_out.h"

namespace qzprint {
namespace {

// The input of this escape is the render data packet, which RecordingSink::Escape also keeps apart
// in run.packet for ListPacket.
constexpr int kEscapeQZDj = 0x515A446A;

const char* EventName(INT event) {
    // Indexed by the DOCUMENTEVENT number, so the order is fixed: 1 is CREATEDCPRE, 14 is
    // QUERYFILTER. The empty slot 0 only shifts the rest into place; 0, negative numbers and 15
    // upwards give "?".
    static const char* const kNames[] = {
        "",         "CREATEDCPRE", "CREATEDCPOST", "RESETDCPRE",   "RESETDCPOST",
        "STARTDOC", "STARTPAGE",   "ENDPAGE",      "ENDDOC",       "ABORTDOC",
        "DELETEDC", "ESCAPE",      "ENDDOCPOST",   "STARTDOCPOST", "QUERYFILTER"};
    return event > 0 && event < static_cast<INT>(std::size(kNames)) ? kNames[event] : "?";
}

// The DC's driver part, seen from outside: every escape is kept with its
// bytes; the document calls go through.
class RecordingSink final : public qz::PrinterDcSink {
  public:
    // Takes over the real driver part but only refers to the run, which therefore has to outlive
    // the sink.
    RecordingSink(std::unique_ptr<qz::PrinterDcSink> inner, BothPluginsRun& run)
        : inner_(std::move(inner)), run_(run) {}

    int Escape(int escape, std::span<const BYTE> input, std::span<BYTE> output) override {
        // The inner call comes first, so that the output copied below holds what the render side
        // wrote. The whole output span is copied whatever the answer was, also after a failure.
        const int answer = inner_->Escape(escape, input, output);
        EscapeSeen seen{qztest::EscapeName(escape, input),
                        std::vector<BYTE>(input.begin(), input.end()), output.size(), answer,
                        std::vector<BYTE>(output.begin(), output.end())};
        // The packet is copied before seen is moved into the list; after the move its input could
        // no longer be relied on.
        if (escape == kEscapeQZDj) run_.packet = seen.input;
        run_.escapes.push_back(std::move(seen));
        return answer;
    }
    bool StartDoc(DWORD jobId, const DOCINFOW& info) override {
        return inner_->StartDoc(jobId, info);
    }
    bool StartPage() override { return inner_->StartPage(); }
    bool EndPage() override { return inner_->EndPage(); }
    bool EndDoc() override { return inner_->EndDoc(); }
    void AbortDoc() override { inner_->AbortDoc(); }
    bool ResetDC(std::span<const BYTE> devmode) override { return inner_->ResetDC(devmode); }
    bool Drawing(const qz::PrinterDrawing& drawing) override { return inner_->Drawing(drawing); }

    // Gives the page drawer direct access to the driver part, so escapes it sends this way do not
    // mix with the recorded ones.
    qz::PrinterDcSink& Inner() { return *inner_; }

  private:
    std::unique_ptr<qz::PrinterDcSink> inner_;
    BothPluginsRun& run_;
};

// Sixteen bytes to a line, each line with the indent and a line end: 18 bytes give a line of 16
// and a line of 2, and no bytes give an empty string. The cell holds a blank, two digits and the
// NUL.
std::string Hex(std::span<const BYTE> bytes, const char* indent) {
    std::string out;
    char cell[4];
    for (size_t at = 0; at < bytes.size(); at += 16) {
        out += indent;
        for (size_t i = at; i < std::min(bytes.size(), at + 16); ++i) {
            std::snprintf(cell, sizeof cell, i == at ? "%02X" : " %02X", bytes[i]);
            out += cell;
        }
        out += "\n";
    }
    return out;
}

const char* ItemName(DWORD id) {
    switch (id) {
        case Qzpf::kItemJobInfo:
            return "job information";
        case Qzpf::kItemExternalPrinterData:
            return "external printer data";
        case Qzpf::kItemFaxCoverSheet:
            return "fax cover sheet";
        case Qzpf::kItemHeaderFooter:
            return "header and footer";
        case Qzpf::kItemMarkingData:
            return "marking settings";
        case Qzpf::kItemMarkingRenderData:
            return "marking data";
        case Qzpf::kItemMarkingResult:
            return "marking module";
        case Qzpf::kItemRenderBlock:
            return "render block";
        case Qzpf::kItemRenderData:
            return "render data";
        default:
            return "unknown item";
    }
}

std::string JobInformation(std::span<const BYTE> blob) {
    // A blob the record class refuses is still shown, as a hex dump, so nothing in the packet is
    // lost from the listing.
    Qzpf::CJobInfoRecord record;
    if (!record.Deserialize(blob))
        return "    (not a job-information record)\n" + Hex(blob, "    ");
    std::string out;
    for (int index = 1; index <= Qzpf::CJobInfoRecord::kLastEntry; ++index) {
        if (!record.IsPresent(index)) continue;
        const DWORD size = record.GetSize(index);
        const char* text = record.GetString(index);
        // The kind of an entry is judged from its text and size, and the order of the tests
        // matters: a non-empty text wins over the numeric sizes. With an empty text, size 1 prints
        // "", 2 and 4 print a number, and 12 prints "12 bytes".
        std::string value;
        if (text[0] || size == 1)  // a text (an empty one has only its NUL)
            value = "\"" + qztools::Printable(text) + "\"";
        else if (size == 2)
            value = std::to_string(record.GetShort(index));
        else if (size == 4)
            value = std::to_string(record.GetInt(index));
        else
            value = std::to_string(size) + " bytes";
        out += "    entry " + std::to_string(index) + ": " + value + "\n";
    }
    return out;
}

// Reads NUL-terminated strings in pairs, name then value, up to an empty name or the end of the
// data. The bytes 41 00 31 00 00 give "A=1": the name leaves at on 2, the value on 4, and the
// empty name found there ends the list.
std::string ExternalPrinterData(std::span<const BYTE> data) {
    std::string out;
    size_t at = 0;
    auto next = [&](std::string& text) {
        // The search covers only the bytes left, so a string without its NUL is reported as
        // missing instead of being read past the end.
        const BYTE* end =
            static_cast<const BYTE*>(std::memchr(data.data() + at, 0, data.size() - at));
        if (!end) return false;
        text.assign(reinterpret_cast<const char*>(data.data() + at),
                    static_cast<size_t>(end - (data.data() + at)));
        at = static_cast<size_t>(end - data.data()) + 1;
        return true;
    };
    std::string name, value;
    // A line is added only when both halves were read: a last name without a complete value is
    // dropped, while an empty value is kept as "name=".
    while (at < data.size() && next(name) && !name.empty() && next(value))
        out += "    " + qztools::Printable(name) + "=" + qztools::Printable(value) + "\n";
    return out;
}

}  // namespace

BothPluginsRun PrintThroughBothPlugins(const Printing& printing, const DriverPartFactory& factory,
                                       const PageDrawer& draw) {
    BothPluginsRun run;
    // Not an owner: it points to the sink handed out by the factory below, and staying null shows
    // that the DC got no driver part.
    RecordingSink* sink = nullptr;
    qz::SetPrinterCore(printing.printer,
                       printing.postScript ? qz::PrinterCore::PostScript : qz::PrinterCore::Unidrv);
    qz::SetPrinterDcSinkFactory(
        [&](const qz::PrinterDcInfo& info) -> std::unique_ptr<qz::PrinterDcSink> {
            std::unique_ptr<qz::PrinterDcSink> inner = factory(info, run.error);
            // The factory has put its reason into run.error by now; it is kept further down in
            // preference to the general message.
            if (!inner) return nullptr;
            auto made = std::make_unique<RecordingSink>(std::move(inner), run);
            // The application's DC is made first; a DC the plug-in makes for
            // itself meanwhile (the PostScript watermark's drawing) is not it.
            if (sink == nullptr) sink = made.get();
            return made;
        });
    HDC dc = nullptr;
    qz::SetDocumentEventObserver([&](HDC eventDc, INT event, INT result) {
        // Inside CreateDCW the handle is not known yet and dc is still null, so events are taken
        // from whichever DC raises them. Afterwards only those of the application's DC count.
        if (dc != nullptr && eventDc != dc) return;
        run.events.push_back(std::string(EventName(event)) + " " + std::to_string(result));
    });

    const auto* devmode = printing.devmode.empty()
                              ? nullptr
                              : reinterpret_cast<const DEVMODEW*>(printing.devmode.data());
    dc = CreateDCW(u"WINSPOOL", printing.printer.c_str(), nullptr, devmode);
    if (dc && printing.recordDrawing) qz::StartDcRecording(dc);
    if (!dc) {
        run.error = "the printer's device context cannot be made";
    } else if (!sink) {
        if (run.error.empty()) run.error = "the device context has no driver part";
    } else {
        DOCINFOW info{sizeof(DOCINFOW), printing.document.c_str(), nullptr, nullptr, 0};
        run.jobId = StartDocW(dc, &info);
        if (run.jobId > 0) {
            // Turns false at the first page call that fails and stays so; the remaining pages are
            // still run.
            bool pages = true;
            for (int page = 0; page < printing.pages; ++page) {
                // The page counter starts at 0 and resetAt at 1: a resetAt of 2 matches when page
                // is 1, between the first EndPage and the second StartPage. A value of 0 or beyond
                // the last page matches nothing and leaves run.reset true.
                if (page + 1 == printing.resetAt) {
                    const std::vector<BYTE> current = qz::GetPrinterDcDevmode(dc);
                    // ResetDCW returns the same handle on success and null on failure. An empty
                    // DEVMODE counts as a failed reset without the call being made.
                    run.reset =
                        !current.empty() &&
                        ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(current.data())) == dc;
                }
                // The call stands before the && so that an earlier failure cannot skip it; EndPage
                // and EndDoc are written the same way.
                pages = StartPage(dc) > 0 && pages;
                if (draw) draw(sink->Inner(), page);
                pages = EndPage(dc) > 0 && pages;
            }
            // After an abort, run.ended stays false; after EndDoc it is true only if the page
            // calls succeeded too.
            if (printing.abort)
                AbortDoc(dc);
            else
                run.ended = EndDoc(dc) > 0 && pages;
        } else if (run.error.empty()) {
            run.error = "StartDoc failed";
        }
    }
    // The record belongs to a live DC, so it is taken out before DeleteDC.
    if (dc && printing.recordDrawing) {
        run.drawing = qz::TakeDcRecord(dc);
        qz::StopDcRecording(dc);
    }
    // The observer is still installed here, so events raised by the deletion reach the transcript.
    if (dc) DeleteDC(dc);
    // Both callbacks hold references to locals of this function and must be removed before it
    // returns.
    qz::SetDocumentEventObserver({});
    qz::SetPrinterDcSinkFactory({});
    return run;
}

std::string ListTranscript(const BothPluginsRun& run) {
    std::string out = "Document events\n";
    for (const std::string& event : run.events) {
        // The answer is a number without blanks, so the last blank splits the entry: "STARTDOC 1"
        // becomes "STARTDOC" and "1".
        const size_t blank = event.rfind(' ');
        out += "  " + event.substr(0, blank) + " -> " + event.substr(blank + 1) + "\n";
    }
    out += "Escapes\n";
    for (const EscapeSeen& e : run.escapes) {
        out += "  " + e.name + ": in " + std::to_string(e.input.size()) + ", out " +
               std::to_string(e.outputSize) + " -> " + std::to_string(e.answer) + "\n";
    }
    return out;
}

// Read as the render plug-in reads it.
std::string ListPacket(std::span<const BYTE> packet) {
    Qzpf::CRenderPacketReader reader(packet);
    std::vector<Qzpf::RenderPacketItem> items;
    Qzpf::RenderPacketItem item;
    // A step of 1 means an item was read, 0 the regular end, anything else an unreadable place.
    // Items read before such a place are still listed: two good ones and then a bad one give "2
    // item(s), then not readable".
    int step = reader.HeaderValid() ? 1 : -1;
    while (step == 1 && (step = reader.Next(item)) == 1) items.push_back(item);
    std::string out = "Packet of " + std::to_string(packet.size()) + " bytes, " +
                      std::to_string(items.size()) + " item(s)" +
                      (step == 0 ? "" : ", then not readable") + "\n";
    for (const Qzpf::RenderPacketItem& read : items) {
        out += "  item " + std::to_string(read.id) + " (" + ItemName(read.id) + "), " +
               std::to_string(read.data.size()) + " bytes\n";
        if (read.id == Qzpf::kItemJobInfo)
            out += JobInformation(read.data);
        else if (read.id == Qzpf::kItemExternalPrinterData)
            out += ExternalPrinterData(read.data);
        else
            out += Hex(read.data, "    ");
    }
    return out;
}

}  // namespace qzprint
