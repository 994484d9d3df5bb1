/*
 * Tests the customization answers at three levels: flag bits and feature questions on scripted
 * descriptions, the driver kind in real printer data, and whole packages installed on a test
 * machine. The two fake sources share one scripted description, so the same cases can run through
 * the manager and through the light access. The last test scripts a data manager's constraint
 * answers as well and checks which changes the locks stop. Many cases preset an output to a wrong
 * value, so that a pass proves the call wrote it.
 */
#include "framework/util/customize_info.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/description/dqd_singleton.h"
#include "framework/util/printer_data.h"
#include "framework/util/testing/printer_fixture.h"
#include "platform/spooler/winspool.h"
#include "testing/temp_dir.h"

namespace Qzpf {
namespace {

using Values = std::map<std::string, std::vector<std::string>>;  // keyword -> values

// Description answers shared by the two fake sources: features by name and
// global keywords; a keyword that is absent fails as a description lookup does.
struct FakeDescription {
    std::map<std::string, Values> features;
    std::map<std::string, std::string> globals;
    std::map<std::string, std::string> current;
    // Lets a test show that a source was not asked at all, or not asked again.
    std::vector<std::string> asked;  // "feature/keyword" and "global/keyword"

    HRESULT Feature(const char* feature, const char* keyword, std::vector<std::string>& out) {
        // Logged before the lookup, so failed questions count too.
        asked.push_back(std::string(feature) + "/" + keyword);
        auto f = features.find(feature);
        if (f == features.end()) return E_FAIL;
        auto v = f->second.find(keyword);
        if (v == f->second.end()) return E_FAIL;
        // Appends to the caller's vector. A keyword present with an empty vector still gives S_OK,
        // which is how a test scripts success without values.
        out.insert(out.end(), v->second.begin(), v->second.end());
        return S_OK;
    }
    HRESULT Global(const char* keyword, std::string& text) {
        asked.push_back(std::string("global/") + keyword);
        auto g = globals.find(keyword);
        if (g == globals.end()) return E_FAIL;
        text = g->second;
        return S_OK;
    }
};

// Holds a reference to the description, so the description must outlive the fake, and edits a test
// makes later show up in the next answer.
class FakeModelMgr : public ICustomizeModelMgr {
  public:
    explicit FakeModelMgr(FakeDescription& d) : d_(d) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        return d_.Feature(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        return d_.Global(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        auto c = d_.current.find(feature);
        if (c == d_.current.end()) return E_FAIL;
        option = c->second;
        return S_OK;
    }

  private:
    FakeDescription& d_;
};

// Passes the keyword on unchanged, so a description used with this fake has to hold the
// "*DefaultOption:" form for a default to be found.
class FakeLiteAccess : public ICustomizeLiteAccess {
  public:
    explicit FakeLiteAccess(FakeDescription& d) : d_(d) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::list<std::string>& values) override {
        // The shared description fills a vector while this interface hands out a list, hence the
        // copy.
        std::vector<std::string> v;
        const HRESULT hr = d_.Feature(feature, keyword, v);
        values.insert(values.end(), v.begin(), v.end());
        return hr;
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        return d_.Global(keyword, text);
    }

