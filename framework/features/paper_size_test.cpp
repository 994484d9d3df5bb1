/*
 * Checks the paper-size feature on the Unidrv and PostScript cores: which sizes are listed, how
 * options find spooler forms, and what choosing a size leaves in the DEVMODE and the settings.
 * Fake plug-in and core models answer from maps, while the public model works on the fixture's own
 * DEVMODE. A test adjusts the maps, creates the feature with Uni() or directly for PostScript,
 * calls it, and then reads dm_, paper_.options or the core's recorded sets. Sizes appear in three
 * units: micrometres in forms and attributes, tenths of a millimetre in the DEVMODE and settings,
 * and master units in the GPD keywords.
 */
#include "framework/features/paper_size.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/cst_macro_seams.h"
#include "framework/features/paper_forms.h"
#include "framework/features/paper_size_ps.h"
#include "framework/features/paper_size_uni.h"
#include "framework/features/testing/forms_printer.h"
#include "framework/features/testing/paper_manager.h"
#include "framework/model/device_model_public.h"
#include "platform/base/text.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {
namespace {

using formstest::kBuiltinForms;

// The plug-in description's "PaperSize": options with their keywords.
class PlugInPaperModel : public CDeviceModel {
  public:
    std::vector<std::string> options;
    std::map<std::pair<std::string, std::string>, std::string> optionKeywords;
    std::map<std::string, std::string> featureKeywords;

    // The returned array points into `options`, so the names hold only until `options` changes or
    // the next enumeration rebuilds names_.
    HRESULT EnumOptionsOfNode(const DqdNodeRef*, const PCSTR** names, DWORD* count) override {
        names_.clear();
        for (const std::string& o : options) names_.push_back(o.c_str());
        *names = names_.data();
        *count = static_cast<DWORD>(names_.size());
        return S_OK;
    }
    HRESULT GetFeatureNodeAttribute(const DqdNodeRef*, PCSTR attribute, DWORD* type,
                                    const BYTE** data, DWORD* size) override {
        auto it = featureKeywords.find(attribute);
        if (it == featureKeywords.end()) return E_FAIL;
        return Text(it->second, type, data, size);
    }
    HRESULT GetOptionNodeAttribute(const DqdNodeRef*, PCSTR option, PCSTR attribute, DWORD* type,
                                   const BYTE** data, DWORD* size) override {
        auto it = optionKeywords.find({option, attribute});
        if (it == optionKeywords.end()) return E_FAIL;
        return Text(it->second, type, data, size);
    }

  private:
    // The size counts the terminating NUL. The data is the map's own string, so that entry must
    // not change while a returned pointer is in use.
    static HRESULT Text(const std::string& text, DWORD* type, const BYTE** data, DWORD* size) {
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(text.c_str());
        *size = static_cast<DWORD>(text.size() + 1);
        return S_OK;
    }
    std::vector<PCSTR> names_;
};

// The PPD's "PageSize" (or the GPD's "PaperSize"): display names, sizes and
// margins in micrometres; option sets recorded and answered `setAnswer`.
class PpdPaperModel : public CDeviceModel {
  public:
    // A request for another feature name fails, so a test passes only if the plug-in's keyword map
    // was applied.
    std::string feature = "PageSize";
    std::vector<std::string> options;
    std::map<std::string, std::u16string> displayNames;
    std::vector<std::pair<std::string, std::string>> sets;
    HRESULT setAnswer = S_OK;

    HRESULT EnumOptions(PCSTR name, const PCSTR** names, DWORD* count) override {
        if (name != feature) return E_FAIL;
        names_.clear();
        for (const std::string& o : options) names_.push_back(o.c_str());
        *names = names_.data();
        *count = static_cast<DWORD>(names_.size());
        return S_OK;
    }
    HRESULT GetOptionAttribute(PCSTR name, PCSTR option, PCSTR attribute, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        if (name != feature) return E_FAIL;
        const std::string key(attribute);
        if (key == "DisplayName") {
            auto it = displayNames.find(option);
            if (it == displayNames.end()) return E_FAIL;
            *type = kADT_UNICODE;
            *data = reinterpret_cast<const BYTE*>(it->second.c_str());
            *size = static_cast<DWORD>((it->second.size() + 1) * 2);
            return S_OK;
        }
        if (key == "HWMargins") {
            *type = kADT_RECT;
            *data = reinterpret_cast<const BYTE*>(margins_);
            *size = sizeof margins_;
            return S_OK;
        }
        // A4 alone has an area, which leaves Letter to show what a size without one answers.
        if (key == "ImageableArea" && std::string(option) == "A4") {
            *type = kADT_RECT;
            *data = reinterpret_cast<const BYTE*>(a4Area_);
            *size = sizeof a4Area_;
            return S_OK;
        }
        return E_FAIL;
    }
    HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD count,
                       DWORD*, DWORD*) override {
        // The pairs are recorded whatever the answer will be, so a refused set appears in `sets`
        // too.
        for (DWORD i = 0; i < count; ++i)
            sets.emplace_back(pairs[i].pszFeature, pairs[i].pszOption);
        return setAnswer;
    }

