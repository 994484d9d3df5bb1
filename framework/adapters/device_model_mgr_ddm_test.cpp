// The function-ID manager: registration order as precedence, the list built
// once with its conditions on the page-description language, answers for
// IDs nothing serves, and the whole path over the sample printer for both
// cores.
#include "framework/adapters/device_model_mgr_ddm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/adapters/testing/ddm_test_owner.h"
#include "framework/description/resource_access.h"
#include "framework/model/testing/settings_session.h"
#include "framework/storage/testing/store_fixture.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Answers one fixed value for the IDs it is given.
class FixedAnswer : public CDdmAdapter {
  public:
    // The value doubles as the adapter's identity: two instances can list the same ID, and the
    // number that comes back tells which of them answered.
    FixedAnswer(CDeviceModelMgr* owner, std::vector<WORD> ids, LONG value)
        : CDdmAdapter(owner, kDdmTypeNumber), ids_(std::move(ids)), value_(value) {}
    // The IDs are handed over exactly as given, zeros and repeats included, so the tests can see
    // what the manager itself does with them.
    void GetFunctionIds(std::vector<WORD>& ids) override {
        ids.insert(ids.end(), ids_.begin(), ids_.end());
    }
    HRESULT GetValue(DEVMODEW*, DWORD, WORD, LONG* value) override {
        *value = value_;
        return S_OK;
    }
    // Appends without clearing, and for whatever ID it is asked about; emptying the vector is left
    // to the manager.
    bool EnumValues(WORD, std::vector<LONG>& values) override {
        values.push_back(value_);
        return true;
    }

  private:
    std::vector<WORD> ids_;
    LONG value_;
};