  private:
    FakeDescription& d_;
};

// Expected bits are plain numbers, which pins the values of the constants: 6 is the lock (4) plus
// the customized default (2), and 3 is the "None" bit (1) plus the customized default (2).
TEST(CustomizeState, FlagTextsToBits) {
    struct Case {
        std::vector<std::string> texts;
        WORD bits;
    };
    const Case cases[] = {
        {{}, 0},
        {{"None"}, 1},
        {{"DefaultOption"}, 2},
        {{"NotChange"}, 6},
        {{"None", "DefaultOption"}, 3},
        {{"NotChange", "None"}, 1},  // "None" sets exactly its bit
        {{"notchange"}, 0},          // texts compare with case
        {{"", "Locked", "NotChange "}, 0},
    };
    for (const Case& c : cases) {
        CCustomizeState state;
        // All texts of a row go into the same state in order, so {"NotChange", "None"} passes
        // through 6 and ends at 1.
        for (const std::string& t : c.texts) state.SetFromText(t);
        EXPECT_EQ(state.GetBits(), c.bits) << ::testing::PrintToString(c.texts);
        EXPECT_EQ(state.IsSet(), c.bits != 0);
        EXPECT_EQ(state.HasCustomizedDefault(), (c.bits & 2) != 0);
        EXPECT_EQ(state.IsLocked(), (c.bits & 4) != 0);
    }
}

// The lite access is asked for description keywords ("*DefaultOption:"), the
// manager for the attribute as named ("DefaultOption"); the answers agree.
TEST(CustomizeInfo, LockedFeaturesThroughEitherSource) {
    struct Case {
        const char* flag;  // null: no "*CustomizeFlag:"
        const char* defaultOption;
        bool locked, customizedDefault, lockedToA4, lockedToLetter;
    };
    // The "NotChange" row without a default is locked and reports a customized default from its
    // flag alone, yet it is locked to no option, because IsLockedTo finds no default text to
    // compare.
    const Case cases[] = {
        {"NotChange", "A4", true, true, true, false},
        {"DefaultOption", "A4", false, true, false, false},
        {"None", "A4", false, false, false, false},
        {nullptr, "A4", false, false, false, false},
        {"NotChange", nullptr, true, true, false, false},
        {"Other", "A4", false, false, false, false},
    };
    for (bool viaManager : {true, false}) {
        for (const Case& c : cases) {
            FakeDescription d;
            Values& paper = d.features["PaperSize"];
            // The second value must have no effect, since only the first value of an attribute is
            // read.
            if (c.flag) paper["*CustomizeFlag:"] = {c.flag, "ignored"};
            if (c.defaultOption) {
                // Asking with the wrong form of the keyword would yield "Letter", and the first
                // row would then be locked to Letter instead of A4.
                paper[viaManager ? "DefaultOption" : "*DefaultOption:"] = {c.defaultOption};
                // What the other source would have been asked for never answers.
                paper[viaManager ? "*DefaultOption:" : "DefaultOption"] = {"Letter"};
            }
            FakeModelMgr mgr(d);
            FakeLiteAccess lite(d);
            // Just one source is passed each time, so the other cannot supply the answer.
            CCustomizeInfo info(viaManager ? &mgr : nullptr, viaManager ? nullptr : &lite);
            const std::string what = std::string(viaManager ? "manager " : "lite ") +
                                     (c.flag ? c.flag : "-") + "/" +
                                     (c.defaultOption ? c.defaultOption : "-");
            EXPECT_EQ(info.IsLocked("PaperSize"), c.locked) << what;
            EXPECT_EQ(info.HasCustomizedDefault("PaperSize"), c.customizedDefault) << what;
            EXPECT_EQ(info.IsLockedTo("PaperSize", "A4"), c.lockedToA4) << what;
            EXPECT_EQ(info.IsLockedTo("PaperSize", "Letter"), c.lockedToLetter) << what;
            std::string text;
            EXPECT_EQ(info.ReadCustomizeFlagText("PaperSize", text), c.flag != nullptr) << what;
            if (c.flag) EXPECT_EQ(text, c.flag);
        }
    }
}

// Each source gives a different default, so the text itself tells which one answered.
TEST(CustomizeInfo, ManagerWinsAndNoSourceFails) {
    FakeDescription fromManager, fromLite;
    fromManager.features["Duplex"]["DefaultOption"] = {"Long"};
    fromLite.features["Duplex"]["*DefaultOption:"] = {"Short"};
    FakeModelMgr mgr(fromManager);
    FakeLiteAccess lite(fromLite);
    std::string text;
    EXPECT_TRUE(CCustomizeInfo(&mgr, &lite).GetCustomizedDefault("Duplex", text));
    EXPECT_EQ(text, "Long");
    // Not even a failed question reached the light access, because the fake logs before it looks
    // up.
    EXPECT_TRUE(fromLite.asked.empty());

    CCustomizeInfo none(nullptr, nullptr);
    std::vector<std::string> values;
    // With neither source the lookup fails with E_FAIL, and the questions built on it answer false
    // instead of reading through a null pointer.
    EXPECT_EQ(none.GetFeatureAttribute("Duplex", "*CustomizeFlag:", values), E_FAIL);
    EXPECT_FALSE(none.GetCustomizedDefault("Duplex", text));
    EXPECT_FALSE(none.IsLocked("Duplex"));
    // The null feature is refused before the manager is asked, hence E_INVALIDARG and not the
    // fake's E_FAIL.
    EXPECT_EQ(CCustomizeInfo(&mgr, nullptr).GetFeatureAttribute(nullptr, "x", values),
              E_INVALIDARG);
    EXPECT_FALSE(CCustomizeInfo(&mgr, nullptr).IsLockedTo("Duplex", nullptr));

    // An attribute that answers with no values is not read.
    fromManager.features["Duplex"]["*CustomizeFlag:"] = {};
    // The fake returns S_OK with no values here. ReadFirstValue counts that as a failed read, so
    // SetFromText is not called and the bits stay 0.
    CCustomizeState state;
    EXPECT_FALSE(CCustomizeInfo(&mgr, nullptr).ReadCustomizeFlag("Duplex", state));
    EXPECT_FALSE(state.IsSet());
}

TEST(CustomizeInfo, CurrentCustomDefaultNeedsTheManager) {
    FakeDescription d;
    // Both keyword forms are present, so the light access case below fails for want of a manager
    // and not for want of a default.
    d.features["PaperSize"]["DefaultOption"] = {"A4"};
    d.features["PaperSize"]["*DefaultOption:"] = {"A4"};
    d.current["PaperSize"] = "A4";
    FakeModelMgr mgr(d);
    FakeLiteAccess lite(d);
    EXPECT_TRUE(CCustomizeInfo(&mgr, nullptr).IsCurrentCustomDefault("PaperSize", "A4"));
    EXPECT_FALSE(CCustomizeInfo(&mgr, nullptr).IsCurrentCustomDefault("PaperSize", "A3"));
    EXPECT_FALSE(CCustomizeInfo(nullptr, &lite).IsCurrentCustomDefault("PaperSize", "A4"));
    // Now A3 is the current option while the customized default is still A4, so A3 fails on the
    // default comparison even though it is in use.
    d.current["PaperSize"] = "A3";
    EXPECT_FALSE(CCustomizeInfo(&mgr, nullptr).IsCurrentCustomDefault("PaperSize", "A3"));
    // With no current option the fake's GetOption fails. A4 still matches the default, so this
    // reaches the last condition of the check.
    d.current.clear();
    EXPECT_FALSE(CCustomizeInfo(&mgr, nullptr).IsCurrentCustomDefault("PaperSize", "A4"));
}

TEST(DriverCustomizeInfo, KindFromGlobalKeywords) {
    struct Case {
        std::map<std::string, std::string> globals;
        DWORD kind;
    };
    // The product id is asked first, so with both keywords set the kind is 1. An empty id counts
    // as absent and lets the second keyword decide, and "true" in lower case does not match
    // "True".
    const Case cases[] = {
        {{}, kNotCustomized},
        {{{"*PDCTID:", "QZ-0042"}}, kCustomizedByProductId},
        {{{"*PDCTID:", "QZ-0042"}, {"*CustomizedDriver:", "True"}}, kCustomizedByProductId},
        {{{"*PDCTID:", ""}, {"*CustomizedDriver:", "True"}}, kCustomizedByKeyword},
        {{{"*CustomizedDriver:", "True"}}, kCustomizedByKeyword},
        {{{"*CustomizedDriver:", "true"}}, kNotCustomized},
        {{{"*CustomizedDriver:", "False"}}, kNotCustomized},
        {{{"*PDCTID:", ""}}, kNotCustomized},
    };
    for (bool viaManager : {true, false}) {
        for (const Case& c : cases) {
            FakeDescription d;
            d.globals = c.globals;
            FakeModelMgr mgr(d);
            FakeLiteAccess lite(d);
            // No printer: the description alone decides.
            CDriverCustomizeInfo info(viaManager ? &mgr : nullptr, viaManager ? nullptr : &lite,
                                      nullptr);
            // Starts false so that the check below proves the call set it. A package without
            // either keyword is still a successful detection, with kind 0.
            bool detected = false;
            EXPECT_EQ(info.IsCustomizedDriver(&detected), c.kind != kNotCustomized)
                << ::testing::PrintToString(c.globals);
            EXPECT_TRUE(detected);
            EXPECT_EQ(info.GetCustomizedKind(), c.kind) << ::testing::PrintToString(c.globals);
        }
    }
}

TEST(DriverCustomizeInfo, DetectsOnceForTheObjectsLife) {
    FakeDescription d;
    d.globals["*CustomizedDriver:"] = "True";
    FakeModelMgr mgr(d);
    CDriverCustomizeInfo info(&mgr, nullptr, nullptr);
    EXPECT_TRUE(info.IsCustomizedDriver());
    // The first call asked two questions, the product id and then the customized keyword. The
    // count must stay the same after the second call.
    const size_t queries = d.asked.size();
    // With the keywords gone, a second detection would give kind 0, so a true answer can only come
    // from the kept kind.
    d.globals.clear();
    bool detected = false;
    EXPECT_TRUE(info.IsCustomizedDriver(&detected));
    EXPECT_TRUE(detected);
    EXPECT_EQ(d.asked.size(), queries);
    // A new object detects again.
    EXPECT_FALSE(CDriverCustomizeInfo(&mgr, nullptr, nullptr).IsCustomizedDriver());
}

// Without a description source the kind comes from the printer's data.
class StoredKind : public utiltest::PrinterTest {};

TEST_F(StoredKind, KindFromPrinterDataIsRetriedUntilPresent) {
    CDriverCustomizeInfo info(nullptr, nullptr, printer_);
    // Starts true, so the false seen below must have been written by the call.
    bool detected = true;
    EXPECT_FALSE(info.IsCustomizedDriver(&detected));
    EXPECT_FALSE(detected);
    // The same object is used again: its failed detection left detected_ at 0, so the next call
    // reads the printer data once more and finds kind 2.
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"CustomizedDriver", 2));
    EXPECT_TRUE(info.IsCustomizedDriver(&detected));
    EXPECT_TRUE(detected);
    EXPECT_EQ(info.GetCustomizedKind(), kCustomizedByKeyword);
}

