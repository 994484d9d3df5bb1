// The Unidrv document-event object's page step and packet items against a
// scripted render side, on a printer DC whose calls are recorded.
#include "config/printtime/doc_event_pclzlt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/printtime/render_escapes.h"
#include "config/printtime/testing/packet_reader.h"
#include "config/testing/config_fixture.h"
#include "config/watermarks/testing/fake_watermark_source.h"
#include "framework/devmode/vtg_handler.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/print_front.h"
#include "testing/escape_sink.h"

namespace doc_event_pclzlt_test {

// The event object with its print-time settings and marking plug-in chosen.
class TestEvent : public Qzpf::CDocEventPCLZLT {
  public:
    // The model is borrowed, not owned: the fixture's model_ must outlive the event.
    TestEvent(HANDLE printer, qztest::FakeDeviceModelMgr* model)
        : CDocEventPCLZLT(printer), settings_(model) {}
    // Puts the DC straight into the base's dc_, as these tests call PageStep and OnStartDoc
    // directly and no document event hands one over. Without a DC the page step gives -1.
    void SetDc(HDC dc) { dc_ = dc; }

  protected:
    // Sends the print-time drawing to the fake settings instead of the object's own model_, which
    // these tests never bind to a printer's data.
    Qzpf::IDeviceModelMgr* PrintTimeModel() override { return settings_; }

  private:
    qztest::FakeDeviceModelMgr* settings_;
};

// Each test starts with a job and a page already open on a printer DC. The render side is one
// callback that reads the fields at the end of this class when an escape arrives, so a test
// changes an answer by setting a field before it calls Step, without touching the script.
class PageStepTest : public qztest::ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        script_ = std::make_shared<qztest::EscapeScript>();
        // The scripted render side is in place before the DC exists and is removed only after
        // DeleteDC, so escapes raised while the DC is created or torn down meet it too.
        sinks_.emplace(script_);
        qz::SetPrinterCore(qztest::kConfigPrinter, qz::PrinterCore::Unidrv);
        dc_ = CreateDCW(u"WINSPOOL", qztest::kConfigPrinter, nullptr, nullptr);
        ASSERT_NE(dc_, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"Plan", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc_, &info), 0);
        ASSERT_GT(StartPage(dc_), 0);
        // The page number is the one header and footer item switched on, so a drawn header and
        // footer shows up as a single TextOutW. The watermark option can stay at None because the
        // tests hand the event a watermark source of their own.
        model_.options = {{"WatermarkOptions", "None"},  {"wmPosition", "Center"},
                          {"wmBorder", "Off"},           {"wmAngle", "0"},
                          {"HFPageNumberToPrint", "On"}, {"HFPageNumberPosition", "Bottom"},
                          {"HFFontSize", "10"},          {"HFFontColor", "Black"},
                          {"PageLayout", "Normal"},      {"MultipleUp", "None"}};
        // Captures the fixture by pointer and reads its fields at call time. A number is the
        // escape's result; nullopt at the end leaves the escape to the script's normal handling.
        script_->override = [this](int escape, std::span<const BYTE> input,
                                   std::span<BYTE> out) -> std::optional<int> {
            switch (escape) {
                case Qzpf::kEscapePagePlace:
                    // Only the step under test is answered (the DC's own
                    // plug-in steps at the extra page's EndPage too).
                    if (!pageAnswer_ || out.size() != sizeof place_ || input.size() != 4 ||
                        input[0] != currentEnd_)
                        return 0;
                    std::memcpy(out.data(), &place_, sizeof place_);
                    return 1;
                case Qzpf::kEscapeDrawingBracket:
                    // Only the opening {1} can be refused. The closing {0} always succeeds, so a
                    // test of a refused bracket still sees the close as an ordinary call.
                    return input.size() == 4 && input[0] == 1 ? openBracketAnswer_ : 1;
                case Qzpf::kEscapeHeaderBracket:
                case Qzpf::kEscapePaperOffset:
                    return 1;
                case Qzpf::kEscapeExtraPage:
                    // One answer serves both {1} and {0}, so a refused extra page is refused at
                    // its closing as well.
                    return extraPageAnswer_;
                case Qzpf::kEscapeGetHeaderFooter:
                    // The buffer must be exactly one record long; with another size, or with no
                    // record set, the escape counts as unanswered.
                    if (!renderRecord_ || out.size() != sizeof(Qzpf::HeaderFooterRecord)) return 0;
                    std::memcpy(out.data(), &*renderRecord_, out.size());
                    return 1;
                default:
                    return std::nullopt;
            }
        };
        // The other elements stay 0 from the initialiser, the three draw words among them, so
        // nothing is drawn until a test switches a word on.
        place_.page[2] = place_.sheet[2] = 4960;
        place_.page[3] = place_.sheet[3] = 7016;
    }
    void TearDown() override {
        // The page is still open here, so the job is aborted rather than ended, and the DC is
        // deleted before the sinks that serve it.
        qz::StopDcRecording(dc_);
        AbortDoc(dc_);
        DeleteDC(dc_);
        sinks_.reset();
        ConfigTest::TearDown();
    }

    // The step's calls: page calls, escapes by number and input, text and
    // bracket of the state.
    std::vector<std::string> Step(TestEvent& event, DWORD endOfJob, INT* result) {
        // Recording starts here, after the fixture's own StartDocW and StartPage, so a StartPage
        // in the result can only come from the step.
        qz::StartDcRecording(dc_);
        *result = event.PageStep(endOfJob);
        std::vector<std::string> out;
        // Taking the record also keeps the calls in order, which is what the expected lists
        // compare. The plug-in's own escapes are recognised by their number without its low byte,
        // so the whole family is skipped.
        for (const qz::DcCall& call : qz::TakeDcRecord(dc_)) {
            // The QZD escapes are the DC's own plug-in's (at the extra page's EndPage).
            if (call.name == "ExtEscape" && (call.args[0] >> 8) == 0x515A44) continue;
            if (call.name == "ExtEscape") {
                char head[32];
                std::snprintf(head, sizeof head, "0x%04llx",
                              static_cast<unsigned long long>(call.args[0]));
                std::string line = head;
                // Only the first byte of a four-byte input is shown. That is enough for the flags
                // used here: a little-endian DWORD 1 becomes "{1}". Escapes with input of another
                // size, such as 0x5006, appear by number alone.
                if (call.data.size() == 4) line += " {" + std::to_string(call.data[0]) + "}";
                out.push_back(line);
            } else if (call.name == "StartPage" || call.name == "EndPage" ||
                       call.name == "TextOutW" || call.name == "SaveDC" ||
                       call.name == "RestoreDC") {
                // Other GDI calls, such as font or colour selection, are left out, so the expected
                // lists do not depend on them.
                out.push_back(call.name == "TextOutW" ? "TextOutW " + qz::ToUtf8(call.text)
                                                      : call.name);
            }
        }
        qz::StopDcRecording(dc_);
        return out;
    }

    std::shared_ptr<qztest::EscapeScript> script_;
    std::optional<qztest::ScopedEscapeSinks> sinks_;
    HDC dc_ = nullptr;
    qztest::FakeDeviceModelMgr model_;
    Qzpf::PagePlaceRecord place_{};
    // False leaves 0x5001 unanswered, so the step gets no place record.
    bool pageAnswer_ = true;
    // Must equal the endOfJob value given to Step, or the step's own 0x5001 goes unanswered too.
    DWORD currentEnd_ = 0;
    int extraPageAnswer_ = 1;
    int openBracketAnswer_ = 1;  // 0x5003 {1}
    // Empty means that the render side has no header and footer record to give.
    std::optional<Qzpf::HeaderFooterRecord> renderRecord_;
};