  private:
    std::vector<PCSTR> names_;
    LONG margins_[4] = {4000, 4000, 4000, 5000};
    LONG a4Area_[4] = {3000, 4000, 207000, 293000};
};

class PaperContainer : public CDeviceModelContainer {
  public:
    bool gpd = true;
    bool IsGpd() const override { return gpd; }
};

class PaperSizeTest : public formstest::FormsPrinterTest {
  protected:
    void SetUp() override {
        FormsPrinterTest::SetUp();
        std::memset(&dm_, 0, sizeof dm_);
        dm_.dmSize = sizeof dm_;
        dm_.dmFields = DM_PAPERSIZE;
        // Paper number 9 is the one A4 is given below, so the tests start out on A4.
        dm_.dmPaperSize = 9;
        auto plugIn = std::make_unique<PlugInPaperModel>();
        // The container takes ownership of the model; this plain pointer lets a test change its
        // maps afterwards.
        plugIn_ = plugIn.get();
        plugIn_->options = {"A4", "Letter", "Tabloid", "MyForm", "Unknown", "SpecifySize"};
        container_.SetModel(kModelKeyPlugIn, std::move(plugIn));
        // The public model is built on dm_ itself, so a test can set the current paper by writing
        // dm_ and see the effect of SetOption there.
        container_.SetModel(kModelKeyPublic, std::make_unique<CDeviceModel_public>(&dm_));
        paper_.publicModel = container_.GetModel(kModelKeyPublic);
        paper_.printer = printer_;
        paper_.description = manager_.description;
        paper_.options = manager_.options;
        paper_.globals = manager_.globals;
        // At 1200 units to the inch one unit is 25400 / 1200 = 254 / 12 micrometres, the factor
        // used in the expected sizes.
        paper_.globals["*MasterUnits:"] = "(1200,1200)";
        // A4 and Letter find their forms by paper number, Tabloid and MyForm by registered name.
        // "Unknown" has neither keyword and therefore drops out of the lists.
        paper_.paperKeywords = {
            {{"A4", "*dmPaperSize:"}, "9"},
            {{"A4", "*PageDimensions:"}, "(9921,14031)"},
            {{"A4", "*PrintableOrigin:"}, "(100,200)"},
            {{"A4", "*PrintableArea:"}, "(9000,13000)"},
            {{"Letter", "*dmPaperSize:"}, "1"},
            {{"Tabloid", "*rcRegisterNameID:"}, "tabloid"},
            {{"MyForm", "*rcRegisterNameID:"}, "My Form"},
            {{"SpecifySize", "*CustPrintableOriginX:"}, "240"},
            {{"SpecifySize", "*CustPrintableOriginY:"}, "120"},
            {{"SpecifySize", "*MaxPrintableWidth:"}, "9000"},
        };
        // Custom sizes: 101 to 102 mm wide, 151 to 152 mm long (no built-in form fits).
        paper_.featureAttributes = {
            {{"CustomPageWidth", "*MinValue:"}, {"1010"}},
            {{"CustomPageWidth", "*MaxValue:"}, {"1020"}},
            {{"CustomPageLength", "*MinValue:"}, {"1510"}},
            {{"CustomPageLength", "*MaxValue:"}, {"1520"}},
        };
        // Common forms are listed only while this is On.
        paper_.options["pfsst_DisplayUserSize"] = "On";
        paper_.lastLoadedStorageKind = 1;
    }
    void TearDown() override {
        // The evaluator is set through a free function and outlives the fixture, so one left in
        // place would answer macros in later tests.
        seams::SetMacroEvaluator({});
        feature_.reset();
        FormsPrinterTest::TearDown();
    }

    // The fixture owns the feature, and a second call destroys the first one. Pointers from an
    // earlier call must not be used after that.
    CFeature_PaperSize* Uni() {
        feature_ = std::make_unique<CFeature_PaperSize_Uni>(&paper_, &container_, "PaperSize",
                                                            DqdNodeRef{0, 1});
        return feature_.get();
    }

    // The names are copied into strings, so the result stays good when the feature is asked again.
    // If EnumOptions fails, the count stays 0 and the list comes back empty.
    std::vector<std::string> Options(DWORD mask) {
        const PCSTR* names = nullptr;
        DWORD count = 0;
        EXPECT_EQ(feature_->EnumOptions(&names, &count, mask), S_OK);
        return std::vector<std::string>(names, names + count);
    }

    // A failure becomes a text that matches no option name, so the comparison fails readably
    // instead of reading a null pointer.
    std::string Current() {
        PCSTR option = nullptr;
        if (feature_->GetOption(&option) != S_OK || option == nullptr) return "<failed>";
        return option;
    }

    // Macros answered by the test: name -> options.
    void Macros(std::map<std::string, std::vector<std::string>> macros) {
        // The map is captured by value because the evaluator is called after this function has
        // returned. Answering false for an unknown name is how a test says that a macro does not
        // exist.
        seams::SetMacroEvaluator([macros](const char* expression, const char*, CstOptionSet& out) {
            auto it = macros.find(expression);
            if (it == macros.end()) return false;
            out = it->second;
            return true;
        });
    }

