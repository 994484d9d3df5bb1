// The plug-in's device model over the sample driver package (features,
// names, resource strings, option references, current options through the
// stores) and over small descriptions written by the test (page sizes, the
// watermark list, keyword texts, malformed references).
#include "framework/model/device_model_plugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "framework/description/resource_access.h"
#include "framework/model/testing/answer_text.h"
#include "framework/model/testing/small_description.h"
#include "framework/storage/feature_on_devmode.h"
#include "framework/storage/testing/store_fixture.h"

namespace Qzpf::modeltest {
namespace {

// Answers of the model's attribute operations as comparable texts.
class Asker {
  public:
    // Takes the caller's pointer variable by reference, so the argument has to be a named pointer;
    // a temporary such as &model does not bind to it.
    explicit Asker(CDeviceModel_PlugIn*& model) : model_(model) {}

    std::string Feature(PCSTR feature, PCSTR attribute) {
        return Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetFeatureAttribute(feature, attribute, t, d, s);
        });
    }
    std::string Option(PCSTR feature, PCSTR option, PCSTR attribute) {
        return Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetOptionAttribute(feature, option, attribute, t, d, s);
        });
    }
    std::string Global(PCSTR attribute) {
        return Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetGlobalAttribute(attribute, t, d, s);
        });
    }
    std::string Font(PCSTR font, PCSTR attribute) {
        return Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetDeviceFontAttribute(font, attribute, t, d, s);
        });
    }
    // Runs one query with type, data and size cleared and folds the result code and all three
    // outputs into one string. A success reads as kind and value, such as "wide:Paper Size" or
    // "ascii:2", and a failure as the name of its code, such as "E_FAIL". One comparison therefore
    // checks the code, the data type and the content together.
    std::string Ask(const std::function<HRESULT(DWORD*, const BYTE**, DWORD*)>& call) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        const HRESULT hr = call(&type, &data, &size);
        return AnswerText(hr, type, data, size);
    }

  private:
    // Follows the variable, not the value it had at construction. The fixtures build their Asker
    // while the pointer is still null and fill the pointer in SetUp; a copied pointer would stay
    // null. The variable has to outlive the Asker.
    CDeviceModel_PlugIn*& model_;
};

