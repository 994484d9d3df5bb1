/*
 * Checks the paper-size settings against a scripted manager: option lists, defaults, stored
 * values, display texts and sizes. RelatedTest builds a description, then fills paper_ with canned
 * "PaperSize" lists and attributes; Make hands paper_ to the kind under test, whose answers come
 * back through Text as short strings such as "wide:A4". Values a kind stores are read from the
 * plug-in store, while side values such as "SelectedOutputFormCRC" appear in paper_.options.
 * CustomSizeTest works on the fixture's own manager instead, because its bounds depend on the core
 * and the specification version. In both fixtures the description has to be built before a kind is
 * made, since Node looks its feature up there.
 */
#include "framework/features/paper_related.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/features/testing/feature_fixture.h"
#include "framework/util/hash.h"

namespace Qzpf {
namespace {

using featuretest::Core;
using featuretest::MacroAnswers;

// The manager as the related kinds see it: "PaperSize" option lists by mask,
// typed option attributes of "PaperSize", values by keyword.
class RelatedManager : public qztest::FakeDeviceModelMgr {
  public:
    // Keyed by option and keyword, holding the answer's type and raw bytes. GetOptionAttribute
    // hands out pointers into these vectors, so replacing an entry ends the life of data already
    // returned for it.
    std::map<std::pair<std::string, std::string>, std::pair<DWORD, std::vector<BYTE>>> typed;

    // Stores the text as UTF-16, low byte first, without a terminator: "A4" becomes the four bytes
    // 41 00 34 00 and is answered with size 4.
    void Wide(const std::string& option, const char* keyword, std::u16string_view text) {
        std::vector<BYTE> bytes;
        for (char16_t c : text) {
            bytes.push_back(static_cast<BYTE>(c & 0xFF));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        typed[{option, keyword}] = {kADT_UNICODE, bytes};
    }
    // Copies the number in the machine's own byte order; Text accepts an integer answer only at
    // exactly four bytes.
    void Int(const std::string& option, const char* keyword, INT value) {
        std::vector<BYTE> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        typed[{option, keyword}] = {kADT_INT, bytes};
    }
    // Answers for "PaperSize" alone and from the typed table alone. On failure the three outputs
    // stay untouched, so a caller must look at the result first.
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        // The null tests come first because building a std::string from a null pointer is
        // undefined.
        if (feature == nullptr || option == nullptr || keyword == nullptr ||
            std::string(feature) != "PaperSize")
            return E_FAIL;
        auto it = typed.find({option, keyword});
        if (it == typed.end()) return E_FAIL;
        *type = it->second.first;
        *data = it->second.second.data();
        *size = static_cast<DWORD>(it->second.second.size());
        return S_OK;
    }
};

// The defaults written here are often not the ones answered: both margins entries say "0", yet the
// tests expect "A4" for the first and "NotDefined" for the second. The custom bounds are in tenths
// of a millimetre, so 900 to 2970 means 90 to 297 mm wide.
constexpr char kDescription[] = R"(*DefaultStringDLL: StringRes
*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "paper.dll"
    }
}
*Feature: OutputPaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *InputType: Text
    *DefaultOption: SameAsPaperSize
    *FactoryDefault: A4
}
*Feature: MarginsEntry1_PaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *InputType: Text
    *DefaultOption: "0"
}
*Feature: MarginsEntry2_PaperSize
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *InputType: Text
    *DefaultOption: "0"
}
*Feature: wmPreviewPaperSize
{
    *DefaultOption: A4
}
*Feature: BodyPaperSize
{
    *DefaultOption: A4
}
*Feature: CoverPaperSize
{
    *DefaultOption: A4
}
*Feature: FinishingSize
{
    *DefaultOption: A4
}
*Feature: CustomPageWidth
{
    *InputType: Integer
    *MinValue: 900
    *MaxValue: 2970
}
*Feature: CustomPageLength
{
    *InputType: Integer
    *MinValue: 1480
    *MaxValue: 12000
}
)";