    // Members are destroyed in reverse order: the feature goes before the manager and the
    // container it was given, and the container's public model before the DEVMODE it works on.
    DEVMODEW dm_{};
    PaperContainer container_;
    PlugInPaperModel* plugIn_ = nullptr;
    formstest::PaperManager paper_;
    std::unique_ptr<CFeature_PaperSize> feature_;
};

// The mask adds up bits: 1 fixed sizes, 2 the custom size, 4 common forms, 8 local forms, 16 other
// spooler forms under emulation, and 32 to leave the macro out. 0 asks for the usual full list.
TEST_F(PaperSizeTest, MaskSelectsTheKindsOfSizes) {
    // New spooler forms are numbered on from the built-in ones, so the order of these calls
    // decides the numbers in the QZC_ names below.
    AddSpoolerForm(u"My Form", 100000, 150000);        // a description size (119)
    AddSpoolerForm(u"Fits", 101500, 151500);           // common form, in bounds (120)
    AddSpoolerForm(u"Too Wide", 150000, 151500);       // common form, out of bounds (121)
    AddSpoolerForm(u"\\Not Offered", 101500, 151500);  // another spooler form (122)
    paper_.globals["*MaxLocalForm:"] = "5";
    CForm* store = CForm::GetInstance(&paper_);
    FormEntry local;
    local.kind = kFormLocal;
    local.formName = u"Mine";
    // Width 101000 is exactly the lower bound and length 152000 exactly the upper one, so both
    // bounds must be inclusive.
    local.width = 101000;
    local.length = 152000;
    ASSERT_TRUE(store->AddForm(local));
    // The same entry is reused, so "Big" keeps the length 152000 and is out of bounds by its width
    // alone.
    local.formName = u"Big";
    local.width = 300000;
    ASSERT_TRUE(store->AddForm(local));
    Uni();

    using V = std::vector<std::string>;
    // MyForm is listed because the spooler has a form with its registered name. SpecifySize is
    // among the description's options too, but has its own bit.
    EXPECT_EQ(Options(1), (V{"A4", "Letter", "Tabloid", "MyForm"}));
    EXPECT_EQ(Options(2), (V{"SpecifySize"}));
    EXPECT_EQ(Options(4), (V{"QZC_120"}));
    // The number is the place in the store, counted with hidden forms: leaving out "Big" does not
    // turn "Mine" into QZL_1.
    EXPECT_EQ(Options(8), (V{"QZL_2"}));  // "Mine"; "Big" (0042...) comes first, too big
    EXPECT_EQ(Options(16), V{});          // only under DEVMODE emulation
    // The full list keeps a fixed order of description sizes, common forms, local forms and last
    // the custom size. QZC_121 is missing for its width and QZC_122 because emulation is off.
    EXPECT_EQ(Options(0),
              (V{"A4", "Letter", "Tabloid", "MyForm", "QZC_120", "QZL_2", "SpecifySize"}));
    paper_.emulationActive = true;
    EXPECT_EQ(Options(16), (V{"QZC_122"}));
    // Emulation does not widen the common forms: QZC_122 has the same size as QZC_120 and still
    // appears only under bit 16.
    EXPECT_EQ(Options(4), (V{"QZC_120"}));
    paper_.emulationActive = false;

    // "@CM_PaperSize" filters the fixed sizes unless bit 32 is set.
    Macros({{"@CM_PaperSize", {"A4", "Letter", "QZC_120"}}});
    EXPECT_EQ(Options(1), (V{"A4", "Letter"}));
    // 33 is 32 + 1: Tabloid and MyForm return although the macro does not name them.
    EXPECT_EQ(Options(33), (V{"A4", "Letter", "Tabloid", "MyForm"}));
    EXPECT_EQ(Options(5), (V{"A4", "Letter", "QZC_120"}));

    // Without "pfsst_DisplayUserSize" On no common form is offered.
    paper_.options["pfsst_DisplayUserSize"] = "Off";
    // 12 is 4 + 8, so the local form shows that the setting hides common forms only.
    EXPECT_EQ(Options(12), (V{"QZL_2"}));
    // Without readable bounds no user form is offered.
    paper_.options["pfsst_DisplayUserSize"] = "On";
    // One unreadable bound out of the four is enough to hide common and local forms alike. The
    // custom size needs no bounds to be listed.
    paper_.featureAttributes.erase({"CustomPageLength", "*MinValue:"});
    EXPECT_EQ(Options(14), (V{"SpecifySize"}));
}

// With oversized paper switched off, a macro names the fixed sizes to leave out. If it gives no
// answer, all fixed sizes go, since nothing tells which of them can be output.
TEST_F(PaperSizeTest, OversizedPaperHiddenByMacroOrAltogether) {
    Uni();
    paper_.options["DisplayOversizedPaper"] = "Off";
    // No macro: no fixed size at all, the rest as asked, still S_OK.
    EXPECT_EQ(Options(3), std::vector<std::string>{"SpecifySize"});
    Macros({{"@CM_PaperSize_Fixed_CannotOutput", {"Letter"}}});
    // Letter is removed by the macro. MyForm is missing for another reason: this test adds no
    // spooler form called "My Form".
    EXPECT_EQ(Options(3), (std::vector<std::string>{"A4", "Tabloid", "SpecifySize"}));
}