// The constructor reports a null description by throwing std::invalid_argument with the class name
// as its message. FAIL catches the case where nothing is thrown, and an exception of another type
// is not caught here and fails the test as well.
TEST(DeviceModelPlugInTest, NeedsADescription) {
    try {
        CDeviceModel_PlugIn model(nullptr, {}, nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CDeviceModel_PlugIn");
    }
}

// MakeKeyword wraps a name as "*name:"; an empty name still gives "*:", but a null one gives an
// empty string. FormatKeywordPattern puts "*%*" before, between and after its three parts.
TEST(DeviceModelPlugInTest, KeywordsAndCacheKeys) {
    EXPECT_EQ(CDeviceModel_PlugIn::MakeKeyword("ColorDevice"), "*ColorDevice:");
    EXPECT_EQ(CDeviceModel_PlugIn::MakeKeyword(""), "*:");
    EXPECT_EQ(CDeviceModel_PlugIn::MakeKeyword(nullptr), "");
    EXPECT_EQ(CDeviceModel_PlugIn::FormatKeywordPattern("F", "O", "A"), "*%*F*%*O*%*A*%*");
    // A null part becomes an empty slot and keeps its separators: "F", null, "A" is "*%*" F "*%*"
    // then nothing, then "*%*" A "*%*". The key of a feature keyword thus keeps the same shape as
    // that of an option keyword and differs from it.
    EXPECT_EQ(CDeviceModel_PlugIn::FormatKeywordPattern("F", nullptr, "A"), "*%*F*%**%*A*%*");
    EXPECT_EQ(CDeviceModel_PlugIn::FormatKeywordPattern(nullptr, nullptr, nullptr), "*%**%**%**%*");
}

// ---- the sample package -------------------------------------------------------

class SampleModel : public storetest::StoreTest {
  protected:
    // The base class goes first because the steps below use its description_ and printer_. The
    // resource singleton is reset so that modules seen by an earlier test do not answer here. The
    // DEVMODE has to have its full size before the model is built over its private block.
    void SetUp() override {
        StoreTest::SetUp();
        CResourceAccess::Instance().Reset();
        // A throwaway settings object with an empty block, built just to learn how many private
        // bytes the description needs for the DEVMODE store.
        CPrinterDriverSettings probe(description_, printer_, {});
        dataSize_ = probe.Store(kStoreDevmode).GetDataSize();
        dm_ = MakeDevmode(dataSize_);
        owned_ = std::make_unique<CDeviceModel_PlugIn>(description_, PrivateBlock(dm_), printer_);
        model_ = owned_.get();
    }
    // Runs in the reverse order of SetUp: the model goes first, while the description and printer
    // it was given still exist, then the resource singleton is reset for the next test, then the
    // base class cleans up.
    void TearDown() override {
        owned_.reset();
        CResourceAccess::Instance().Reset();
        StoreTest::TearDown();
    }

    // Returns the option as a string of its own, so the text does not depend on how long the
    // model's pointer stays valid. A failure comes back as the name of its code, which lets a test
    // compare Current(nullptr) with "E_FAIL" directly.
    std::string Current(PCSTR feature) {
        PCSTR option = nullptr;
        const HRESULT hr = model_->GetOption(feature, &option);
        return hr == S_OK ? option : HrText(hr);
    }
    // Same answer format as Current, but read from the DEVMODE passed in and not from the model's
    // own settings. The byte count goes along because the model uses it to reject a DEVMODE that
    // is too short.
    std::string InDevmode(std::vector<BYTE>& dm, PCSTR feature) {
        PCSTR option = nullptr;
        const HRESULT hr =
            model_->GetOptionFromDevmode(reinterpret_cast<DEVMODEW*>(dm.data()),
                                         static_cast<DWORD>(dm.size()), feature, &option);
        return hr == S_OK ? option : HrText(hr);
    }
    // The result starts at 77 so that a successful call must really write 0 to it; after a failure
    // its value is not checked. EXPECT is used because ASSERT cannot be used in a function that
    // returns a value.
    HRESULT Set(PCSTR feature, PCSTR option) {
        const PRINT_FEATURE_OPTION pair{feature, option};
        DWORD result = 77;
        const HRESULT hr = model_->SetOption(&pair, &result);
        if (hr == S_OK) EXPECT_EQ(result, 0u);
        return hr;
    }

    // Private size of a DEVMODE for the sample description. Tests use it to make further DEVMODEs
    // with the same room for the store as dm_.
    DWORD dataSize_ = 0;
    // Holds the private block the model reads and writes in place, so it must not be resized while
    // a model is built over it. It is declared before owned_ and so is destroyed after it.
    std::vector<BYTE> dm_;
    std::unique_ptr<CDeviceModel_PlugIn> owned_;
    CDeviceModel_PlugIn* model_ = nullptr;
    // Bound to the variable model_, which is null at this point and is set later by SetUp.
    Asker ask_{model_};
};

// Copies the names into strings so that they compare by content, and so that the list stays usable
// after the same pointer variable has been passed to the next enumeration. A count of 0 gives an
// empty vector.
std::vector<std::string> Names(const PCSTR* names, DWORD count) {
    return std::vector<std::string>(names, names + count);
}

TEST_F(SampleModel, EnumeratesFeaturesOptionsAndDeviceFonts) {
    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model_->EnumFeatures(&names, &count), S_OK);
    const std::vector<std::string> features = Names(names, count);
    // Checks presence and not the complete list, so the sample package can gain features without
    // breaking this test.
    for (const char* f : {"RESDLL", "PaperSize", "Orientation", "EcoMode", "DeviceSerial"})
        EXPECT_NE(std::find(features.begin(), features.end(), f), features.end()) << f;
    std::vector<DqdNodeRef> nodes;
    ASSERT_EQ(model_->EnumFeatureNodes(nodes), S_OK);
    // The two enumerations run in parallel: they have the same length and order, and the value of
    // nodes[i] is the name features[i]. Code that pairs a name with its node by index depends on
    // this.
    ASSERT_EQ(nodes.size(), features.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(description_->GetNodeValue(&nodes[i]), features[i]);

    // Options of the main file and of the model file, in order.
    ASSERT_EQ(model_->EnumOptions("PaperSize", &names, &count), S_OK);
    EXPECT_EQ(Names(names, count),
              (std::vector<std::string>{"A4", "A3", "A5", "B5", "Letter", "Legal", "SpecifySize",
                                        "Tabloid", "B4"}));
    DqdNodeRef orientation;
    // A null parent searches the top level of the description. The node found is then used to
    // check that enumerating by node works like enumerating by feature name.
    ASSERT_EQ(description_->FindChild(nullptr, &orientation, "*Feature:", "Orientation"), S_OK);
    ASSERT_EQ(model_->EnumOptionsOfNode(&orientation, &names, &count), S_OK);
    EXPECT_EQ(Names(names, count), (std::vector<std::string>{"Portrait", "Landscape"}));
    // An Integer feature has no options.
    ASSERT_EQ(model_->EnumOptions("CustomPageWidth", &names, &count), S_OK);
    // Count still holds 2 from the Orientation query, so this also proves that the call writes 0
    // and does not merely leave the output alone. An empty list is a success, not an error.
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(model_->EnumDeviceFonts(&names, &count), S_OK);
    EXPECT_EQ(Names(names, count), (std::vector<std::string>{"QZCourier", "QZGothic"}));

    // Missing arguments and features.
    EXPECT_EQ(model_->EnumFeatures(nullptr, &count), E_INVALIDARG);
    // A missing output is E_INVALIDARG for the feature and font enumerations, but E_FAIL for the
    // option enumerations further down. Callers can see the difference, so keep the two codes
    // apart.
    EXPECT_EQ(model_->EnumFeatures(&names, nullptr), E_INVALIDARG);
    EXPECT_EQ(model_->EnumDeviceFonts(nullptr, &count), E_INVALIDARG);
    EXPECT_EQ(model_->EnumDeviceFonts(&names, nullptr), E_INVALIDARG);
    // For options, a null name, an unknown feature, a null node and a missing output give the same
    // E_FAIL. An unknown feature is thus told apart from a feature without options, which succeeds
    // with a count of 0.
    EXPECT_EQ(model_->EnumOptions(nullptr, &names, &count), E_FAIL);
    EXPECT_EQ(model_->EnumOptions("NoSuchFeature", &names, &count), E_FAIL);
    EXPECT_EQ(model_->EnumOptions("PaperSize", nullptr, &count), E_FAIL);
    EXPECT_EQ(model_->EnumOptionsOfNode(&orientation, &names, nullptr), E_FAIL);
    EXPECT_EQ(model_->EnumOptionsOfNode(nullptr, &names, &count), E_FAIL);
}

// "DisplayName" and "DefaultOption" are attributes with their own rules; anything else has to be a
// complete keyword. So "*DMOrder:" answers "2", while "DMOrder" without the star and colon is
// E_INVALIDARG. The codes separate two cases: an unknown feature or a null argument is E_FAIL, a
// known feature without the keyword is E_INVALIDARG.
TEST_F(SampleModel, FeatureAttributes) {
    // Feature and attribute may be null, to test missing arguments. The answer is in the format of
    // Asker::Ask.
    struct Case {
        const char* feature;
        const char* attribute;
        const char* answer;
    };
    const Case cases[] = {
        // Names through the string module, "unknown" without one.
        {"PaperSize", "DisplayName", "wide:Paper Size"},
        {"EcoMode", "DisplayName", "wide:Eco Mode"},
        {"ExePrefixInfo", "DisplayName", "wide:unknown"},
        {"RESDLL", "DisplayName", "wide:unknown"},
        // The default replaced by the model file; without one, the first option.
        {"PaperSize", "DefaultOption", "ascii:Letter"},
        {"RESDLL", "DefaultOption", "ascii:StringRes"},
        {"ExePrefixInfo", "DefaultOption", "ascii:Word"},
        // Other attributes are keywords; string references are resolved.
        {"PaperSize", "*rcNameID:", "ascii:Paper Size"},
        {"PaperSize", "*InputType:", "ascii:PickOne"},
        {"PaperSize", "*DMOrder:", "ascii:2"},
        {"PaperSize", "*NoSuchKeyword:", "E_INVALIDARG"},
        {"PaperSize", "DMOrder", "E_INVALIDARG"},
        {"PaperSize", "", "E_INVALIDARG"},
        // Bitmaps name the module of an option of RESDLL and the rest.
        {"Orientation", "*Bitmap:", "ascii:qzsample_res.dll=100"},
        {"Orientation", "*Bitmap2:", "E_INVALIDARG"},
        {"NoSuchFeature", "DisplayName", "E_FAIL"},
        {nullptr, "DisplayName", "E_FAIL"},
        {"PaperSize", nullptr, "E_FAIL"},
    };
    for (const Case& c : cases) {
        // Null pointers are replaced by a word because building a std::string from a null pointer
        // is undefined.
        SCOPED_TRACE(std::string(c.feature ? c.feature : "null") + " " +
                     (c.attribute ? c.attribute : "null"));
        EXPECT_EQ(ask_.Feature(c.feature, c.attribute), c.answer);
    }
}

// The display name and the register name succeed even when nothing is found and then answer
// "unknown", also for an option that does not exist. A plain keyword of the same missing option
// fails with E_INVALIDARG. Values of Integer features such as "2100" have no option entry to look
// up, which is why the option text itself serves as the name.
TEST_F(SampleModel, OptionAttributes) {
    struct Case {
        const char* feature;
        const char* option;
        const char* attribute;
        const char* answer;
    };
    const Case cases[] = {
        {"PaperSize", "A4", "DisplayName", "wide:A4 (210 x 297 mm)"},
        {"PaperSize", "B4", "DisplayName", "wide:B4 (257 x 364 mm)"},
        {"Orientation", "Landscape", "DisplayName", "wide:Landscape"},
        // A name of its own ("*Name:") when there is no string reference.
        {"RESDLL", "StringRes", "DisplayName", "wide:qzsample_res.dll"},
        // Without a name: an Integer feature's option is its own name, any
        // other is "unknown" (an option that does not exist too).
        {"CustomPageWidth", "2100", "DisplayName", "wide:2100"},
        {"CustomPageLength", "12000", "DisplayName", "wide:12000"},
        {"ExePrefixInfo", "Word", "DisplayName", "wide:unknown"},
        {"PaperSize", "NoSuchOption", "DisplayName", "wide:unknown"},
        {"PaperSize", "A4", "*rcRegisterNameID:", "wide:unknown"},
        // Bitmaps of options.
        {"Orientation", "Portrait", "*Bitmap:", "ascii:qzsample_res.dll=101"},
        {"Orientation", "Landscape", "*Bitmap:", "ascii:qzsample_res.dll=102"},
        {"Orientation", "Landscape", "*Icon:", "E_INVALIDARG"},
        // Keywords of the option.
        {"Orientation", "Portrait", "*rcNameID:", "ascii:Portrait"},
        {"PaperSize", "A4", "*dmPaperSize:", "ascii:9"},
        {"PaperSize", "Tabloid", "*dmPaperSize:", "ascii:3"},
        {"ExePrefixInfo", "Excel", "*Description:", "ascii:Microsoft Excel - "},
        {"PaperSize", "A4", "*NoSuchKeyword:", "E_INVALIDARG"},
        {"PaperSize", "NoSuchOption", "*dmPaperSize:", "E_INVALIDARG"},
        {"NoSuchFeature", "A4", "*dmPaperSize:", "E_FAIL"},
        {"PaperSize", nullptr, "DisplayName", "E_FAIL"},
        {"PaperSize", "A4", nullptr, "E_FAIL"},
        {nullptr, "A4", "DisplayName", "E_FAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature ? c.feature : "null") + " " +
                     (c.option ? c.option : "null") + " " + (c.attribute ? c.attribute : "null"));
        EXPECT_EQ(ask_.Option(c.feature, c.option, c.attribute), c.answer);
    }
}

// "ColorDevice" and "Product" without star and colon have their own data types, a bool and raw
// bytes; a full keyword gives text. An empty keyword is E_INVALIDARG and a null one E_FAIL. For
// fonts the display name falls back to "unknown" when the font does not exist, while a keyword of
// a missing font fails.
TEST_F(SampleModel, GlobalAndDeviceFontAttributes) {
    EXPECT_EQ(ask_.Global("ColorDevice"), "bool:true");
    // The product name without its NUL.
    EXPECT_EQ(ask_.Global("Product"), "bytes:QZ Sample 5500");
    // The value comes back as the text written in the description; it is not converted to a
    // number.
    EXPECT_EQ(ask_.Global("*ModelID:"), "ascii:0x0803");
    EXPECT_EQ(ask_.Global("*DefaultStringDLL:"), "ascii:StringRes");
    EXPECT_EQ(ask_.Global("*NoSuchKeyword:"), "E_INVALIDARG");
    EXPECT_EQ(ask_.Global(""), "E_INVALIDARG");
    EXPECT_EQ(ask_.Global(nullptr), "E_FAIL");

    EXPECT_EQ(ask_.Font("QZCourier", "DisplayName"), "wide:QZ Courier");
    EXPECT_EQ(ask_.Font("QZGothic", "DisplayName"), "wide:QZ Gothic");
    EXPECT_EQ(ask_.Font("QZCourier", "*Pitch:"), "ascii:FIXED");
    EXPECT_EQ(ask_.Font("QZCourier", "*rcNameID:"), "ascii:QZ Courier");
    EXPECT_EQ(ask_.Font("NoSuchFont", "DisplayName"), "wide:unknown");
    EXPECT_EQ(ask_.Font("NoSuchFont", "*Pitch:"), "E_INVALIDARG");
    EXPECT_EQ(ask_.Font("QZGothic", "*NoSuchKeyword:"), "E_INVALIDARG");
    EXPECT_EQ(ask_.Font(nullptr, "DisplayName"), "E_FAIL");
    EXPECT_EQ(ask_.Font("QZGothic", nullptr), "E_FAIL");
    const BYTE* data = nullptr;
    DWORD size = 0;
    // This getter has no type output; its result is UTF-16 by contract, so the test supplies the
    // type when it formats the answer.
    ASSERT_EQ(model_->GetDeviceFontKeywordValueW("QZGothic", "*Name:", &data, &size), S_OK);
    EXPECT_EQ(AnswerText(S_OK, kADT_UNICODE, data, size), "wide:QZ Gothic");
}

// Callers receive bare pointers into memory the model owns, so an answer must stay at the same
// address with the same content when it is asked for again. The test goes through display names,
// bitmap references and resolved strings, as each may be stored by a different path.
TEST_F(SampleModel, AnswersAreKeptAndHandedOutAgainUnchanged) {
    DqdNodeRef paper, orientation;
    ASSERT_EQ(description_->FindChild(nullptr, &paper, "*Feature:", "PaperSize"), S_OK);
    ASSERT_EQ(description_->FindChild(nullptr, &orientation, "*Feature:", "Orientation"), S_OK);
    using Call = std::function<HRESULT(DWORD*, const BYTE**, DWORD*)>;
    // The lambdas refer to the two local nodes, which live until the end of the test.
    const Call calls[] = {
        [&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetFeatureDisplayName(&paper, t, d, s);
        },
        [&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetOptionDisplayName(&paper, "A3", t, d, s);
        },
        [&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetDeviceFontAttribute("QZCourier", "DisplayName", t, d, s);
        },
        [&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetFeatureKeywordText(&orientation, "*Bitmap:", t, d, s);
        },
        [&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetOptionKeywordText(&orientation, "Portrait", "*Bitmap:", t, d, s);
        },
        [&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->ResolveStringResource(&paper, "*rcNameID:", t, d, s);
        },
    };
    for (const Call& call : calls) {
        DWORD type = 0, size = 0;
        const BYTE* first = nullptr;
        ASSERT_EQ(call(&type, &first, &size), S_OK);
        const std::string text = AnswerText(S_OK, type, first, size);
        // Other answers in between do not move it.
        ask_.Option("PaperSize", "B5", "DisplayName");
        // The B5 and QZGothic queries add other entries between the two calls. If the store moved
        // its entries when it grew, or reused one buffer for its answers, the second pointer or
        // its text would differ.
        ask_.Font("QZGothic", "DisplayName");
        const BYTE* again = nullptr;
        ASSERT_EQ(call(&type, &again, &size), S_OK);
        EXPECT_EQ(again, first) << text;
        EXPECT_EQ(AnswerText(S_OK, type, again, size), text);
    }
    // Kept texts: one copy of each.
    const PCWSTR a = model_->InternWideString("Caf\xC3\xA9");
    // The input is UTF-8: the two bytes C3 A9 become the single UTF-16 unit 00E9.
    EXPECT_EQ(std::u16string(a), u"Caf\u00e9");
    // Fifty further texts make the store grow. The pointer taken before must still be the one
    // handed out for the same text afterwards, so the container may not relocate its strings.
    for (int i = 0; i < 50; ++i) model_->InternWideString("text " + std::to_string(i));
    EXPECT_EQ(model_->InternWideString("Caf\xC3\xA9"), a);
    EXPECT_NE(model_->InternWideString("Cafe"), a);
}

TEST_F(SampleModel, ResourceStringsThroughTheResourceHandler) {
    DqdNodeRef paper;
    ASSERT_EQ(description_->FindChild(nullptr, &paper, "*Feature:", "PaperSize"), S_OK);
    const BYTE* data = nullptr;
    DWORD size = 0, type = 0;
    // The wide variant resolves the reference as the narrow one does, but answers in UTF-16 and
    // sets the type to match.
    ASSERT_EQ(model_->ResolveStringResourceW(&paper, "*rcNameID:", &type, &data, &size), S_OK);
    EXPECT_EQ(AnswerText(S_OK, type, data, size), "wide:Paper Size");
    // Values without a reference are converted as they stand.
    ASSERT_EQ(model_->ResolveStringResourceW(&paper, "*InputType:", &type, &data, &size), S_OK);
    EXPECT_EQ(AnswerText(S_OK, type, data, size), "wide:PickOne");
    ASSERT_EQ(model_->GetNodeKeywordValue(&paper, "*rcNameID:", &data, &size), S_OK);
    EXPECT_EQ(AnswerText(S_OK, kADT_ASCII, data, size), "ascii:Paper Size");
    ASSERT_EQ(model_->GetOptionKeywordValueW(&paper, "A5", "*rcNameID:", &data, &size), S_OK);
    EXPECT_EQ(AnswerText(S_OK, kADT_UNICODE, data, size), "wide:A5 (148 x 210 mm)");
    ASSERT_EQ(model_->GetFeatureOptionKeywordValue("PaperSize", "A5", "*rcNameID:", &data, &size),
              S_OK);
    EXPECT_EQ(AnswerText(S_OK, kADT_ASCII, data, size), "ascii:A5 (148 x 210 mm)");
    ASSERT_EQ(model_->GetGlobalKeywordValue("*RegSubKey:", &data, &size), S_OK);
    EXPECT_EQ(AnswerText(S_OK, kADT_ASCII, data, size), "ascii:QZ Sample\\QZ Sample 5500");
    std::u16string dlls;
    UINT id = 0;
    // The reference has three parts: the feature, its option and an id. The option Icons of RESDLL
    // supplies the module name and the last part becomes the number, so "RESDLL.Icons.120" gives
    // qzsample_res.dll and 120. A null reference returns false.
    ASSERT_TRUE(model_->ParseResourceReference("RESDLL.Icons.120", dlls, id));
    EXPECT_EQ(dlls, u"qzsample_res.dll");
    EXPECT_EQ(id, 120u);
    EXPECT_FALSE(model_->ParseResourceReference(nullptr, dlls, id));
}

// A CDDAttribute is bound to the first node that matches the keyword, and later lookups start from
// that node. The same object is bound again by each call here, so a successful call must replace
// the earlier binding.
TEST_F(SampleModel, KeywordAttributeObjects) {
    CDDAttribute attribute;
    std::string value;
    // The first top-level feature is the resource set of the include.
    ASSERT_EQ(model_->GetGlobalKeywordAttribute("*Feature:", &attribute), S_OK);
    ASSERT_EQ(attribute.GetValue("*Option:", value), S_OK);
    EXPECT_EQ(value, "StringRes");
    // Binds to the first option of PaperSize, which is A4; its *dmPaperSize: is 9.
    ASSERT_EQ(model_->GetFeatureKeywordAttribute("PaperSize", "*Option:", &attribute), S_OK);
    ASSERT_EQ(attribute.GetValue("*dmPaperSize:", value), S_OK);
    EXPECT_EQ(value, "9");
    ASSERT_EQ(
        model_->GetFeatureOptionKeywordAttribute("PaperSize", "Legal", "*rcNameID:", &attribute),
        S_OK);
    // The bound node still holds the raw reference. Only a call that asks for resource strings,
    // like GetResourceStrings below, turns a reference into its text.
    EXPECT_EQ(description_->GetNodeValue(&attribute.Node()), std::string("RESDLL.StringRes.1115"));
    ASSERT_EQ(model_->GetGlobalKeywordAttribute("*DeviceFont:", &attribute), S_OK);
    std::vector<std::string> strings;
    ASSERT_EQ(attribute.GetResourceStrings("*rcNameID:", strings), S_OK);
    EXPECT_EQ(strings, std::vector<std::string>{"QZ Courier"});
    ASSERT_EQ(model_->GetDeviceFontKeywordAttribute("QZGothic", "*Pitch:", &attribute), S_OK);
    EXPECT_EQ(description_->GetNodeValue(&attribute.Node()), std::string("PROPORTIONAL"));
    DqdNodeRef paper;
    ASSERT_EQ(description_->FindChild(nullptr, &paper, "*Feature:", "PaperSize"), S_OK);
    ASSERT_EQ(model_->GetNodeKeywordAttribute(&paper, "*DefaultOption:", &attribute), S_OK);
    EXPECT_EQ(description_->GetNodeValue(&attribute.Node()), std::string("Letter"));

    // Null arguments give E_FAIL, and so does an unknown feature. A keyword, option or font that
    // is not found gives E_INVALIDARG, as does an empty keyword.
    struct Case {
        const char* name;
        std::function<HRESULT(CDDAttribute*)> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"null keyword",
         [&](CDDAttribute* a) { return model_->GetGlobalKeywordAttribute(nullptr, a); }, E_FAIL},
        {"empty keyword", [&](CDDAttribute* a) { return model_->GetGlobalKeywordAttribute("", a); },
         E_INVALIDARG},
        {"missing keyword",
         [&](CDDAttribute* a) { return model_->GetNodeKeywordAttribute(&paper, "*None:", a); },
         E_INVALIDARG},
        {"null node keyword",
         [&](CDDAttribute* a) { return model_->GetNodeKeywordAttribute(&paper, nullptr, a); },
         E_FAIL},
        {"missing feature",
         [&](CDDAttribute* a) { return model_->GetFeatureKeywordAttribute("None", "*Option:", a); },
         E_FAIL},
        {"null feature",
         [&](CDDAttribute* a) {
             return model_->GetFeatureKeywordAttribute(nullptr, "*Option:", a);
         },
         E_FAIL},
        {"missing option",
         [&](CDDAttribute* a) {
             return model_->GetFeatureOptionKeywordAttribute("PaperSize", "None", "*rcNameID:", a);
         },
         E_INVALIDARG},
        {"null option",
         [&](CDDAttribute* a) {
             return model_->GetOptionKeywordAttribute(&paper, nullptr, "*rcNameID:", a);
         },
         E_FAIL},
        {"null feature node",
         [&](CDDAttribute* a) {
             return model_->GetOptionKeywordAttribute(nullptr, "A4", "*rcNameID:", a);
         },
         E_FAIL},
        {"missing font",
         [&](CDDAttribute* a) {
             return model_->GetDeviceFontKeywordAttribute("None", "*Pitch:", a);
         },
         E_INVALIDARG},
        {"null font",
         [&](CDDAttribute* a) {
             return model_->GetDeviceFontKeywordAttribute(nullptr, "*Pitch:", a);
         },
         E_FAIL},
        {"null attribute",
         [&](CDDAttribute*) { return model_->GetGlobalKeywordAttribute("*Feature:", nullptr); },
         E_FAIL},
    };
    for (const Case& c : cases) {
        // A new object for each row, so the check after the call shows that a failed lookup leaves
        // the attribute unbound. The row with the null attribute ignores this object.
        CDDAttribute fresh;
        EXPECT_EQ(c.call(&fresh), c.expected) << c.name;
        EXPECT_FALSE(fresh.IsBound()) << c.name;
    }
}

