// The PostScript print-time watermark: the placement fragments for the page
// layouts, the three texts of a scenario table of jobs against reviewed
// golden texts (QZ_UPDATE_GOLDEN=1 rewrites them), the pages that get a
// watermark, the faults the texts must not carry (a division by a zoom of 0,
// a call of a procedure the document did not define) and the assembled job
// with hostile watermark texts run through Ghostscript.
#include "config/printtime/ps_watermark_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "config/testing/config_fixture.h"
#include "framework/devmode/watermark_info.h"
#include "framework/drawing/watermark_painter.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "testing/bmp_file.h"
#include "testing/ps_injection.h"

namespace qztest {
namespace {

using Qzpf::CPSWatermarkJob;
using Qzpf::WmRect;
using Qzpf::WmSize;

// Settings by name, with the binary font value; the DEVMODE's own options
// where `devmodeOptions` names them, else the current ones.
class WatermarkModel : public FakeDeviceModelMgr {
  public:
    // Handed out as raw bytes by GetFeatureValue for "wmLogfont". Every other setting travels as a
    // string through the base class's options.
    LOGFONTW font{};
    // Empty unless a test fills it, and then GetOptionFromDevmode falls through to the base class.
    // A name entered here lets a test give the DEVMODE a different answer from the current
    // settings.
    std::map<std::string, std::string> devmodeOptions;
    // Looks the feature up in devmodeOptions first. On a hit, `option` points into the map's own
    // string, so the caller must not free it, and it goes stale once that entry is changed or
    // erased.
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, PCSTR feature,
                                 PCSTR* option) override {
        const auto it = devmodeOptions.find(feature);
        if (it == devmodeOptions.end())
            return FakeDeviceModelMgr::GetOptionFromDevmode(devmode, size, feature, option);
        *option = it->second.c_str();
        return S_OK;
    }
    HRESULT GetFeatureValue(const std::string& feature, BYTE* buffer, DWORD* size) override {
        // A buffer smaller than a LOGFONTW fails before anything is written, and `*size` keeps the
        // caller's value. On success `*size` becomes the number of bytes copied.
        if (feature != "wmLogfont" || *size < sizeof font) return E_FAIL;
        std::memcpy(buffer, &font, sizeof font);
        *size = sizeof font;
        return S_OK;
    }
};

// A4's printable area in micrometres as the description gives it: the
// fourth, second, third and first values are x0, y0, x1, y1.
const std::vector<std::string> kA4Area = {"292767", "4233", "205767", "4233"};
// Same order as kA4Area, so it reads as the rectangle {4233, 4233, 292767, 415767}: 288534
// micrometres wide and 411534 high.
const std::vector<std::string> kA3Area = {"415767", "4233", "292767", "4233"};
// kA4Area after that reordering. Init passes it to the job as the printable area, so the two must
// keep the same numbers.
const WmRect kA4Rect{4233, 4233, 205767, 292767};

// Fixture of the tests below. A test edits model_ and then makes a job with Init, or lets Run make
// a fresh job per page. The job keeps a pointer to model_ but its own copy of devmode_, so later
// edits to the settings can still reach it while later edits to the DEVMODE cannot.
class PsWatermarkTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        ResetModel();
    }
    // The settings of a text watermark on A4 at 600 dpi, nothing else on.
    void ResetModel() {
        // Starting from a new model also drops devmodeOptions and attributes left by an earlier
        // case, which assigning `options` alone would keep.
        model_ = WatermarkModel();
        model_.options = {
            {"PDLKind", "PS"},
            {"wmName", "Confidential"},
            {"wmType", "Text"},
            {"wmText", "QZ"},
            {"wmBitmap", ""},
            {"wmColor", "255"},
            {"wmAngle", "45"},
            {"wmScale", "100"},
            {"wmDensity", "100"},
            {"wmPosition", "Center"},
            {"wmHorizontal", "0"},
            {"wmVertical", "0"},
            {"wmBorder", "Off"},
            {"wmRepeatOnWholePage", "Off"},
            {"MultipleUp", "None"},
            {"WatermarkOptions", "Foreground"},
            {"WatermarkFirstPageOnly", "Off"},
            {"EnableMixSizePrint", "False"},
            {"ImageRotation", "Off"},
            {"MirroringImage", "False"},
            {"BookletLayout", "Off"},
            {"FitToNewPage", "Off"},
            {"OutputPaperSize", "SameAsPaperSize"},
            {"PaperSize", "A4"},
        };
        // The rest of the font stays zero. Tests that need many small copies lower this height.
        model_.font.lfHeight = 36;
        model_.optionAttributes[{"PaperSize", "A4", "ImageableArea"}] = kA4Area;
        model_.optionAttributes[{"PaperSize", "A3", "ImageableArea"}] = kA3Area;
        // Width, then height, in micrometres: the A4 sheet is 210000 x 297000.
        model_.optionAttributes[{"PaperSize", "A4", "PaperDimension"}] = {"210000", "297000"};
        model_.optionAttributes[{"PaperSize", "A3", "PaperDimension"}] = {"297000", "420000"};
        // A3 is the one output paper given a size. The test without a zoom picks another name and
        // relies on finding no dimensions for it.
        model_.optionAttributes[{"OutputPaperSize", "A3", "PaperDimension"}] = {"297000", "420000"};
        // The zeroed buffer holds just the public part of the DEVMODE, with no driver-extra bytes
        // after it.
        devmode_.assign(sizeof(DEVMODEW), 0);
        Devmode().dmSize = sizeof(DEVMODEW);
        Devmode().dmPrintQuality = 600;
    }
    // A view into devmode_, so writes through it change the bytes that the next job copies.
    DEVMODEW& Devmode() { return *reinterpret_cast<DEVMODEW*>(devmode_.data()); }

    // Writes the orientation and resolution into the DEVMODE as well as passing them to the job,
    // so both sources agree. The paper is A4 in tenths of a millimetre (2970 long, 2100 wide). The
    // printable area stays the portrait one even for landscape, because exchanging the axes is the
    // job's task.
    void Init(CPSWatermarkJob& job, WORD page, SHORT orientation = DMORIENT_PORTRAIT,
              SHORT dpi = 600) {
        Devmode().dmOrientation = orientation;
        Devmode().dmPrintQuality = dpi;
        job.Init(&model_, devmode_, printer_, orientation, 2970, 2100, kA4Rect, dpi, page);
    }
    // The texts of `pages` pages of `documents` documents, as the PostScript
    // document events send them: {document, page, kind} -> text.
    std::vector<PsInjection> Run(int pages, SHORT orientation = DMORIENT_PORTRAIT,
                                 int documents = 1) {
        // Page 1 yields three entries in sending order (102, 17, 105) and later pages two (102,
        // 105). For two pages the indexes are therefore 0 to 2 for page 1, and 3 and 4 for page 2.
        // Tests that index the result depend on this.
        std::vector<PsInjection> sent;
        for (int d = 0; d < documents; ++d) {
            // Lives as long as one document: page 1 fills it and later pages get it back.
            // Declaring it outside this loop would let a second document call a procedure that its
            // own setup never defined.
            std::string procedure;
            for (int p = 0; p < pages; ++p) {
                // A new job for each page, so `procedure` is what one page hands to the next.
                CPSWatermarkJob job;
                Init(job, static_cast<WORD>(p), orientation);
                const Qzpf::PsWatermarkTexts t = Qzpf::BuildPageTexts(job, procedure);
                const WORD page = static_cast<WORD>(p);
                sent.push_back({Qzpf::kPsInjectEndPageSetup, page, t.background});
                // The setup text is recorded for the first page alone, even when it is empty.
                if (p == 0) sent.push_back({Qzpf::kPsInjectEndSetup, page, t.procSet});
                sent.push_back({Qzpf::kPsInjectShowPage, page, t.foreground});
            }
        }
        return sent;
    }
    // The drawing code of the page (or of the output sheet) in the texts,
    // replaced by a marker: the goldens show the PostScript around it.
    std::string Masked(std::string text, SHORT orientation) {
        // Generates the drawing code again from the current settings and DEVMODE, so it must run
        // before the model is reset. With other settings the code would not be found and would
        // stay in the text unmasked.
        CPSWatermarkJob job;
        Init(job, 0, orientation);
        Qzpf::CWMJobGenerator generator;
        const auto* dm = reinterpret_cast<const DEVMODEW*>(devmode_.data());
        const std::string page = generator.GenerateDrawingCode(
            &model_, job.GetPaperSizeUm(), job.GetPrintableRectUm(), printer_, dm);
        const std::string sheet = generator.GenerateDrawingCode(
            &model_, job.GetOutputPaperSizeUm(), job.GetOutputPrintableRectUm(), printer_, dm);
        auto replace = [&](const std::string& code, const std::string& marker) {
            // An empty code would match at every position and the loop below would insert markers
            // without end.
            if (code.empty()) return;
            // The search resumes at the marker just written. It moves on because the marker does
            // not contain the code.
            for (size_t at = text.find(code); at != std::string::npos; at = text.find(code, at))
                text.replace(at, code.size(), marker);
        };
        // Without fitting, both codes can be equal. The text then gets the page's marker, not the
        // output sheet's.
        if (sheet != page) replace(sheet, "<drawing code of the output sheet>");
        replace(page, "<drawing code of the page>");
        return text;
    }

    // Jobs hold a pointer to this model, so it is a member that outlives the jobs a test creates.
    WatermarkModel model_;
    std::vector<BYTE> devmode_;
};