// An answer as text; texts are read up to their size (the kinds count no
// terminator in it).
std::string Text(HRESULT hr, DWORD type, const BYTE* data, DWORD size) {
    // A failure becomes the name of its code, so one string comparison covers both the result and
    // the data.
    if (hr != S_OK) return modeltest::HrText(hr);
    if (data == nullptr) return "null data";
    switch (type) {
        case kADT_ASCII:
            // The length is capped by the reported size, so a text that fills its buffer without a
            // zero is not read past its end.
            return "ascii:" + std::string(reinterpret_cast<const char*>(data),
                                          strnlen(reinterpret_cast<const char*>(data), size));
        case kADT_UNICODE: {
            std::u16string text;
            // Stepping in pairs with i + 1 below size ignores an odd last byte and turns an empty
            // answer into an empty text.
            for (DWORD i = 0; i + 1 < size; i += 2) {
                const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
                if (unit == 0) break;
                text += unit;
            }
            return "wide:" + WideToUtf8(text);
        }
        case kADT_INT:
            return size == 4 ? "int:" + modeltest::Ints(data, 1) : "bad int size";
        default:
            // Paper dimensions take this path; the "size:width,length" strings expected below come
            // from here.
            return modeltest::AnswerText(hr, type, data, size);
    }
}

// Type and size start at zero and data at null, so a success that leaves data unset shows up as
// "null data". It takes any feature, whichever fixture made it.
std::string FeatureAttribute(CFeature& feature, PCSTR keyword) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = feature.GetAttribute(keyword, &type, &data, &size);
    return Text(hr, type, data, size);
}

// Hashes the same byte layout that Wide stores, low byte first and without a terminator. An
// expected check value matches only if the kind hashes the form name's bytes in exactly that form.
WORD Crc(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return ComputeNameCrc16(bytes.data(), bytes.size());
}

