/*
 * Checks the PostScript core helper against a sample PPD and a tiny one written in place: what it
 * lists, which attributes it answers, what it writes into a DEVMODE and which input it refuses.
 * The fixture builds a helper for the sample before a test and releases it afterwards. Its small
 * readers make the COM call and copy the answer into an owned Attribute, which the tests compare
 * as bytes, LONGs or UTF-16 text. Tests about another PPD text or file create their own helper and
 * release it themselves. Lengths in attributes are expected in micrometres: points times 25400 /
 * 72, rounded to the nearest.
 */
#include "platform/pscript/ps_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/com/core_helper_seams.h"
#include "platform/com/testing/core_helper_answers.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace qz::pscript {
namespace {

// Read in binary so the helper gets the file's bytes unchanged. If the file can't be opened the
// result is an empty string, which the helper refuses, so SetUp fails with the helper's error
// text.
std::string SamplePpd() {
    std::ifstream in(qztest::sourceDir() / "samples" / "qzsample" / "qzsample.ppd",
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A PPD without custom sizes or margins.
constexpr char kPlainPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*ModelName: \"Plain\"\n"
    "*OpenUI *PageSize: PickOne\n"
    "*DefaultPageSize: Letter\n"
    "*PageSize A4/A4: \"\"\n"
    "*PageSize Letter/Letter: \"\"\n"
    "*CloseUI: *PageSize\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*PaperDimension Letter/Letter: \"612 792\"\n"
    "*ImageableArea A4/A4: \"0 0 595 842\"\n";

// An owned copy of one attribute answer. After a failed call bytes stays empty, so a test that
// goes on to look at the content has to check hr first.
struct Attribute {
    HRESULT hr;
    DWORD type = 0;
    std::vector<BYTE> bytes;

    // Reinterprets the bytes as LONGs in the machine's byte order; memcpy avoids reading BYTE
    // storage through a LONG pointer. The division drops a trailing part: 16 bytes give 4 values,
    // and 18 would also give 4.
    std::vector<LONG> Longs() const {
        std::vector<LONG> v(bytes.size() / sizeof(LONG));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(LONG));
        return v;
    }
    // Keeps the terminating null when the answer carries one, so expected texts need a null
    // appended before they are compared.
    std::u16string Text16() const {
        std::u16string s(bytes.size() / 2, u'\0');
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
};

// The helper's lifetime lies inside the machine's: it is created after MachineTest::SetUp and
// released before MachineTest::TearDown.
class PsHelperTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::string error;
        ASSERT_EQ(CreatePostScriptCoreHelper(SamplePpd(), &helper_, &error), S_OK) << error;
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when the assertion in SetUp failed, and then there may be
        // no helper to release.
        if (helper_ != nullptr) helper_->Release();
        MachineTest::TearDown();
    }
    // A null h means the fixture's helper. The names are copied into strings, so the list no
    // longer depends on the array the helper handed out.
    std::vector<std::string> Features(IPrintCoreHelperPS* h = nullptr) {
        const PCSTR* names = nullptr;
        DWORD count = 0;
        EXPECT_EQ((h ? h : helper_)->EnumFeatures(&names, &count), S_OK);
        return {names, names + count};
    }
    std::vector<std::string> Options(PCSTR feature) { return qztest::OptionsOf(helper_, feature); }
    std::string Option(const DEVMODEW* dm, DWORD size, PCSTR feature) {
        return qztest::OptionOf(helper_, dm, size, feature);
    }
    static Attribute Read(HRESULT hr, DWORD type, const BYTE* data, DWORD size) {
        Attribute a{hr, type, {}};
        // Data and size are used only after success; a failed call need not have set them.
        if (SUCCEEDED(hr)) a.bytes.assign(data, data + size);
        return a;
    }
    Attribute Global(PCSTR name, IPrintCoreHelperPS* h = nullptr) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        // The call has a statement of its own because function arguments are evaluated in no fixed
        // order: nested inside Read's argument list, it could run after type, data and size had
        // already been read.
        HRESULT hr = (h ? h : helper_)->GetGlobalAttribute(name, &type, &data, &size);
        return Read(hr, type, data, size);
    }
    Attribute OfFeature(PCSTR feature, PCSTR name) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        HRESULT hr = helper_->GetFeatureAttribute(feature, name, &type, &data, &size);
        return Read(hr, type, data, size);
    }
    Attribute OfOption(PCSTR feature, PCSTR option, PCSTR name) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        HRESULT hr = helper_->GetOptionAttribute(feature, option, name, &type, &data, &size);
        return Read(hr, type, data, size);
    }

    // One reference, owned by the fixture. A test that gains another, as through QueryInterface,
    // must release that one itself.
    IPrintCoreHelperPS* helper_ = nullptr;
};