// The values set here do not share one place: JobType lives in the private DEVMODE block,
// JobOwnerName_Admin in the printer data store. GetOption hides the difference. The test also
// shows how the model's own settings and a DEVMODE passed in by the caller stay apart.
TEST_F(SampleModel, CurrentOptionsLiveInTheStores) {
    ASSERT_EQ(Set("JobType", "SecurePrint"), S_OK);
    ASSERT_EQ(Set("OutputColor", "Gray"), S_OK);
    ASSERT_EQ(Set("JobOwnerName_Admin", "alice"), S_OK);
    EXPECT_EQ(Current("JobType"), "SecurePrint");
    EXPECT_EQ(Current("OutputColor"), "Gray");
    EXPECT_EQ(Current("JobOwnerName_Admin"), "alice");
    // The model's own store 0 is the private block it was given.
    auto other = std::make_unique<CDeviceModel_PlugIn>(description_, PrivateBlock(dm_), printer_);
    PCSTR option = nullptr;
    // This second model was not told of the change. It finds SecurePrint because it is built over
    // the same dm_, which shows that SetOption had already written the block.
    ASSERT_EQ(other->GetOption("JobType", &option), S_OK);
    EXPECT_STREQ(option, "SecurePrint");

    // A pointer handed out stays valid while other features are read.
    PCSTR jobType = nullptr;
    ASSERT_EQ(model_->GetOption("JobType", &jobType), S_OK);
    for (const char* f : {"OutputColor", "JobOwnerName_Admin", "Orientation", "EcoMode"})
        Current(f);
    EXPECT_STREQ(jobType, "SecurePrint");

    // Another DEVMODE is read and written on its own.
    std::vector<BYTE> dm2 = MakeDevmode(dataSize_);
    const PRINT_FEATURE_OPTION samplePrint{"JobType", "SamplePrint"};
    DWORD result = 77;
    // Writes into dm2 alone. The checks below confirm it from both sides: dm2 now holds
    // SamplePrint, while the model and its own dm_ keep SecurePrint.
    ASSERT_EQ(model_->SetOptionInDevmode(reinterpret_cast<DEVMODEW*>(dm2.data()),
                                         static_cast<DWORD>(dm2.size()), &samplePrint, &result),
              S_OK);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(InDevmode(dm2, "JobType"), "SamplePrint");
    EXPECT_EQ(Current("JobType"), "SecurePrint");
    EXPECT_EQ(InDevmode(dm_, "JobType"), "SecurePrint");
    // Without a DEVMODE the model's own settings answer.
    PCSTR own = nullptr;
    // A null DEVMODE with size 0 is a valid request and not an error: the answer then comes from
    // the model's current settings.
    ASSERT_EQ(model_->GetOptionFromDevmode(nullptr, 0, "JobType", &own), S_OK);
    EXPECT_STREQ(own, "SecurePrint");
    // A DEVMODE cut short is not read past its end (store 0 does not answer).
    EXPECT_EQ(model_->GetOptionFromDevmode(reinterpret_cast<DEVMODEW*>(dm2.data()),
                                           sizeof(DEVMODEW) + 4, "JobType", &own),
              E_FAIL);

    // Unknown features and missing arguments.
    EXPECT_EQ(Set("NoSuchFeature", "x"), E_FAIL);
    EXPECT_EQ(Current("NoSuchFeature"), "E_FAIL");
    EXPECT_EQ(Current(nullptr), "E_FAIL");
    EXPECT_EQ(model_->GetOption("JobType", nullptr), E_FAIL);
    EXPECT_EQ(Set(nullptr, "NormalPrint"), E_FAIL);
    EXPECT_EQ(Set("JobType", nullptr), E_FAIL);
    EXPECT_EQ(model_->SetOption(nullptr, &result), E_FAIL);
    EXPECT_EQ(model_->SetOption(&samplePrint, nullptr), E_FAIL);
    EXPECT_EQ(Current("JobType"), "SecurePrint");
}