// Keeps a second manager, paper_, beside the one from the base fixture. The kinds made here ask
// paper_ for everything about "PaperSize".
class RelatedTest : public featuretest::FeatureFixture {
  protected:
    void SetUp() override {
        FeatureFixture::SetUp();
        // The description's RESDLL entry names paper.dll, so this module supplies the two display
        // texts that "SameAsPaperSize" and "NotDefined" are expected to show.
        WriteModule(u"paper",
                    "STRINGTABLE\nBEGIN\n 23052, \"Same as paper\"\n"
                    " 35409, \"Not defined\"\nEND\n");
        setLocale(u"49", u"0", u"9");
        Build(kDescription, Core::Unidrv);
        // Build fills desc_, and paper_ does not pick that up by itself. The assignment has to
        // follow every Build in this fixture.
        paper_.description = desc_;
        // The number in the key is the selection mask. Masks 33 and 12 together give the output
        // paper list, 33 and 4 the margins list, and 15 the perfect binding list.
        paper_.filteredOptionLists[{"PaperSize", 33}] = {"A4", "A3", "Letter", "Tabloid"};
        paper_.filteredOptionLists[{"PaperSize", 12}] = {"QZC_1", "QZL_1", "QZL_2"};
        paper_.filteredOptionLists[{"PaperSize", 4}] = {"QZC_1", "QZC_2"};
        paper_.filteredOptionLists[{"PaperSize", 15}] = {"A4", "A3", "LongX", "SpecifySize",
                                                         "QZC_1"};
        paper_.filteredOptionLists[{"PaperSize", 1}] = {"A4", "A3"};
        // These are tenths of a millimetre, while paper dimensions are thousandths. QZC_1 at
        // 100000 x 150000 is 1000 x 1500 here, inside 900 to 2970 and 1480 to 12000, so it may be
        // offered.
        paper_.featureAttributes[{"CustomPageWidth", "*MinValue:"}] = {"900"};
        paper_.featureAttributes[{"CustomPageWidth", "*MaxValue:"}] = {"2970"};
        paper_.featureAttributes[{"CustomPageLength", "*MinValue:"}] = {"1480"};
        paper_.featureAttributes[{"CustomPageLength", "*MaxValue:"}] = {"12000"};
        Dimension("QZC_1", 100000, 150000);
        Dimension("QZC_2", 2000000, 150000);  // wider than any custom size
        Dimension("QZL_1", 120000, 180000);
        // Comes to about 9999 tenths, above the 2970 limit, so it is missing from the lists. It
        // can still be the stored option, which the fallback test uses.
        Dimension("QZL_2", 999999, 180000);
        Dimension("A4", 210000, 297000);
        Dimension("A3", 297000, 420000);
        // Only A4, A3 and QZL_1 get a form name. Letter, QZL_2 and unknown options have none, and
        // the check value tests depend on that gap.
        paper_.Wide("A4", "FormName", u"A4");
        paper_.Wide("A3", "FormName", u"A3");
        paper_.Int("A3", "FormType", 0);
        paper_.Wide("QZL_1", "FormName", u"Postcard");
        // Together with the 0 given to A3 this separates the two outcomes of choosing a paper:
        // QZL_1 has its size remembered, A3 does not.
        paper_.Int("QZL_1", "FormType", 2);
        // A kind asked for "DisplayName" passes the request on as "DisplayNameBase", so without
        // this entry the display name checks on QZC_1 would fail.
        paper_.Wide("QZC_1", "DisplayNameBase", u"Flyer (100 x 150 mm)");
        paper_.Wide("QZC_1", "DisplayName", u"Flyer (100 x 150 mm)");
        paper_.Wide("QZC_2", "DisplayName", u"Poster (2000 x 150 mm)");
        paper_.Int("A4", "FormID", 9);
        // These numbers are what the margins kind stores for fixed sizes. A3 is written in
        // hexadecimal to show that the prefix is understood: it is stored as "8".
        paper_.optionAttributes[{"PaperSize", "A4", "*DdmMap:"}] = {"9"};
        paper_.optionAttributes[{"PaperSize", "A3", "*DdmMap:"}] = {"0x8"};
        paper_.optionAttributes[{"PaperSize", "Letter", "*DdmMap:"}] = {"1"};
    }
    // Takes thousandths of a millimetre and stores them as two decimal strings, width first. They
    // go into optionAttributes, not into the typed table.
    void Dimension(const std::string& option, LONG w, LONG l) {
        paper_.optionAttributes[{"PaperSize", option, "PaperDimension"}] = {std::to_string(w),
                                                                            std::to_string(l)};
    }
    // The name must be a feature of the description built last, as it also selects the node. Each
    // call gives a fresh object, so nothing kept by an earlier one carries over.
    template <typename Kind>
    std::unique_ptr<Kind> Make(const char* name) {
        return std::make_unique<Kind>(&paper_, container_.get(), name, Node(name));
    }
    std::string OptionAttribute(CFeature& feature, PCSTR option, PCSTR keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        const HRESULT hr = feature.GetOptionAttribute(option, keyword, &type, &data, &size);
        return Text(hr, type, data, size);
    }

    RelatedManager paper_;
};

// Mask 33 gives four fixed sizes and the macro takes out Tabloid. Of the forms under mask 12,
// QZC_1 and QZL_1 fit the custom bounds and QZL_2 is too wide.
TEST_F(RelatedTest, OutputPaperSizeOffersPaperSizesThatCanBeOutput) {
    auto output = Make<CFeature_OutputPaperSize>("OutputPaperSize");
    {
        // The block ends this object's life before the next set of macro answers is made.
        MacroAnswers macros(MacroAnswers::Map{{"@CM_PaperSize_Fixed_CannotOutput", {"Tabloid"}}});
        EXPECT_EQ(Options(*output), (std::vector<std::string>{"SameAsPaperSize", "A4", "A3",
                                                              "Letter", "QZC_1", "QZL_1"}));
    }
    {
        // Without the macro every fixed size can be output; the own macro
        // keeps what it lists (forms are added after it).
        MacroAnswers macros(MacroAnswers::Map{{"@CM_OutputPaperSize", {"SameAsPaperSize", "A3"}}});
        EXPECT_EQ(Options(*output),
                  (std::vector<std::string>{"SameAsPaperSize", "A3", "QZC_1", "QZL_1"}));
    }
    // Without readable custom-size bounds no form is offered.
    paper_.featureAttributes.erase({"CustomPageLength", "*MaxValue:"});
    MacroAnswers none({});
    // The same object has now given three different lists, which works only because the list is
    // built again on each call. Tabloid is back since no macro excludes it.
    EXPECT_EQ(Options(*output),
              (std::vector<std::string>{"SameAsPaperSize", "A4", "A3", "Letter", "Tabloid"}));
}

