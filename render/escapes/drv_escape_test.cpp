// The DrvEscape body from the sender's side: escapes by (number, input,
// output size) against their answers and output bytes, QUERYESCSUPPORT for
// every family, the page information of 0x5001 for its counter
// cases, the header/footer record round trip, and the private job escapes'
// gate, layout, colour and marking data rules.
#include "render/escapes/drv_escape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/jobheader/render_escape_codes.h"
#include "platform/base/lasterror.h"
#include "platform/base/sysinfo.h"
#include "render/devicedb/device_utils.h"
#include "render/escapes/private_job_escapes.h"
#include "render/host/output_state.h"
#include "render/testing/fake_render_core.h"
#include "render/testing/le_bytes.h"
#include "render/testing/table_manager.h"

namespace {

using Bytes = std::vector<BYTE>;

using qztest::Le32;
Bytes Le16(uint16_t v) {
    return Bytes{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
}
int32_t I32(const Bytes& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float F32(const Bytes& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16(const Bytes& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// The device answers a test gives: keyword values by "feature/keyword", and
// the setting items written through it.
class TestBridge : public RenderDeviceBridge {
  public:
    std::map<std::string, std::string> keywords;
    std::map<uint16_t, uint32_t> written;
    int GetSettingValueA(const char*, DWORD, char*) override { return 0; }
    int GetDescriptionValueA(const char*, DWORD, char*) override { return 0; }
    int GetFeatureKeywordValueA(const char* feature, const char* keyword, DWORD size,
                                char* buffer) override {
        const auto it = keywords.find(std::string(feature) + "/" + keyword);
        if (it == keywords.end() || it->second.size() + 1 > size) return 0;
        std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
        return 1;
    }
    int IsValueInKeywordList(const char*, const char*, const char*) override { return 0; }
    int GetDriverRegistryKeyPath(DWORD, WCHAR*) override { return 0; }
    int GetSettingItem(uint16_t, DWORD*, void*) override { return 1; }
    void SetSettingItemValue(uint16_t item, uint32_t value) override { written[item] = value; }
};

class BridgedCore : public qztest::FakeRenderCore {
  public:
    RenderDeviceBridge* GetDeviceBridge() override { return &bridge; }
    TestBridge bridge;
};

constexpr uint32_t kOpen = kPageDocumentOpen | kPageEmissionStarted | kPageSheetSideOpen;

class DrvEscapeTest : public testing::Test {
  protected:
    void SetUp() override {
        pdev_.renderPdev = &record_;
        record_.pdevObject = &pdev_;
        record_.core = &core_;
        devobj_.pdevOEM = &pdev_;
        surface_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
    }
    void TearDown() override {
        FreeHeaderFooterBlock(&record_);
        if (record_.markingBlocks[1].data) GlobalFree(record_.markingBlocks[1].data);
    }
    // Sets a setting item for both ways the render code reads them.
    void SetItem(uint16_t item, int32_t value) {
        pdev_.manager.ids[item] = value;
        core_.settings[item] = value;
    }
    LONG Escape(ULONG escape, const Bytes& in, Bytes* out = nullptr) {
        return static_cast<LONG>(
            HandleDrvEscape(&surface_, escape, static_cast<ULONG>(in.size()),
                            in.empty() ? nullptr : const_cast<BYTE*>(in.data()),
                            out ? static_cast<ULONG>(out->size()) : 0,
                            out && !out->empty() ? out->data() : nullptr));
    }
    LONG Query(uint16_t number) { return Escape(8, Le16(number)); }
    void OpenGate() {
        record_.jobSettings.headerVersion = 0x3000000;
        ASSERT_EQ(Escape(0x1071, Le32({8, 1})), 1);
    }

    BridgedCore core_;
    rendertest::TablePdev pdev_;
    RENDER_PDEV record_;
    DEVOBJ devobj_{};
    SURFOBJ surface_{};
};

TEST_F(DrvEscapeTest, QueryEscSupportForEveryFamily) {
    struct Case {
        uint16_t number;
        LONG answer;
    };
    const Case cases[] = {
        {17, 999},   {20, 4209},  {19, 0},     {0x5001, 1}, {0x5003, 1}, {0x5004, 1}, {0x5006, 1},
        {0x5007, 1}, {0x5008, 1}, {0x500d, 1}, {0x5028, 1}, {0x5029, 1}, {0x502b, 1}, {0x502e, 1},
        {0x5033, 1}, {0x5034, 1}, {0x5043, 1}, {0x5044, 1}, {0x5002, 0}, {0x5005, 0}, {0x5009, 0},
        {0x500c, 0}, {0x1071, 1}, {0x1073, 0}, {0x1086, 0}, {0x1087, 0}, {21, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Query(c.number), c.answer) << std::hex << c.number;
    // PASSTHROUGH only when item 1358 allows it; SETCOPYCOUNT not when item
    // 1333 is set; the private escapes once the gate is open.
    SetItem(1358, 1);
    EXPECT_EQ(Query(19), 1);
    EXPECT_EQ(Escape(19, Le32({0})), 0);
    SetItem(1333, 1);
    EXPECT_EQ(Query(17), 0);
    EXPECT_EQ(Escape(17, Le32({5})), -1);
    OpenGate();
    EXPECT_EQ(Query(0x1073), 1);
    EXPECT_EQ(Query(0x1080), 1);
    // No input or a 1-byte input to QUERYESCSUPPORT.
    EXPECT_EQ(Escape(8, {}), -1);
    EXPECT_EQ(Escape(8, Bytes{0x01}), -1);
}

TEST_F(DrvEscapeTest, EscapesBySizesAndBytes) {
    record_.spoolJobId = 4711;
    record_.pageEmission.headerFooterPage = 7;
    struct Case {
        const char* what;
        ULONG escape;
        Bytes in;
        size_t outSize;
        LONG answer;
        Bytes out;  // the first bytes of the output, when the answer is positive
    };
    const Case cases[] = {
        {"technology", 20, Le32({0}), 6, 1, Bytes{'R', 'X', 'P', 'L', 0}},
        {"technology, 4-byte output", 20, Le32({0}), 4, 0, {}},
        {"technology, no input", 20, {}, 6, 0, {}},
        {"job ID", 0x5043, {}, 4, 1, Le32({4711})},
        {"job ID, larger output", 0x5043, {}, 8, 1, Le32({4711})},
        {"job ID, short output", 0x5043, {}, 3, -1, {}},
        {"page number", 0x500d, {}, 4, 1, Le32({7})},
        {"page number, no output", 0x500d, {}, 0, -1, {}},
        {"handled as 0x5043", 0x15043, {}, 4, 1, Le32({4711})},
        {"status, wrong size", 0x5028, {}, 8, -1, {}},
        {"set status, wrong size", 0x5029, Le32({1, 1}), 0, -1, {}},
        {"form file, wrong size", 0x502b, Le32({1, 2}), 0, -1, {}},
        {"paper offset, wrong size: ignored", 0x5004, Le32({1}), 0, 1, {}},
        {"owner size", 0x5034, Le16(0), 4, 1, Le32({850})},
        {"owner size, 8-byte output", 0x5034, Le16(0), 8, -1, {}},
        {"owner record, short output", 0x5034, Le16(1), 849, -1, {}},
        {"owner, unknown sub-command", 0x5034, Le16(2), 4, -1, {}},
        {"owner record, wrong size", 0x5033, Bytes(849, 1), 0, -1, {}},
        {"marking size", 0x502e, Le16(0), 4, 1, Le32({0})},
        {"marking data, none", 0x502e, Le16(1), 0, -1, {}},
        {"page info, no output", 0x5001, {}, 0, -1, {}},
        {"page info, 40 bytes", 0x5001, {}, 40, -1, {}},
        {"header/footer, wrong size", 0x5007, Bytes(767, 1), 0, -1, {}},
        {"not supported", 0x5002, {}, 4, 0, {}},
        {"unknown", 0x7777, {}, 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.outSize, 0xEE);
        EXPECT_EQ(Escape(c.escape, c.in, &out), c.answer);
        if (c.answer > 0) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + c.out.size()), c.out);
        } else {
            for (BYTE b : out) EXPECT_EQ(b, 0xEE);
        }
    }
    // GETTECHNOLOGY with a 4-byte output sets the last error.
    SetLastError(0);
    Bytes four(4);
    EXPECT_EQ(Escape(20, Le32({0}), &four), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The status, form-file, owner and call-start-page values come back.
    Bytes status = Le32({1, 1});
    status.insert(status.end(), {0x05, 0x00, 0, 0});
    EXPECT_EQ(Escape(0x5029, status), 1);
    Bytes back(12, 0xEE);
    EXPECT_EQ(Escape(0x5028, {}, &back), 1);
    EXPECT_EQ(back, status);
    EXPECT_EQ(Escape(0x502b, Le32({3})), 1);
    EXPECT_EQ(record_.jobSettings.disableFormFile, 3);
    Bytes owner(850);
    for (size_t i = 0; i < owner.size(); ++i) owner[i] = static_cast<BYTE>(i * 7);
    EXPECT_EQ(Escape(0x5033, owner), 1);
    Bytes ownerBack(850);
    EXPECT_EQ(Escape(0x5034, Le16(1), &ownerBack), 1);
    EXPECT_EQ(ownerBack, owner);
    Bytes previous(4);
    EXPECT_EQ(Escape(0x5044, Le32({1}), &previous), 1);
    EXPECT_EQ(I32(previous, 0), 0);
    EXPECT_EQ(Escape(0x5044, Le32({0}), &previous), 1);
    EXPECT_EQ(I32(previous, 0), 1);
    // An invalid record: last error 87 and 0; no surface: -1.
    record_.magicTail = 0;
    SetLastError(0);
    EXPECT_EQ(Escape(0x5043, {}, &four), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    record_.magicTail = kRenderPdevMagic;
    EXPECT_EQ(static_cast<LONG>(HandleDrvEscape(nullptr, 0x5043, 0, nullptr, 4, four.data())), -1);
    // An output of another size than 4 is not written (the value is still set).
    Bytes small(2, 0xEE);
    EXPECT_EQ(Escape(0x5044, Le32({1}), &small), 1);
    EXPECT_EQ(small, Bytes(2, 0xEE));
    EXPECT_EQ(record_.callStartPage, 1);
}

TEST_F(DrvEscapeTest, CopyCountIsAtLeastOneAndKeptWithoutAMaximum) {
    record_.copyCount = 3;
    Bytes out(4);
    // No readable maximum: the count stays.
    EXPECT_EQ(Escape(17, Le32({150}), &out), 1);
    EXPECT_EQ(I32(out, 0), 3);
    core_.bridge.keywords["Copies/*MaxValue:"] = "99";
    struct Case {
        uint32_t requested, count;
    };
    for (const Case& c : {Case{0, 1}, Case{150, 99}, Case{99, 99}, Case{7, 7}}) {
        EXPECT_EQ(Escape(17, Le32({c.requested}), &out), 1);
        EXPECT_EQ(static_cast<uint32_t>(I32(out, 0)), c.count);
        EXPECT_EQ(record_.copyCount, c.count);
    }
    // Without an output, or with one too small for the count, the count is
    // still taken and nothing is written.
    EXPECT_EQ(Escape(17, Le32({5})), 1);
    EXPECT_EQ(record_.copyCount, 5u);
    Bytes two(2, 0xEE);
    EXPECT_EQ(Escape(17, Le32({6}), &two), 1);
    EXPECT_EQ(two, Bytes(2, 0xEE));
    EXPECT_EQ(record_.copyCount, 6u);
    EXPECT_EQ(Escape(17, Bytes{1, 0}, &out), -1);
    EXPECT_EQ(Escape(17, {}, &out), -1);
}

TEST_F(DrvEscapeTest, PageInformationCounters) {
    Bytes out(44, 0xEE);
    // Before the sheet side opens: 1 with everything 0.
    EXPECT_EQ(Escape(0x5001, {}, &out), 1);
    EXPECT_EQ(out, Bytes(44, 0));
    RENDER_PDEV& r = record_;
    r.pageEmission.emissionFlags = kOpen | kPageHasContent | kPageDrawnOn;
    r.jobSettings.nup = 4;
    r.pageEmission.pageCount = 3;
    r.pageEmission.pageNumber = 1;
    r.jobSettings.annotation[0] = 1;  // sheet watermark
    r.jobSettings.annotation[1] = 1;  // page watermark
    r.jobSettings.headerFooter = 1;
    struct Case {
        const char* what;
        int32_t flag;
        uint16_t P, S;
        int32_t firstOnly;
        int32_t sheet, page, headerFooter;
    };
    const Case cases[] = {
        // P becomes 4: r = 0, the sheet is full (S becomes 2 in the answer).
        {"page ends, sheet full", 0, 3, 1, 0, 1, 1, 1},
        {"page ends, sheet not full", 0, 1, 1, 0, 0, 1, 0},
        {"job ends on a full sheet", 1, 4, 1, 0, 0, 0, 0},
        {"job ends on a part sheet", 1, 5, 1, 0, 1, 0, 1},
        // First page only: S becomes 2, so the sheet watermark is not due.
        {"first page only, second sheet", 0, 3, 1, 1, 0, 0, 1},
        {"first page only, first page", 0, 0, 0, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.pageEmission.pageCount = c.P;
        r.pageEmission.pageNumber = c.S;
        r.jobSettings.annotation[2] = c.firstOnly;
        ASSERT_EQ(Escape(0x5001, Le32({static_cast<uint32_t>(c.flag)}), &out), 1);
        EXPECT_EQ(I32(out, 0), c.sheet);
        EXPECT_EQ(I32(out, 4), c.page);
        EXPECT_EQ(I32(out, 8), c.headerFooter);
        // The counters of the record are not changed.
        EXPECT_EQ(r.pageEmission.pageCount, c.P);
        EXPECT_EQ(r.pageEmission.pageNumber, c.S);
    }
    // The headers and footers drawn after the answer show the sheet side it
    // counted: 0x500d gives it.
    r.pageEmission.pageCount = 3;
    r.pageEmission.pageNumber = 1;
    ASSERT_EQ(Escape(0x5001, {}, &out), 1);
    Bytes number(4, 0xEE);
    ASSERT_EQ(Escape(0x500d, {}, &number), 1);
    EXPECT_EQ(number, Le32({2}));
    r.pageEmission.pageCount = 1;
    ASSERT_EQ(Escape(0x5001, {}, &out), 1);
    ASSERT_EQ(Escape(0x500d, {}, &number), 1);
    EXPECT_EQ(number, Le32({1}));
    // N of 0 is refused.
    r.jobSettings.nup = 0;
    EXPECT_EQ(Escape(0x5001, {}, &out), -1);
    // Rectangles in pixels at the resolution of item 20: A4 (1/18432 inch)
    // with a 5 mm imageable border, page watermark margins of 10 mm.
    r.jobSettings.nup = 1;
    SetItem(20, 600);
    r.inputPaper.width = 152390;
    r.inputPaper.height = 215523;
    r.inputPaper.imageableLeft = 3628;
    r.inputPaper.imageableTop = 3628;
    r.inputPaper.imageableRight = 152390 - 3628;
    r.inputPaper.imageableBottom = 215523 - 3628;
    r.pageLayout.surfacePaper.marginLeft = r.pageLayout.surfacePaper.marginRight = 100;
    r.pageLayout.surfacePaper.marginTop = r.pageLayout.surfacePaper.marginBottom = 100;
    r.pageEmission.pageCount = 0;
    r.jobSettings.annotation[2] = 0;
    ASSERT_EQ(Escape(0x5001, {}, &out), 1);
    ASSERT_EQ(I32(out, 4), 1);
    EXPECT_FLOAT_EQ(F32(out, 12), 236.0f);   // 10 mm: 7256 units, 236.2 px
    EXPECT_FLOAT_EQ(F32(out, 20), 4724.0f);  // (152390 - 7256) units: 4724.3 px
    EXPECT_FLOAT_EQ(F32(out, 28), 118.0f);   // 3628 units
    EXPECT_FLOAT_EQ(F32(out, 40), 6897.0f);
}

TEST_F(DrvEscapeTest, HeaderFooterRecordRoundTrip) {
    record_.pageEmission.pageNumber = 9;
    Bytes out(768, 0xEE);
    // Before any record: -1, page number at 732, the parts' first words 0.
    EXPECT_EQ(Escape(0x5006, {}, &out), -1);
    EXPECT_EQ(U16(out, 732), 9);
    EXPECT_EQ(I32(out, 0), 0);
    EXPECT_EQ(U16(out, 16), 0);
    EXPECT_EQ(U16(out, 756), 0);
    EXPECT_EQ(out[4], 0xEE);  // selectors not written

    Bytes in(768, 0);
    for (size_t i = 16; i < 768; ++i) in[i] = static_cast<BYTE>(i % 251 + 1);
    in[734] = in[735] = 0;  // part D not given
    ASSERT_EQ(Escape(0x5007, in), 1);
    record_.documentName = u"Minutes";
    record_.jobSettings.headerFooter = 1;
    const int16_t content[6] = {1, 2, 3, -1, -1, 6};
    std::memcpy(record_.jobSettings.headerFooterContent, content, 12);
    record_.pageEmission.headerFooterPage = 12;
    ASSERT_EQ(Escape(0x5006, {}, &out), 1);
    EXPECT_EQ(I32(out, 0), 1);
    EXPECT_EQ(std::memcmp(out.data() + 4, content, 12), 0);
    EXPECT_EQ(std::memcmp(out.data() + 16, in.data() + 16, 128), 0);   // A
    EXPECT_EQ(std::memcmp(out.data() + 144, in.data() + 144, 64), 0);  // B
    EXPECT_EQ(U16(out, 208), U16(in, 208));
    EXPECT_EQ(U16(out, 210), u'M');  // C: the job's document name
    EXPECT_EQ(U16(out, 730), 0);
    EXPECT_EQ(U16(out, 732), 12);
    EXPECT_EQ(U16(out, 734), 0);                                       // D unused
    EXPECT_EQ(std::memcmp(out.data() + 756, in.data() + 756, 12), 0);  // E
}

TEST_F(DrvEscapeTest, PrivateJobEscapes) {
    // The gate: wrong size word, the tag, an attribute row.
    EXPECT_EQ(Escape(0x1071, Le32({7, 1})), -4);
    EXPECT_EQ(Escape(0x1071, Le32({8})), -1);
    EXPECT_EQ(Escape(0x1071, Le32({8, 9})), -2);
    Bytes tag(18, 0xEE);
    EXPECT_EQ(Escape(0x1071, Le32({8, 0x6585}), &tag), 1);
    EXPECT_EQ(I32(tag, 0), 0x515A5045);
    EXPECT_EQ(tag[4], 0xEE);  // only the first four bytes
    record_.jobSettings.headerVersion = 0x3000000;
    Bytes row(18, 0);
    EXPECT_EQ(Escape(0x1071, Le32({8, 3 | (0x1104u << 16)}), &row), 1);
    EXPECT_EQ(U16(row, 4), 0x1074);
    Bytes shortRow(17, 0);
    EXPECT_EQ(Escape(0x1071, Le32({8, 3 | (0x1104u << 16)}), &shortRow), -4);
    EXPECT_EQ(Escape(0x1071, Le32({8, 3 | (0x1200u << 16)}), &row), -3);
    // Closed gate: not taken.
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1304 | (2u << 16)})), 0);
    OpenGate();
    EXPECT_EQ(record_.pesc.gate, 1);
    // Layout: argument 3 refused, 2 taken, 0 clears.
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1304 | (3u << 16)})), -5);
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1304 | (2u << 16)})), 1);
    EXPECT_EQ(record_.pesc.pagesPerSheet, 2);
    EXPECT_EQ(record_.pesc.imageOrder, 1);
    EXPECT_EQ(record_.pesc.item296, 0);
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1304})), 1);
    EXPECT_EQ(record_.pesc.pagesPerSheet, -1);
    EXPECT_EQ(record_.pesc.item296, -1);
    EXPECT_EQ(Escape(0x1074, Le32({8})), -4);
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1399})), -3);
    Bytes orientation(2, 0);
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1301}), &orientation), -1);  // item 16 unknown
    SetItem(16, 2);
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1301}), &orientation), 1);
    EXPECT_EQ(U16(orientation, 0), 0x1312);
    EXPECT_EQ(Escape(0x1074, Le32({8, 0x1301})), -4);  // no output
    // Job-owner texts are never taken.
    EXPECT_EQ(Escape(0x1080, Bytes{'a', 0}), 0);
    EXPECT_EQ(Escape(0x1080, {}), -1);
    // Colour mode after the document started.
    record_.optionWord |= kPdevDocumentStarted;
    core_.settings[5202] = 0;
    const LONG colour = Escape(0x1073, Le16(0x1201));
    EXPECT_TRUE(colour == -6 || colour == 0) << colour;
    // Marking data: stored, replaced, emptied by 2 bytes, refused past the input.
    EXPECT_EQ(Escape(0x1078,
                     [] {
                         Bytes b = Le32({5});
                         b.insert(b.end(), {'a', 'b', 'c', 'd', 'e'});
                         return b;
                     }()),
              1);
    Bytes size(4);
    EXPECT_EQ(Escape(0x502e, Le16(0), &size), 1);
    EXPECT_EQ(I32(size, 0), 5);
    Bytes data(5);
    EXPECT_EQ(Escape(0x502e, Le16(1), &data), 1);
    EXPECT_EQ(data, (Bytes{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(Escape(0x1078, Le32({2, 0})), -1);
    EXPECT_EQ(record_.markingBlocks[1].data, nullptr);
    EXPECT_EQ(record_.markingBlocks[1].size, 0u);
    EXPECT_EQ(Escape(0x1078, Le32({65533})), -4);
    EXPECT_EQ(Escape(0x1078, Le32({8, 1})), -1);  // 8 bytes announced, 4 given
    // Direct images: inputs shorter than their header or with the image
    // block outside them are refused before anything is read there.
    EXPECT_EQ(Escape(0x1072, Bytes(25, 0)), -1);
    EXPECT_EQ(Escape(0x1072, Le32({0, 0, 100, 10, 0, 10, 0})), -1);
    EXPECT_EQ(Escape(0x1072, Le32({200, 0, 0, 10, 0, 10, 0, 0})), -1);
}

}  // namespace

namespace {

TEST_F(DrvEscapeTest, StampLayerClipsOnlyForPageWatermarksAndSheetHeaders) {
    // The stamp layer sets a clip through the drawer only when a layout
    // header with a sheet watermark, or N-up or layout kind 2 with a page
    // watermark, is drawn; without a drawer that clip fails the escape.
    record_.pageEmission.emissionFlags = kOpen;
    record_.jobSettings.headerFooter = 1;
    struct Case {
        const char* what;
        uint16_t nup;
        int32_t pageMark, sheetMark, layoutHeader, layoutOrder;
        LONG answer;
    };
    const Case cases[] = {
        {"N-up without a page watermark", 4, 0, 0, 0, 0, 1},
        {"a page watermark on one page", 1, 1, 0, 0, 0, 1},
        {"N-up with a page watermark", 4, 1, 0, 0, 0, -1},
        {"layout kind 2 with a page watermark", 1, 1, 0, 0, 2, -1},
        {"layout header without a sheet watermark", 1, 0, 0, 1, 0, 1},
        {"layout header with a sheet watermark", 1, 0, 1, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record_.jobSettings.nup = c.nup;
        record_.jobSettings.annotation[1] = c.pageMark;
        record_.jobSettings.annotation[0] = c.sheetMark;
        record_.jobSettings.layoutHeader = c.layoutHeader;
        record_.pageLayout.layoutOrder = c.layoutOrder;
        record_.stampMode = 0;
        Bytes layer(4, 0xEE);
        EXPECT_EQ(Escape(0x5003, Le32({1}), &layer), c.answer);
        EXPECT_EQ(record_.stampMode, 1);
        EXPECT_EQ(I32(layer, 0), record_.pageEmission.headerMode);  // asked before entering
        EXPECT_EQ(Escape(0x5003, Le32({0})), 1);
        EXPECT_EQ(record_.stampMode, 0);
    }
    // Leaving before the sheet side opens fails.
    record_.pageEmission.emissionFlags = 0;
    EXPECT_EQ(Escape(0x5003, Le32({0})), -1);
    EXPECT_EQ(Escape(0x5003, {}), 1);  // only asked
}

TEST_F(DrvEscapeTest, PageColourModeCodes) {
    RENDER_OUTPUT_STATE output;
    output.colourCapable = 1;
    record_.output = &output;
    record_.jobSettings.headerVersion = 0x3010000;
    record_.jobSettings.colourMode = 2;
    ASSERT_EQ(Escape(0x1071, Le32({8, 1})), 1);
    struct Case {
        uint16_t code;
        LONG answer;
        int32_t enabled;
        int16_t mode;
    };
    const Case cases[] = {
        {0x1203, -6, 0, -1}, {0x1205, -6, 0, -1}, {0x1200, -3, 0, -1}, {0x1206, -3, 0, -1},
        {0x1201, 1, 1, 6},   {0x1203, 1, 1, 1},   {0x1204, 1, 1, 2},   {0x1205, 1, 1, 6},
        {0x1202, 1, 0, 6},   {0x1204, -6, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escape(0x1073, Le16(c.code)), c.answer) << std::hex << c.code;
        EXPECT_EQ(record_.pesc.colourModeEnabled, c.enabled) << std::hex << c.code;
        EXPECT_EQ(record_.pesc.pageColourMode, c.mode) << std::hex << c.code;
    }
    // After the document started the switch is refused.
    record_.optionWord |= kPdevDocumentStarted;
    EXPECT_EQ(Escape(0x1073, Le16(0x1201)), -6);
    EXPECT_EQ(Escape(0x1073, Le16(0x1202)), -6);
    EXPECT_EQ(Escape(0x1073, Bytes{1}), -1);
    // A closed gate takes nothing.
    ASSERT_EQ(Escape(0x1071, Le32({8, 2})), 1);
    EXPECT_EQ(Escape(0x1073, Le16(0x1203)), 0);
    record_.output = nullptr;
}

TEST_F(DrvEscapeTest, LayoutOverridesGoIntoTheSettingsAtTheJobStart) {
    SetItem(16, 1);
    SetItem(295, 4);
    // Nothing overridden: only the values are kept.
    ASSERT_EQ(ApplyPescLayoutOverrides(&record_), 0);
    EXPECT_TRUE(core_.bridge.written.empty());
    EXPECT_EQ(record_.pesc.saved[0], 1);
    EXPECT_EQ(record_.pesc.saved[1], 4);
    EXPECT_EQ(record_.pesc.overridesApplied, 1);
    // Overrides of pages per sheet and orientation; a locked feature is kept
    // only while the gate is open (the description is read then).
    record_.pesc.pagesPerSheet = 2;
    record_.pesc.imageOrder = 1;
    record_.pesc.orientation = 3;
    core_.keywords["MultipleUp/*CustomizeFlag:"] = "NotChange";
    ASSERT_EQ(ApplyPescLayoutOverrides(&record_), 0);
    EXPECT_EQ(core_.bridge.written[295], 2u);
    EXPECT_EQ(core_.bridge.written[264], 1u);
    EXPECT_EQ(core_.bridge.written[16], 3u);
    EXPECT_EQ(core_.bridge.written.count(321), 0u);
    core_.bridge.written.clear();
    record_.pesc.gate = 1;
    ASSERT_EQ(ApplyPescLayoutOverrides(&record_), 0);
    EXPECT_EQ(core_.bridge.written.count(295), 0u);
    EXPECT_EQ(core_.bridge.written[264], 1u);
    EXPECT_EQ(ApplyPescLayoutOverrides(nullptr), -1);
}

TEST(PageColourMode, MappingOfTheJobsColourSetting) {
    const int16_t expected[] = {0, 4, 6, 5, 7, 8, 9, 0};
    for (int32_t colour = 0; colour < 8; ++colour)
        EXPECT_EQ(MapPageColourMode(colour), expected[colour]) << colour;
    EXPECT_EQ(MapPageColourMode(-1), 0);
}

}  // namespace