// Section titles in the golden files. A kind other than 17 and 102 is labelled as 105.
std::string KindName(WORD kind) {
    return kind == Qzpf::kPsInjectEndSetup       ? "17 end of setup"
           : kind == Qzpf::kPsInjectEndPageSetup ? "102 end of page setup"
                                                 : "105 before showpage";
}

void ExpectGolden(const std::string& name, const std::string& text) {
    const std::filesystem::path file = std::filesystem::path(QZ_SOURCE_DIR) / "config" /
                                       "printtime" / "testdata" / "ps_watermark" / (name + ".txt");
    // In update mode the text is written and nothing is compared, so such a run passes with any
    // output and the changed files have to be read by a person.
    if (std::getenv("QZ_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(file.parent_path());
        // Binary mode here and on reading keeps the CR LF line ends exactly as the job sends them.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // A fatal failure leaves just this helper, so the scenario loop goes on to the next name.
    ASSERT_TRUE(in) << file << " is missing (QZ_UPDATE_GOLDEN=1 writes it)";
    const std::string golden((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(golden, text) << name << " differs from " << file;
}

// ---- placement fragments -------------------------------------------------------

TEST_F(PsWatermarkTest, PlacementFragmentsFollowTheLayout) {
    struct Case {
        const char* name;
        // Laid over the defaults of ResetModel, so a case lists just what differs from a single
        // foreground text on A4.
        std::map<std::string, std::string> settings;
        SHORT orientation;
        SHORT dpi;
        // Fragments in chain order, concatenated.
        const char* chain;
        const char* rotationAndMirror;
    };
    // The numbers follow from A4. At 600 dpi the margin of 4233 micrometres is 100 pixels, and the
    // area reaches to 4861 x 6916, so the clip is 4761 wide and 6816 high. The sheet is 4961 x
    // 7016 pixels, which gives the offsets for turning and mirroring. The scale is 72 / dpi: 0.12
    // at 600 and 0.24 at 300. A length of 297000 micrometres is 841.9 points, written as 842.
    const Case cases[] = {
        {"no N-up, not repeated: origin and clip only",
         {},
         DMORIENT_PORTRAIT,
         600,
         "-100 -100 translate\r\n100 100 4761 6816 rectclip\r\n",
         ""},
        {"2-up portrait repeated: turned, axes exchanged",
         {{"MultipleUp", "2Up"}, {"wmRepeatOnWholePage", "On"}},
         DMORIENT_PORTRAIT,
         600,
         "initclip\r\ninitmatrix\r\n90 rotate \r\n0.12 -0.12 scale\r\n"
         "100 100 6816 4761 rectclip\r\n",
         ""},
        {"4-up landscape foreground: turned",
         {{"MultipleUp", "4Up"}},
         DMORIENT_LANDSCAPE,
         600,
         "90 rotate \r\n0.12 -0.12 scale\r\n",
         ""},
        {"4-up portrait: moved up by the paper length in points",
         {{"MultipleUp", "4Up"}},
         DMORIENT_PORTRAIT,
         300,
         "0 842 translate \r\n0.24 -0.24 scale\r\n",
         ""},
        {"6-up landscape, mixed sizes, repeated: neither moved nor turned",
         {{"MultipleUp", "6Up"}, {"EnableMixSizePrint", "True"}, {"wmRepeatOnWholePage", "On"}},
         DMORIENT_LANDSCAPE,
         600,
         "-100 -100 translate\r\ninitclip\r\ninitmatrix\r\n0.12 -0.12 scale\r\n"
         "100 100 4761 6816 rectclip\r\n",
         ""},
        {"background, N-up, not repeated: origin only",
         {{"MultipleUp", "4Up"}, {"WatermarkOptions", "Background"}},
         DMORIENT_PORTRAIT,
         600,
         "-100 -100 translate\r\n",
         ""},
        {"180 degrees on every page for an unknown rotation value",
         {{"ImageRotation", "On"}},
         DMORIENT_LANDSCAPE,
         600,
         "-100 -100 translate\r\n100 100 6816 4761 rectclip\r\n",
         "7016 4961 translate\r\n180 rotate\r\n"},
        {"portrait rotation on a landscape page: not turned",
         {{"ImageRotation", "Portrait"}},
         DMORIENT_LANDSCAPE,
         600,
         "-100 -100 translate\r\n100 100 6816 4761 rectclip\r\n",
         ""},
        {"landscape rotation on a portrait page: not turned, but mirrored",
         {{"ImageRotation", "Landscape"}, {"MirroringImage", "True"}},
         DMORIENT_PORTRAIT,
         600,
         "-100 -100 translate\r\n100 100 4761 6816 rectclip\r\n",
         "4961 0 translate\r\n-1 1 scale\r\n"},
        {"portrait rotation on a portrait page: turned, and mirrored",
         {{"ImageRotation", "Portrait"}, {"MirroringImage", "True"}},
         DMORIENT_PORTRAIT,
         600,
         "-100 -100 translate\r\n100 100 4761 6816 rectclip\r\n",
         "4961 7016 translate\r\n180 rotate\r\n4961 0 translate\r\n-1 1 scale\r\n"},
        {"mirrored landscape",
         {{"MirroringImage", "True"}},
         DMORIENT_LANDSCAPE,
         600,
         "-100 -100 translate\r\n100 100 6816 4761 rectclip\r\n",
         "0 4961 translate\r\n1 -1 scale\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [feature, option] : c.settings) model_.options[feature] = option;
        CPSWatermarkJob job;
        Init(job, 0, c.orientation, c.dpi);
        // The concatenation fixes the order of the fragments. A fragment whose condition fails
        // adds nothing, so the expected string also proves which ones stayed empty.
        EXPECT_EQ(job.BuildOriginTranslate() + job.BuildInitClip() + job.BuildInitMatrix() +
                      job.BuildNUpTranslate() + job.BuildNUpRotate() + job.BuildNUpScale() +
                      job.BuildClipRect(),
                  c.chain);
        EXPECT_EQ(job.BuildRotationAndMirror(), c.rotationAndMirror);
        // Undoes this case's settings, which the next case would otherwise inherit.
        ResetModel();
    }
}

// A setting that cannot be read counts as off. That differs from a readable value the job does not
// know, such as "On" in the table above, which does turn the page.
TEST_F(PsWatermarkTest, UnreadableRotationAndMirrorSettingsTurnNothing) {
    model_.options.erase("ImageRotation");
    model_.options.erase("MirroringImage");
    CPSWatermarkJob job;
    Init(job, 0, DMORIENT_LANDSCAPE);
    EXPECT_EQ(job.BuildRotationAndMirror(), "");
}

TEST_F(PsWatermarkTest, TheDrawingCodeIsMadeAtTheJobsResolution) {
    // A DEVMODE without dmPrintQuality draws as one with the job's resolution.
    Devmode().dmPrintQuality = 600;
    CPSWatermarkJob with;
    // Calls the job's Init directly, because the fixture's Init would write the resolution into
    // the DEVMODE and remove the difference under test.
    with.Init(&model_, devmode_, printer_, DMORIENT_PORTRAIT, 2970, 2100, kA4Rect, 600, 0);
    // The first job already has its own copy, so this affects just the second one.
    Devmode().dmPrintQuality = 0;
    CPSWatermarkJob without;
    without.Init(&model_, devmode_, printer_, DMORIENT_PORTRAIT, 2970, 2100, kA4Rect, 600, 0);
    std::string a, b;
    with.BuildProcSetCode(a);
    without.BuildProcSetCode(b);
    // Two empty texts would also be equal, so first make sure that something was drawn.
    EXPECT_NE(a.find("fill"), std::string::npos);
    EXPECT_EQ(a, b);
}

TEST_F(PsWatermarkTest, TheCurrentSettingComesFirstThenTheDevmodes) {
    model_.options["MultipleUp"] = "4Up";
    model_.devmodeOptions["MultipleUp"] = "None";
    model_.options.erase("ImageRotation");
    model_.devmodeOptions["ImageRotation"] = "On";
    CPSWatermarkJob job;
    Init(job, 0);
    // Both sources answer here: "4Up" from the current settings wins over "None" from the DEVMODE.
    EXPECT_EQ(job.GetNUpCount(), 4);
    EXPECT_TRUE(job.IsOption("ImageRotation", "On"));
    // The origin moves to the opposite corner of the 4961 x 7016 sheet before the turn, so the
    // turned page lands on the sheet again.
    EXPECT_EQ(job.BuildImageRotation(), "4961 7016 translate\r\n180 rotate\r\n");
    model_.devmodeOptions["ImageRotation"] = "";  // an empty answer is none
    // Asking for the empty value is the strict form of this check: a reader that accepted the
    // empty answer as an option would find it equal.
    EXPECT_FALSE(job.IsOption("ImageRotation", ""));
}

TEST_F(PsWatermarkTest, AJobWithoutSettingsWritesNothing) {
    CPSWatermarkJob job;
    job.Init(nullptr, devmode_, printer_, DMORIENT_LANDSCAPE, 2970, 2100, kA4Rect, 600, 0);
    EXPECT_EQ(job.BuildRotationAndMirror(), "");
    std::string all;
    // The three builders append to the same string, so one comparison covers them all.
    job.BuildProcSetCode(all);
    job.BuildBackgroundCode(all);
    job.BuildForegroundCode(all);
    EXPECT_EQ(all, "");
}

TEST_F(PsWatermarkTest, GeometryExchangesAxesByTheOrientationRule) {
    CPSWatermarkJob job;
    Init(job, 0, DMORIENT_PORTRAIT);
    EXPECT_EQ(job.GetPaperSizeUm(), (WmSize{210000, 297000}));
    // 210000 x 600 / 1000 / 25.4 + 0.5 is 4961.1, truncated to 4961. The length gives 7016.2, so
    // 7016.
    EXPECT_EQ(job.GetPaperSizePx(), (WmSize{4961, 7016}));
    EXPECT_EQ(job.GetPrintableRectPx(), (WmRect{100, 100, 4861, 6916}));
    model_.options["MultipleUp"] = "2Up";
    model_.options["wmRepeatOnWholePage"] = "On";
    // The same job object is initialised again and has to take up the changed settings.
    Init(job, 0, DMORIENT_PORTRAIT);
    EXPECT_EQ(job.GetNUpCount(), 2);
    // 2-up repeated on a portrait page exchanges width and height, and the rectangle below
    // exchanges x with y at both corners.
    EXPECT_EQ(job.GetPaperSizeUm(), (WmSize{297000, 210000}));
    EXPECT_EQ(job.GetPrintableRectUm(), (WmRect{4233, 4233, 292767, 205767}));
    Init(job, 0, DMORIENT_LANDSCAPE);  // both rules at once: no exchange
    EXPECT_EQ(job.GetPaperSizeUm(), (WmSize{210000, 297000}));
}

// ---- the scenario table ----------------------------------------------------------

TEST_F(PsWatermarkTest, ScenarioTexts) {
    struct Scenario {
        // Also the name of the golden file and of the Ghostscript run, so it must be unique and
        // fit for a file name.
        const char* name;
        std::map<std::string, std::string> settings;
        SHORT orientation;
        int pages;
        int documents;
    };
    // The page counts are chosen against the sheet size. Five pages of 4-up reach index 4, the
    // first page of the second sheet, and three pages of 2-up reach index 2 likewise. The last
    // scenario sends two documents to show that the second one defines its procedure anew.
    const Scenario scenarios[] = {
        {"text_once", {}, DMORIENT_PORTRAIT, 3, 1},
        {"text_once_landscape", {}, DMORIENT_LANDSCAPE, 2, 1},
        {"text_repeated", {{"wmRepeatOnWholePage", "On"}}, DMORIENT_PORTRAIT, 2, 1},
        {"nup4_foreground", {{"MultipleUp", "4Up"}}, DMORIENT_PORTRAIT, 3, 1},
        {"nup2_repeated_landscape",
         {{"MultipleUp", "2Up"}, {"wmRepeatOnWholePage", "On"}},
         DMORIENT_LANDSCAPE,
         3,
         1},
        {"background_nup4_repeated",
         {{"WatermarkOptions", "Background"}, {"MultipleUp", "4Up"}, {"wmRepeatOnWholePage", "On"}},
         DMORIENT_PORTRAIT,
         5,
         1},
        {"background_once", {{"WatermarkOptions", "Background"}}, DMORIENT_PORTRAIT, 2, 1},
        {"mixed_sizes", {{"EnableMixSizePrint", "True"}}, DMORIENT_PORTRAIT, 2, 1},
        {"rotation_and_mirror",
         {{"ImageRotation", "On"}, {"MirroringImage", "True"}},
         DMORIENT_PORTRAIT,
         2,
         1},
        {"fit_a4_on_a3",
         {{"FitToNewPage", "On"}, {"OutputPaperSize", "A3"}},
         DMORIENT_PORTRAIT,
         2,
         1},
        {"fit_a4_on_a3_repeated",
         {{"FitToNewPage", "On"}, {"OutputPaperSize", "A3"}, {"wmRepeatOnWholePage", "On"}},
         DMORIENT_PORTRAIT,
         2,
         1},
        {"first_page_only_nup2_repeated",
         {{"WatermarkFirstPageOnly", "On"}, {"MultipleUp", "2Up"}, {"wmRepeatOnWholePage", "On"}},
         DMORIENT_PORTRAIT,
         3,
         1},
        {"bitmap", {{"wmType", "Bitmap"}}, DMORIENT_PORTRAIT, 2, 1},
        {"two_documents", {}, DMORIENT_PORTRAIT, 2, 2},
    };
    // The bitmap scenario's picture.
    BmpSpec spec;
    // 8 x 8 pixels, hence the 64 entries filled below.
    spec.width = spec.height = 8;
    spec.pixels.assign(64, RGB(0, 0, 255));
    writeFile(u"C:\\wm\\mark.bmp", MakeBmp(spec));
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        ResetModel();
        for (const auto& [feature, option] : s.settings) model_.options[feature] = option;
        // The table names just the type. The path is filled in here and must be the one the
        // picture was written to above.
        if (model_.options["wmType"] == "Bitmap") model_.options["wmBitmap"] = "C:\\wm\\mark.bmp";
        const std::vector<PsInjection> sent = Run(s.pages, s.orientation, s.documents);
        std::string text = std::string("scenario ") + s.name + "\r\n";
        int document = 0;
        for (const PsInjection& i : sent) {
            // The 102 text of page index 0 is the first thing sent for a document, so it marks
            // where a new one starts.
            if (i.page == 0 && i.kind == Qzpf::kPsInjectEndPageSetup) ++document;
            // The heading is written for empty texts too, so a golden file shows which injection
            // points got nothing. Pages are counted from 1 here.
            text += "==== document " + std::to_string(document) + ", page " +
                    std::to_string(i.page + 1) + ", " + KindName(i.kind) + "\r\n" + i.text;
        }
        ExpectGolden(s.name, Masked(text, s.orientation));
        // The unmasked job is sound PostScript.
        if (HaveGhostscript())
            for (const auto& doc : SplitDocuments(sent)) {
                // Each document is assembled and run as a job of its own, because each has its own
                // setup and procedure.
                const GhostscriptRun run =
                    RunGhostscript(AssemblePsJob(doc), root() / "gs", s.name, 0);
                EXPECT_TRUE(run.Ok()) << run.output;
            }
    }
}

// ---- which pages, and the faults -------------------------------------------------

// Indexes of the pages whose text of `kind` is not empty.
std::vector<int> PagesWith(const std::vector<PsInjection>& sent, WORD kind) {
    std::vector<int> pages;
    for (const PsInjection& i : sent)
        if (i.kind == kind && !i.text.empty()) pages.push_back(i.page);
    return pages;
}

TEST_F(PsWatermarkTest, PagesThatGetTheWatermark) {
    using V = std::vector<int>;
    model_.options["WatermarkOptions"] = "Background";
    model_.options["MultipleUp"] = "4Up";
    model_.options["wmRepeatOnWholePage"] = "On";
    auto sent = Run(9);
    // With four pages on a sheet, indexes 0, 4 and 8 are the first pages of the three sheets. A
    // repeated background covers the sheet, so the other pages draw nothing.
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectEndPageSetup), (V{0, 4, 8}));
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectShowPage), V{});
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectEndSetup), V{});

    ResetModel();
    model_.options["WatermarkFirstPageOnly"] = "On";
    model_.options["MultipleUp"] = "2Up";
    model_.options["wmRepeatOnWholePage"] = "On";
    sent = Run(3);
    // "First page" means the first sheet here: indexes 0 and 1 share it in 2-up, and index 2
    // starts the next one.
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectShowPage), (V{0, 1}));

    ResetModel();
    sent = Run(3);
    // One definition in the setup serves the three pages, which then each have a foreground text.
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectEndSetup), V{0});
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectShowPage), (V{0, 1, 2}));
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectEndPageSetup), V{});

    ResetModel();
    model_.options["wmName"] = "";  // nothing selected: every text empty
    sent = Run(2);
    for (const PsInjection& i : sent) EXPECT_EQ(i.text, "");
}