// "SameAsPaperSize" is the default only when the own macro lists it. Otherwise the regional paper
// is answered: Letter for country 1, even though the macro lists only A4, and A4 for country 49.
TEST_F(RelatedTest, OutputPaperSizeDefault) {
    struct Case {
        std::map<std::string, std::vector<std::string>> macros;
        std::u16string country;
        std::string expected;
    } cases[] = {
        {{{"@CM_OutputPaperSize", {"SameAsPaperSize", "A4"}}}, u"1", "ascii:SameAsPaperSize"},
        {{{"@CM_OutputPaperSize", {"A4"}}}, u"1", "ascii:Letter"},
        {{}, u"49", "ascii:A4"},
    };
    for (const Case& c : cases) {
        MacroAnswers macros(c.macros);
        // The locale is set before the object is made, so the object sees the case's country from
        // the start.
        setLocale(c.country, u"0", u"9");
        auto output = Make<CFeature_OutputPaperSize>("OutputPaperSize");
        EXPECT_EQ(Attribute(*output, "DefaultOption"), c.expected);
    }
}

// A stored option stands while the check value is 0 or its low 16 bits equal the hash of the
// option's form name. On a mismatch, or without a form name, A3 and "Unknown" give way to the
// factory default A4, and QZL_2 to "SpecifySize".
TEST_F(RelatedTest, OutputPaperSizeFallsBackWhenItsFormChanged) {
    auto output = Make<CFeature_OutputPaperSize>("OutputPaperSize");
    struct Case {
        const char* stored;
        LONG check;  // "SelectedOutputFormCRC"
        BYTE mode;
        std::string expected;
    } cases[] = {
        {"A3", Crc(u"A3"), 1, "A3"},
        {"A3", 0x10000 | Crc(u"A3"), 1, "A3"},  // only the low 16 bits count
        {"A3", 0, 1, "A3"},                     // nothing chosen to check
        {"A3", Crc(u"B5"), 1, "A4"},            // the factory default
        {"Unknown", Crc(u"A3"), 1, "A4"},       // no form name to check
        {"QZL_2", Crc(u"A3"), 0, "SpecifySize"},
        {"QZL_2", 0, 1, "QZL_2"},
    };
    for (const Case& c : cases) {
        // Writes the store without going through the kind's SetOption, which would also record a
        // check value of its own.
        ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "OutputPaperSize", c.stored), S_OK);
        paper_.options["SelectedOutputFormCRC"] = std::to_string(c.check);
        paper_.mode = c.mode;
        EXPECT_EQ(Current(*output), c.expected) << c.stored << " " << c.check;
    }
    // Reading the option back left the stored value as it was.
    EXPECT_EQ(Stored(kModelKeyPlugIn, "OutputPaperSize"), "QZL_2");
}

TEST_F(RelatedTest, ChoosingAnOutputPaperSizeRemembersItsForm) {
    auto output = Make<CFeature_OutputPaperSize>("OutputPaperSize");
    ASSERT_EQ(Set(*output, "A3"), S_OK);
    EXPECT_EQ(paper_.options["SelectedOutputFormCRC"], std::to_string(Crc(u"A3")));
    // A3 has form type 0, so no local form size is recorded.
    EXPECT_EQ(paper_.options.count("SelectedLocalFormWidth"), 0u);
    ASSERT_EQ(Set(*output, "QZL_1"), S_OK);
    EXPECT_EQ(paper_.options["SelectedOutputFormCRC"], std::to_string(Crc(u"Postcard")));
    // The size is kept as the option's "PaperDimension" gives it, in thousandths of a millimetre,
    // without conversion.
    EXPECT_EQ(paper_.options["SelectedLocalFormWidth"], "120000");
    EXPECT_EQ(paper_.options["SelectedLocalFormLength"], "180000");
    // An option without a form name leaves the check value alone.
    ASSERT_EQ(Set(*output, "Letter"), S_OK);
    EXPECT_EQ(paper_.options["SelectedOutputFormCRC"], std::to_string(Crc(u"Postcard")));
}