// ID 6 is listed by the first two adapters and ID 7 by the second alone. Reading 6 therefore has
// to give 1, the first adapter's value, while 7 gives 2.
TEST(DdmManager, TheAdapterRegisteredFirstKeepsAnId) {
    qztest::DdmTestOwner manager;
    manager.AddAdapter(std::make_unique<FixedAnswer>(&manager, std::vector<WORD>{5, 0, 6}, 1));
    manager.AddAdapter(std::make_unique<FixedAnswer>(&manager, std::vector<WORD>{6, 7}, 2));
    // An adapter with no IDs is accepted and adds nothing to the enumeration checked below.
    manager.AddAdapter(std::make_unique<FixedAnswer>(&manager, std::vector<WORD>{}, 3));
    LONG value = 0;
    EXPECT_EQ(manager.DdmGetValue(nullptr, 0, 6, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(manager.DdmGetValue(nullptr, 0, 7, &value), S_OK);
    EXPECT_EQ(value, 2);
    // The vector starts empty, so a single element shows that the second adapter listing ID 6 was
    // not asked as well.
    std::vector<LONG> values;
    EXPECT_TRUE(manager.DdmEnumValues(6, values));
    EXPECT_THAT(values, ElementsAre(1));
    // ID 0 is never served.
    EXPECT_EQ(manager.FindAdapter(0), nullptr);
    std::vector<WORD> ids;
    manager.DdmEnumFunctionIds(ids);
    // Enumeration joins the adapters' raw lists in registration order. It keeps the 0 and the
    // second 6 even though a lookup finds nothing for 0 and stops at the first owner of 6; a
    // caller that needs distinct IDs has to filter them.
    EXPECT_THAT(ids, ElementsAre(5, 0, 6, 6, 7));
}

TEST(DdmManager, IdsThatNothingServes) {
    qztest::DdmTestOwner manager;
    // The regular list is built first, so ID 4321 fails among real adapters and not merely because
    // the manager is empty.
    manager.EnsureAdapters();
    // The vector is filled beforehand to show that a failed enumeration still empties it.
    std::vector<LONG> values{1, 2, 3};
    EXPECT_FALSE(manager.DdmEnumValues(4321, values));
    EXPECT_THAT(values, IsEmpty());
    // A marker value: after the failed read it must still be 17, since a caller may keep a default
    // in the variable.
    LONG value = 17;
    PCWSTR text = nullptr;
    BYTE buffer[8] = {};
    DWORD length = sizeof buffer;
    LOGFONTW wide{};
    LOGFONTA narrow{};
    DWORD kind = 9;
    EXPECT_EQ(manager.DdmGetValue(nullptr, 0, 4321, &value), E_FAIL);
    EXPECT_EQ(value, 17);
    EXPECT_EQ(manager.DdmSetValue(nullptr, 0, 4321, 1), E_FAIL);
    EXPECT_EQ(manager.DdmSetStringA(nullptr, 0, 4321, "x", 1), E_FAIL);
    EXPECT_EQ(manager.DdmGetStringPtr(nullptr, 0, 4321, &text), E_FAIL);
    EXPECT_EQ(manager.DdmGetBytes(nullptr, 0, 4321, buffer, &length), E_FAIL);
    EXPECT_EQ(manager.DdmSetLogFontW(4321, wide), E_FAIL);
    EXPECT_EQ(manager.DdmSetLogFontA(4321, narrow), E_FAIL);
    EXPECT_EQ(manager.DdmGetLogFontW(4321, &wide), E_FAIL);
    EXPECT_EQ(manager.DdmGetLogFontA(4321, &narrow), E_FAIL);
    // A size of 0 is how this call reports an unserved ID, as it has no HRESULT to return.
    EXPECT_EQ(manager.DdmGetSize(4321, &kind), 0u);
    // An adapter that does not take the operation answers as the base does.
    EXPECT_EQ(manager.DdmSetLogFontW(258, wide), E_FAIL);
    EXPECT_EQ(manager.DdmGetStringPtr(nullptr, 0, 258, &text), E_FAIL);
    // ID 258 is a number whose adapter declares no width of its own, and it reports 4 bytes, the
    // size of a LONG.
    EXPECT_EQ(manager.DdmGetSize(258, &kind), 4u);
    EXPECT_EQ(kind, kDdmKindInteger);
    // A plain manager serves no ID at all.
    CDeviceModelMgr plain;
    // The same ID 258 that the manager above serves fails here, so the answers come from the
    // derived manager's list and not from the base class.
    EXPECT_EQ(plain.DdmGetValue(nullptr, 0, 258, &value), E_FAIL);
}

TEST(DdmManager, BuildsItsListOnce) {
    qztest::DdmTestOwner manager;
    std::vector<WORD> before;
    // Enumerating does not build the list; that takes LoadSettings or EnsureAdapters.
    manager.DdmEnumFunctionIds(before);
    EXPECT_THAT(before, IsEmpty());  // nothing before the first load
    manager.LoadSettings(nullptr, 4, true, true);
    std::vector<WORD> first;
    manager.DdmEnumFunctionIds(first);
    // Without this check two empty lists would compare equal at the end and the test would prove
    // nothing.
    ASSERT_FALSE(first.empty());
    ASSERT_NE(manager.GetDdmFeature(), nullptr);
    // Later loads and changes of the language keep the list.
    manager.settings.options["PDLKind"] = "PS";
    // Both ways of building the list are tried again after the language changed, and neither may
    // rebuild it.
    manager.EnsureAdapters();
    manager.LoadSettings(nullptr, 4, true, false);
    std::vector<WORD> second;
    manager.DdmEnumFunctionIds(second);
    // Comparing the vectors also checks the order, which matters because order decides which
    // adapter serves a shared ID.
    EXPECT_EQ(first, second);
    // ID 334 is absent from a list built for PS, as the next test shows, so finding it here proves
    // that the list made before the language was set is still in use.
    EXPECT_NE(manager.FindAdapter(334), nullptr);
}

// The IDs served after building the list for a language.
std::vector<WORD> ServedFor(const char* pdl, const char* imager = nullptr) {
    // Each call uses a fresh manager because a list, once built, no longer follows the options.
    // For the same reason the options are set before EnsureAdapters, and a null argument leaves
    // its option unset.
    qztest::DdmTestOwner manager;
    if (pdl != nullptr) manager.settings.options["PDLKind"] = pdl;
    if (imager != nullptr) manager.settings.options["pfsst_ImagerType"] = imager;
    manager.EnsureAdapters();
    std::vector<WORD> served;
    // The counter is an int because a WORD would wrap from 0xFFFF to 0 and the loop would never
    // end. It starts at 1 since ID 0 is never served.
    for (int id = 1; id <= 0xFFFF; ++id)
        if (manager.FindAdapter(static_cast<WORD>(id)) != nullptr)
            served.push_back(static_cast<WORD>(id));
    return served;
}

// Each language is checked for IDs it must have and IDs it must lack, so a condition that is
// dropped or inverted shows up on one side or the other.
TEST(DdmManager, ListFollowsTheLanguage) {
    const std::vector<WORD> ps = ServedFor("PS");
    for (WORD id : {273, 334, 336, 359, 385, 1304, 1305, 1366, 5126, 5153, 293, 29215})
        EXPECT_THAT(ps, Not(Contains(id))) << id;
    for (WORD id : {441, 1291, 1292, 1313, 264, 258, 326}) EXPECT_THAT(ps, Contains(id)) << id;
    // The monochrome imager at build time lists the negative image.
    EXPECT_THAT(ServedFor("PS", "Mono"), Contains(29215));
    // The imager counts only together with PS: the same Mono setting under PCL does not bring in
    // 29215.
    EXPECT_THAT(ServedFor("PCL", "Mono"), Not(Contains(29215)));

    // ZLT lacks the group 441, 1291, 1292 and 1313 that PS has, and has 293, which neither PS nor
    // PCL lists.
    const std::vector<WORD> zlt = ServedFor("ZLT");
    for (WORD id : {441, 1291, 1292, 1313, 29215}) EXPECT_THAT(zlt, Not(Contains(id))) << id;
    for (WORD id : {293, 273, 334, 5153}) EXPECT_THAT(zlt, Contains(id)) << id;

    const std::vector<WORD> pcl = ServedFor("PCL");
    // PCL takes from both sides: 441 and 1291 as under PS, 273 and 385 which PS leaves out.
    for (WORD id : {441, 1291, 273, 385}) EXPECT_THAT(pcl, Contains(id)) << id;
    EXPECT_THAT(pcl, Not(Contains(293)));
    // No language: the steps for every language but PostScript.
    const std::vector<WORD> none = ServedFor(nullptr);
    // An unset language is not the same as PCL: it has 334, but 441 is missing although both PS
    // and PCL list it.
    EXPECT_THAT(none, Contains(334));
    EXPECT_THAT(none, Not(Contains(441)));
    EXPECT_THAT(none, Not(Contains(293)));
    // Fixed values for the basic features the description does not map.
    for (WORD id : {8, 270, 271, 383, 1318, 1355}) {
        EXPECT_THAT(none, Contains(id)) << id;
        // Under PS these six IDs are left out even though no feature is mapped there either.
        EXPECT_THAT(ps, Not(Contains(id))) << id;
    }
}

TEST(DdmManager, RequisiteFeaturesOnlyForUnmappedOnes) {
    qztest::DdmTestOwner manager;
    manager.settings.options["PDLKind"] = "PCL";
    manager.settings.featureAttributes[{"PaperSize", "*DdmMap:"}] = {"1"};
    manager.settings.featureAttributes[{"OutputColor", "*DdmMap:"}] = {"10"};
    // The mappings have to be in place by now, because they are looked at while the list is built.
    manager.EnsureAdapters();
    LONG value = -1;
    const std::pair<WORD, LONG> fixed[] = {{271, 1}, {1318, 0}, {383, 0}, {1355, 0}};
    for (const auto& [id, expected] : fixed) {
        EXPECT_EQ(manager.DdmGetValue(nullptr, 0, id, &value), S_OK) << id;
        EXPECT_EQ(value, expected) << id;
        // A write to a fixed value is accepted with S_OK, whatever the number.
        EXPECT_EQ(manager.DdmSetValue(nullptr, 0, id, 12345), S_OK);
    }
    // With PaperSize and OutputColor mapped, IDs 8 and 270 lose their fixed adapters, while the
    // four IDs read above keep theirs.
    EXPECT_EQ(manager.FindAdapter(8), nullptr);
    EXPECT_EQ(manager.FindAdapter(270), nullptr);

    // This manager has no language set, a case in which the previous test finds all six IDs, so
    // their absence here is due to the mappings alone.
    qztest::DdmTestOwner mapped;
    for (const char* feature :
         {"ImageQuality", "PrintAsGray", "OutputColor", "PaperSize", "Margins", "BarcodeMode"})
        mapped.settings.featureAttributes[{feature, "*DdmMap:"}] = {"3"};
    mapped.EnsureAdapters();
    std::vector<WORD> all, withoutRequisite;
    mapped.DdmEnumFunctionIds(all);
    for (WORD id : {8, 270, 271, 383, 1318, 1355}) EXPECT_THAT(all, Not(Contains(id)));
}

// ---- the whole path over the sample printer -------------------------------------

class DdmSession : public storetest::StoreTest,
                   public ::testing::WithParamInterface<qztest::SessionCore> {
  protected:
    // The store fixture comes up before the session that opens a printer on it, and the shared
    // resource access is reset so that nothing carries over from an earlier test. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        StoreTest::SetUp();
        CResourceAccess::Instance().Reset();
        // The session creates its manager through this factory, which is how the DDM manager gets
        // in place of another kind.
        session_ = std::make_unique<qztest::SettingsSession>(
            [] { return std::make_unique<CDeviceModelMgrDdm>(); });
        std::string error;
        ASSERT_TRUE(session_->Open(printer_, description_, GetParam(), &error)) << error;
        // The cast confirms that the session really runs on the factory's type. The pointer is
        // borrowed from the session and must not be used once the session is gone.
        manager_ = dynamic_cast<CDeviceModelMgrDdm*>(&session_->Manager());
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        // The teardown mirrors the setup: the session goes first, while the store it was opened on
        // still exists.
        session_.reset();
        CResourceAccess::Instance().Reset();
        StoreTest::TearDown();
    }
    // With the default arguments the current settings are read; otherwise the given DEVMODE. A
    // failed read is reported but does not stop the test, and the caller then gets -12345 if the
    // variable was left alone.
    LONG Value(WORD id, DEVMODEW* dm = nullptr, DWORD size = 0) {
        LONG value = -12345;
        EXPECT_EQ(manager_->DdmGetValue(dm, size, id, &value), S_OK) << id;
        return value;
    }
    // Looks at the setting by feature name, past the function IDs, so a write through an ID is
    // verified independently. A failure becomes a text that no expected option matches.
    std::string Current(const std::string& feature) {
        std::string option;
        return session_->Data().GetOption(feature, option) == S_OK ? option : "<E_FAIL>";
    }

    std::unique_ptr<qztest::SettingsSession> session_;
    CDeviceModelMgrDdm* manager_ = nullptr;
};

TEST_P(DdmSession, DescriptionMappingsAnswerBeforeFixedAdapters) {
    // The first load built the list: the description's mappings, then the fixed kinds.
    std::vector<WORD> ids;
    manager_->DdmEnumFunctionIds(ids);
    // Both adapters stay listed, but the one for Duplex was registered first, so every read and
    // write of ID 6 below reaches Duplex and not the flags field.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 6), 2);  // Duplex and the DEVMODE fields
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 258), 1);

    // A choice: option codes from the description.
    EXPECT_EQ(manager_->DdmSetValue(nullptr, 0, 6, 1), S_OK);
    EXPECT_EQ(Current("Duplex"), "None");
    EXPECT_EQ(Value(6), 1);
    EXPECT_EQ(manager_->DdmSetValue(nullptr, 0, 6, 2), S_OK);
    EXPECT_EQ(Current("Duplex"), "DuplexLongEdge");
    EXPECT_EQ(Value(6), 2);
    // Code 4 is not among the codes 1, 2 and 3 enumerated below, so the write is refused.
    EXPECT_EQ(manager_->DdmSetValue(nullptr, 0, 6, 4), E_FAIL);
    std::vector<LONG> values;
    EXPECT_TRUE(manager_->DdmEnumValues(6, values));
    EXPECT_THAT(values, ElementsAre(1, 2, 3));

    // An integer with its limits.
    EXPECT_EQ(Value(3), 2100);
    EXPECT_EQ(manager_->DdmSetValue(nullptr, 0, 3, 2500), S_OK);
    EXPECT_EQ(Value(3), 2500);
    EXPECT_TRUE(manager_->DdmEnumValues(3, values));
    // The vector still held the three duplex codes, so exactly two elements show that it is
    // emptied before filling. For an integer they are the lowest and highest value, not a list of
    // choices.
    EXPECT_THAT(values, ElementsAre(900, 2970));

    // A text through the narrow callers.
    DWORD kind = 9;
    EXPECT_EQ(manager_->DdmGetSize(17, &kind), 64u);  // STR(64): 64 characters
    EXPECT_EQ(kind, kDdmKindText);
    // The length 5 counts the characters without the terminating zero.
    EXPECT_EQ(manager_->DdmSetStringA(nullptr, 0, 17, "alice", 5), S_OK);
    EXPECT_EQ(Current("SecurePrintUserID"), "alice");
    PCWSTR text = nullptr;
    ASSERT_EQ(manager_->DdmGetStringPtr(nullptr, 0, 17, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"alice");
    char narrow[64];
    // One less than the 64 bytes needed: the first call fails but stores 64 in the length, and the
    // second call succeeds with that corrected length.
    DWORD length = 63;
    EXPECT_EQ(manager_->DdmGetBytes(nullptr, 0, 17, reinterpret_cast<BYTE*>(narrow), &length),
              E_FAIL);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(manager_->DdmGetBytes(nullptr, 0, 17, reinterpret_cast<BYTE*>(narrow), &length),
              S_OK);
    EXPECT_STREQ(narrow, "alice");

    // A font record kept in the settings (the watermark font, ID 22).
    EXPECT_EQ(manager_->DdmGetSize(22, &kind), 60u);
    EXPECT_EQ(kind, kDdmKindFont);
    LOGFONTA font;
    // Clearing the whole record zeroes the face name's tail too, which the byte comparison at the
    // end depends on.
    std::memset(&font, 0, sizeof font);
    font.lfHeight = -24;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Courier New");
    ASSERT_EQ(manager_->DdmSetLogFontA(22, font), S_OK);
    // Written narrow and read wide: both forms work on the same stored font.
    LOGFONTW wide;
    ASSERT_EQ(manager_->DdmGetLogFontW(22, &wide), S_OK);
    EXPECT_EQ(wide.lfHeight, -24);
    EXPECT_EQ(std::u16string(wide.lfFaceName), u"Courier New");
    LOGFONTA back;
    ASSERT_EQ(manager_->DdmGetLogFontA(22, &back), S_OK);
    EXPECT_EQ(std::memcmp(&back, &font, sizeof font), 0);
}