TEST_F(PaperSizeTest, UnidrvFormIndexByPaperNumberThenRegisteredName) {
    // "Dup" stands at 5 and, in other letter case, at 119, on either side of index 118 where the
    // name search begins. "Only Low" exists only below it.
    std::vector<SpoolerForm> forms(121);
    forms[5].name = u"Dup";
    forms[119].name = u"DUP";
    forms[7].name = u"Only Low";
    CFeature_PaperSize* f = Uni();
    paper_.paperKeywords[{"Dup", "*rcRegisterNameID:"}] = "dup";
    paper_.paperKeywords[{"Low", "*rcRegisterNameID:"}] = "only low";
    paper_.paperKeywords[{"Far", "*dmPaperSize:"}] = "300";
    paper_.paperKeywords[{"Both", "*dmPaperSize:"}] = "2";
    paper_.paperKeywords[{"Both", "*rcRegisterNameID:"}] = "dup";
    // Paper numbers count from 1 and indexes from 0, so A4's number 9 gives 8.
    EXPECT_EQ(f->FindFormIndex("A4", forms), 8u);
    EXPECT_EQ(f->FindFormIndex("Both", forms), 1u);  // the paper number wins
    // The index follows from the number alone, 300 - 1 = 299, although the list has 121 forms. A
    // caller has to compare it with the length before using it.
    EXPECT_EQ(f->FindFormIndex("Far", forms), 299u);
    EXPECT_EQ(f->FindFormIndex("Dup", forms), 119u);  // forms from 118 on come first
    EXPECT_EQ(f->FindFormIndex("Low", forms), 7u);
    // The list's length, here 121, means that no form was found.
    EXPECT_EQ(f->FindFormIndex("Unknown", forms), 121u);
    forms.resize(6);  // never beyond the last form
    // Six forms are left, so index 7 is gone and the answer is the new length 6. "Dup" falls back
    // to its lower form at 5, the last index still valid.
    EXPECT_EQ(f->FindFormIndex("Low", forms), 6u);
    EXPECT_EQ(f->FindFormIndex("Dup", forms), 5u);

    // In the list: the option's own paper number and size from the GPD.
    ASSERT_FALSE(Options(1).empty());
    // FixedEntries() is read after Options(1) has built the list, and A4 comes first because the
    // description names it first.
    const FormEntry& a4 = f->FixedEntries().at(0);
    EXPECT_EQ(a4.id, 9u);
    EXPECT_EQ(qz::ToUtf8(a4.formName), "A4");
    // 9921 units are 209994 micrometres after integer division, which tells the GPD's size from
    // the 210000 of the spooler's own A4 form.
    EXPECT_EQ(a4.width, 9921u * 254 / 12);
    EXPECT_EQ(a4.length, 14031u * 254 / 12);
}