TEST_F(PsWatermarkTest, TextWatermarksCallTheProcedureOnlyWhenTheDocumentDefinedIt) {
    // Page 1 defines the procedure, page 2 calls it.
    auto sent = Run(2);
    // Three texts for page 1 and two for page 2. The indexes below rely on it: 1 is the setup, 2
    // and 4 are the foregrounds.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_NE(sent[1].text.find("globaldict /DrawWatermark {"), std::string::npos);
    EXPECT_NE(sent[2].text.find("DrawWatermark\r\ngrestore"), std::string::npos);
    // The bare name also occurs inside the comment form that precedes inline drawing, so that form
    // is ruled out separately.
    EXPECT_EQ(sent[2].text.find("%%DrawWatermark"), std::string::npos);
    EXPECT_NE(sent[4].text.find("DrawWatermark\r\ngrestore"), std::string::npos);

    // Repeated: nothing defined, drawn inline after the name as a comment.
    model_.options["wmRepeatOnWholePage"] = "On";
    sent = Run(1);
    EXPECT_EQ(sent[1].text, "");
    EXPECT_NE(sent[2].text.find("%%DrawWatermark\r\n"), std::string::npos);

    // A later page whose settings changed (a new text) draws inline: the
    // procedure holds the first page's drawing.
    ResetModel();
    std::string procedure;
    CPSWatermarkJob first;
    Init(first, 0);
    Qzpf::BuildPageTexts(first, procedure);
    // The second half proves nothing unless the first page really defined a procedure.
    ASSERT_FALSE(procedure.empty());
    // Changed after the first page is built, so `procedure` still holds the outlines of "QZ".
    model_.options["wmText"] = "Other";
    CPSWatermarkJob second;
    Init(second, 1);
    const auto texts = Qzpf::BuildPageTexts(second, procedure);
    EXPECT_NE(texts.foreground.find("%%DrawWatermark\r\n"), std::string::npos);
    // A bare call would be short. Being longer than the stored body shows that the outlines of the
    // new text are in the page itself.
    EXPECT_GT(texts.foreground.size(), procedure.size());
}