TEST_F(RelatedTest, OutputPaperSizeInheritsAValueHandedOver) {
    // The 19 characters replaced are exactly "*FactoryDefault: A4". The position is found in one
    // temporary copy and used in another; that holds because both have the same text.
    Build(std::string(kDescription)
              .replace(std::string(kDescription).find("*FactoryDefault: A4"), 19,
                       "*FactoryDefault: A4\n *InheritFrom: Handover"),
          Core::Unidrv);
    // The second Build made a new description, so paper_ needs it again before the kind is
    // created.
    paper_.description = desc_;
    auto output = Make<CFeature_OutputPaperSize>("OutputPaperSize");
    paper_.options["Handover"] = "A3";
    EXPECT_EQ(Current(*output), "A3");
    // The value is handed over once: the read that takes "A3" also sets the source to "INITIAL",
    // so a later choice is not overwritten by it.
    EXPECT_EQ(paper_.options["Handover"], "INITIAL");
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "OutputPaperSize", "A4"), S_OK);
    EXPECT_EQ(Current(*output), "A4");  // "INITIAL" hands nothing over
}

TEST_F(RelatedTest, SameAsPaperSizeAnswersForTheCurrentPaper) {
    auto output = Make<CFeature_OutputPaperSize>("OutputPaperSize");
    // "SameAsPaperSize" has no form number of its own; the 9 expected below is the one set for A4,
    // the current paper.
    paper_.options["PaperSize"] = "A4";
    EXPECT_EQ(OptionAttribute(*output, "SameAsPaperSize", "DisplayName"), "wide:Same as paper");
    // The expected text is a single backslash, doubled only by C++ escaping.
    EXPECT_EQ(OptionAttribute(*output, "SameAsPaperSize", "FormName"), "wide:\\");
    EXPECT_EQ(OptionAttribute(*output, "SameAsPaperSize", "FormID"), "int:9");
    EXPECT_EQ(OptionAttribute(*output, "QZC_1", "DisplayName"), "wide:Flyer (100 x 150 mm)");
    // The local form chosen: its size as remembered.
    ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "OutputPaperSize", "QZL_1"), S_OK);
    paper_.options["SelectedLocalFormWidth"] = "1000";
    paper_.options["SelectedLocalFormLength"] = "2000";
    // While a local form is stored, "SpecifySize" reports the two remembered numbers unchanged,
    // not the 120000 x 180000 that belongs to QZL_1.
    EXPECT_EQ(OptionAttribute(*output, "SpecifySize", "PaperDimension"), "size:1000,2000");
}