TEST_F(PsHelperTest, ListsThePpdKeywordsThenTheCoresOwn) {
    // The order matters here: the seven PPD keywords come first, then the five names starting with
    // a percent sign.
    EXPECT_EQ(Features(),
              (std::vector<std::string>{"PageSize", "PageRegion", "InputSlot", "Duplex",
                                        "Resolution", "OptionalTray", "InstalledMemory",
                                        "%MetafileSpooling", "%PagePerSheet", "%PagePerSheetOrder",
                                        "%PageOrder", "%CustomPageSize"}));
    EXPECT_EQ(Options("PageSize"),
              (std::vector<std::string>{"A4", "A3", "A5", "B4", "B5", "Letter", "Legal", "Tabloid",
                                        "CustomPageSize"}));
    // Only PageSize gets the extra CustomPageSize entry; PageRegion ends with the last fixed
    // paper.
    EXPECT_EQ(Options("PageRegion").back(), "Tabloid");
    EXPECT_EQ(Options("Duplex"),
              (std::vector<std::string>{"None", "DuplexNoTumble", "DuplexTumble"}));
    EXPECT_EQ(Options("Resolution"), (std::vector<std::string>{"DPI600", "DPI1200"}));
    EXPECT_EQ(Options("%PagePerSheet").size(), 7u);
    // These four names are only the last word of a value. The value itself is a whole text such as
    // "595 842 0 0 ShortEdge", as the defaults below show.
    EXPECT_EQ(Options("%CustomPageSize"),
              (std::vector<std::string>{"LongEdge", "ShortEdge", "LongEdgeFlip", "ShortEdgeFlip"}));
    struct Default {
        PCSTR feature;
        const char* option;
    };
    // A null DEVMODE of size 0 asks for the default option. The default custom size, 595 x 842
    // points, matches the default paper, A4.
    for (const Default& d :
         {Default{"PageSize", "A4"}, Default{"InputSlot", "Auto"}, Default{"Duplex", "None"},
          Default{"Resolution", "DPI600"}, Default{"OptionalTray", "False"},
          Default{"InstalledMemory", "512MB"}, Default{"%MetafileSpooling", "True"},
          Default{"%PagePerSheet", "1"}, Default{"%PagePerSheetOrder", "RightThenDown"},
          Default{"%PageOrder", "FrontToBack"},
          Default{"%CustomPageSize", "595 842 0 0 ShortEdge"}})
        EXPECT_EQ(Option(nullptr, 0, d.feature), d.option);
}