// Follows the name mapping from the plug-in's options to the PPD's, first for finding forms and
// then for setting and measuring the custom size.
TEST_F(PaperSizeTest, PostScriptFormIndexByDisplayName) {
    container_.gpd = false;
    auto ppd = std::make_unique<PpdPaperModel>();
    PpdPaperModel* core = ppd.get();
    core->options = {"A4", "Letter", "CustomPageSize"};
    // "a4" in small letters must still match the spooler form "A4".
    core->displayNames = {{"A4", u"a4"}, {"Letter", u"Letter"}, {"CustomPageSize", u"Custom"}};
    container_.SetModel(kModelKeyCore, std::move(ppd));
    plugIn_->featureKeywords["*PPDKeywordMap:"] = "PageSize";
    plugIn_->options = {"A4", "Letter", "Legal", "SpecifySize"};
    // A4 and Letter get no mapping and reach the core under their own names, while Legal has to
    // borrow Letter's display name.
    plugIn_->optionKeywords[{"Legal", "*PPDKeywordMap:"}] = "Letter";
    plugIn_->optionKeywords[{"SpecifySize", "*PPDKeywordMap:"}] = "CustomPageSize";
    feature_ = std::make_unique<CFeature_PaperSize_PS>(&paper_, &container_, "PaperSize",
                                                       DqdNodeRef{0, 1});
    std::vector<SpoolerForm> forms(3);
    forms[0].name = u"Letter";
    forms[2].name = u"A4";
    EXPECT_EQ(feature_->FindFormIndex("A4", forms), 2u);
    EXPECT_EQ(feature_->FindFormIndex("Letter", forms), 0u);
    // SpecifySize maps to an option displayed as "Custom". No form has that name, so the answer is
    // the length 3.
    EXPECT_EQ(feature_->FindFormIndex("SpecifySize", forms), 3u);
    EXPECT_EQ(feature_->FindFormIndex("Legal", forms), 0u);  // by the mapped option's name
    EXPECT_EQ(feature_->FindFormIndex("A4", {}), 0u);

    EXPECT_EQ(Options(3), (std::vector<std::string>{"A4", "Letter", "Legal", "SpecifySize"}));
    EXPECT_EQ(feature_->FixedEntries().at(0).id, 9u);
    EXPECT_EQ(feature_->GetCustomPaperId(), kPSCustomPaperId);

    // A custom size goes to the core in points.
    paper_.options["CustomPageWidth"] = "2100";
    // 2970 tenths of a millimetre are 297000 micrometres or about 841.9 points, hence the 842
    // below; 2100 gives about 595.3 and so 595.
    paper_.options["CustomPageLength"] = "2970";
    DWORD result = 0;
    ASSERT_EQ(feature_->SetOption("SpecifySize", &result), S_OK);
    ASSERT_EQ(core->sets.size(), 2u);
    EXPECT_EQ(core->sets[0], (std::pair<std::string, std::string>{"PageSize", "CustomPageSize"}));
    EXPECT_EQ(core->sets[1].first, "%CustomPageSize");
    EXPECT_EQ(core->sets[1].second, "595 842 0 0 ShortEdge");
    // The public fields name the custom size too, and read back as it.
    EXPECT_EQ(dm_.dmPaperSize, static_cast<SHORT>(kPSCustomPaperId));
    // The DEVMODE keeps tenths of a millimetre, so the settings' numbers arrive unchanged.
    EXPECT_EQ(dm_.dmPaperWidth, 2100);
    EXPECT_EQ(dm_.dmPaperLength, 2970);
    // The form-name bit must be off, as the paper is described by number, width and length.
    EXPECT_EQ(dm_.dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME),
              DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(Current(), "SpecifySize");
    // A core that refuses the custom size: not set.
    core->setAnswer = E_FAIL;
    EXPECT_NE(feature_->SetOption("SpecifySize", &result), S_OK);

    // The custom size's area from the PPD's hardware margins.
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(feature_->GetOptionAttribute("SpecifySize", "ImageableArea", &type, &data, &size),
              S_OK);
    ASSERT_EQ(size, 16u);
    LONG area[4];
    std::memcpy(area, data, sizeof area);
    // The area is in the order left, bottom, right, top, measured from the top left corner. It
    // comes to {4000, 292000, 206000, 5000}.
    EXPECT_EQ(std::vector<LONG>(area, area + 4),
              (std::vector<LONG>{4000, 297000 - 5000, 210000 - 4000, 5000}));
    // A fixed size's area is the PPD's own; a size the PPD gives none has none.
    ASSERT_EQ(feature_->GetOptionAttribute("A4", "ImageableArea", &type, &data, &size), S_OK);
    ASSERT_EQ(size, 16u);
    std::memcpy(area, data, sizeof area);
    EXPECT_EQ(std::vector<LONG>(area, area + 4), (std::vector<LONG>{3000, 4000, 207000, 293000}));
    EXPECT_NE(feature_->GetOptionAttribute("Letter", "ImageableArea", &type, &data, &size), S_OK);
}

// The country code alone picks the default paper. The neighbours 54 and 55, and 593 and 594,
// differ, so a plain range of codes would not do, and a code that is no number gives A4.
TEST_F(PaperSizeTest, RegionalDefaultPaper) {
    const struct {
        std::u16string country;
        std::string paper;
    } cases[] = {{u"55", "A4"},    {u"593", "A4"}, {u"54", "Letter"}, {u"594", "Letter"},
                 {u"1", "Letter"}, {u"49", "A4"},  {u"x", "A4"}};
    CFeature_PaperSize* f = Uni();
    // One feature serves all the cases, so the locale has to be read at each request; an answer
    // kept from the first round would fail the test.
    for (const auto& c : cases) {
        setLocale(c.country, u"0", u"9");
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        ASSERT_EQ(f->GetAttribute("DefaultOption", &type, &data, &size), S_OK);
        EXPECT_EQ(type, static_cast<DWORD>(kADT_ASCII));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data)), c.paper)
            << qz::ToUtf8(c.country);
        EXPECT_EQ(size, c.paper.size() + 1);
    }
}

TEST_F(PaperSizeTest, ChoosingACommonFormWritesItsNumber) {
    AddSpoolerForm(u"Fits", 101500, 151500);
    Uni();
    // All size and form-name bits start out set, so that the check below can show which ones the
    // choice clears.
    dm_.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME | DM_ORIENTATION;
    DWORD result = 0;
    ASSERT_EQ(feature_->SetOption("QZC_119", &result), S_OK);
    EXPECT_EQ(dm_.dmPaperSize, 119);
    // A common form is known by its number alone. Width, length and form-name bits must go, or
    // they would still describe the former paper, while the unrelated orientation bit stays.
    EXPECT_EQ(dm_.dmFields, DM_PAPERSIZE | DM_ORIENTATION);
    EXPECT_EQ(paper_.options["SelectedFormName"], "Fits");
    EXPECT_EQ(paper_.options["SelectedFormType"], "Common");
    EXPECT_EQ(Current(), "QZC_119");

    // A well-formed name whose number belongs to no form is an error.
    EXPECT_EQ(feature_->SetOption("QZC_999", &result), E_FAIL);
}

