// The paper-size adapters: codes of the perfect-binding, output, Tovrel and
// marking sizes in both directions, and the user forms by number.
#include "framework/adapters/paper_size_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/adapters/testing/adapter_fixture.h"
#include "framework/adapters/user_forms.h"
#include "framework/adapters/user_forms_seams.h"

namespace Qzpf {
namespace {

using qztest::Answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Width and length are in units a hundred times finer than the values the adapter reports: a width
// of 100000 here reads back as 1000.
FormEntry Form(const char* option, const char16_t* name, DWORD width, DWORD length) {
    FormEntry form;
    form.optionName = option;
    form.displayName = name;
    form.width = width;
    form.length = length;
    return form;
}

// Holds the PaperSize codes that every adapter under test falls back on. OutputSizeTest extends
// it, so a changed code here also shifts the expectations there.
class PaperCodeTest : public qztest::AdapterTest {
  protected:
    void SetUp() override {
        auto& s = owner_.settings;
        // Description sizes with their codes; "Postcard" has none.
        s.optionLists["PaperSize"] = {"A4", "Letter", "A3", "Postcard", "SpecifySize"};
        s.filteredOptionLists[{"PaperSize", 20}] = {};
        s.filteredOptionLists[{"PaperSize", 8}] = {};
        // The codes are text, and "0x8" for A3 is deliberately hexadecimal: the tests expect it to
        // read as 8, so parsing must accept both notations.
        for (auto [option, code] : {std::pair{"A4", "9"}, {"Letter", "1"}, {"A3", "0x8"}})
            s.optionAttributes[{"PaperSize", option, "*DdmMap:"}] = {code};
        s.options["PaperSize"] = "A4";
    }
    // The forms source is set through a free function and outlives the fixture object. Without
    // this reset, one test's forms would leak into the next.
    void TearDown() override { seams::SetUserFormsSource(nullptr); }
    void UseForms(std::vector<FormEntry> forms) {
        // The lambda captures its own copy of the forms, because the parameter is gone by the time
        // an adapter asks for them.
        seams::SetUserFormsSource([forms](IDeviceModelMgr*) { return forms; });
    }
};

// Three IDs share one behaviour, each on its own feature. None of those features has codes of its
// own here, so the numbers have to come from the PaperSize option of the same name.
TEST_F(PaperCodeTest, PerfectBindingSizes) {
    Use<CDdmAdpt_PaperSize_PerfectBinding>();
    const std::pair<WORD, const char*> features[] = {
        {29277, "BodyPaperSize"}, {29280, "FinishingSize"}, {29299, "CoverPaperSize"}};
    for (const auto& [id, feature] : features) {
        owner_.settings.optionLists[feature] = {"Letter", "A4", "A3", "Postcard"};
        Options()[feature] = "A3";
        EXPECT_EQ(Get(id), Answer(S_OK, 8)) << feature;
        EXPECT_EQ(Set(id, 9), S_OK);
        EXPECT_EQ(Option(feature), "A4");
        // A described size without a code reads as 256.
        EXPECT_EQ(Set(id, 256), S_OK);
        EXPECT_EQ(Option(feature), "Postcard");
        // Counting writes separates "accepted but ignored" from "written", since Set returns S_OK
        // in both cases.
        const size_t writes = Writes();
        EXPECT_EQ(Set(id, 77), S_OK);  // no such code: nothing written
        EXPECT_EQ(Writes(), writes);
        // Values come in the order of the option list: Letter 1, A4 9, A3 8. Postcard has no code
        // and is left out, although writing 256 selects it.
        EXPECT_THAT(Enum(id), ElementsAre(1, 9, 8));
        Options().erase(feature);
        EXPECT_EQ(Get(id).first, E_FAIL);
        owner_.settings.optionLists.erase(feature);
        EXPECT_EQ(Set(id, 9), E_FAIL);  // options not listable
    }
}

TEST_F(PaperCodeTest, PaperSizeForTheMarkingPlugIn) {
    Use<CDdmAdpt_PaperSizeForVTG>();
    // Postcard and SpecifySize both lack a code and read as 256, so this direction loses which of
    // them was chosen.
    const std::pair<const char*, std::pair<HRESULT, LONG>> cases[] = {
        {"A4", {S_OK, 9}},
        {"A3", {S_OK, 8}},
        {"Postcard", {S_OK, 256}},
        {"SpecifySize", {S_OK, 256}},
    };
    for (const auto& [option, answer] : cases) {
        Options()["PaperSize"] = option;
        EXPECT_EQ(Get(8), answer) << option;
    }
    // A malformed code is an error, whereas a missing one reads as 256.
    owner_.settings.optionAttributes[{"PaperSize", "Letter", "*DdmMap:"}] = {"1x"};
    Options()["PaperSize"] = "Letter";
    EXPECT_EQ(Get(8).first, E_FAIL);  // a code that is no number
    Options().erase("PaperSize");
    // An unreadable PaperSize gives 256 with S_OK here, while the perfect-binding adapters fail in
    // the same situation.
    EXPECT_EQ(Get(8), Answer(S_OK, 256));
    EXPECT_EQ(Set(8, 9), E_FAIL);
}

// Adds an output-size list on top of the PaperSize codes and starts with fitting on and A3 chosen.
// LONG_A is listed without a code.
class OutputSizeTest : public PaperCodeTest {
  protected:
    void SetUp() override {
        // The Tovrel test still needs the base codes: its Letter has a code only under PaperSize.
        PaperCodeTest::SetUp();
        auto& s = owner_.settings;
        s.optionLists["OutputPaperSize"] = {"SameAsPaperSize", "A4", "A3", "Tabloid", "LONG_A"};
        // Tabloid has its code only under PaperSize, so reading 12000 for the output size proves
        // the fallback to that feature.
        s.optionAttributes[{"PaperSize", "Tabloid", "*DdmMap:"}] = {"12000"};
        s.optionAttributes[{"OutputPaperSize", "A4", "*DdmMap:"}] = {"9"};
        s.optionAttributes[{"OutputPaperSize", "A3", "*DdmMap:"}] = {"8"};
        Options()["PDLKind"] = "PCL";
        Options()["FitToNewPage"] = "On";
        Options()["OutputPaperSize"] = "A3";
    }
};

TEST_F(OutputSizeTest, ReadsOfTheUnidrvAndMarkingOutputSize) {
    Use<CDdmAdpt_OutputPaperSize>();
    // Called directly and not registered, because both adapters are asked for ID 262 and Get goes
    // through the owner to the registered one.
    CDdmAdpt_OutputPaperSizeForVTG marking(&owner_);
    struct Case {
        const char* pdl;  // null: unreadable
        const char* fit;
        const char* output;  // null: unreadable
        std::pair<HRESULT, LONG> answer;
        std::pair<HRESULT, LONG> marked;
    };
    // With fitting off, PCL answers 267 whatever the output size. ZLT, and likewise an unreadable
    // PDLKind, ignores the fitting option and reports the size itself. The two adapters differ
    // only on Tabloid: 12000 against 262.
    const Case cases[] = {
        {"PCL", "Off", "A3", {S_OK, 267}, {S_OK, 267}},
        {"PCL", "On", "A3", {S_OK, 8}, {S_OK, 8}},
        {"PCL", "On", "SameAsPaperSize", {S_OK, 267}, {S_OK, 267}},
        {"ZLT", "Off", "A3", {S_OK, 8}, {S_OK, 8}},  // ZLT follows the output size
        {nullptr, "Off", "A4", {S_OK, 9}, {S_OK, 9}},
        {"PCL", "On", "Tabloid", {S_OK, 12000}, {S_OK, 262}},
        {"PCL", "On", nullptr, {E_FAIL, kUntouched}, {E_FAIL, kUntouched}},
    };
    for (const Case& c : cases) {
        if (c.pdl)
            Options()["PDLKind"] = c.pdl;
        else
            Options().erase("PDLKind");
        Options()["FitToNewPage"] = c.fit;
        if (c.output)
            Options()["OutputPaperSize"] = c.output;
        else
            Options().erase("OutputPaperSize");
        EXPECT_EQ(Get(262), c.answer) << (c.pdl ? c.pdl : "-") << " " << c.fit;
        LONG value = kUntouched;
        // make_pair takes value by reference and copies it only after GetValue has returned, so
        // the pair holds the written result. On failure it still holds the sentinel.
        EXPECT_EQ(std::make_pair(marking.GetValue(nullptr, 0, 262, &value), value), c.marked);
    }
    EXPECT_EQ(marking.SetValue(nullptr, 0, 262, 267), E_FAIL);
    std::vector<LONG> none;
    EXPECT_FALSE(marking.EnumValues(262, none));  // read-only: no values to offer
    // SameAsPaperSize is offered as 267 at its place in the list, and LONG_A is skipped for lack
    // of a code.
    EXPECT_THAT(Enum(262), ElementsAre(267, 9, 8, 12000));
}

TEST_F(OutputSizeTest, WritesOfTheUnidrvOutputSize) {
    Use<CDdmAdpt_OutputPaperSize>();
    // A paper-size code turns fitting on and picks the output size.
    Options()["FitToNewPage"] = "Off";
    EXPECT_EQ(Get(262), Answer(S_OK, 267));
    EXPECT_EQ(Set(262, 9), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "On");
    EXPECT_EQ(Option("OutputPaperSize"), "A4");
    EXPECT_EQ(Get(262), Answer(S_OK, 9));
    // 267 turns fitting off, or for ZLT picks "SameAsPaperSize".
    EXPECT_EQ(Set(262, 267), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "Off");
    // Turning fitting off keeps the chosen size, so only FitToNewPage tells the two states apart.
    EXPECT_EQ(Option("OutputPaperSize"), "A4");
    Options()["PDLKind"] = "ZLT";
    EXPECT_EQ(Set(262, 267), S_OK);
    EXPECT_EQ(Option("OutputPaperSize"), "SameAsPaperSize");
    Options().erase("PDLKind");
    // Writing 267 needs PDLKind to decide which feature to change, so an unreadable one fails,
    // although reads tolerate it.
    EXPECT_EQ(Set(262, 267), E_FAIL);
    // The long papers.
    Options()["PDLKind"] = "PCL";
    EXPECT_EQ(Set(262, 311), S_OK);
    EXPECT_EQ(Option("OutputPaperSize"), "LONG_A");
    // LONG_B is not in the fixture's option list, so 311 and 312 must map to their names directly
    // and not through a search of that list.
    EXPECT_EQ(Set(262, 312), S_OK);
    EXPECT_EQ(Option("OutputPaperSize"), "LONG_B");
    // No size of that code: nothing written.
    const size_t writes = Writes();
    EXPECT_EQ(Set(262, 4444), S_OK);
    EXPECT_EQ(Writes(), writes);
    // A refused write is no success.
    owner_.refusedDevmodeFeatures.insert("OutputPaperSize");
    // Only OutputPaperSize is refused, so the failure has to be passed on from that write even if
    // the one to FitToNewPage succeeds.
    EXPECT_EQ(Set(262, 9), E_FAIL);
}

TEST_F(OutputSizeTest, PostScriptOutputSize) {
    Use<CDdmAdpt_OutputPaperSize_PS>();
    auto& s = owner_.settings;
    s.optionLists["BookletOutputPaperSize"] = {"B_A4", "B_A3", "B_Other"};
    s.optionAttributes[{"BookletOutputPaperSize", "B_A4", "*DdmMap:"}] = {"9"};
    s.optionAttributes[{"BookletOutputPaperSize", "B_A3", "*DdmMap:"}] = {"8"};
    s.optionAttributes[{"OutputPaperSize", "SameAsPaperSize", "*DdmMap:"}] = {"267"};
    struct Case {
        const char* bookletFit;
        const char* bookletOutput;
        const char* fit;
        const char* output;
        const char* device;
        LONG answer;
    };
    // The booklet size wins while booklet fitting is on and the size has a code: B_A3 gives 8
    // although the output size is A4. Otherwise the output size decides, with 256 for a size
    // without a code and 267 when fitting is off.
    const Case cases[] = {
        {"On", "B_A3", "On", "A4", "", 8},
        {"On", "B_Other", "On", "A4", "", 9},  // the booklet size has no code
        {"Off", "B_A3", "On", "A4", "", 9},
        {"Off", "B_A3", "On", "Postcard", "", 256},
        {"Off", "B_A3", "On", "SameAsPaperSize", "Brillen", 267},
        {"Off", "B_A3", "Off", "A3", "", 267},
    };
    for (const Case& c : cases) {
        Options()["BookletFitToNewPage"] = c.bookletFit;
        Options()["BookletOutputPaperSize"] = c.bookletOutput;
        Options()["FitToNewPage"] = c.fit;
        Options()["OutputPaperSize"] = c.output;
        Options()["pfsst_DevicePF"] = c.device;
        EXPECT_EQ(Get(262), Answer(S_OK, c.answer)) << c.bookletFit << " " << c.output;
    }
    // Writes: the booklet size while booklet fitting is on, else the output size.
    Options()["BookletFitToNewPage"] = "On";
    EXPECT_EQ(Set(262, 9), S_OK);
    EXPECT_EQ(Option("BookletOutputPaperSize"), "B_A4");
    // With booklet fitting on, 267 switches that option off, which sends the writes that follow to
    // the ordinary output size.
    EXPECT_EQ(Set(262, 267), S_OK);
    EXPECT_EQ(Option("BookletFitToNewPage"), "Off");
    Options()["FitToNewPage"] = "Off";
    EXPECT_EQ(Set(262, 8), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "On");
    EXPECT_EQ(Option("OutputPaperSize"), "A3");
    EXPECT_EQ(Set(262, 267), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "Off");
    Options().erase("BookletFitToNewPage");
    // Without a readable BookletFitToNewPage the target of the write is unknown, so it fails.
    EXPECT_EQ(Set(262, 9), E_FAIL);
    // SameAsPaperSize is left out here even though it carries the code 267 and writing 267 works;
    // the Unidrv adapter does list it.
    EXPECT_THAT(Enum(262), ElementsAre(9, 8, 12000));
}

TEST_F(OutputSizeTest, TovrelSize) {
    Use<CDdmAdpt_TovrelPaperSize>();
    owner_.settings.optionLists["TovrelPaperSize"] = {"SameAsPaperSize", "A4", "Letter"};
    Options()["TovrelPaperSize"] = "Letter";
    EXPECT_EQ(Get(1883), Answer(S_OK, 1));
    EXPECT_EQ(Set(1883, 9), S_OK);
    EXPECT_EQ(Option("TovrelPaperSize"), "A4");
    // 267 is refused outright, unlike the unknown code 4444 below, which succeeds without a write.
    EXPECT_EQ(Set(1883, 267), E_FAIL);
    const size_t writes = Writes();
    EXPECT_EQ(Set(1883, 4444), S_OK);
    EXPECT_EQ(Writes(), writes);
    EXPECT_THAT(Enum(1883), ElementsAre(9, 1));
    Options().erase("TovrelPaperSize");
    EXPECT_EQ(Get(1883).first, E_FAIL);
}

TEST_F(PaperCodeTest, UserFormsByNumber) {
    Use<CDdmAdpt_CustomPaperSize, CDdmAdpt_CustomPaperName>();
    UseForms({Form("QZC_1", u"Card", 100000, 150000), Form("QZC_2", u"Banner", 210000, 900000),
              Form("QZL_1", u"Mine", 99999, 50)});
    // Twenty widths start at 5889, twenty lengths at 5909 and twenty names at 5929. Division by
    // 100 drops the remainder: 99999 gives 999 and 50 gives 0. Numbers past the last form also
    // read as 0.
    const std::pair<WORD, LONG> sizes[] = {
        {5889, 1000}, {5890, 2100}, {5891, 999},  {5892, 0}, {5893, 0},
        {5908, 0},    {5909, 1500}, {5910, 9000}, {5911, 0}, {5928, 0},
    };
    for (const auto& [id, value] : sizes) EXPECT_EQ(Get(id), Answer(S_OK, value)) << id;
    EXPECT_EQ(Text(5929), u"Card");
    EXPECT_EQ(Text(5931), u"Mine");
    EXPECT_EQ(Text(5932), u"");  // just past the last form
    EXPECT_EQ(Text(5933), u"");
    EXPECT_EQ(Text(5948), u"");
    EXPECT_EQ(Set(5889, 5), S_OK);  // accepted, ignored
    EXPECT_EQ(SetText(5929, "x"), S_OK);
    // The name is unchanged: like the sizes, names accept a write and ignore it.
    EXPECT_EQ(Text(5929), u"Card");
    DWORD kind = 9;
    EXPECT_EQ(owner_.DdmGetSize(5929, &kind), 32u);
    EXPECT_EQ(kind, kDdmKindText);
    EXPECT_THAT(Enum(5889), IsEmpty());
}

TEST(UserFormCodes, IndexAndCodeBothWays) {
    // The codes form two runs: indexes 0 to 4 are 262 to 266, and 5 to 19 are 287 to 301, so index
    // 5 is 282 + 5. Index 20 has no code and gives 0.
    const std::pair<size_t, LONG> rows[] = {{0, 262}, {4, 266}, {5, 287}, {19, 301}, {20, 0}};
    for (const auto& [index, code] : rows) {
        EXPECT_EQ(UserFormCode(index), code) << index;
        if (code != 0) EXPECT_EQ(UserFormIndex(code), static_cast<int>(index));
    }
    // These values sit just outside both runs, and 267 in the gap already means "same as paper
    // size" for the output adapters.
    for (LONG code : {0, 261, 267, 286, 302, -262}) EXPECT_EQ(UserFormIndex(code), -1) << code;
}

}  // namespace
}  // namespace Qzpf