TEST_F(StoredKind, StoredValuesOutsideTheKindsAreRefused) {
    struct Case {
        DWORD stored;
        bool detected;
        bool customized;
    };
    // The edge lies between 2, the highest kind, and 3. A stored 0 is a valid answer, detected but
    // not customized, whereas a refused value is reported as not detected. The two large values
    // would be negative if read as signed numbers.
    const Case cases[] = {
        {0, true, false},           {1, true, true},           {2, true, true}, {3, false, false},
        {0x80000000, false, false}, {0xFFFFFFFF, false, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"CustomizedDriver", c.stored));
        // A new object for each row, because a successful detection is kept and would hide the
        // next stored value.
        CDriverCustomizeInfo info(nullptr, nullptr, printer_);
        // Preset to the opposite of the expected result, so an output left untouched fails the
        // row.
        bool detected = !c.detected;
        EXPECT_EQ(info.IsCustomizedDriver(&detected), c.customized) << c.stored;
        EXPECT_EQ(detected, c.detected) << c.stored;
        // A refused value must not leak out through the kind, which stays at its initial 0.
        EXPECT_EQ(info.GetCustomizedKind(), c.detected ? c.stored : 0u) << c.stored;
    }
}

TEST_F(StoredKind, StoredKindRoundTrip) {
    // The kind 0 comes last, when the printer data already holds 1, so the round trip also shows
    // that storing "not customized" overwrites an earlier kind.
    for (DWORD kind : {kCustomizedByKeyword, kCustomizedByProductId, kNotCustomized}) {
        FakeDescription d;
        if (kind == kCustomizedByProductId) d.globals["*PDCTID:"] = "QZ-7";
        if (kind == kCustomizedByKeyword) d.globals["*CustomizedDriver:"] = "True";
        FakeLiteAccess lite(d);
        ASSERT_TRUE(CDriverCustomizeInfo(nullptr, &lite, printer_).StoreCustomizedKind()) << kind;
        // Has no description source, so its answer can only come from the value just stored.
        CDriverCustomizeInfo later(nullptr, nullptr, printer_);
        EXPECT_EQ(later.IsCustomizedDriver(), kind != kNotCustomized) << kind;
        EXPECT_EQ(later.GetCustomizedKind(), kind);
        // 99 is not a kind, so the comparison below cannot pass on a leftover value.
        DWORD raw = 99;
        ASSERT_TRUE(GetPrinterDataDword(printer_, u"", u"CustomizedDriver", raw));
        EXPECT_EQ(raw, kind);
    }
}