TEST_F(PaperSizeTest, LocalFormsAndTheCustomSizeAreWrittenAsCustomPaper) {
    CForm* store = CForm::GetInstance(&paper_);
    FormEntry local;
    local.kind = kFormLocal;
    local.formName = u"Mine";
    local.width = 101000;
    local.length = 152000;
    ASSERT_TRUE(store->AddForm(local));
    Uni();
    DWORD result = 0;
    ASSERT_EQ(feature_->SetOption("QZL_1", &result), S_OK);
    // A local form has no spooler number, so it travels as paper 256 with its size: 101000
    // micrometres are written as 1010.
    EXPECT_EQ(dm_.dmPaperSize, 256);
    EXPECT_EQ(dm_.dmPaperWidth, 1010);
    EXPECT_EQ(dm_.dmPaperLength, 1520);
    EXPECT_EQ(dm_.dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME),
              DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(paper_.options["SelectedFormType"], "Local");
    // The custom size also uses number 256, so the number by itself could not tell the two apart
    // when read back.
    EXPECT_EQ(Current(), "QZL_1");

    // 1000 x 1500 lies below the bounds of 1010 and 1510 set up in the fixture. The choice
    // succeeds all the same, as those bounds only decide which user forms are listed.
    paper_.options["CustomPageWidth"] = "1000";
    paper_.options["CustomPageLength"] = "1500";
    ASSERT_EQ(feature_->SetOption("SpecifySize", &result), S_OK);
    EXPECT_EQ(dm_.dmPaperWidth, 1000);
    EXPECT_EQ(dm_.dmPaperLength, 1500);
    EXPECT_EQ(paper_.options["SelectedFormType"], "Custom");
    EXPECT_EQ(Current(), "SpecifySize");
    // One missing dimension is enough to refuse the custom size.
    paper_.options.erase("CustomPageLength");
    EXPECT_EQ(feature_->SetOption("SpecifySize", &result), E_FAIL);
}

// On the Unidrv core the core's own paper names the custom size as well as
// the public fields: the core prints its own part's paper.
TEST_F(PaperSizeTest, TheUnidrvCoreNamesTheCustomSizeToo) {
    auto gpd = std::make_unique<PpdPaperModel>();
    PpdPaperModel* core = gpd.get();
    core->feature = "PaperSize";
    core->options = {"A4", "LETTER", "CUSTOMSIZE"};
    container_.SetModel(kModelKeyCore, std::move(gpd));
    plugIn_->featureKeywords["*GPDKeywordMap:"] = "PaperSize";
    plugIn_->options = {"A4", "Letter", "SpecifySize"};
    plugIn_->optionKeywords[{"Letter", "*GPDKeywordMap:"}] = "LETTER";
    plugIn_->optionKeywords[{"A4", "*GPDKeywordMap:"}] = "A4";
    plugIn_->optionKeywords[{"SpecifySize", "*GPDKeywordMap:"}] = "CUSTOMSIZE";
    Uni();
    paper_.options["CustomPageWidth"] = "1500";
    paper_.options["CustomPageLength"] = "2000";
    DWORD result = 0;
    ASSERT_EQ(feature_->SetOption("SpecifySize", &result), S_OK);
    // Unlike the PostScript core, this one gets a single pair that only names the custom option;
    // the measurements travel in the public fields.
    ASSERT_EQ(core->sets.size(), 1u);
    EXPECT_EQ(core->sets[0], (std::pair<std::string, std::string>{"PaperSize", "CUSTOMSIZE"}));
    EXPECT_EQ(dm_.dmPaperSize, 256);
    EXPECT_EQ(dm_.dmPaperWidth, 1500);
    EXPECT_EQ(dm_.dmPaperLength, 2000);
    // A core that has no custom size refuses it: the choice is not made and
    // the public fields keep their paper.
    dm_.dmPaperSize = 9;
    // The paper number was put back to 9 beforehand, so a write to the public fields despite the
    // refusal would show.
    core->setAnswer = E_FAIL;
    EXPECT_NE(feature_->SetOption("SpecifySize", &result), S_OK);
    EXPECT_EQ(dm_.dmPaperSize, 9);
}

TEST_F(PaperSizeTest, CustomPaperNumberReadsBackAsSpecifySize) {
    Uni();
    dm_.dmPaperSize = 256;
    dm_.dmPaperWidth = 1234;
    dm_.dmPaperLength = 1999;
    // Number 256 must read back as the custom size for each of these storage kinds, though no
    // setting names a selected form.
    for (int kind : {0, kNoStorageKindLoaded, 1, 4}) {
        paper_.lastLoadedStorageKind = kind;
        EXPECT_EQ(Current(), "SpecifySize") << kind;
    }
    dm_.dmPaperSize = 9;
    paper_.lastLoadedStorageKind = 1;
    EXPECT_EQ(Current(), "A4");
}

