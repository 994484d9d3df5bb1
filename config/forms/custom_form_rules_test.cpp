// The rules of the custom form dialog against the real forms store: a
// spooler forms database that refuses changes by the printer handle's rights
// and by its own access, and the user's own store in the registry. Tables of
// what adding, sharing, deleting and resizing are allowed to do; the name
// rule; the range text; and the preview's fit and outline for limits of every
// kind (zero, huge, inverted), which always end.
#include "config/forms/custom_form_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/core/process_objects.h"
#include "config/ui/controls/testing/control_data.h"
#include "framework/constraints/cst_messages.h"
#include "framework/features/paper_forms.h"
#include "framework/features/paper_forms_seams.h"
#include "framework/features/testing/forms_printer.h"
#include "framework/model/testing/fake_data_mgr.h"

namespace Qzpf::formstest {
namespace {

// Runs the rules on a real CForm while options, limits and control states come from a fake data
// manager, so a test sets up its case by writing into data_ and choosing the rights of the printer
// handle. The limits are small, 3 shared and 2 own forms, so that a store is full after a few
// additions. The remembered share value is not part of the fixture, so SetUp and TearDown both set
// it to "On".
class CustomFormRulesTest : public FormsPrinterTest {
  protected:
    void SetUp() override {
        FormsPrinterTest::SetUp();
        data_.manager = &manager_;
        data_.globals["*MaxCommonForm:"] = "3";
        data_.globals["*MaxLocalForm:"] = "2";
        data_.options["AddCustomForm"] = "Off";
        data_.options["ShareCustomForm"] = "On";
        data_.options["CustomFormListView"] = "None";
        SetSharedCustomFormValue("On");
    }
    void TearDown() override {
        SetSharedCustomFormValue("On");
        FormsPrinterTest::TearDown();
    }

    // The store over a printer handle of `access`; null when it cannot be opened.
    CForm* Forms(DWORD access = PRINTER_ALL_ACCESS) {
        // A handle's rights are fixed when it is opened, so other rights need a new handle. Both
        // printer_ and manager_.printer must receive it, or one of them would still name the
        // closed handle.
        if (access != PRINTER_ALL_ACCESS) {
            ClosePrinter(printer_);
            // OpenPrinterW takes a pointer to non-const characters, so the name needs a writable
            // copy.
            std::u16string name = u"Forms Printer";
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
            if (!OpenPrinterW(name.data(), &printer_, &defaults)) return nullptr;
            manager_.printer = printer_;
        }
        return CForm::GetInstance(&manager_);
    }
    // The names run "Shared A", "Shared B" and so on. The cleanup of the adding test builds the
    // same names to delete the forms, so the two must change together.
    void AddShared(int count) {
        for (int i = 0; i < count; ++i)
            AddSpoolerForm(u"Shared " + std::u16string(1, char16_t(u'A' + i)), 100000 + i, 200000);
    }
    // Returns false at the first form the store refuses. It does not assert by itself because the
    // fatal ASSERT macros only work in functions that return void.
    static bool AddOwn(CForm* forms, int count) {
        for (int i = 0; i < count; ++i) {
            FormEntry entry;
            entry.kind = kFormLocal;
            entry.formName = u"Own " + std::u16string(1, char16_t(u'A' + i));
            entry.width = 100000;
            entry.length = 200000;
            if (!forms->AddForm(entry)) return false;
        }
        return true;
    }