TEST_F(PsHelperTest, PaperAttributesInMicrometres) {
    Attribute a4 = OfOption("PageSize", "A4", "PaperDimension");
    ASSERT_EQ(a4.hr, S_OK);
    EXPECT_EQ(a4.type, kADT_SIZE);
    EXPECT_EQ(a4.Longs(), (std::vector<LONG>{209903, 297039}));  // 595 x 842 points

    // "12 12 583 830" in points from the lower left: left, bottom, right, top from the top edge.
    Attribute area = OfOption("PageSize", "A4", "ImageableArea");
    ASSERT_EQ(area.hr, S_OK);
    EXPECT_EQ(area.type, kADT_RECT);
    // Vertical values are counted from the top edge, so they are taken from the paper height of
    // 842: bottom is 842 - 12 = 830 points, or 292806, and top is 842 - 830 = 12 points, or 4233.
    // Left and right are converted directly: 12 gives 4233 and 583 gives 205669.
    EXPECT_EQ(area.Longs(), (std::vector<LONG>{4233, 292806, 205669, 4233}));
    Attribute letter = OfOption("PageSize", "Letter", "ImageableArea");
    // The same calculation with a height of 792 points: bottom is 780 points, or 275167, and right
    // is 600 points, or 211667.
    EXPECT_EQ(letter.Longs(), (std::vector<LONG>{4233, 275167, 211667, 4233}));

    Attribute margins = Global("HWMargins");
    ASSERT_EQ(margins.hr, S_OK);
    EXPECT_EQ(margins.type, kADT_RECT);
    // These are four widths of 12 points, one per edge, not coordinates as in ImageableArea; that
    // is why no value comes near the paper size.
    EXPECT_EQ(margins.Longs(), (std::vector<LONG>{4233, 4233, 4233, 4233}));
    EXPECT_EQ(OfOption("PageSize", "CustomPageSize", "HWMargins").Longs(), margins.Longs());

    // A custom paper has no fixed size or area to report. Here and below, an existing option
    // without the attribute asked for gives E_FAIL, while an unknown feature or option gives
    // E_INVALIDARG.
    EXPECT_EQ(OfOption("PageSize", "CustomPageSize", "PaperDimension").hr, E_FAIL);
    EXPECT_EQ(OfOption("PageSize", "CustomPageSize", "ImageableArea").hr, E_FAIL);
    EXPECT_EQ(OfOption("PageSize", "A4", "Colour").hr, E_FAIL);
    EXPECT_EQ(OfOption("Duplex", "None", "PaperDimension").hr, E_FAIL);
}

TEST_F(PsHelperTest, CustomSizeParametersInMicrometres) {
    Attribute params = Global("ParamCustomPageSize");
    ASSERT_EQ(params.hr, S_OK);
    EXPECT_EQ(params.type, kADT_CUSTOMSIZEPARAMS);
    // The answer is read below as five triples of parameter number, lowest and highest value.
    // Width and height are converted, for example 255 points to 89958 and 3402 points to 1200150;
    // the orientation range 0 to 3 stays as it is.
    ASSERT_EQ(params.bytes.size(), sizeof(PsCustomSizeParam) * kCustomSizeParamCount);
    // Width 255 to 842 points, height 420 to 3402 points, no offsets, orientations 0 to 3.
    EXPECT_EQ(params.Longs(),
              (std::vector<LONG>{1, 89958, 297039, 2, 148167, 1200150, 3, 0, 0, 4, 0, 0, 5, 0, 3}));
    // The option must answer the same block as the global attribute, and a fixed paper must not
    // answer it.
    Attribute ofOption = OfOption("PageSize", "CustomPageSize", "ParamCustomPageSize");
    EXPECT_EQ(ofOption.bytes, params.bytes);
    EXPECT_EQ(OfOption("PageSize", "A4", "ParamCustomPageSize").hr, E_FAIL);
}

TEST_F(PsHelperTest, DisplayNamesAndGroups) {
    struct Case {
        PCSTR feature;
        PCSTR option;  // null: the feature's attribute
        std::u16string text;
    };
    // The names starting with a percent sign have no translation in these answers: feature and
    // option show their own keyword.
    const Case cases[] = {
        {"PageSize", nullptr, u"Paper Size"},
        {"PageSize", "B4", u"B4 (JIS)"},
        {"PageSize", "CustomPageSize", u"Custom"},
        {"Duplex", "DuplexTumble", u"Flip on Short Edge"},
        {"InstalledMemory", nullptr, u"Printer Memory"},
        {"%PagePerSheet", nullptr, u"%PagePerSheet"},
        {"%PagePerSheet", "Booklet", u"Booklet"},
    };
    for (const Case& c : cases) {
        Attribute a = c.option ? OfOption(c.feature, c.option, "DisplayName")
                               : OfFeature(c.feature, "DisplayName");
        ASSERT_EQ(a.hr, S_OK) << c.feature;
        EXPECT_EQ(a.type, kADT_UNICODE);
        EXPECT_EQ(a.Text16(), c.text + u'\0') << c.feature;
    }
    Attribute group = OfFeature("InstalledMemory", "OpenGroupType");
    ASSERT_EQ(group.hr, S_OK);
    EXPECT_EQ(group.type, kADT_ASCII);
    // The length 19 is the 18 letters plus the terminating null, which belongs to the answer.
    EXPECT_EQ(std::string(group.bytes.begin(), group.bytes.end()),
              std::string("InstallableOptions", 19));
    EXPECT_EQ(OfFeature("OptionalTray", "OpenGroupType").hr, S_OK);
    EXPECT_EQ(OfFeature("Duplex", "OpenGroupType").hr, E_FAIL);
    EXPECT_EQ(OfFeature("Duplex", "PaperDimension").hr, E_FAIL);
}