TEST_F(PageStepTest, RecordedCallsAndEscapesForATableOfSettings) {
    Qzpf::HeaderFooterRecord render{};
    render.active = 1;
    // Every item is first marked as not printed; otherwise the zeros of the fresh record would
    // stand as positions for the items the test does not use.
    std::fill(std::begin(render.positions), std::end(render.positions), Qzpf::kHfNotPrinted);
    render.positions[Qzpf::kHfPageNumber] = 0x0203;
    // Appears in the drawn text: the expected call is "TextOutW Page 3".
    render.pageNumber = 3;
    struct Case {
        const char* what;
        bool watermark;
        DWORD words[3];  // offsets 0, 4, 8 of the answer
        DWORD endOfJob;
        bool pageAnswer;
        int extraPage;
        INT result;
        std::vector<std::string> calls;
    };
    // The drawing state is saved and restored inside the escape bracket, so the closing 0x5003 {0}
    // comes last.
    const std::vector<std::string> mark = {"0x5003 {1}", "SaveDC", "TextOutW MARK", "RestoreDC",
                                           "0x5003 {0}"};
    // The record is fetched with 0x5006 before the 0x5008 bracket opens, and the paper offset
    // 0x5004 is asked for inside the saved state, before the text.
    const std::vector<std::string> header = {"0x5006",          "0x5008 {1}", "SaveDC",    "0x5004",
                                             "TextOutW Page 3", "RestoreDC",  "0x5008 {0}"};
    // The DC's own plug-in steps at the extra page's EndPage: its 0x5001 {0}
    // goes unanswered here.
    const std::vector<std::string> close = {"0x5001 {0}", "EndPage", "0x5044 {0}"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // At the end of the job the first word alone brings the watermark, on an extra page, though
    // the second word is 0. A refused extra page draws nothing, but its StartPage is still paired
    // with EndPage and 0x5044 {0}, and the step still gives 1. A watermark word without a selected
    // watermark opens no bracket.
    const std::vector<Case> cases = {
        {"nothing to draw", true, {0, 0, 0}, 0, true, 1, 1, {"0x5001 {0}"}},
        {"no answer", true, {1, 1, 1}, 1, false, 1, 1, {"0x5001 {1}"}},
        {"the page's watermark", true, {0, 1, 0}, 0, true, 1, 1, join({{"0x5001 {0}"}, mark})},
        {"no watermark selected", false, {1, 1, 0}, 0, true, 1, 1, {"0x5001 {0}"}},
        {"header and footer", false, {0, 0, 1}, 0, true, 1, 1, join({{"0x5001 {0}"}, header})},
        {"a watermark page at the end",
         true,
         {1, 0, 0},
         1,
         true,
         1,
         1,
         join({{"0x5001 {1}", "StartPage", "0x5044 {1}"}, mark, close})},
        {"one extra page for both",
         true,
         {1, 0, 1},
         1,
         true,
         1,
         1,
         join({{"0x5001 {1}", "StartPage", "0x5044 {1}"}, mark, header, close})},
        {"the extra page refused",
         true,
         {1, 0, 1},
         1,
         true,
         0,
         1,
         join({{"0x5001 {1}", "StartPage", "0x5044 {1}"}, close})},
    };
    for (const Case& c : cases) {
        qztest::FakeWatermarkSource source;
        // A source that was never set stands for a job with no watermark selected.
        if (c.watermark) source.Set(qztest::TextWatermark(u"MARK"));
        // A new object for each case, so no extra-page state or header and footer job carries over
        // from the case before.
        TestEvent event(printer_, &model_);
        event.SetWatermarkSource(&source);
        event.SetDc(dc_);
        const std::vector<BYTE> dm = qz::GetPrinterDcDevmode(dc_);
        ASSERT_GT(event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size(), false),
                  0u);
        // The three words go in by their offsets. {1, 0, 1} with endOfJob 1 therefore asks for the
        // watermark and the header and footer at the job's end, which share one extra page.
        place_.drawAtJobEnd = c.words[0];
        place_.drawWatermark = c.words[1];
        place_.drawHeaderFooter = c.words[2];
        pageAnswer_ = c.pageAnswer;
        extraPageAnswer_ = c.extraPage;
        renderRecord_ = render;
        // In the job-end cases this is 1, so the 0x5001 {0} that the DC's own plug-in sends at the
        // extra page's EndPage gets no answer and adds no drawing to the list.
        currentEnd_ = c.endOfJob;
        INT result = 0;
        std::vector<std::string> calls = Step(event, c.endOfJob, &result);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// A kept DEVMODE of the public part alone still carries the resolution the
// watermark is drawn at.
TEST_F(PageStepTest, AWatermarkIsDrawnWithAPublicDevmodeAlone) {
    qztest::FakeWatermarkSource source(qztest::TextWatermark(u"MARK"));
    TestEvent event(printer_, &model_);
    event.SetWatermarkSource(&source);
    event.SetDc(dc_);
    std::vector<BYTE> dm = qz::GetPrinterDcDevmode(dc_);
    dm.resize(sizeof(DEVMODEW));
    // After the cut the header would still count private bytes that the buffer no longer holds, so
    // the size it claims has to be cleared to match.
    reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra = 0;
    ASSERT_EQ(event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size(), false),
              sizeof(DEVMODEW));
    place_ = {};
    place_.page[2] = place_.sheet[2] = 4960;
    place_.page[3] = place_.sheet[3] = 7016;
    place_.drawWatermark = 1;
    INT result = 0;
    const std::vector<std::string> calls = Step(event, 0, &result);
    EXPECT_EQ(result, 1);
    // Looks only for the text; the full order of calls is checked by the table test above.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "TextOutW MARK"), calls.end());
}

// A watermark the step cannot draw (its settings do not read, or the
// render side refuses the drawing's bracket) fails the page's step; the
// bracket is closed either way.
TEST_F(PageStepTest, AWatermarkThatIsNotDrawnFailsTheStepAndClosesItsBracket) {
    struct Case {
        const char* what;
        bool readable;
        int open;
        std::vector<std::string> calls;
    };
    // In both failing cases 0x5003 {1} has already gone out before the failure shows, so {0} must
    // follow. SaveDC is missing there because the step gives up before it touches the DC's state.
    const Case cases[] = {
        {"drawn",
         true,
         1,
         {"0x5001 {0}", "0x5003 {1}", "SaveDC", "TextOutW MARK", "RestoreDC", "0x5003 {0}"}},
        {"settings that do not read", false, 1, {"0x5001 {0}", "0x5003 {1}", "0x5003 {0}"}},
        {"the bracket refused", true, 0, {"0x5001 {0}", "0x5003 {1}", "0x5003 {0}"}},
    };
    for (const Case& c : cases) {
        qztest::FakeWatermarkSource source(qztest::TextWatermark(u"MARK"));
        // The watermark still counts as selected, so the step opens the bracket; the failure comes
        // when its settings are read.
        if (!c.readable) source.SetUnreadable();
        TestEvent event(printer_, &model_);
        event.SetWatermarkSource(&source);
        event.SetDc(dc_);
        const std::vector<BYTE> dm = qz::GetPrinterDcDevmode(dc_);
        ASSERT_GT(event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size(), false),
                  0u);
        place_.drawWatermark = 1;
        openBracketAnswer_ = c.open;
        INT result = 0;
        EXPECT_EQ(Step(event, 0, &result), c.calls) << c.what;
        // The expected result follows from the length of the list: the drawn case has six calls
        // and gives 1, the two failing ones have three and give -1.
        EXPECT_EQ(result, c.calls.size() > 3 ? 1 : -1) << c.what;
    }
}