// With resolve set, exactly one pair is accepted: 2 pairs fail and nothing is written. Without it,
// 2 pairs succeed, but the count written is 1 and OutputColor keeps "Auto". A count of 0 fails
// either way. Callers with several pairs have to look at the written count and not just at the
// result code.
TEST_F(SampleModel, SetOptionsWritesOnlyTheFirstPair) {
    const PRINT_FEATURE_OPTION pairs[] = {{"JobType", "SamplePrint"}, {"OutputColor", "Color"}};
    struct Case {
        BOOL resolve;
        DWORD count;
        HRESULT hr;
        // The JobType expected after the call. "NormalPrint" is the value set before each row, so
        // it means the call changed nothing.
        const char* jobType;
    };
    const Case cases[] = {
        {TRUE, 2, E_FAIL, "NormalPrint"},  {TRUE, 0, E_FAIL, "NormalPrint"},
        {FALSE, 0, E_FAIL, "NormalPrint"}, {FALSE, 2, S_OK, "SamplePrint"},
        {TRUE, 1, S_OK, "SamplePrint"},    {FALSE, 1, S_OK, "SamplePrint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolve) + " " + std::to_string(c.count));
        // Both features are put back before each row, so that a row cannot pass on a value left by
        // the one before it.
        ASSERT_EQ(Set("JobType", "NormalPrint"), S_OK);
        ASSERT_EQ(Set("OutputColor", "Auto"), S_OK);
        // Both start at 77, a value the call does not produce on success, so the checks below fail
        // if either output is left unwritten.
        DWORD written = 77, result = 77;
        EXPECT_EQ(model_->SetOptions(nullptr, 0, c.resolve, pairs, c.count, &written, &result),
                  c.hr);
        // The outputs are checked after a success only; their content after a failure is not part
        // of the contract tested here.
        if (c.hr == S_OK) {
            EXPECT_EQ(written, 1u);
            EXPECT_EQ(result, 0u);
        }
        EXPECT_EQ(Current("JobType"), c.jobType);
        EXPECT_EQ(Current("OutputColor"), "Auto");
    }
    // Into a DEVMODE of the caller.
    std::vector<BYTE> dm2 = MakeDevmode(dataSize_);
    DWORD written = 0, result = 77;
    // With a DEVMODE given, the pair goes into the caller's buffer, so the result is read back
    // from dm2 and not through Current.
    ASSERT_EQ(
        model_->SetOptions(reinterpret_cast<DEVMODEW*>(dm2.data()), static_cast<DWORD>(dm2.size()),
                           FALSE, pairs, 1, &written, &result),
        S_OK);
    EXPECT_EQ(InDevmode(dm2, "JobType"), "SamplePrint");
    EXPECT_EQ(model_->SetOptions(nullptr, 0, FALSE, nullptr, 1, &written, &result), E_FAIL);
    EXPECT_EQ(model_->SetOptions(nullptr, 0, FALSE, pairs, 1, nullptr, &result), E_FAIL);
    EXPECT_EQ(model_->SetOptions(nullptr, 0, FALSE, pairs, 1, &written, nullptr), E_FAIL);
}

// Follows one printer-data entry through its states: unread in a new model, changed after
// SetOption, written out by SaveStore, unread again after LoadStore, and stored once GetOption has
// fetched it. A set value reaches other models through the save, not before.
TEST_F(SampleModel, SaveAndLoadThroughTheSettingsContainer) {
    EXPECT_EQ(model_->GetStoreInfo(kStorePrinterData, "JobOwnerName_Admin"), kEntryUnread);
    ASSERT_EQ(Set("JobOwnerName_Admin", "alice"), S_OK);
    EXPECT_EQ(model_->GetStoreInfo(kStorePrinterData, "JobOwnerName_Admin"), kEntryChanged);
    // A null feature answers kStoreInfoNone, but a store index outside the range, -1 or
    // kStoreCount, answers like an entry that has not been read.
    EXPECT_EQ(model_->GetStoreInfo(kStorePrinterData, nullptr), kStoreInfoNone);
    EXPECT_EQ(model_->GetStoreInfo(-1, "JobOwnerName_Admin"), kEntryUnread);
    EXPECT_EQ(model_->GetStoreInfo(kStoreCount, "JobOwnerName_Admin"), kEntryUnread);

    // Loaded by a model before the save the value is not there, after it it is.
    std::vector<BYTE> dm2 = MakeDevmode(dataSize_);
    PCSTR option = nullptr;
    {
        // This model lives in a block of its own, so it is gone before the save. The option
        // pointer it hands out must not be used after the block.
        CDeviceModel_PlugIn before(description_, PrivateBlock(dm2), printer_);
        ASSERT_TRUE(before.LoadStore(printer_, 0));
        ASSERT_EQ(before.GetOption("JobOwnerName_Admin", &option), S_OK);
        // The new value is still held in model_ and has not been written to the printer, so a
        // model that loads now gets something else.
        EXPECT_STRNE(option, "alice");
    }
    ASSERT_TRUE(model_->SaveStore(printer_, 0));
    // Built over dm2, to which this test writes nothing, so "alice" can only have come through the
    // printer's stored data and not from a shared private block.
    CDeviceModel_PlugIn after(description_, PrivateBlock(dm2), printer_);
    ASSERT_TRUE(after.LoadStore(printer_, 0));
    // Loading marks the entries to be read again; the read finds the saved value.
    EXPECT_EQ(after.GetStoreInfo(kStorePrinterData, "JobOwnerName_Admin"), kEntryUnread);
    // LoadStore does not fetch this value itself; this read does, and it moves the entry from
    // unread to stored.
    ASSERT_EQ(after.GetOption("JobOwnerName_Admin", &option), S_OK);
    EXPECT_STREQ(option, "alice");
    EXPECT_EQ(after.GetStoreInfo(kStorePrinterData, "JobOwnerName_Admin"), kEntryStored);
}

// Two blocks hold different JobType values and one model is switched between them. After each
// switch the answer must come from the new block, so option values read from the old block may not
// be reused.
TEST_F(SampleModel, PrivateBlockCanBeRepointed) {
    ASSERT_EQ(Set("JobType", "SecurePrint"), S_OK);
    std::vector<BYTE> dm2 = MakeDevmode(dataSize_);
    CDeviceModel_PlugIn second(description_, PrivateBlock(dm2), printer_);
    const PRINT_FEATURE_OPTION delayedPrint{"JobType", "DelayedPrint"};
    DWORD result = 0;
    // Fills dm2 through a separate model, so that the model under test has not seen the value
    // before it is pointed at that block.
    ASSERT_EQ(second.SetOption(&delayedPrint, &result), S_OK);
    ASSERT_EQ(model_->SetPrivateDevmode(PrivateBlock(dm2)), S_OK);
    EXPECT_EQ(Current("JobType"), "DelayedPrint");
    // Besides checking the way back, this points model_ at dm_ again before dm2 goes out of scope.
    // The model itself lives until TearDown and would otherwise be left with a block that no
    // longer exists.
    ASSERT_EQ(model_->SetPrivateDevmode(PrivateBlock(dm_)), S_OK);
    EXPECT_EQ(Current("JobType"), "SecurePrint");
}

// Binary values are kept as lower-case hex text, two digits a byte: 00 01 ab ff is stored as
// "0001abff". The leading zero byte shows that the data is not treated as a string that ends at
// the first NUL.
TEST_F(SampleModel, BinaryValues) {
    const BYTE bytes[] = {0x00, 0x01, 0xab, 0xff};
    ASSERT_EQ(model_->SetOptionBinary("SettingName", bytes, sizeof bytes), S_OK);
    EXPECT_EQ(Current("SettingName"), "0001abff");
    BYTE read[8] = {};
    // On input the size is the room in the buffer, here 8 bytes for a value of 4.
    DWORD size = sizeof read;
    ASSERT_EQ(model_->GetOptionBinary("SettingName", read, &size), S_OK);
    EXPECT_EQ(std::vector<BYTE>(read, read + 4), std::vector<BYTE>(bytes, bytes + 4));
    // A buffer too small is told the size needed.
    size = 2;
    EXPECT_EQ(model_->GetOptionBinary("SettingName", read, &size), E_OUTOFMEMORY);
    // The call failed with room for 2 bytes and replaced the size with 4, so a caller can allocate
    // that much and ask again.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(model_->GetOptionBinary("NoSuchFeature", read, &size), E_FAIL);
    EXPECT_EQ(model_->GetOptionBinary(nullptr, read, &size), E_FAIL);
    EXPECT_EQ(model_->GetOptionBinary("SettingName", read, nullptr), E_FAIL);
    EXPECT_EQ(model_->SetOptionBinary(nullptr, bytes, 1), E_FAIL);
    EXPECT_EQ(model_->SetOptionBinary("NoSuchFeature", bytes, 1), E_FAIL);
}

// ---- small descriptions ---------------------------------------------------------

constexpr char kSmall[] =
    "*Feature: RESDLL\n"
    "{\n"
    "    *Option: StringRes\n"
    "    {\n"
    "        *Name: \"strings.dll\"\n"
    "    }\n"
    "    *Option: Gone\n"
    "    {\n"
    "        *Name: \"gone.dll\"\n"
    "    }\n"
    "    *Option: Icons\n"
    "    {\n"
    "        *Name: \"icons.dll\"\n"
    "    }\n"
    "}\n"
    "*ColorDevice: False\n"
    "*B1: FALSE\n"
    "*B2: false\n"
    "*B3: TRUE\n"
    "*B4: RESDLL.StringRes.103\n"
    "*Product: RESDLL.StringRes.100\n"
    "*Missing: RESDLL.StringRes.999\n"
    "*BadId: RESDLL.StringRes.1x\n"
    "*Feature: PageSize\n"
    "{\n"
    "    *Name: \"Page\"\n"
    "    *Option: CustomPageSize\n"
    "    {\n"
    "        *HWMargins: \"own margins\"\n"
    "    }\n"
    "    *Option: A4\n"
    "    {\n"
    "        *ImageableArea: \"own area\"\n"
    "        *Bitmap: RESDLL.Icons.7\n"
    "    }\n"
    "}\n"
    "*Feature: Stapling\n"
    "{\n"
    "    *rcNameID: RESDLL.StringRes.999\n"
    "    *Name: \"Staple\"\n"
    "    *InputType: PickOne\n"
    "    *Bitmap: RESDLL.Icons.120\n"
    "    *Bitmap2: Stapling.On.tail.with.dots\n"
    "    *Option: On\n"
    "    {\n"
    "        *rcNameID: RESDLL.StringRes.999\n"
    "        *rcRegisterNameID: RESDLL.StringRes.101\n"
    "        *Name: \"Staple on\"\n"
    "        *Bitmap: NoDots\n"
    "        *Bitmap2: RESDLL.Icons\n"
    "        *Icon: RESDLL.Unknown.1\n"
    "        *ImageableArea: \"not a page size\"\n"
    "    }\n"
    "    *Option: Off\n"
    "    {\n"
    "        *rcNameID: RESDLL.StringRes.999\n"
    "        *Bitmap: RESDLL.StringRes.100\n"
    "        *Icon: Stapling.On.\n"
    "    }\n"
    "}\n"
    "*Feature: Copies\n"
    "{\n"
    "    *rcNameID: RESDLL.StringRes.1x\n"
    "    *InputType: Integer\n"
    "}\n"
    "*Feature: WaterMarkDefaultList\n"
    "{\n"
    "    *Option: WM1\n"
    "    {\n"
    "        *Name: RESDLL.StringRes.102\n"
    "        *Text: \"CONFIDENTIAL\"\n"
    "        *FontFaceName: Arial\n"
    "        *Bitmap: RESDLL.Icons.5\n"
    "        *Angle: 45\n"
    "        *Title: RESDLL.StringRes.100\n"
    "    }\n"
    "}\n";

// String table of the module named by the StringRes option above. Id 999, used by several
// references, is missing on purpose, so those lookups fail. Id 103 holds the text "False" for the
// bool test. No module is written for icons.dll; the tests need just its name.
constexpr char kSmallStrings[] =
    "STRINGTABLE\n"
    "BEGIN\n"
    "    100, \"Hundred\"\n"
    "    101, \"Register 101\"\n"
    "    102, \"Secret\"\n"
    "    103, \"False\"\n"
    "END\n";

// Builds the model with an empty private block and no printer, so the tests cover what is answered
// from the description and its string module, not the stores.
class SmallModel : public SmallDescriptionTest {
  protected:
    // The string module is written before the model is built, under the name that kSmall gives for
    // StringRes.
    void SetUp() override {
        SmallDescriptionTest::SetUp();
        WriteModule(u"strings", kSmallStrings);
        desc_ = Describe(kSmall);
        owned_ = std::make_unique<CDeviceModel_PlugIn>(desc_, std::span<BYTE>(), nullptr);
        model_ = owned_.get();
    }
    // The model is destroyed before the base class cleans up, because it was built over desc_ from
    // there.
    void TearDown() override {
        owned_.reset();
        SmallDescriptionTest::TearDown();
    }
    // Looks the feature up at the top level. A missing name is recorded as a failure with that
    // name, and the default node is still returned, so the calling test goes on.
    DqdNodeRef FeatureNode(const char* name) {
        DqdNodeRef node;
        EXPECT_EQ(desc_->FindChild(nullptr, &node, "*Feature:", name), S_OK) << name;
        return node;
    }

    CDeviceDescription_PlugIn_bin* desc_ = nullptr;
    std::unique_ptr<CDeviceModel_PlugIn> owned_;
    CDeviceModel_PlugIn* model_ = nullptr;
    Asker ask_{model_};
};

// Separates two kinds of failure: a keyword that is absent gives E_INVALIDARG, while a keyword
// whose string reference cannot be loaded gives E_FAIL.
TEST_F(SmallModel, KeywordTruthAndTexts) {
    struct Case {
        const char* keyword;
        const char* answer;
    };
    const Case bools[] = {
        {"*ColorDevice:", "bool:false"},
        {"*B1:", "bool:false"},
        // Only the two spellings are false.
        {"*B2:", "bool:true"},
        {"*B3:", "bool:true"},
        // The resolved string counts.
        {"*B4:", "bool:false"},
        {"*Missing:", "E_FAIL"},
        {"*None:", "E_INVALIDARG"},
    };
    for (const Case& c : bools) {
        // A null node means the top level of the description here and is not a missing argument.
        EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
            return model_->GetKeywordBool(nullptr, c.keyword, t, d, s);
        }),
                  c.answer)
            << c.keyword;
    }
    EXPECT_EQ(ask_.Global("ColorDevice"), "bool:false");
    // The value is RESDLL.StringRes.100, so the string is loaded before it is returned. The
    // attribute "Product" gives it as bytes, the keyword "*Product:" below as text.
    EXPECT_EQ(ask_.Global("Product"), "bytes:Hundred");
    EXPECT_EQ(ask_.Global("*Product:"), "ascii:Hundred");
    // A string that cannot be loaded (missing module, id not a number) fails.
    EXPECT_EQ(ask_.Global("*Missing:"), "E_FAIL");
    EXPECT_EQ(ask_.Global("*BadId:"), "E_FAIL");
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->ResolveStringResourceW(nullptr, "*Missing:", t, d, s);
    }),
              "E_FAIL");
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->ResolveStringResourceW(nullptr, "*Product:", t, d, s);
    }),
              "wide:Hundred");
}