    // Must stay declared before inner_, which is built from it, as members are initialised in the
    // order of their declaration.
    qztest::FakeDataMgr data_;
    qztest::ControlCstHandler inner_{data_};
};

// Switching "AddCustomForm" on, by the forms in each store (3 shared and 2
// own at most), the share box and the store's write access.
TEST_F(CustomFormRulesTest, AddingAFormWithinTheLimits) {
    // `result` is expected twice, as the return value and inside the CWhyCstInfo. `resolvedToOwn`
    // is kept apart from `solution` because the resolution follows its own conditions: with both
    // stores full and sharing "On" the check proposes nothing, yet the resolution sets "Off".
    struct Case {
        const char* what;
        int shared, own;
        const char* share;
        DWORD access;  // the printer handle's rights
        qz::FormsAccess database;
        LONG result;
        const char* message;
        const char* solution;  // "ShareCustomForm" proposed, or null
        bool resolvedToOwn;    // the resolution sets "ShareCustomForm" to "Off"
    };
    // The counts 3 and 2 stand for full stores. With 0 shared and 2 own forms the share option
    // alone decides: "Off" is refused although there is room among the shared forms, and "On"
    // passes.
    const Case cases[] = {
        {"room everywhere", 0, 0, "On", PRINTER_ALL_ACCESS, qz::FormsAccess::Full, kCstNormal, "",
         nullptr, false},
        {"shared full, own room, shared asked", 3, 0, "On", PRINTER_ALL_ACCESS,
         qz::FormsAccess::Full, kCstSelection, "WARNING_99", "Off", true},
        {"shared full, own room, own asked", 3, 1, "Off", PRINTER_ALL_ACCESS, qz::FormsAccess::Full,
         kCstNormal, "", nullptr, false},
        {"both full, shared asked", 3, 2, "On", PRINTER_ALL_ACCESS, qz::FormsAccess::Full,
         kCstNotAllow, "WARNING_100", nullptr, true},
        {"both full, own asked", 3, 2, "Off", PRINTER_ALL_ACCESS, qz::FormsAccess::Full,
         kCstNotAllow, "WARNING_100", nullptr, false},
        {"own full, shared room, own asked", 0, 2, "Off", PRINTER_ALL_ACCESS, qz::FormsAccess::Full,
         kCstNotAllow, "WARNING_100", nullptr, false},
        {"own full, shared room, shared asked", 0, 2, "On", PRINTER_ALL_ACCESS,
         qz::FormsAccess::Full, kCstNormal, "", nullptr, false},
        {"use-only handle: shared forms cannot be added", 0, 0, "On", PRINTER_ACCESS_USE,
         qz::FormsAccess::Full, kCstSilentChange, "", "Off", true},
        {"read-only database", 1, 1, "On", PRINTER_ALL_ACCESS, qz::FormsAccess::ReadOnly,
         kCstSilentChange, "", "Off", true},
        {"add-only database writes shared forms", 1, 1, "On", PRINTER_ALL_ACCESS,
         qz::FormsAccess::AddOnly, kCstNormal, "", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seams::ResetFormsStore();
        // Full access comes first so that the shared forms can be put in place; the access the
        // case is about is set only afterwards.
        ASSERT_TRUE(qz::SetFormsAccess(qz::FormsAccess::Full));
        AddShared(c.shared);
        ASSERT_TRUE(qz::SetFormsAccess(c.database));
        CForm* forms = Forms(c.access);
        ASSERT_NE(forms, nullptr);
        // Own forms are added under the restricted rights of the case, also with a use-only handle
        // or a read-only database, so those must not hinder the user's own store.
        ASSERT_TRUE(AddOwn(forms, c.own));
        // Checks the starting point, because a form left over from an earlier case would change
        // the verdict.
        ASSERT_EQ(forms->CountCommonForms(), DWORD(c.shared));
        ASSERT_EQ(forms->CountLocalForms(), DWORD(c.own));
        data_.options["ShareCustomForm"] = c.share;

        CCstHandler_AddCustomForm handler(&inner_, &data_, forms);
        CWhyCstInfo why;
        // The answer the constraint engine acts on, and the reason it shows.
        EXPECT_EQ(handler.CheckConstraintDefault(0, 0, "AddCustomForm", "On", why), c.result);
        EXPECT_EQ(why.GetResult(), c.result);
        EXPECT_EQ(why.GetMessageName(), c.message);
        const bool proposed = !why.GetSolutions().empty();
        EXPECT_EQ(proposed, c.solution != nullptr);
        // Guards the index: after a mismatch the expectation above has already failed, and element
        // 0 of an empty list must not be read.
        if (proposed && c.solution) {
            EXPECT_EQ(why.GetSolutions()[0].feature, "ShareCustomForm");
            EXPECT_EQ(why.GetSolutions()[0].option, c.solution);
        }
        // The resolution takes nothing from `why`, so it is run for every row, also where the
        // check refuses or has no objection.
        CFinalSolutionsInfo solutions;
        EXPECT_TRUE(handler.ResolveConstraints(0, 0, "AddCustomForm", "On", solutions));
        EXPECT_EQ(solutions.Contains("ShareCustomForm", "Off"), c.resolvedToOwn);
        // Already on: nothing to check.
        data_.options["AddCustomForm"] = "On";
        // A fresh object is needed. The first one may hold a verdict, which would end the check
        // for that reason and not because the option is "On".
        CWhyCstInfo again;
        EXPECT_EQ(handler.CheckConstraintDefault(0, 0, "AddCustomForm", "On", again), kCstNormal);
        EXPECT_EQ(again.GetResult(), kCstNormal);
        // Back to "Off", or the next case would leave the check at its early return and see only
        // kCstNormal.
        data_.options["AddCustomForm"] = "Off";

        // Clean up for the next case: the forms of both stores go.
        ASSERT_TRUE(qz::SetFormsAccess(qz::FormsAccess::Full));
        // The handle of the case may lack the right to delete forms, so the cleanup goes through a
        // new one with full access.
        ClosePrinter(printer_);
        std::u16string name = u"Forms Printer";
        PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &administer));
        manager_.printer = printer_;
        for (int i = 0; i < c.shared; ++i) {
            std::u16string shared = u"Shared " + std::u16string(1, char16_t(u'A' + i));
            ASSERT_TRUE(DeleteFormW(printer_, shared.data()));
        }
        // The old handle is closed, so the store is reset and taken again over the new one before
        // the own forms are listed.
        seams::ResetFormsStore();
        forms = CForm::GetInstance(&manager_);
        std::vector<FormEntry> own;
        forms->EnumForms(own, 1, false);
        // `own` is a list separate from the store, so deleting forms does not disturb the loop.
        for (const FormEntry& entry : own) ASSERT_TRUE(forms->DeleteForm(entry));
    }
}

// The resolution proposes the user's own store while the shared forms are
// full, and whenever they cannot be written; a "Brillen" device remembers
// the user's store for its next new form.
TEST_F(CustomFormRulesTest, ResolutionAndTheRememberedShareValue) {
    // Three shared forms reach the limit of 3 and sharing is "On" from SetUp, so
    // ResolveConstraints sets "Off" because of the counts and not because of missing access.
    AddShared(3);
    CForm* forms = Forms();
    CCstHandler_AddCustomForm handler(&inner_, &data_, forms);
    CFinalSolutionsInfo solutions;
    EXPECT_TRUE(handler.ResolveConstraints(0, 0, "AddCustomForm", "On", solutions));
    EXPECT_TRUE(solutions.Contains("ShareCustomForm", "Off"));

    data_.options["pfsst_DevicePF"] = "Brillen";
    CWhyCstInfo why;
    // Called for its side effect: with the shared forms full and room among the own ones, the
    // check writes "Off" into the remembered value. The verdict itself is covered by the table
    // test.
    handler.CheckConstraintDefault(0, 0, "AddCustomForm", "On", why);
    EXPECT_EQ(GetSharedCustomFormValue(), "Off");
    // The share box's state puts it back.
    CCstHandler_ShareCustomForm share(&inner_, forms, &data_);
    // The state is ignored here; what matters is that the handler writes "On" before it works out
    // any state.
    share.GetFeatureConstraintState("ShareCustomForm");
    EXPECT_EQ(GetSharedCustomFormValue(), "On");
}

// The share box, the Delete button and the size boxes: unavailable (9) when
// the store may not do what they offer; a higher state stays.
TEST_F(CustomFormRulesTest, StatesOfTheShareDeleteAndSizeControls) {
    // Both forms are shared, and only this one has the FORM_PRINTER flag. Under add-only access
    // that flag separates the two rules: its Delete button is unavailable, the user form's is not,
    // and the size boxes are unavailable for both.
    AddSpoolerForm(u"Tray Form A", 100000, 200000, FORM_PRINTER);  // a printer form offered
    AddSpoolerForm(u"User Form", 110000, 200000);
    // The last three fields are the expected states of the three controls; 0 means that the
    // handler has not raised the state.
    struct Case {
        const char* what;
        DWORD access;
        qz::FormsAccess database;
        const char* selected;  // form name, or null for none
        const char* addForm;
        LONG share, remove, size;
    };
    // Nothing is being added in these rows, so the share box depends on the write access alone and
    // is unavailable in all three with the use-only handle. An own form stays free to delete and
    // resize even there.
    const Case cases[] = {
        {"full access, user form", PRINTER_ALL_ACCESS, qz::FormsAccess::Full, "User Form", "Off", 0,
         0, 0},
        {"full access, printer form", PRINTER_ALL_ACCESS, qz::FormsAccess::Full, "Tray Form A",
         "Off", 0, 0, 0},
        {"add only, printer form", PRINTER_ALL_ACCESS, qz::FormsAccess::AddOnly, "Tray Form A",
         "Off", 0, kCstDimOut, kCstDimOut},
        {"add only, user form", PRINTER_ALL_ACCESS, qz::FormsAccess::AddOnly, "User Form", "Off", 0,
         0, kCstDimOut},
        {"use-only handle, shared form", PRINTER_ACCESS_USE, qz::FormsAccess::Full, "User Form",
         "Off", kCstDimOut, kCstDimOut, kCstDimOut},
        {"use-only handle, own form", PRINTER_ACCESS_USE, qz::FormsAccess::Full, "Own A", "Off",
         kCstDimOut, 0, 0},
        {"nothing selected", PRINTER_ACCESS_USE, qz::FormsAccess::Full, nullptr, "Off", kCstDimOut,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seams::ResetFormsStore();
        ASSERT_TRUE(qz::SetFormsAccess(c.database));
        CForm* forms = Forms(c.access);
        ASSERT_NE(forms, nullptr);
        std::vector<FormEntry> own;
        forms->EnumForms(own, 1, false);
        // Added only when missing, since the own form from an earlier pass may still be stored.
        if (own.empty()) ASSERT_TRUE(AddOwn(forms, 1));
        data_.options["AddCustomForm"] = c.addForm;
        data_.options["CustomFormListView"] = "None";
        if (c.selected) {
            FormEntry entry;
            // The lookup needs the kind as well as the name, so the one own form is told apart by
            // its name here.
            const DWORD kind = std::string(c.selected) == "Own A" ? kFormLocal : kFormCommon;
            ASSERT_TRUE(forms->FindFormByName(qz::ToUtf16(c.selected), kind, entry));
            // The list option holds the entry's option name and not its form name, because
            // FindSelectedForm looks the form up by option name.
            data_.options["CustomFormListView"] = entry.optionName;
        }
        // This constructor takes the store before the data manager, while the next two take it
        // after.
        CCstHandler_ShareCustomForm share(&inner_, forms, &data_);
        CCstHandler_DeleteCustomForm remove(&inner_, &data_, forms);
        CCstHandler_Decimal_CustomForm size(&inner_, &data_, forms);
        EXPECT_EQ(share.GetFeatureConstraintState("ShareCustomForm"), c.share);
        EXPECT_EQ(remove.GetFeatureConstraintState("DeleteCustomForm"), c.remove);
        EXPECT_EQ(size.GetFeatureConstraintState("CustomFormWidth"), c.size);
        // A hidden control stays hidden.
        data_.featureStates["CustomFormWidth"] = kCstHide;
        // kCstHide is higher than kCstDimOut, so taking the larger state must keep it, also in the
        // rows where the size boxes are unavailable.
        EXPECT_EQ(size.GetFeatureConstraintState("CustomFormWidth"), kCstHide);
        // Erased again, or the next case would find the width box hidden and miss its expected
        // state.
        data_.featureStates.erase("CustomFormWidth");
        ASSERT_TRUE(qz::SetFormsAccess(qz::FormsAccess::Full));
    }
}

// The share box while a new form is added: with the shared forms full and
// room among the own ones it is unavailable.
TEST_F(CustomFormRulesTest, ShareBoxWhileAddingWithTheSharedFormsFull) {
    AddShared(3);
    CForm* forms = Forms();
    // The handler reads the counts and options anew on each call, so one object can go through all
    // three situations below.
    CCstHandler_ShareCustomForm share(&inner_, forms, &data_);
    // Full shared forms alone do not close the box; "AddCustomForm" must be "On" as well.
    EXPECT_EQ(share.GetFeatureConstraintState("ShareCustomForm"), 0);
    data_.options["AddCustomForm"] = "On";
    EXPECT_EQ(share.GetFeatureConstraintState("ShareCustomForm"), kCstDimOut);
    ASSERT_TRUE(AddOwn(forms, 2));
    // With 2 of 2 own forms there is no room to move the new form to, so the state falls back to
    // 0.
    EXPECT_EQ(share.GetFeatureConstraintState("ShareCustomForm"), 0);
}

// Both ways of making a message must pick the same class for a name. "WARNING_07" is neither of
// the two names, so it has to reach the base class, which still supplies a message for the action.
TEST(CustomFormMessages, TheAddingMessagesAreMadeForTheirNames) {
    qztest::FakeDataMgr data;
    CCstMessageCreator_AddCustomForm creator(&data, u"strings.dll", nullptr);
    struct Case {
        const char* name;
        LONG kind;
        bool shared, full;
    };
    for (Case c : {Case{"WARNING_99", kCstSelection, true, false},
                   Case{"WARNING_100", kCstNotAllow, false, true},
                   Case{"WARNING_07", kCstNotAllow, false, false}}) {
        SCOPED_TRACE(c.name);
        // The creator hands over an object made with new, so the unique_ptr deletes it at the end
        // of the pass.
        std::unique_ptr<CCstMessage> message(creator.CreateForAction(c.kind, c.name));
        EXPECT_EQ(dynamic_cast<CCstMessage_99*>(message.get()) != nullptr, c.shared);
        EXPECT_EQ(dynamic_cast<CCstMessage_100*>(message.get()) != nullptr, c.full);
        EXPECT_NE(message, nullptr);
        std::unique_ptr<CCstMessage> warning(creator.CreateWarning(c.name));
        EXPECT_EQ(dynamic_cast<CCstMessage_99*>(warning.get()) != nullptr, c.shared);
        EXPECT_EQ(dynamic_cast<CCstMessage_100*>(warning.get()) != nullptr, c.full);
    }
}

TEST(CustomFormName, BlankOrBackslashFirstIsRefused) {
    struct Case {
        std::u16string text;
        bool accepted;
    };
    // Only the first character counts, so a backslash inside the name passes. U+3000 looks like a
    // blank but is not the U+0020 that the rule refuses, so that name is accepted too.
    for (const Case& c : {Case{u"Receipt", true}, Case{u"My receipt", true}, Case{u"", false},
                          Case{u" Receipt", false}, Case{u"\\Receipt", false},
                          Case{u"Receipt\\2", true}, Case{u"\u3000Receipt", true}}) {
        SCOPED_TRACE(qz::ToUtf8(c.text));
        EXPECT_EQ(IsCustomFormNameStart(c.text), c.accepted);
    }
}

// A description whose "ParamCustomPageSize" record of "CustomPageSize" is
// the given bytes.
class CustomSizeRecordData : public qztest::FakeDataMgr {
  public:
    // Empty makes the read fail. Otherwise the caller gets a pointer into this vector, valid only
    // until the vector changes; ReadPostScriptCustomRange copies the bytes at once.
    std::vector<BYTE> record;
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override {
        if (std::string(feature) != "PageSize" || std::string(option) != "CustomPageSize" ||
            std::string(keyword) != "ParamCustomPageSize" || record.empty())
            return E_FAIL;
        *type = 0;
        *data = record.data();
        *size = static_cast<DWORD>(record.size());
        return S_OK;
    }
};

// PostScript descriptions before version 1.2 take the sizes from the record
// (micrometres: minimum rounded up, maximum down), all others from the
// settings' own limits.
TEST(CustomFormRange, TheRangeComesFromTheRecordOfOldPostScriptDescriptions) {
    struct Case {
        const char* pdl;
        const char* version;  // null: none
        bool record;
    };
    // "1.1994" and "1.1996" lie on either side of the 0.0005 margin below 1.2. For a kind other
    // than "PS" the version is not looked at, so "RXPL" with "1.1" does not use the record.
    for (const Case& c :
         {Case{"PS", nullptr, true}, Case{"PS", "1.1", true}, Case{"PS", "1.1994", true},
          Case{"PS", "1.1996", false}, Case{"PS", "1.2", false}, Case{"PS", "2.0", false},
          Case{"RXPL", "1.1", false}, Case{"ZLT", nullptr, false}}) {
        SCOPED_TRACE(std::string(c.pdl) + " " + (c.version ? c.version : "none"));
        qztest::FakeDataMgr data;
        data.options["PDLKind"] = c.pdl;
        // A null version leaves the global out altogether, so reading it fails, which for "PS"
        // means an old description.
        if (c.version) data.globals["*DQDSpecVersion:"] = c.version;
        EXPECT_EQ(UsesPostScriptCustomRange(&data), c.record);
    }

    CustomSizeRecordData data;
    // Three of the limits fall between tenths of a millimetre: 98999 must go up to 990, 330001
    // down to 3300 and 482699 down to 4826, while 127000 divides evenly. The 0 and the 1 are the
    // order fields, which the reader skips.
    const LONG values[6] = {0, 98999, 330001, 1, 127000, 482699};
    data.record.resize(sizeof values);
    std::memcpy(data.record.data(), values, sizeof values);
    CustomFormLimits limits;
    ASSERT_TRUE(ReadPostScriptCustomRange(&data, limits));
    EXPECT_EQ(limits.minWidth, 990);
    EXPECT_EQ(limits.maxWidth, 3300);
    EXPECT_EQ(limits.minLength, 1270);
    EXPECT_EQ(limits.maxLength, 4826);
    // A record cut short is no range.
    data.record.resize(sizeof values - 1);
    // 23 of the 24 bytes are left, so the size check has to refuse before anything is copied.
    EXPECT_FALSE(ReadPostScriptCustomRange(&data, limits));

    qztest::FakeDataMgr settings;
    settings.featureAttributes[{"CustomFormWidth", "*MinValue:"}] = {"900"};
    settings.featureAttributes[{"CustomFormWidth", "*MaxValue:"}] = {"3300"};
    settings.featureAttributes[{"CustomFormLength", "*MinValue:"}] = {"1270"};
    // Three of the four values are present; one missing is enough to fail, even though the earlier
    // ones have been read into `limits` by then.
    EXPECT_FALSE(ReadSettingCustomRange(&settings, limits));
    // Only the first of several values counts, so 9999 must not appear in the result.
    settings.featureAttributes[{"CustomFormLength", "*MaxValue:"}] = {"4826", "9999"};
    ASSERT_TRUE(ReadSettingCustomRange(&settings, limits));
    EXPECT_EQ(limits.minWidth, 900);
    EXPECT_EQ(limits.maxLength, 4826);
}

// Serves the string ids the range text asks for. Any other id gives an empty string, the same
// answer the last check of the units test uses for a missing template.
std::u16string SampleString(UINT id) {
    static const std::map<UINT, std::u16string> strings = {
        {50128, u"%1.%2"},
        {13093, u"mm"},
        {20506, u"in"},
        {35235, u"pt"},
        {20505, u"Width %1 to %2 %3, length %4 to %5 %6"},
    };
    auto it = strings.find(id);
    return it == strings.end() ? std::u16string() : it->second;
}

TEST(CustomFormRange, LimitsInEachUnit) {
    struct Case {
        LONG value;
        int kind;
        const char16_t* separator;
        std::u16string text;
    };
    // 254 tenths of a millimetre are 100 hundredths of an inch, so the fraction 0 must still print
    // as two digits. The row with -15 splits into 1 and 5 and gets its sign back in front.
    const Case cases[] = {
        {2100, 1, u",", u"8,27"},   // 210 mm as inches, the separator of "DecimalComma"
        {2100, 0, u".", u"210.0"},  // tenths of a millimetre
        {1485, 0, u",", u"148,5"},  //
        {2970, 2, u".", u"842"},    // points, whole
        {1000, 1, u".", u"3.94"},   // hundredths kept with their zero: 3.94
        {254, 1, u".", u"1.00"},    // exactly an inch
        {5, 0, u".", u"0.5"},       //
        {-15, 0, u".", u"-1.5"},    // a negative limit keeps its sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatCustomFormLimit(c.value, c.kind, c.separator, SampleString), c.text);
    }
    EXPECT_EQ(CustomFormUnitKind("Inches"), 1);
    EXPECT_EQ(CustomFormUnitKind("Point"), 2);
    EXPECT_EQ(CustomFormUnitKind("Millimeters"), 0);

    const CustomFormLimits limits{1000, 2970, 1480, 4318};
    // Four different limits prove the order of the inserts: width at %1 and %2, length at %4 and
    // %5, with the unit at %3 and %6.
    EXPECT_EQ(BuildCustomFormRangeText(limits, 0, u",", SampleString),
              u"Width 100,0 to 297,0 mm, length 148,0 to 431,8 mm");
    EXPECT_EQ(BuildCustomFormRangeText(limits, 1, u".", SampleString),
              u"Width 3.94 to 11.69 in, length 5.83 to 17.00 in");
    // Inverted limits are shown as they are.
    EXPECT_EQ(BuildCustomFormRangeText({2970, 1000, 0, 0}, 2, u".", SampleString),
              u"Width 842 to 283 pt, length 0 to 0 pt");
    // Without its template there is no text.
    EXPECT_EQ(BuildCustomFormRangeText(limits, 0, u".", [](UINT) { return std::u16string(); }),
              u"");
}

TEST(CustomFormPreview, FitKeepsTheRatioOfTheLargestSizes) {
    struct Case {
        const char* what;
        SIZE client;
        double width, length;
        SIZE fitted;
    };
    const double huge = 1e300;
    const double inf = std::numeric_limits<double>::infinity();
    // For square limits of 300 x 300 the first step off the ratio gives a difference of 300, which
    // is not below the 300 allowed, so both searches give up and the client size stays. For {70,
    // 99} the width search fails, as 297 is not below 210, but the height search has 210 against
    // 297 and ends one step later at 97.
    const Case cases[] = {
        {"A4 in a square", {100, 100}, 2100, 2970, {70, 100}},
        {"wide limits", {150, 120}, 4318, 2970, {150, 102}},
        {"square limits in a square", {100, 100}, 3000, 3000, {100, 100}},
        // The exact ratio begins each search with no difference to compare: the
        // height search still ends one step past it.
        {"already the ratio", {70, 99}, 2100, 2970, {70, 97}},
        {"zero limits", {100, 100}, 0, 0, {100, 100}},
        {"zero width", {100, 100}, 0, 2970, {100, 100}},
        {"below a millimetre", {100, 100}, 9, 9, {100, 100}},
        {"negative (inverted) limits", {100, 100}, -2100, -2970, {100, 100}},
        {"one negative", {100, 100}, 2100, -2970, {100, 100}},
        {"huge limits", {100, 100}, huge, huge, {100, 100}},
        {"huge length", {100, 100}, 2100, huge, {100, 100}},
        {"huge width", {100, 100}, huge, 2100, {100, 100}},
        {"infinite", {100, 100}, inf, 2970, {100, 100}},
        {"not a number", {100, 100}, std::nan(""), 2970, {100, 100}},
        {"largest 32-bit limits", {300, 200}, 2147483647.0, 1.0e9, {300, 139}},
        {"empty client", {0, 0}, 2100, 2970, {0, 0}},
        {"one pixel", {1, 1}, 2100, 2970, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SIZE fitted = FitCustomFormPreview(c.client, c.width, c.length);
        EXPECT_EQ(fitted.cx, c.fitted.cx);
        EXPECT_EQ(fitted.cy, c.fitted.cy);
        // Checked apart from the exact values, because the rule that the preview never outgrows
        // its client area must hold for any limits.
        EXPECT_LE(fitted.cx, c.client.cx);
        EXPECT_LE(fitted.cy, c.client.cy);
    }
}

TEST(CustomFormPreview, OutlineStaysInsideThePreview) {
    struct Case {
        const char* what;
        LONG width, length;
        double largestWidth, largestLength;
        bool drawn;
        POINT corner;
    };
    // From 1e-300 the bounds need about 7,500 steps to pass 2147483647. They end at most about 1.1
    // times above the form, so the corner lies between 99 / 1.1 = 90 and 99, here at 90.
    const Case cases[] = {
        // The bounds grow once by 1.1 (2310 x 3267): the length 2970 spans 89 of 99 pixels.
        {"as wide as the largest width", 2100, 2970, 2100, 2970, true, {63, 89}},
        {"smaller than the limits", 1000, 1000, 2100, 2970, true, {33, 33}},
        {"zero limits", 2100, 2970, 0, 0, false, {}},
        {"inverted limits", 2100, 2970, -2100, -2970, false, {}},
        {"huge form, tiny limits", 2147483647, 2147483647, 1e-300, 1e-300, true, {90, 90}},
        {"huge limits", 2100, 2970, 1e300, 1e300, true, {0, 0}},
        {"infinite limits", 2100, 2970, std::numeric_limits<double>::infinity(), 2970, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects -1, so a corner that is reported as drawn but never written shows up as a
        // failure.
        POINT corner{-1, -1};
        EXPECT_EQ(
            CustomFormOutline({70, 99}, c.width, c.length, c.largestWidth, c.largestLength, corner),
            c.drawn);
        // When nothing is drawn the corner is not written, and the empty one in the table is only
        // a filler.
        if (!c.drawn) continue;
        EXPECT_EQ(corner.x, c.corner.x);
        EXPECT_EQ(corner.y, c.corner.y);
        // 99 is the longer side of the 70 x 99 client area and scales both axes, so it is the
        // limit for x as well as for y.
        EXPECT_LE(corner.x, 99);
        EXPECT_LE(corner.y, 99);
    }
}

}  // namespace
}  // namespace Qzpf::formstest