TEST_F(RelatedTest, MarginsPaperSizeIsStoredAsACode) {
    auto margins = Make<CFeature_MarginsPaperSize>("MarginsEntry2_PaperSize");
    // "NotDefined" leads the list. QZC_2 is dropped because 2000000 thousandths is 20000 tenths,
    // far above the 2970 limit.
    EXPECT_EQ(Options(*margins),
              (std::vector<std::string>{"NotDefined", "A4", "A3", "Letter", "Tabloid", "QZC_1"}));
    EXPECT_EQ(Current(*margins), "NotDefined");  // "MarginsEntry2" without a value
    EXPECT_EQ(Attribute(*margins, "DefaultOption"), "ascii:NotDefined");
    EXPECT_EQ(OptionAttribute(*margins, "NotDefined", "DisplayName"), "wide:Not defined");

    const LONG flyer = CFeature_MarginsPaperSize::FormCode(u"Flyer (100 x 150 mm)");
    // Fixed sizes are stored by their mapped number, forms by the code taken from their display
    // name. An unknown option is accepted but stored as "0", so it reads back as "NotDefined".
    struct Case {
        const char* option;
        std::string stored;
        std::string readBack;
    } cases[] = {
        {"A3", "8", "A3"},
        {"Letter", "1", "Letter"},
        {"QZC_1", std::to_string(flyer), "QZC_1"},
        {"NotDefined", "0", "NotDefined"},
        {"Unknown", "0", "NotDefined"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Set(*margins, c.option), S_OK) << c.option;
        EXPECT_EQ(Stored(kModelKeyPlugIn, "MarginsEntry2_PaperSize"), c.stored) << c.option;
        EXPECT_EQ(Current(*margins), c.readBack) << c.option;
    }
    // 77 belongs to no paper here, 25000 lies in the range of form codes but matches no form, and
    // "junk" is not a number. All three read as "NotDefined".
    for (const char* stored : {"77", "25000", "junk"}) {
        ASSERT_EQ(StoreDirectly(kModelKeyPlugIn, "MarginsEntry2_PaperSize", stored), S_OK);
        EXPECT_EQ(Current(*margins), "NotDefined") << stored;
    }
    // The DEVMODE forms read and write the same code.
    DEVMODEW devmode{};
    // The structure is zeroed and then given its size, the field by which a DEVMODE states how
    // much of it is valid.
    devmode.dmSize = sizeof devmode;
    const PRINT_FEATURE_OPTION pair{"MarginsEntry2_PaperSize", "Letter"};
    DWORD written = 0, result = 0;
    ASSERT_EQ(margins->SetOptions(&devmode, sizeof devmode, TRUE, &pair, 1, &written, &result),
              S_OK);
    // SetOptions turns the option name into its code before storing, just as SetOption does;
    // GetOptionFromDevmode turns it back.
    EXPECT_EQ(Stored(kModelKeyPlugIn, "MarginsEntry2_PaperSize"), "1");
    PCSTR option = nullptr;
    ASSERT_EQ(margins->GetOptionFromDevmode(&devmode, sizeof devmode, &option), S_OK);
    EXPECT_STREQ(option, "Letter");

    auto first = Make<CFeature_MarginsPaperSize>("MarginsEntry1_PaperSize");
    // The first entry differs from the second: its default is the regional paper, A4 for the
    // country 49 set in SetUp.
    EXPECT_EQ(Attribute(*first, "DefaultOption"), "ascii:A4");
}

// A form code lies between 20000 and 85535 and depends only on the text before the bracket. Two
// forms that differ in nothing but the size text therefore share a code.
TEST_F(RelatedTest, FormCodesComeFromTheNameBeforeItsSize) {
    const LONG a = CFeature_MarginsPaperSize::FormCode(u"Flyer (100 x 150 mm)");
    EXPECT_GE(a, 20000);
    EXPECT_LE(a, 20000 + 0xFFFF);
    EXPECT_EQ(CFeature_MarginsPaperSize::FormCode(u"Flyer (4 x 6 in)"), a);
    EXPECT_NE(CFeature_MarginsPaperSize::FormCode(u"Flier (100 x 150 mm)"), a);
    // With no bracket, or no name before it, the result is 0, the same number "NotDefined" is
    // stored as, so such a form cannot be told apart from no choice.
    EXPECT_EQ(CFeature_MarginsPaperSize::FormCode(u"Flyer"), 0);
    EXPECT_EQ(CFeature_MarginsPaperSize::FormCode(u"(100 x 150 mm)"), 0);
    EXPECT_EQ(CFeature_MarginsPaperSize::FormCode(u""), 0);
}