// Uses the base fixture and a description of its own, because the module has to be absent at first
// and is created halfway through.
TEST_F(SmallDescriptionTest, StringsOfAMissingModuleCannotBeLoaded) {
    CDeviceDescription_PlugIn_bin* desc = Describe(
        "*Feature: RESDLL\n{\n    *Option: StringRes\n    {\n        *Name: \"gone.dll\"\n    "
        "}\n}\n"
        "*Product: RESDLL.StringRes.100\n"
        "*Feature: F\n{\n    *rcNameID: RESDLL.StringRes.100\n}\n");
    CDeviceModel_PlugIn model(desc, {}, nullptr);
    // Asker needs a pointer variable to refer to, and the model here is a local object.
    CDeviceModel_PlugIn* pointer = &model;
    Asker ask(pointer);
    EXPECT_EQ(ask.Global("*Product:"), "E_FAIL");
    EXPECT_EQ(ask.Global("Product"), "E_FAIL");
    EXPECT_EQ(ask.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model.ResolveStringResourceW(nullptr, "*Product:", t, d, s);
    }),
              "E_FAIL");
    // The missing string is an error for a keyword but not for a display name, which falls back to
    // "unknown".
    EXPECT_EQ(ask.Feature("F", "DisplayName"), "wide:unknown");
    // Once the module is there the string loads (failures were not kept).
    WriteModule(u"gone", kSmallStrings);
    // The resource singleton is reset, but the model is the same object as before. For the last
    // two checks to pass, it must not have stored the earlier errors or the "unknown" fallback as
    // its answer.
    CResourceAccess::Instance().Reset();
    EXPECT_EQ(ask.Global("*Product:"), "ascii:Hundred");
    EXPECT_EQ(ask.Feature("F", "DisplayName"), "wide:Hundred");
}