TEST_F(PsWatermarkTest, BitmapsNeverDefineTheProcedure) {
    model_.options["wmType"] = "Bitmap";
    // The path names a file that the test does not create, so this also covers a picture that
    // cannot be loaded.
    model_.options["wmBitmap"] = (root() / "missing.bmp").string();
    const auto sent = Run(2);
    EXPECT_EQ(PagesWith(sent, Qzpf::kPsInjectEndSetup), std::vector<int>{});
    // Searching for the bare name excludes both a call and the comment form.
    EXPECT_EQ(sent[2].text.find("DrawWatermark"), std::string::npos);
}

TEST_F(PsWatermarkTest, FittingOntoLargerPaperCentresTheSheetsAreaOnThePage) {
    model_.options["FitToNewPage"] = "On";
    model_.options["OutputPaperSize"] = "A3";
    CPSWatermarkJob job;
    Init(job, 0);
    // Fatal, because the clip numbers below make sense just for a fitted page.
    ASSERT_TRUE(job.IsFitToOutputPaper());
    // The printable areas' ratio: 288534 / 201534 micrometres.
    EXPECT_EQ(job.GetFitZoomPercent(), 143u);
    std::string text;
    job.BuildForegroundCode(text);
    std::smatch m;
    // A minus sign is accepted for the origin but not for the size, so a clip with a negative
    // width or height does not match.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("(-?\\d+) (-?\\d+) (\\d+) (\\d+) rectclip")))
        << text;
    // The A3 area scaled back is slightly larger than the A4 one, so centring puts its corner at
    // or before the page's origin.
    EXPECT_LE(std::stoi(m[1]), 0);
    EXPECT_LE(std::stoi(m[2]), 0);
    // The A3 printable area (6815 x 9721 px) at 1/1.43.
    EXPECT_EQ(std::stoi(m[3]), 4766);
    // 9721 / 1.43 is 6797.9, rounded to 6798.
    EXPECT_EQ(std::stoi(m[4]), 6798);
}