TEST_F(StoredKind, StoreFailsWithoutDetectionOrRights) {
    // Nothing to detect from: nothing is written.
    EXPECT_FALSE(CDriverCustomizeInfo(nullptr, nullptr, printer_).StoreCustomizedKind());
    // The value must be absent altogether: a stored 0 would read as a successful detection of "not
    // customized".
    DWORD raw = 0;
    EXPECT_FALSE(GetPrinterDataDword(printer_, u"", u"CustomizedDriver", raw));

    // Rights are narrowed before the handle is opened, so the handle carries use access only,
    // which does not allow writing printer data.
    ASSERT_TRUE(qz::SetPrinterRights(utiltest::kTestPrinter, qz::PrinterRights::UseOnly));
    HANDLE user = Open(utiltest::kTestPrinter, PRINTER_ACCESS_USE);
    ASSERT_NE(user, nullptr);
    FakeDescription d;
    d.globals["*CustomizedDriver:"] = "True";
    FakeLiteAccess lite(d);
    CDriverCustomizeInfo info(nullptr, &lite, user);
    // Detection works from the description and needs no printer rights, so the false result that
    // follows comes from the write.
    EXPECT_TRUE(info.IsCustomizedDriver());
    EXPECT_FALSE(info.StoreCustomizedKind());
}