// A display name is looked for in steps: the string behind *rcNameID:, then *Name:, then the
// option's own text if the feature is of type Integer, and at last "unknown". Stapling stops at
// its *Name:, option "5" of Copies at its own text, and Off, which has neither a loadable string
// nor a name, ends at "unknown".
TEST_F(SmallModel, NamesFallBackWhenStringsCannotBeLoaded) {
    EXPECT_EQ(ask_.Feature("Stapling", "DisplayName"), "wide:Staple");
    EXPECT_EQ(ask_.Option("Stapling", "On", "DisplayName"), "wide:Staple on");
    EXPECT_EQ(ask_.Option("Stapling", "Off", "DisplayName"), "wide:unknown");
    EXPECT_EQ(ask_.Feature("Copies", "DisplayName"), "wide:unknown");
    EXPECT_EQ(ask_.Option("Copies", "5", "DisplayName"), "wide:5");
    EXPECT_EQ(ask_.Option("Stapling", "On", "*rcRegisterNameID:"), "wide:Register 101");
    EXPECT_EQ(ask_.Option("Stapling", "Off", "*rcRegisterNameID:"), "wide:unknown");
    DqdNodeRef stapling = FeatureNode("Stapling");
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->GetFeatureNameText(&stapling, t, d, s);
    }),
              "wide:Staple");
    // The name-text calls end before the last fallback. Where the display name of Off is
    // "unknown", this call reports E_FAIL, so the caller can tell that no name was found.
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->GetOptionNameText(&stapling, "Off", t, d, s);
    }),
              "E_FAIL");
    DqdNodeRef copies = FeatureNode("Copies");
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->GetFeatureNameText(&copies, t, d, s);
    }),
              "E_FAIL");
}