TEST_F(PsWatermarkTest, NoZoomNoResolutionNoDivision) {
    // The output paper has no size: no zoom, so the page is not fitted.
    model_.options["FitToNewPage"] = "On";
    // The model has no attributes for this paper, so its size cannot be found.
    model_.options["OutputPaperSize"] = "Tabloid";
    CPSWatermarkJob job;
    Init(job, 0);
    EXPECT_EQ(job.GetFitZoomPercent(), 0u);
    EXPECT_FALSE(job.IsFitToOutputPaper());
    std::string text;
    job.BuildForegroundCode(text);
    // A floating-point division by a zoom of 0 would show up in the text as one of these two
    // words.
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    // The page still gets its watermark, clipped as without fitting.
    EXPECT_NE(text.find("rectclip"), std::string::npos);

    // A quality level or 0 in place of a resolution: no code at all.
    for (SHORT dpi : {SHORT{0}, SHORT{-4}}) {
        CPSWatermarkJob bad;
        // The fixture's Init also puts this value into the DEVMODE, so the job finds no usable
        // resolution there either.
        Init(bad, 0, DMORIENT_PORTRAIT, dpi);
        std::string all;
        bad.BuildProcSetCode(all);
        bad.BuildBackgroundCode(all);
        bad.BuildForegroundCode(all);
        EXPECT_EQ(all, "") << dpi;
    }
}