// The plain description keywords of a real driver package, read the way the
// light DEVMODE access reads them.
class DescriptionSource : public ICustomizeLiteAccess {
  public:
    // Borrows the description pointer, so whatever provides it, here a CDQDSingleton, must stay
    // alive while this source is in use.
    explicit DescriptionSource(CDeviceDescription_PlugIn* d) : d_(d) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::list<std::string>& values) override {
        DqdNodeRef node;
        if (d_->FindChild(nullptr, &node, "*Feature:", feature) != S_OK) return E_FAIL;
        // The caller's list may already hold values, so only growth shows that the keyword was
        // found. A call that succeeds but adds nothing becomes E_FAIL, as with an absent keyword
        // in the fakes.
        const size_t before = values.size();
        const HRESULT hr = d_->GetValuesByKeyword(&node, values, keyword, false);
        return FAILED(hr) || values.size() == before ? E_FAIL : S_OK;
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        std::list<std::string> values;
        // A null node asks for the keyword outside any feature. The empty check also guards
        // front() below.
        if (FAILED(d_->GetValuesByKeyword(nullptr, values, keyword, false)) || values.empty())
            return E_FAIL;
        text = values.front();
        return S_OK;
    }

  private:
    CDeviceDescription_PlugIn* d_;
};

// Keeps a single open handle in printer_, which TearDown closes. A test that opens several
// printers in turn must close each one itself and set printer_ back to null.
class PackageCustomization : public qztest::MachineTest {
  protected:
    // Installs a package with one description file and opens its printer.
    HANDLE InstallDescription(const std::string& dqd) {
        qztest::TempDir package;
        package.write("driver.ini",
                      "[Driver]\nName=QZ Customized Test\nDependentFiles=model.dqd\n"
                      "[Printer]\nName=QZ Customized\n");
        package.write("model.dqd", dqd);
        qz::InstallDriverPackage(package.path());
        return OpenNamed(u"QZ Customized");
    }
    // Takes the name by value because OpenPrinterW wants a pointer to non-const characters, which
    // data() gives only on a string that is not const.
    HANDLE OpenNamed(std::u16string name) {
        // Storing the customized kind writes printer data, which takes more than use access.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
        return printer_;
    }
    void TearDown() override {
        // Closes the handle before the base class does its own cleanup, and skips it when a test
        // has already closed the printer and nulled the member.
        if (printer_) ClosePrinter(printer_);
        qztest::MachineTest::TearDown();
    }
    CDQDSingleton cache_;  // this test's own: each test has its own machine
    HANDLE printer_ = nullptr;
};