TEST_F(PaperSizeTest, AGivenDevmodeIsReadInsteadOfTheSelection) {
    AddSpoolerForm(u"Fits", 101500, 151500);
    Uni();
    DWORD result = 0;
    ASSERT_EQ(feature_->SetOption("QZC_119", &result), S_OK);
    // The copy starts with the chosen form's number 119, and only the copy is changed from here
    // on.
    DEVMODEW other = dm_;
    other.dmPaperSize = 1;
    PCSTR option = nullptr;
    ASSERT_EQ(feature_->GetOptionFromDevmode(&other, sizeof other, &option), S_OK);
    EXPECT_STREQ(option, "Letter");
    other.dmPaperSize = 119;
    ASSERT_EQ(feature_->GetOptionFromDevmode(&other, sizeof other, &option), S_OK);
    EXPECT_STREQ(option, "QZC_119");
    // Without DM_PAPERSIZE no entry matches: the plain routing answers.
    other.dmFields = 0;
    option = nullptr;
    feature_->GetOptionFromDevmode(&other, sizeof other, &option);
    // What the plain routing answers is left open, null included; it just must not be the
    // feature's own selection.
    EXPECT_TRUE(option == nullptr || std::string(option) != "QZC_119");
    // Reading the other DEVMODE must leave the current selection as it was.
    EXPECT_EQ(Current(), "QZC_119");
}

TEST_F(PaperSizeTest, UnderEmulationFormsAnswerTheirSpoolerNames) {
    AddSpoolerForm(u"Fits", 101500, 151500);
    plugIn_->optionKeywords[{"A4", "DisplayName"}] = "A4 (description)";
    Uni();
    // Returns either text type as UTF-8. ASCII values end at their NUL, while for Unicode the size
    // is the length of the text, so all size / 2 characters are used.
    auto text = [&](PCSTR option, PCSTR keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        if (feature_->GetOptionAttribute(option, keyword, &type, &data, &size) != S_OK)
            return std::string("<failed>");
        if (type == kADT_ASCII) return std::string(reinterpret_cast<const char*>(data));
        return qz::ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2));
    };
    EXPECT_EQ(text("A4", "DisplayName"), "A4 (description)");
    // 101.5 x 151.5 mm is shown as 101 x 151: the fractions are cut off, not rounded.
    EXPECT_EQ(text("QZC_119", "DisplayName"), "Fits (101 x 151 mm)");
    paper_.emulationActive = true;
    EXPECT_EQ(text("A4", "DisplayName"), "A4");
    EXPECT_EQ(text("QZC_119", "DisplayName"), "Fits");
    // The text with the size stays available under its own keyword while emulation shortens
    // "DisplayName".
    EXPECT_EQ(text("QZC_119", "DisplayNameBase"), "Fits (101 x 151 mm)");
    EXPECT_EQ(text("A4", "FormName"), "A4");
    EXPECT_EQ(text("Nothing", "FormName"), "<failed>");
}

TEST_F(PaperSizeTest, CustomSizeOfADevmodeSessionComesFromTheDevmode) {
    Uni();
    paper_.mode = 0;  // a session over a DEVMODE alone: the settings are not read
    paper_.options["CustomPageWidth"] = "2100";
    paper_.options["CustomPageLength"] = "2970";
    // Differs from the settings above, so the result shows which source was read. 1000 tenths of a
    // millimetre become 100000 micrometres.
    dm_.dmPaperWidth = 1000;
    dm_.dmPaperLength = 2000;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(feature_->GetOptionAttribute("SpecifySize", "PaperDimension", &type, &data, &size),
              S_OK);
    LONG v[2];
    std::memcpy(v, data, sizeof v);
    EXPECT_EQ(v[0], 100000);
    EXPECT_EQ(v[1], 200000);
    dm_.dmPaperWidth = -5;  // outside data: a negative size is no size
    EXPECT_EQ(feature_->GetOptionAttribute("SpecifySize", "PaperDimension", &type, &data, &size),
              E_FAIL);
}