TEST_F(PsWatermarkTest, HostileTextsReachPostScriptAsShapesThatGhostscriptReads) {
    if (!HaveGhostscript()) GTEST_SKIP() << "no Ghostscript";
    // Unbalanced parentheses, a closing backslash, operators, structure comments and line breaks
    // would each break a PostScript string. The full-width and look-alike characters matter
    // because a conversion to a code page can map them to the ASCII ones.
    const char* texts[] = {
        "(a) show (b",
        "\\) quit \\",
        "%%EOF",
        "end restore showpage (",
        "\xEF\xBC\x88\xEF\xBC\x89\xEF\xBC\xBC",  // full-width ( ) and backslash
        "\xCA\xB9\xE2\x80\x90\xE2\x88\x95",      // look-alike quote, hyphen, slash
        "\r\n%!PS\r\nquit",
    };
    // Numbers the runs across both loops, so the seven texts with two repeat settings get fourteen
    // different names.
    int n = 0;
    for (const char* hostile : texts) {
        SCOPED_TRACE(hostile);
        // "Off" sends the shapes through the procedure in the setup, "On" draws them inline, so
        // both routes are run.
        for (const char* repeat : {"Off", "On"}) {
            model_.options["wmText"] = hostile;
            model_.options["wmRepeatOnWholePage"] = repeat;
            const std::vector<PsInjection> sent = Run(2);
            std::string all;
            for (const PsInjection& i : sent) all += i.text;
            // Shapes only: the text's characters never reach the job as a string.
            EXPECT_EQ(all.find(" show"), std::string::npos);
            EXPECT_EQ(all.find("%%EOF"), std::string::npos);
            EXPECT_EQ(all.find("quit"), std::string::npos);
            const GhostscriptRun run = RunGhostscript(AssemblePsJob(sent), root() / "gs",
                                                      "hostile" + std::to_string(n++), 36);
            EXPECT_TRUE(run.Ok()) << run.output;
            // A text that ended the job early would leave fewer than two page images.
            EXPECT_EQ(run.pngs.size(), 2u);
        }
    }
}