TEST_F(PackageCustomization, SamplePackageIsNotCustomized) {
    qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", u"Sample");
    HANDLE printer = OpenNamed(u"Sample");
    DescriptionSource source(cache_.GetDescription(printer));
    CDriverCustomizeInfo driver(nullptr, &source, printer);
    bool detected = false;
    EXPECT_FALSE(driver.IsCustomizedDriver(&detected));
    EXPECT_TRUE(detected);
    ASSERT_TRUE(driver.StoreCustomizedKind());
    // 9 is not a kind, so the 0 compared below must have been read from the printer data.
    DWORD stored = 9;
    ASSERT_TRUE(GetPrinterDataDword(printer, u"", u"CustomizedDriver", stored));
    EXPECT_EQ(stored, kNotCustomized);

    // Its paper size carries a customized default (the later ".dqdt" file
    // makes it "Letter") that does not lock it.
    CCustomizeInfo paper(nullptr, &source);
    std::string text;
    ASSERT_TRUE(paper.GetCustomizedDefault("PaperSize", text));
    EXPECT_EQ(text, "Letter");
    // A default can be customized without a lock, and then IsLockedTo is false even for the
    // matching option "Letter", because it asks about the lock first.
    EXPECT_TRUE(paper.HasCustomizedDefault("PaperSize"));
    EXPECT_FALSE(paper.IsLocked("PaperSize"));
    EXPECT_FALSE(paper.IsLockedTo("PaperSize", "Letter"));
}

TEST_F(PackageCustomization, KindsFromDescriptionFiles) {
    // PaperSize is locked to A4, while the "None" flag on Duplex gives neither a lock nor a
    // customized default, although Duplex does have a default option.
    const std::string features =
        "*Feature: PaperSize\n{\n*DefaultOption: A4\n*CustomizeFlag: NotChange\n"
        "*Option: A4\n{\n}\n*Option: Letter\n{\n}\n}\n"
        "*Feature: Duplex\n{\n*DefaultOption: None\n*CustomizeFlag: None\n"
        "*Option: None\n{\n}\n*Option: Long\n{\n}\n}\n";
    struct Case {
        const char* globals;
        DWORD kind;
    };
    // The second row writes the product id as an empty quoted text, which has to arrive as an
    // empty string for the keyword to decide the kind.
    const Case cases[] = {
        {"*PDCTID: QZ-CUST-0001\n", kCustomizedByProductId},
        {"*PDCTID: \"\"\n*CustomizedDriver: True\n", kCustomizedByKeyword},
        {"*CustomizedDriver: true\n", kNotCustomized},
        {"", kNotCustomized},
    };
    for (const Case& c : cases) {
        HANDLE printer = InstallDescription(std::string(c.globals) + features);
        // A cache of its own for each round, since every round installs the same package and
        // printer name with a different description.
        CDQDSingleton cache;
        DescriptionSource source(cache.GetDescription(printer));
        CDriverCustomizeInfo driver(nullptr, &source, printer);
        EXPECT_EQ(driver.IsCustomizedDriver(), c.kind != kNotCustomized) << c.globals;
        EXPECT_EQ(driver.GetCustomizedKind(), c.kind) << c.globals;
        // The next round overwrites printer_, so this handle is closed now, and the member is
        // cleared so that TearDown does not close it a second time.
        ClosePrinter(printer);
        printer_ = nullptr;

        CCustomizeInfo info(nullptr, &source);
        // These answers are the same in every row, also where the driver is not customized: the
        // feature questions read the flag alone, and the driver kind is weighed only in
        // CanChangeFeatureUnderCustomization.
        EXPECT_TRUE(info.IsLockedTo("PaperSize", "A4"));
        EXPECT_FALSE(info.IsLockedTo("PaperSize", "Letter"));
        EXPECT_FALSE(info.IsLocked("Duplex"));
        EXPECT_FALSE(info.HasCustomizedDefault("Duplex"));
    }
}

// A data manager whose constraint answers are scripted.
class FakeDataMgr : public ICustomizeDataMgr {
  public:
    explicit FakeDataMgr(ICustomizeModelMgr* mgr) : mgr_(mgr) {}
    ICustomizeModelMgr* GetCustomizeModelMgr() override { return mgr_; }
    // No handle is needed, because with a manager present the driver kind comes from its global
    // keywords and printer data is not read.
    HANDLE GetPrinterHandle() override { return nullptr; }
    HRESULT GetOption(const char* feature, std::string& option) override {
        return mgr_->GetOption(feature, option);
    }
    LONG CheckConstraintDefault(const char*, const char*,
                                std::vector<CustomizeFeatureOption>& conflicts) override {
        // Both constraint calls share this counter, so 0 means that neither was made.
        ++constraintQueries;
        // The parameter hides the member of the same name, hence this->.
        conflicts = this->conflicts;
        return code;
    }
    bool SolveConstraintFor(const char*, const char*,
                            std::vector<CustomizeFeatureOption>& changes) override {
        ++constraintQueries;
        changes = solutions;
        return true;
    }
    LONG code = 0;
    std::vector<CustomizeFeatureOption> conflicts, solutions;
    int constraintQueries = 0;