// STARTDOC keeps the document's name for the header and footer: cut to 260
// characters, empty when the application gives none.
TEST_F(PageStepTest, TheDocumentsNameAtItsStartIsKeptCut) {
    // 300 characters, so that 40 must be cut to reach the limit of 260.
    const std::u16string longName(300, u'n');
    struct Case {
        const char16_t* name;
        bool docInfo;
        std::u16string kept;
    };
    const Case cases[] = {
        {u"Plan", true, u"Plan"},
        {longName.c_str(), true, longName.substr(0, 260)},
        {nullptr, true, u""},
        {nullptr, false, u""},
    };
    for (const Case& c : cases) {
        TestEvent event(printer_, &model_);
        event.SetDc(dc_);
        const std::vector<BYTE> dm = qz::GetPrinterDcDevmode(dc_);
        ASSERT_GT(event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size(), false),
                  0u);
        DOCINFOW info{sizeof(DOCINFOW), c.name, nullptr, nullptr, 0};
        // STARTDOC's input is the address of a pointer to the DOCINFOW, not the structure itself.
        // The last case thus passes valid input that holds a null pointer.
        const DOCINFOW* given = c.docInfo ? &info : nullptr;
        event.OnStartDoc(sizeof given, &given, 0, nullptr);
        // The start of the document has to create the header and footer job itself, since no page
        // step has run yet.
        ASSERT_NE(event.HeaderFooterJob(), nullptr);
        EXPECT_EQ(event.HeaderFooterJob()->DocumentName(), c.kept);
    }
}