TEST_F(PsHelperTest, GlobalKeywordsAsText) {
    Attribute model = Global("ModelName");
    ASSERT_EQ(model.hr, S_OK);
    EXPECT_EQ(model.type, kADT_ASCII);
    // Again the null is counted: 17 characters and the terminator make 18.
    EXPECT_EQ(std::string(model.bytes.begin(), model.bytes.end()),
              std::string("QZ Sample 5500 PS", 18));
    EXPECT_EQ(Global("NoSuchKeyword").hr, E_FAIL);

    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(helper_->GetBaseAttributeNames(&names, &count), S_OK);
    std::vector<std::string> list(names, names + count);
    // A count of exactly 1 catches a missing name as well as a repeated one; a PPD has a Font line
    // for each of its fonts, yet the keyword is to be listed once.
    for (const char* expected : {"ModelName", "HWMargins", "ParamCustomPageSize", "Font"})
        EXPECT_EQ(std::count(list.begin(), list.end(), expected), 1) << expected;
}

TEST_F(PsHelperTest, AnswersStayValidAndRefuseBadArguments) {
    DWORD type = 0, size = 0;
    const BYTE* first = nullptr;
    ASSERT_EQ(helper_->GetGlobalAttribute("HWMargins", &type, &first, &size), S_OK);
    const BYTE* again = nullptr;
    ASSERT_EQ(helper_->GetOptionAttribute("PageSize", "A3", "PaperDimension", &type, &again, &size),
              S_OK);
    ASSERT_EQ(helper_->GetGlobalAttribute("HWMargins", &type, &again, &size), S_OK);
    // Comparing addresses, not contents, shows that the first answer stayed where it was while
    // another attribute was read, so a caller may keep the pointer across calls.
    EXPECT_EQ(again, first);

    const BYTE* data = nullptr;
    EXPECT_EQ(helper_->GetGlobalAttribute(nullptr, &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(helper_->GetGlobalAttribute("ModelName", &type, nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(helper_->GetFeatureAttribute("Staple", "DisplayName", &type, &data, &size),
              E_INVALIDARG);
    EXPECT_EQ(helper_->GetFeatureAttribute("Duplex", nullptr, &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "A6", "DisplayName", &type, &data, &size),
              E_INVALIDARG);
    // The option is called CustomPageSize here; Custom, the name libcups gives that choice, is not
    // accepted.
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "Custom", "DisplayName", &type, &data, &size),
              E_INVALIDARG);
    EXPECT_EQ(helper_->GetOptionAttribute("Staple", "On", "DisplayName", &type, &data, &size),
              E_INVALIDARG);
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "A4", "DisplayName", nullptr, &data, &size),
              E_INVALIDARG);
    EXPECT_EQ(helper_->GetBaseAttributeNames(nullptr, &size), E_INVALIDARG);

    // The injected faults come last, so the argument checks above don't run against a method
    // already made to fail. The calls used would otherwise succeed, so the result can only come
    // from the fault.
    ASSERT_TRUE(core::seams::FailMethod(helper_, "GetOptionAttribute", E_OUTOFMEMORY));
    EXPECT_EQ(OfOption("PageSize", "A4", "PaperDimension").hr, E_OUTOFMEMORY);
    ASSERT_TRUE(core::seams::ThrowFromMethod(helper_, "GetGlobalAttribute"));
    EXPECT_THROW(Global("HWMargins"), core::seams::HelperFault);
    ASSERT_TRUE(core::seams::FailMethod(helper_, "GetFeatureAttribute", E_ACCESSDENIED));
    EXPECT_EQ(OfFeature("Duplex", "DisplayName").hr, E_ACCESSDENIED);
    ASSERT_TRUE(core::seams::FailMethod(helper_, "GetBaseAttributeNames", E_FAIL));
    const PCSTR* names = nullptr;
    EXPECT_EQ(helper_->GetBaseAttributeNames(&names, &size), E_FAIL);
}