// A reference is written as feature, option and rest, split at the first two dots, and the answer
// is the option's name, "=" and the rest. For "Stapling.On.tail.with.dots" the option On is named
// "Staple on", which gives "Staple on=tail.with.dots". With nothing after the second dot, the
// answer ends in "=". A reference that is there but cannot be followed is E_FAIL, a missing
// keyword E_INVALIDARG.
TEST_F(SmallModel, OptionReferences) {
    struct Case {
        const char* feature;
        const char* option;  // null: a keyword of the feature
        const char* keyword;
        const char* answer;
    };
    const Case cases[] = {
        {"Stapling", nullptr, "*Bitmap:", "ascii:icons.dll=120"},
        // Everything after the second '.' is kept.
        {"Stapling", nullptr, "*Bitmap2:", "ascii:Staple on=tail.with.dots"},
        {"Stapling", "Off", "*Icon:", "ascii:Staple on="},
        // Without two '.' there is no reference.
        {"Stapling", "On", "*Bitmap:", "E_FAIL"},
        {"Stapling", "On", "*Bitmap2:", "E_FAIL"},
        // The named option or its name is missing.
        {"Stapling", "On", "*Icon:", "E_FAIL"},
        // A string reference is first resolved ("Hundred" has no '.').
        {"Stapling", "Off", "*Bitmap:", "E_FAIL"},
        {"Stapling", "On", "*NoSuchKeyword:", "E_INVALIDARG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "feature") + " " + c.keyword);
        // A row without an option asks the feature itself; the others ask the option.
        const std::string answer = c.option ? ask_.Option(c.feature, c.option, c.keyword)
                                            : ask_.Feature(c.feature, c.keyword);
        EXPECT_EQ(answer, c.answer);
    }
    DqdNodeRef stapling = FeatureNode("Stapling");
    // The resolving calls are also made directly, to show that they give the same answers as the
    // attribute queries that lead to them.
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->ResolveFeatureOptionReference(&stapling, "*Bitmap:", t, d, s);
    }),
              "ascii:icons.dll=120");
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->ResolveOptionOptionReference(&stapling, "Off", "*Icon:", t, d, s);
    }),
              "ascii:Staple on=");
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->ResolveOptionOptionReference(&stapling, "None", "*Icon:", t, d, s);
    }),
              "E_INVALIDARG");
}