// Whatever the render side answers to 0x5001 and 0x5006, the step ends: no
// copy count beyond the limit, no division by an empty area.
TEST_F(PageStepTest, HostileRenderAnswersEndTheStep) {
    // Zero, negative, huge, not-a-number and infinite extents, and last a finite one of a few
    // pixels, which could call for a very large number of copies.
    const float values[] = {0.0f, -1.0f, 1.0e30f, std::nanf(""), INFINITY, 3.0f};
    qztest::FakeWatermarkSource source(qztest::TextWatermark(u"M"));
    TestEvent event(printer_, &model_);
    event.SetWatermarkSource(&source);
    event.SetDc(dc_);
    const std::vector<BYTE> dm = qz::GetPrinterDcDevmode(dc_);
    ASSERT_GT(event.KeepDevmode(reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size(), false),
              0u);
    // A position the settings do not define, so the step also meets an unknown option value.
    model_.options["wmPosition"] = "Somewhere";
    for (float v : values) {
        Qzpf::WatermarkSettingsBlock block = qztest::TextWatermark(u"M");
        // With the mark repeated, the sheet's extents matter to how many copies are drawn.
        block.repeatWhole = 1;
        source.Set(block);
        place_ = {};
        place_.drawWatermark = 1;
        place_.drawHeaderFooter = 1;
        // Only the sheet gets the odd value; the page rectangle stays all zero from the reset, so
        // an empty area is present in every round.
        std::fill(std::begin(place_.sheet), std::end(place_.sheet), v);
        place_.sheet[0] = 0;
        Qzpf::HeaderFooterRecord odd{};
        odd.active = 1;
        std::fill(std::begin(odd.positions), std::end(odd.positions), WORD{0x0909});
        std::fill(std::begin(odd.docName), std::end(odd.docName), u'x');  // no terminator
        renderRecord_ = odd;
        INT result = 0;
        Step(event, 0, &result);
        // Any of the three results will do: the test is that Step returns at all, without a crash
        // or an endless loop.
        EXPECT_TRUE(result == 1 || result == -1 || result == 0) << v;
    }
}

}  // namespace doc_event_pclzlt_test