TEST_F(PsHelperTest, CustomPageSizeIsSetAsTheFrameworkSetsIt) {
    std::vector<BYTE> dm = BuildDefaultDevMode(helper_, u"QZ Sample 5500");
    auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    // The driver's private part starts right after the public part, so offsets into it are added
    // to dmSize.
    const size_t extra = devmode->dmSize;
    ASSERT_EQ(dm.size(), extra + devmode->dmDriverExtra);
    // The last two of the 116 fixed bytes hold the private part's size as a 16-bit number, low
    // byte first, and must agree with dmDriverExtra.
    EXPECT_EQ(dm[extra + 114] | dm[extra + 115] << 8, devmode->dmDriverExtra);
    // 116 bytes before the slots, twelve features, one text slot: a multiple
    // of four bytes without padding.
    EXPECT_EQ(devmode->dmDriverExtra, 116u + 2 * 12 + 48);
    const DWORD size = static_cast<DWORD>(dm.size());

    // Both pairs go in one call: the first chooses the custom paper and the second gives its size.
    // The double space is deliberate, as the value must be stored and read back with single
    // spaces.
    PRINT_FEATURE_OPTION pairs[] = {{"PageSize", "CustomPageSize"},
                                    {"%CustomPageSize", "600  900 0 0 ShortEdge"}};
    DWORD written = 0;
    ASSERT_EQ(helper_->SetOptions(devmode, size, TRUE, pairs, 2, &written, nullptr), S_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(Option(devmode, size, "PageSize"), "CustomPageSize");
    EXPECT_EQ(Option(devmode, size, "%CustomPageSize"), "600 900 0 0 ShortEdge");
    // The text slot follows the fixed bytes and the twelve two-byte option slots: 116 + 2 * 12 =
    // 140.
    const char* slot = reinterpret_cast<const char*>(dm.data() + extra + 140);
    EXPECT_STREQ(slot, "600 900 0 0 ShortEdge");
    // The choice lives in the DEVMODE, not in the helper, so the default is still A4.
    EXPECT_EQ(Option(nullptr, 0, "PageSize"), "A4");

    struct Case {
        const char* value;
        HRESULT hr;
    };
    // The first two cases sit exactly on the limits, which are inclusive: width 255 to 842, height
    // 420 to 3402. The later ones break the form of the value: exactly five fields, whole numbers
    // without a sign, and a known last word.
    const Case cases[] = {
        {"255 420 0 0 LongEdge", S_OK},
        {"842 3402 0 0 ShortEdgeFlip", S_OK},
        {"254 420 0 0 LongEdge", E_INVALIDARG},  // narrower than the PPD allows
        {"255 3403 0 0 LongEdge", E_INVALIDARG},
        {"600 900 1 0 LongEdge", E_INVALIDARG},  // the PPD allows no offsets
        {"600 900 0 0 Sideways", E_INVALIDARG},
        {"600 900 0 0", E_INVALIDARG},
        {"600 900 0 0 LongEdge 1", E_INVALIDARG},
        {"600.5 900 0 0 LongEdge", E_INVALIDARG},
        {"-600 900 0 0 LongEdge", E_INVALIDARG},
        {"", E_INVALIDARG},
    };
    // The cases share one DEVMODE and run in order, so each accepted value overwrites the one
    // before. Only accepted values are read back.
    for (const Case& c : cases) {
        PRINT_FEATURE_OPTION pair{"%CustomPageSize", c.value};
        EXPECT_EQ(helper_->SetOptions(devmode, size, TRUE, &pair, 1, &written, nullptr), c.hr)
            << c.value;
        if (SUCCEEDED(c.hr)) EXPECT_EQ(Option(devmode, size, "%CustomPageSize"), c.value);
    }
}

// The device font must be one the PPD lists. The refused second call must leave the first
// substitution in place, which the read afterwards confirms.
TEST_F(PsHelperTest, FontSubstitutionTakesThePpdsFonts) {
    EXPECT_EQ(helper_->SetFontSubstitution(u"Arial", u"Helvetica"), S_OK);
    EXPECT_EQ(helper_->SetFontSubstitution(u"Arial", u"Frutiger"), E_INVALIDARG);
    PCWSTR device = nullptr;
    ASSERT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    EXPECT_EQ(std::u16string_view(device), u"Helvetica");
}

TEST_F(PsHelperTest, QueryInterfaceAnswersThePsInterfaces) {
    for (const IID* iid : {&IID_IUnknown, &IID_IPrintCoreHelper, &IID_IPrintCoreHelperPS}) {
        void* object = nullptr;
        ASSERT_EQ(helper_->QueryInterface(*iid, &object), S_OK);
        EXPECT_EQ(object, helper_);
        // Each successful QueryInterface adds a reference; giving it back here leaves the
        // fixture's own for TearDown.
        helper_->Release();
    }
    void* object = nullptr;
    EXPECT_EQ(helper_->QueryInterface(IID_IPrintCoreHelperUni, &object), E_NOINTERFACE);
}

TEST_F(PsHelperTest, PpdWithoutCustomSizes) {
    IPrintCoreHelperPS* plain = nullptr;
    std::string error;
    ASSERT_EQ(CreatePostScriptCoreHelper(kPlainPpd, &plain, &error), S_OK) << error;
    // Without custom sizes in the PPD, both the CustomPageSize option and the %CustomPageSize
    // feature are absent, not merely empty.
    EXPECT_EQ(Features(plain),
              (std::vector<std::string>{"PageSize", "%MetafileSpooling", "%PagePerSheet",
                                        "%PagePerSheetOrder", "%PageOrder"}));
    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(plain->EnumOptions("PageSize", &names, &count), S_OK);
    EXPECT_EQ(std::vector<std::string>(names, names + count),
              (std::vector<std::string>{"A4", "Letter"}));
    PCSTR option = nullptr;
    ASSERT_EQ(plain->GetOption(nullptr, 0, "PageSize", &option), S_OK);
    // The default comes from the DefaultPageSize line, not from the first option listed, which is
    // A4.
    EXPECT_STREQ(option, "Letter");
    EXPECT_EQ(Global("HWMargins", plain).hr, E_FAIL);
    EXPECT_EQ(Global("ParamCustomPageSize", plain).hr, E_FAIL);
    // A PageSize option without an imageable-area line has no imageable area.
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    EXPECT_EQ(plain->GetOptionAttribute("PageSize", "Letter", "ImageableArea", &type, &data, &size),
              E_FAIL);
    plain->Release();
}

TEST_F(PsHelperTest, RefusesWhatLibcupsRefuses) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Each error is a fragment to be found in the message. In the third text a second group opens
    // while A is still open, and the message must name that line, 3. The last text is one byte
    // over the limit.
    const Case cases[] = {
        {"", "empty"},
        {"not a PPD\n", "line"},
        {"*PPD-Adobe: \"4.3\"\n*OpenGroup: A\n*OpenGroup: B\n", "line 3"},
        {std::string(kMaxPpdBytes + 1, ' '), "larger"},
    };
    for (const Case& c : cases) {
        IPrintCoreHelperPS* h = nullptr;
        std::string error;
        EXPECT_EQ(CreatePostScriptCoreHelper(c.text, &h, &error), E_INVALIDARG);
        EXPECT_EQ(h, nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The text is a good one, so the error can only come from the missing output pointer.
    EXPECT_EQ(CreatePostScriptCoreHelper(kPlainPpd, nullptr), E_POINTER);
}

TEST_F(PsHelperTest, OpensPpdFilesOnTheMachine) {
    writeFile(u"C:\\Drivers\\qzsample.ppd", SamplePpd());
    IPrintCoreHelperPS* fromFile = nullptr;
    ASSERT_EQ(CreatePostScriptCoreHelperFromFile(u"C:\\Drivers\\qzsample.ppd", &fromFile), S_OK);
    EXPECT_EQ(Features(fromFile).size(), 12u);
    fromFile->Release();
    EXPECT_EQ(CreatePostScriptCoreHelperFromFile(u"C:\\Drivers\\none.ppd", &fromFile),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The variable still held the address of the released helper, so null shows that the failing
    // call cleared it.
    EXPECT_EQ(fromFile, nullptr);
    EXPECT_TRUE(BuildDefaultDevMode(nullptr, u"x").empty());
}

}  // namespace
}  // namespace qz::pscript