// The page-size feature has built-in answers under names without star and colon, and which ones
// depends on the option: CustomPageSize has ImageableArea and PaperDimension, the others have
// HWMargins, MaxMediaHeight and MaxMediaWidth. They do not come from the description, so "Letter"
// gets one although kSmall does not list it.
TEST_F(SmallModel, PageSizeAnswers) {
    struct Case {
        const char* option;
        const char* attribute;
        const char* answer;
    };
    // The spelling decides the source: "HWMargins" of A4 is the built-in rectangle, while
    // "*HWMargins:" of CustomPageSize is the text in the description. Asking for the built-in name
    // of the other kind fails with E_INVALIDARG. *Bitmap: stays a raw reference for this feature
    // and is not turned into a module name and id as it is for Stapling.
    const Case cases[] = {
        {"CustomPageSize", "ImageableArea", "rect:0,0,210000,297000"},
        {"CustomPageSize", "PaperDimension", "size:210000,297000"},
        {"A4", "HWMargins", "rect:0,0,210000,297000"},
        {"A4", "MaxMediaHeight", "dword:1116000"},
        {"A4", "MaxMediaWidth", "dword:840000"},
        // Any option of the feature, also one the description lacks.
        {"Letter", "MaxMediaWidth", "dword:840000"},
        // The other answers of each kind of option are keywords of the option.
        {"CustomPageSize", "HWMargins", "E_INVALIDARG"},
        {"CustomPageSize", "*HWMargins:", "ascii:own margins"},
        {"A4", "ImageableArea", "E_INVALIDARG"},
        {"A4", "*ImageableArea:", "ascii:own area"},
        {"A4", "*Bitmap:", "ascii:RESDLL.Icons.7"},
        {"A4", "DisplayName", "wide:unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.attribute);
        EXPECT_EQ(ask_.Option("PageSize", c.option, c.attribute), c.answer);
    }
    // Only the page-size feature has them.
    EXPECT_EQ(ask_.Option("Stapling", "On", "ImageableArea"), "E_INVALIDARG");
    // The full keyword still works for another feature; only the name without star and colon
    // belongs to PageSize.
    EXPECT_EQ(ask_.Option("Stapling", "On", "*ImageableArea:"), "ascii:not a page size");
    // Made once.
    DqdNodeRef page = FeatureNode("PageSize");
    DWORD type = 0, size = 0;
    const BYTE *first = nullptr, *again = nullptr;
    // Two calls must give the same pointer, so the rectangle is built once and kept, as callers
    // hold on to the address.
    ASSERT_EQ(model_->GetImageableArea(&page, "CustomPageSize", &type, &first, &size), S_OK);
    ASSERT_EQ(model_->GetImageableArea(&page, "CustomPageSize", &type, &again, &size), S_OK);
    EXPECT_EQ(first, again);
    EXPECT_EQ(model_->GetImageableArea(&page, nullptr, &type, &first, &size), E_FAIL);
    EXPECT_EQ(model_->GetMaxMediaWidth(nullptr, "A4", &type, &first, &size), E_FAIL);
}

// Items of the watermark list that are texts for display, here the name, text, font and bitmap,
// come back in UTF-16; the others, such as the angle, stay narrow. A string reference is resolved
// in both groups, but the bitmap reference is returned as written. "DisplayName" has no fallback
// here and fails.
TEST_F(SmallModel, WatermarkListItems) {
    struct Case {
        const char* attribute;
        const char* answer;
    };
    const Case cases[] = {
        {"*Name:", "wide:Secret"},        {"*Text:", "wide:CONFIDENTIAL"},
        {"*FontFaceName:", "wide:Arial"}, {"*Bitmap:", "wide:RESDLL.Icons.5"},
        {"*Angle:", "ascii:45"},          {"*Title:", "ascii:Hundred"},
        {"*None:", "E_INVALIDARG"},       {"DisplayName", "E_INVALIDARG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask_.Option("WaterMarkDefaultList", "WM1", c.attribute), c.answer) << c.attribute;
    EXPECT_EQ(ask_.Option("WaterMarkDefaultList", "WM2", "*Name:"), "E_INVALIDARG");
    // The UTF-16 item is kept, and a narrow answer of the same keyword elsewhere
    // does not take its place.
    DqdNodeRef list = FeatureNode("WaterMarkDefaultList");
    DWORD type = 0, size = 0;
    const BYTE *first = nullptr, *again = nullptr;
    // The same option and keyword have two different answers: this call gives the raw reference in
    // UTF-16, the keyword text below gives "icons.dll=5" in narrow characters. If both were kept
    // under one key, the later call would get the other's bytes with the wrong character width.
    ASSERT_EQ(model_->GetOptionDisplayItem(&list, "WM1", "*Bitmap:", &type, &first, &size), S_OK);
    EXPECT_EQ(ask_.Ask([&](DWORD* t, const BYTE** d, DWORD* s) {
        return model_->GetOptionKeywordText(&list, "WM1", "*Bitmap:", t, d, s);
    }),
              "ascii:icons.dll=5");
    ASSERT_EQ(model_->GetOptionDisplayItem(&list, "WM1", "*Bitmap:", &type, &again, &size), S_OK);
    EXPECT_EQ(first, again);
    EXPECT_EQ(AnswerText(S_OK, type, again, size), "wide:RESDLL.Icons.5");
}

TEST_F(SmallModel, BadNodesAndMissingArguments) {
    // References that name no entry of the description.
    const DqdNodeRef bad[] = {{0, 0}, {0, 100000}, {0, 0xffffffff}};
    // The indexes tried are 0, one far beyond this small description, and the largest 32-bit
    // value, which a range check that adds to the index could let wrap around.
    for (const DqdNodeRef& node : bad) {
        SCOPED_TRACE(node.index);
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        const PCSTR* names = nullptr;
        DWORD count = 0;
        // Either a failure or an empty list is accepted; what must not happen is that options are
        // reported for such a node.
        if (model_->EnumOptionsOfNode(&node, &names, &count) == S_OK) EXPECT_EQ(count, 0u);
        // The exact error code is left open for these nodes; the test requires just that the call
        // does not succeed.
        EXPECT_NE(model_->GetFeatureNodeAttribute(&node, "*Name:", &type, &data, &size), S_OK);
        EXPECT_NE(model_->GetOptionNodeAttribute(&node, "A4", "*Name:", &type, &data, &size), S_OK);
        // Names fall back as for a feature without one.
        ASSERT_EQ(model_->GetFeatureDisplayName(&node, &type, &data, &size), S_OK);
        EXPECT_EQ(AnswerText(S_OK, type, data, size), "wide:unknown");
        CDDAttribute attribute;
        EXPECT_NE(model_->GetNodeKeywordAttribute(&node, "*Name:", &attribute), S_OK);
    }

    // A valid node, so that each call in the table below leaves out one required argument and its
    // E_FAIL cannot be blamed on the node.
    DqdNodeRef page = FeatureNode("PageSize");
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    using Call = std::function<HRESULT()>;
    const std::pair<const char*, Call> calls[] = {
        {"feature attribute",
         [&] { return model_->GetFeatureNodeAttribute(nullptr, "*Name:", &type, &data, &size); }},
        {"feature attribute type",
         [&] { return model_->GetFeatureNodeAttribute(&page, "*Name:", nullptr, &data, &size); }},
        {"feature attribute data",
         [&] { return model_->GetFeatureNodeAttribute(&page, "*Name:", &type, nullptr, &size); }},
        {"feature attribute size",
         [&] { return model_->GetFeatureNodeAttribute(&page, "*Name:", &type, &data, nullptr); }},
        {"option attribute type",
         [&] {
             return model_->GetOptionNodeAttribute(&page, "A4", "DisplayName", nullptr, &data,
                                                   &size);
         }},
        {"option attribute size",
         [&] {
             return model_->GetOptionNodeAttribute(&page, "A4", "DisplayName", &type, &data,
                                                   nullptr);
         }},
        {"global data",
         [&] { return model_->GetGlobalAttribute("Product", &type, nullptr, &size); }},
        {"font size",
         [&] { return model_->GetDeviceFontAttribute("F", "DisplayName", &type, &data, nullptr); }},
        {"resolve keyword",
         [&] { return model_->ResolveStringResource(&page, nullptr, &type, &data, &size); }},
        {"resolve data",
         [&] { return model_->ResolveStringResource(&page, "*Name:", &type, nullptr, &size); }},
        {"resolve size",
         [&] { return model_->ResolveStringResourceW(&page, "*Name:", &type, &data, nullptr); }},
        {"display name",
         [&] { return model_->GetFeatureDisplayName(nullptr, &type, &data, &size); }},
        {"option display name",
         [&] { return model_->GetOptionDisplayName(&page, nullptr, &type, &data, &size); }},
        {"register name",
         [&] { return model_->GetOptionRegisterName(nullptr, "A4", &type, &data, &size); }},
        {"default option", [&] { return model_->GetDefaultOption(nullptr, &type, &data, &size); }},
        {"keyword text",
         [&] { return model_->GetFeatureKeywordText(&page, nullptr, &type, &data, &size); }},
        {"option keyword text",
         [&] {
             return model_->GetOptionKeywordText(&page, nullptr, "*Bitmap:", &type, &data, &size);
         }},
        {"display item",
         [&] { return model_->GetOptionDisplayItem(&page, "A4", nullptr, &type, &data, &size); }},
        {"bool", [&] { return model_->GetKeywordBool(nullptr, "*B1:", &type, nullptr, &size); }},
        {"string",
         [&] { return model_->GetKeywordString(nullptr, "*B1:", &type, &data, nullptr); }},
        {"reference",
         [&] {
             return model_->ResolveFeatureOptionReference(nullptr, "*Bitmap:", &type, &data, &size);
         }},
    };
    // The lambdas refer to the locals type, data and size and run here, while those are still
    // alive. The name says which argument was missing when a check fails.
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), E_FAIL) << name;
    // An empty keyword is a given argument that matches nothing, so it is E_INVALIDARG, unlike the
    // null keyword in the table above.
    EXPECT_EQ(model_->ResolveStringResource(&page, "", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model_->ResolveStringResourceW(&page, "", &type, &data, &size), E_INVALIDARG);
}

}  // namespace
}  // namespace Qzpf::modeltest