TEST_P(DdmSession, FixedAdaptersOverThePrinter) {
    // 0x61C3 is 25027, the packing of the parts 6, 7 and 3: 6 × 4096 + 7 × 64 + 3.
    EXPECT_EQ(Value(258), 0x61C3);
    // These IDs have no number of their own; their adapter reads ID 258 and passes it on.
    for (WORD id : {257, 8204, 1793}) EXPECT_EQ(Value(id), 0x61C3);
    PCWSTR text = nullptr;
    ASSERT_EQ(manager_->DdmGetStringPtr(nullptr, 0, 259, &text), S_OK);
    EXPECT_EQ(std::u16string(text), GetPrinterDriverName(printer_));
    EXPECT_EQ(Value(5126), 516);
    // The job type through its fixed codes, written and read in the settings.
    EXPECT_EQ(manager_->DdmSetValue(nullptr, 0, 334, 1), S_OK);
    EXPECT_EQ(Current("JobType"), "SecurePrint");
    EXPECT_EQ(Value(334), 1);
    EXPECT_EQ(manager_->DdmSetValue(nullptr, 0, 334, 6), E_FAIL);
    // The refused code 6 must leave the earlier choice in place.
    EXPECT_EQ(Current("JobType"), "SecurePrint");
}

TEST_P(DdmSession, AGivenDevmodeIsTheOneReadAndWritten) {
    // Working on a copy keeps the session's own DEVMODE apart, so the test can tell which of the
    // two a call touched.
    std::vector<BYTE> copy(session_->DevmodeSize());
    std::memcpy(copy.data(), session_->Devmode(), copy.size());
    auto* dm = reinterpret_cast<DEVMODEW*>(copy.data());
    const DWORD size = static_cast<DWORD>(copy.size());
    EXPECT_EQ(manager_->DdmSetValue(dm, size, 6, 3), S_OK);
    EXPECT_EQ(Value(6, dm, size), 3);
    // A DEVMODE field adapter behind a mapped ID still works on its own IDs.
    // The current settings are not the DEVMODE's.
    EXPECT_EQ(manager_->DdmSetValue(nullptr, 0, 6, 1), S_OK);
    // The current settings now hold 1 while the copy keeps its 3, so neither write leaked into the
    // other.
    EXPECT_EQ(Value(6, dm, size), 3);
    EXPECT_EQ(Value(6), 1);
    // Paper sizes are coded by their forms.
    const LONG current = Value(1, dm, size);
    std::vector<LONG> forms;
    EXPECT_TRUE(manager_->DdmEnumValues(1, forms));
    // The first six codes are compared in the description's order, which is not numeric; the range
    // needs at least six entries to exist.
    EXPECT_THAT(std::vector<LONG>(forms.begin(), forms.begin() + 6),
                ElementsAre(9, 8, 11, 13, 1, 5));
    EXPECT_THAT(forms, Contains(current));
}

// Runs every DdmSession test once for each core; the function at the end makes the core's name the
// suffix of the test name.
INSTANTIATE_TEST_SUITE_P(BothCores, DdmSession,
                         ::testing::Values(qztest::SessionCore::Unidrv,
                                           qztest::SessionCore::PostScript),
                         [](const auto& info) {
                             return info.param == qztest::SessionCore::Unidrv ? "Unidrv"
                                                                              : "PostScript";
                         });

}  // namespace
}  // namespace Qzpf