// LongX goes because the macro lists it. "SpecifySize" goes although no macro names it, and the
// form QZC_1 stays.
TEST_F(RelatedTest, PreviewPaperLeavesOutLongAndCustomSizes) {
    MacroAnswers macros(MacroAnswers::Map{{"@CM_PaperSize_LONGX", {"LongX"}}});
    auto preview = Make<CFeature_wmPreviewPaperSize>("wmPreviewPaperSize");
    EXPECT_EQ(Options(*preview), (std::vector<std::string>{"A4", "A3", "QZC_1"}));
    // Checked after a single list request, so the count also shows that this kind asks for no
    // macro under its own name.
    ASSERT_EQ(macros.asked_.size(), 1u);
    EXPECT_EQ(macros.asked_[0], "@CM_PaperSize_LONGX|");
    EXPECT_EQ(OptionAttribute(*preview, "QZC_1", "DisplayName"), "wide:Flyer (100 x 150 mm)");
}

TEST_F(RelatedTest, PerfectBindingSizesComeFromTheMillimetreDimensions) {
    MacroAnswers macros({});
    // Given in tenths of a millimetre, so each number is multiplied by 100: 2100 becomes the
    // 210000 expected below.
    paper_.optionAttributes[{"PaperSize", "A4", "*MMDimensions:"}] = {"(2100, 2970)"};
    auto body = Make<CFeature_PaperSize_PerfectBinding>("BodyPaperSize");
    // The list for mask 15 is taken whole here, including LongX and "SpecifySize", which the
    // preview paper leaves out.
    EXPECT_EQ(Options(*body),
              (std::vector<std::string>{"A4", "A3", "LongX", "SpecifySize", "QZC_1"}));
    EXPECT_EQ(OptionAttribute(*body, "A4", "PaperDimension"), "size:210000,297000");
    EXPECT_EQ(OptionAttribute(*body, "QZC_1", "DisplayName"), "wide:Flyer (100 x 150 mm)");

    setLocale(u"1", u"1", u"1");
    // The temporary object lives until the end of the full expression, so it is still valid while
    // Attribute reads from it.
    EXPECT_EQ(Attribute(*Make<CFeature_PaperSize_PerfectBinding_CoverPaperSize>("CoverPaperSize"),
                        "DefaultOption"),
              "ascii:Tabloid");
    setLocale(u"55", u"0", u"9");
    EXPECT_EQ(Attribute(*Make<CFeature_PaperSize_PerfectBinding_CoverPaperSize>("CoverPaperSize"),
                        "DefaultOption"),
              "ascii:A3");
}

TEST_F(RelatedTest, FinishingSizeFollowsTheCutMethod) {
    // The finishing bounds are in tenths of a millimetre, but the cut lengths below are in
    // thousandths: 500 there is 5 tenths.
    paper_.featureAttributes[{"FinishingSizeWidth", "*MinValue:"}] = {"1000"};
    paper_.featureAttributes[{"FinishingSizeWidth", "*MaxValue:"}] = {"2000"};
    paper_.featureAttributes[{"FinishingSizeLength", "*MinValue:"}] = {"1500"};
    paper_.featureAttributes[{"FinishingSizeLength", "*MaxValue:"}] = {"2950"};
    paper_.optionAttributes[{"CutMethod", "CutMinForeEdge", "*MinLength:"}] = {"500"};
    paper_.optionAttributes[{"CutMethod", "CutMinForeEdge", "*MaxLength:"}] = {"1500"};
    paper_.optionAttributes[{"CutMethod", "CutMinThreeEdges", "*MinLength:"}] = {"1000"};
    paper_.optionAttributes[{"CutMethod", "CutMinThreeEdges", "*MaxLength:"}] = {"3000"};
    paper_.options["FinishingSizeWidth"] = "1800";
    paper_.options["FinishingSizeLength"] = "2500";
    // With three edges cut, the A4 length loses 30 tenths: 2970 - 30 = 2940, below the 2950 limit,
    // so it is not capped. "Tiny" is 1 x 2 tenths and is raised to 1000 x 1500. "Auto" takes the
    // 1800 x 2500 set above, and "None" gives no size.
    struct Case {
        const char* method;
        const char* body;
        std::string expected;
    } cases[] = {
        // A4 body 210 x 297 mm: width 2100 - 5 = 2095 is above the maximum.
        {"CutMinForeEdge", "A4", "size:200000,295000"},
        {"CutMinThreeEdges", "A4", "size:200000,294000"},
        {"CutMinThreeEdges", "Tiny", "size:100000,150000"},  // below the minimums
        {"Auto", "A4", "size:180000,250000"},
        {"None", "A4", "size:0,0"},
    };
    paper_.optionAttributes[{"BodyPaperSize", "A4", "PaperDimension"}] = {"210000", "297000"};
    paper_.optionAttributes[{"BodyPaperSize", "Tiny", "PaperDimension"}] = {"100", "200"};
    // One object serves all the cases, so the cut method and the body paper have to be read again
    // on each request.
    auto finishing = Make<CFeature_PaperSize_PerfectBinding_FinishingSize>("FinishingSize");
    for (const Case& c : cases) {
        paper_.options["CutMethod"] = c.method;
        paper_.options["BodyPaperSize"] = c.body;
        EXPECT_EQ(OptionAttribute(*finishing, "SpecifySize", "PaperDimension"), c.expected)
            << c.method << " " << c.body;
    }
}