  private:
    ICustomizeModelMgr* mgr_;
};

TEST(CanChangeFeature, LockedSettingsStopTheChange) {
    struct Case {
        const char* what;
        bool customized;
        const char* option;  // PaperSize (locked to A4, now Letter) changes to this
        LONG code;
        std::vector<CustomizeFeatureOption> conflicts, solutions;
        bool allowed;
    };
    const std::vector<CustomizeFeatureOption> lockedTray = {{"InputBin", "Tray1"}};
    // The current option passes before the lock is looked at, so Letter is allowed although the
    // lock is on A4. A conflict stops the change when it names the locked option itself, Tray1,
    // while a solution stops it when it names another one, Tray2. With code 2 the conflict list is
    // not looked at, so Tray1 in it has no effect.
    const Case cases[] = {
        {"not customized", false, "Legal", 6, lockedTray, lockedTray, true},
        {"current option", true, "Letter", 6, lockedTray, {}, true},
        {"off the locked default", true, "Legal", 0, {}, {}, false},
        {"to the locked default", true, "A4", 0, {}, {}, true},
        {"NOTALLOW on a locked setting", true, "A4", 6, lockedTray, {}, false},
        {"DIMOUT on a locked setting", true, "A4", 9, lockedTray, {}, false},
        {"HIDE on a locked setting", true, "A4", 10, lockedTray, {}, false},
        {"CHANGE is not checked", true, "A4", 2, lockedTray, {}, true},
        {"conflict with another option", true, "A4", 6, {{"InputBin", "Tray2"}}, {}, true},
        {"conflict on a free feature", true, "A4", 6, {{"Duplex", "Long"}}, {}, true},
        {"solution moves a locked feature", true, "A4", 0, {}, {{"InputBin", "Tray2"}}, false},
        {"solution keeps the locked value", true, "A4", 0, {}, lockedTray, true},
        {"solution on a free feature", true, "A4", 0, {}, {{"Duplex", "None"}}, true},
    };
    for (const Case& c : cases) {
        FakeDescription d;
        if (c.customized) d.globals["*CustomizedDriver:"] = "True";
        // The defaults use the manager's form of the name, since the check reads features through
        // the manager and passes no light access.
        d.features["PaperSize"] = {{"*CustomizeFlag:", {"NotChange"}}, {"DefaultOption", {"A4"}}};
        d.features["InputBin"] = {{"*CustomizeFlag:", {"NotChange"}}, {"DefaultOption", {"Tray1"}}};
        // The flag "DefaultOption" gives a customized default without a lock, which makes Duplex
        // the free feature in the rows above.
        d.features["Duplex"] = {{"*CustomizeFlag:", {"DefaultOption"}},
                                {"DefaultOption", {"Long"}}};
        d.current = {{"PaperSize", "Letter"}, {"InputBin", "Tray1"}, {"Duplex", "Long"}};
        FakeModelMgr mgr(d);
        FakeDataMgr data(&mgr);
        data.code = c.code;
        data.conflicts = c.conflicts;
        data.solutions = c.solutions;
        EXPECT_EQ(CanChangeFeatureUnderCustomization(&data, "PaperSize", c.option), c.allowed)
            << c.what;
        // An uncustomized driver must be let through before the constraints are consulted at all.
        if (!c.customized) EXPECT_EQ(data.constraintQueries, 0) << c.what;
    }
    // This description is empty, so the driver is not customized and valid arguments would be
    // allowed. Each false below therefore comes from the null check, which has to run before the
    // driver kind is asked.
    FakeDescription d;
    FakeModelMgr mgr(d);
    FakeDataMgr data(&mgr);
    EXPECT_FALSE(CanChangeFeatureUnderCustomization(nullptr, "PaperSize", "A4"));
    EXPECT_FALSE(CanChangeFeatureUnderCustomization(&data, nullptr, "A4"));
    EXPECT_FALSE(CanChangeFeatureUnderCustomization(&data, "PaperSize", nullptr));
}

}  // namespace
}  // namespace Qzpf