// ---- the painter's copies ---------------------------------------------------------

TEST_F(PsWatermarkTest, ATinyRepeatedTextStopsAtTheCopyLimit) {
    // A dot one unit high on a sheet of 3 x 3 metres asks for far more copies than the limit
    // allows.
    model_.options["wmText"] = ".";
    model_.options["wmRepeatOnWholePage"] = "On";
    model_.font.lfHeight = 1;
    Qzpf::CWMJobGenerator generator;
    // Calls the generator directly, since the fixture's jobs are tied to A4.
    const std::string code = generator.GenerateDrawingCode(
        &model_, WmSize{3000000, 3000000}, WmRect{0, 0, 3000000, 3000000}, printer_,
        reinterpret_cast<const DEVMODEW*>(devmode_.data()));
    size_t fills = 0;
    for (size_t at = code.find("fill"); at != std::string::npos; at = code.find("fill", at + 1))
        ++fills;
    EXPECT_GT(fills, 0u);
    // One dot without a border is one fill per copy, so the fills count the copies.
    EXPECT_LE(fills, Qzpf::CWatermarkPainter::kMaxTiles);
}

TEST_F(PsWatermarkTest, APositionOutsideTheNineIsDrawnOnceWhereTheCentreIs) {
    // As on the Unidrv core's page: one copy, in the centre, rather than
    // nothing (or tiles and an offset copy).
    const auto centre = Run(2);
    model_.options["wmPosition"] = "Elsewhere";
    const auto elsewhere = Run(2);
    ASSERT_EQ(elsewhere.size(), centre.size());
    size_t fills = 0;
    for (size_t i = 0; i < centre.size(); ++i) {
        // Compares the complete texts, so placement, clip and procedure have to agree as well as
        // the drawing.
        EXPECT_EQ(elsewhere[i].text, centre[i].text) << i;
        for (size_t at = elsewhere[i].text.find("fill"); at != std::string::npos;
             at = elsewhere[i].text.find("fill", at + 1))
            ++fills;
    }
    // Equal texts could both be empty, so at least one shape is required.
    EXPECT_GT(fills, 0u);
    // The same comparison for a repeated watermark, where an unknown position must not change the
    // tiling.
    model_.options["wmRepeatOnWholePage"] = "On";
    const auto repeated = Run(1);
    model_.options["wmPosition"] = "Center";
    const auto repeatedCentre = Run(1);
    ASSERT_EQ(repeated.size(), repeatedCentre.size());
    for (size_t i = 0; i < repeated.size(); ++i)
        EXPECT_EQ(repeated[i].text, repeatedCentre[i].text);
}

}  // namespace
}  // namespace qztest