class CustomSizeTest : public featuretest::FeatureFixture {
  protected:
    // Builds everything anew for each case and returns both bounds in one string. A null version
    // stands for a description without that global.
    std::string Bounds(Core core, const char* version, const char* feature) {
        Build(kDescription, core);
        if (version != nullptr)
            manager_.globals["*DQDSpecVersion:"] = version;
        else
            manager_.globals.erase("*DQDSpecVersion:");
        // Made after the version is set, and fresh for each call, because the kind keeps the
        // bounds it has once worked out.
        CFeature_CustomSize size(&manager_, container_.get(), feature, Node(feature));
        return FeatureAttribute(size, "*MinValue:") + " " + FeatureAttribute(size, "*MaxValue:");
    }
};

TEST_F(CustomSizeTest, BoundsComeFromThePpdForOlderDescriptions) {
    // The sample PPD allows 255 to 842 points wide and 420 to 3402 points long.
    const std::string ppdWidth = "ascii:899 ascii:2970";
    // A point is 254/72 tenths of a millimetre and fractions are cut off: 420 points are 1481.67
    // and give 1481, 3402 are 12001.5 and give 12001. Rounding would miss these values by one.
    const std::string ppdLength = "ascii:1481 ascii:12001";
    // The PPD is used only with the PostScript core, and only for version 1.1 or none. 1.1996
    // already counts as new enough for the description's own bounds, and Unidrv uses those even
    // without a version.
    struct Case {
        Core core;
        const char* version;
        const char* feature;
        std::string expected;
    } cases[] = {
        {Core::Unidrv, nullptr, "CustomPageWidth", "ascii:900 ascii:2970"},
        {Core::PostScript, "1.2", "CustomPageWidth", "ascii:900 ascii:2970"},
        {Core::PostScript, "1.1996", "CustomPageLength", "ascii:1480 ascii:12000"},
        {Core::PostScript, "1.1", "CustomPageWidth", ppdWidth},
        {Core::PostScript, "1.1", "CustomPageLength", ppdLength},
        {Core::PostScript, nullptr, "CustomPageLength", ppdLength},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bounds(c.core, c.version, c.feature), c.expected)
            << c.feature << " " << (c.version ? c.version : "none");
}

// Both bounds are worked out together, so the missing maximum makes the minimum fail too, although
// the description gives it as 900.
TEST_F(CustomSizeTest, MissingBoundsFail) {
    Build("*Feature: CustomPageWidth\n{\n *MinValue: 900\n}\n", Core::Unidrv);
    CFeature_CustomSize size(&manager_, container_.get(), "CustomPageWidth",
                             Node("CustomPageWidth"));
    EXPECT_EQ(FeatureAttribute(size, "*MinValue:"), "E_FAIL");
    EXPECT_EQ(FeatureAttribute(size, "*MaxValue:"), "E_FAIL");
}

}  // namespace
}  // namespace Qzpf