TEST_F(PaperSizeTest, AttributesOfTheOptions) {
    AddSpoolerForm(u"Fits", 101500, 151500);
    Uni();
    // A failed request gives an empty vector, which equals none of the expected lists.
    auto longs = [&](PCSTR option, PCSTR keyword) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        std::vector<LONG> v;
        if (feature_->GetOptionAttribute(option, keyword, &type, &data, &size) != S_OK) return v;
        v.resize(size / 4);
        std::memcpy(v.data(), data, v.size() * 4);
        return v;
    };
    using L = std::vector<LONG>;
    EXPECT_EQ(longs("QZC_119", "PaperDimension"), (L{101500, 151500}));
    EXPECT_EQ(longs("QZC_119", "FormID"), (L{119}));
    EXPECT_EQ(longs("QZC_119", "FormType"), (L{1}));
    // Fixed size: the GPD's printable origin and area.
    // Each GPD value is converted on its own, then added.
    auto um = [](LONG units) { return units * 254 / 12; };
    // Converting before adding matters by a micrometre: 4233 + 275166 = 279399 for the bottom
    // edge, while 13200 units converted at once would give 279400.
    EXPECT_EQ(longs("A4", "ImageableArea"),
              (L{um(100), um(200) + um(13000), um(100) + um(9000), um(200)}));
    // Without margins the area is the whole sheet as the GPD gives it, {0, 296989, 209994, 0}.
    paper_.options["Margins"] = "None";
    EXPECT_EQ(longs("A4", "ImageableArea"), (L{0, 14031 * 254 / 12, 9921 * 254 / 12, 0}));
    // The custom size and its area.
    paper_.options["CustomPageWidth"] = "2100";
    paper_.options["CustomPageLength"] = "2970";
    EXPECT_EQ(longs("SpecifySize", "PaperDimension"), (L{210000, 297000}));
    const LONG x = 240 * 254 / 12, y = 120 * 254 / 12, w = 9000 * 254 / 12;
    const LONG centred = (210000 - w) / 2;
    // The printable width of 190500 is centred on 210000, leaving 9750 at each side, and y is 2540
    // at top and bottom. "Margins" is still "None" here, so that setting does not reach the custom
    // size.
    EXPECT_EQ(longs("SpecifySize", "ImageableArea"), (L{centred, 297000 - y, 210000 - centred, y}));
    // Makes sure the numbers tell the two cases apart: the centred edge 9750 is not the GPD's
    // origin of 5080.
    EXPECT_GT(centred, x);
    EXPECT_TRUE(longs("Unknown", "FormID").empty());

    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(feature_->GetOptionAttribute("QZC_119", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(type, static_cast<DWORD>(kADT_UNICODE));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2),
              u"Fits (101 x 151 mm)");
}

// Margins can be kept per paper size in numbered entries. The entry whose paper size equals the
// option's name supplies the prefix; without a match the common "Margins" is used.
TEST_F(PaperSizeTest, MarginsEntryPrefix) {
    auto* f = static_cast<CFeature_PaperSize_Uni*>(Uni());
    FormEntry a4;
    a4.optionName = "A4";
    a4.width = 210000;
    a4.length = 297000;
    EXPECT_EQ(f->GetMarginsPrefix(a4), "Margins");
    paper_.options["SpecifyMarginsPaperSize"] = "On";
    EXPECT_EQ(f->GetMarginsPrefix(a4), "Margins");  // no entry can be read
    // The match comes third, so the search has to go on past entries for other sizes.
    paper_.options["MarginsEntry1_PaperSize"] = "Letter";
    paper_.options["MarginsEntry2_PaperSize"] = "B5";
    paper_.options["MarginsEntry3_PaperSize"] = "A4";
    EXPECT_EQ(f->GetMarginsPrefix(a4), "MarginsEntry3");
    FormEntry b4 = a4;
    b4.optionName = "B4";
    EXPECT_EQ(f->GetMarginsPrefix(b4), "Margins");

    paper_.options["SpecifyMargins"] = "On";
    paper_.options["MarginsEntry3_Left"] = "50";
    paper_.options["MarginsEntry3_Right"] = "60";
    paper_.options["MarginsEntry3_Top"] = "70";
    paper_.options["MarginsEntry3_Bottom"] = "80";
    ASSERT_TRUE(f->ApplySpecifiedMargins(a4));
    // Right and bottom are measured from the far edge: 210000 - 6000 = 204000 and 297000 - 8000 =
    // 289000. The settings are tenths of a millimetre, so 50 becomes 5000.
    EXPECT_EQ(std::vector<LONG>({a4.left, a4.bottom, a4.right, a4.top}),
              std::vector<LONG>({5000, 289000, 204000, 7000}));
}

TEST_F(PaperSizeTest, ZeroOrMissingDimensionsDivideNothing) {
    paper_.globals["*MasterUnits:"] = "(0,0)";
    auto* f = static_cast<CFeature_PaperSize_Uni*>(Uni());
    DWORD width = 1, length = 1;
    EXPECT_FALSE(f->GetPaperDimensions("A4", width, length));
    // A zero divisor gives 0 points.
    EXPECT_EQ(f->ToPoints(210000, 0, true), 0);
    // The form's own size stands in.
    ASSERT_FALSE(Options(1).empty());
    // 210000 is the size of the spooler's A4 form, used because the GPD's could not be converted.
    EXPECT_EQ(f->FixedEntries().at(0).width, 210000u);
    // The custom size of 0 x 0 has an area, not a division.
    paper_.options["CustomPageWidth"] = "0";
    paper_.options["CustomPageLength"] = "0";
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // With zero master units the custom area cannot be converted and the request fails.
    EXPECT_EQ(f->GetOptionAttribute("SpecifySize", "ImageableArea", &type, &data, &size), E_FAIL);

    paper_.globals["*MasterUnits:"] = "(1200,1200)";
    // This replaces the feature, so `f` is no longer valid and the rest uses `g`.
    auto* g = static_cast<CFeature_PaperSize_Uni*>(Uni());
    ASSERT_EQ(g->GetOptionAttribute("SpecifySize", "ImageableArea", &type, &data, &size), S_OK);
    // Four LONGs: with usable units even a size of 0 x 0 answers.
    EXPECT_EQ(size, 16u);
}

}  // namespace
}  // namespace Qzpf
