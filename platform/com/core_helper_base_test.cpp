/*
 * Tests a core helper object built over a small feature table: lookup by name, settings, refusal
 * of damaged DEVMODEs, font substitution and injected failures. The fixture's Option and Set pass
 * a null DEVMODE to reach the settings kept in the helper, or a byte vector to reach the core part
 * that follows the public part. Fixed byte offsets rest on the small table's layout: a 12-byte
 * header, two bytes per feature, then the text slot. Tests with other tables build a helper of
 * their own.
 */
#include "platform/com/core_helper_base.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/core_helper_seams.h"

namespace qz::core {
namespace {

using Helper = CoreHelperObject<IPrintCoreHelperUni>;

// A text value "<n>" of at most three digits, kept without leading zeros.
std::optional<std::string> SmallNumber(std::string_view text) {
    // The length limit also keeps n at 999 or less, so the sum below cannot overflow. Empty text
    // is refused here, since the loop would let it through as 0.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // Printing the number drops leading zeros: "042" takes n through 0, 4 and 42 and gives "42",
    // and "000" gives "0".
    return std::to_string(n);
}

// The number after the option list is the index of the default, so PaperSize starts at LETTER and
// Duplex at NONE. %Count has a rule and starts at the text "7". The order of the rows fixes the
// order of the slots, which the byte offsets in the tests rely on.
std::vector<CoreFeature> SmallTable() {
    return {
        {"PaperSize", {"A4", "LETTER", "A3"}, 1, nullptr, {}},
        {"Duplex", {"NONE", "VERTICAL"}, 0, nullptr, {}},
        {"%Count", {"listed"}, 0, SmallNumber, "7"},
    };
}

// Unidrv layout of SmallTable: 12-byte header, three option slots, one text slot.
// 12-byte header, three slots, one text slot; padded to a multiple of four.
constexpr size_t kSmallCoreSize = (12 + 3 * 2 + kTextSlotBytes + 3) & ~size_t{3};

class CoreHelperTest : public ::testing::Test {
  protected:
    CoreHelperTest()
        : helper_(new Helper(IID_IPrintCoreHelperUni, kUnidrvCorePart, SmallTable())) {}
    ~CoreHelperTest() override { helper_->Release(); }

    // Turns both outcomes into text for one comparison: the option's name, or "hr " and the signed
    // decimal HRESULT. A null dm asks for the helper's current settings.
    std::string Option(const DEVMODEW* dm, DWORD size, PCSTR feature) {
        PCSTR option = nullptr;
        HRESULT hr = helper_->GetOption(dm, size, feature, &option);
        return SUCCEEDED(hr) ? std::string(option) : "hr " + std::to_string(hr);
    }
    std::string Option(std::vector<BYTE>& dm, PCSTR feature) {
        return Option(Devmode(dm), static_cast<DWORD>(dm.size()), feature);
    }
    HRESULT Set(std::vector<BYTE>* dm, std::vector<PRINT_FEATURE_OPTION> pairs,
                DWORD* written = nullptr) {
        // The 99 has to be overwritten on each call, so the check below also proves that
        // SetOptions stores a result when it fails.
        DWORD result = 99;
        HRESULT hr = helper_->SetOptions(
            dm ? Devmode(*dm) : nullptr, dm ? static_cast<DWORD>(dm->size()) : 0, TRUE,
            pairs.data(), static_cast<DWORD>(pairs.size()), written, &result);
        EXPECT_EQ(result, SETOPTIONS_RESULT_NO_CONFLICT);
        return hr;
    }
    static DEVMODEW* Devmode(std::vector<BYTE>& bytes) {
        return reinterpret_cast<DEVMODEW*>(bytes.data());
    }

    // Holds the one reference that construction gives. The destructor drops it, so a test must
    // leave the count as it found it.
    Helper* helper_;
};

TEST_F(CoreHelperTest, AnswersItsInterfacesAndCountsReferences) {
    struct Case {
        const IID* iid;
        bool answered;
    };
    const Case cases[] = {{&IID_IUnknown, true},
                          {&IID_IPrintCoreHelper, true},
                          {&IID_IPrintCoreHelperUni, true},
                          {&IID_IPrintCoreHelperPS, false},
                          {&IID_IClassFactory, false}};
    for (const Case& c : cases) {
        // A non-null start value shows that a refused interface really clears the pointer.
        void* object = reinterpret_cast<void*>(1);
        HRESULT hr = helper_->QueryInterface(*c.iid, &object);
        if (c.answered) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(object, static_cast<IPrintCoreHelperUni*>(helper_));
            EXPECT_EQ(helper_->Release(), 1u);  // the reference QueryInterface added
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(helper_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(helper_->AddRef(), 2u);
    EXPECT_EQ(helper_->Release(), 1u);
}

TEST_F(CoreHelperTest, EnumeratesFeaturesAndOptions) {
    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(helper_->EnumFeatures(&names, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(names[0], "PaperSize");
    EXPECT_STREQ(names[2], "%Count");
    ASSERT_EQ(helper_->EnumOptions("PaperSize", &names, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(names[1], "LETTER");
    EXPECT_EQ(helper_->EnumOptions("Staple", &names, &count), E_INVALIDARG);
    EXPECT_EQ(helper_->EnumOptions(nullptr, &names, &count), E_INVALIDARG);
    EXPECT_EQ(helper_->EnumFeatures(nullptr, &count), E_INVALIDARG);
}

TEST_F(CoreHelperTest, CurrentSettingsStartAtTheDefaultsAndFollowSetOptions) {
    EXPECT_EQ(Option(nullptr, 0, "PaperSize"), "LETTER");
    EXPECT_EQ(Option(nullptr, 0, "Duplex"), "NONE");
    EXPECT_EQ(Option(nullptr, 0, "%Count"), "7");
    DWORD written = 0;
    EXPECT_EQ(Set(nullptr, {{"PaperSize", "A3"}, {"%Count", "042"}}, &written), S_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(Option(nullptr, 0, "PaperSize"), "A3");
    EXPECT_EQ(Option(nullptr, 0, "%Count"), "42");  // the canonical form
    EXPECT_EQ(Option(nullptr, 0, "Staple"), "hr " + std::to_string(E_INVALIDARG));
}

TEST_F(CoreHelperTest, DefaultDevmodeCarriesTheCorePartAfterThePublicPart) {
    std::vector<BYTE> dm = helper_->BuildDefaultDevMode(u"QZ Sample 5500");
    ASSERT_EQ(dm.size(), sizeof(DEVMODEW) + kSmallCoreSize);
    EXPECT_EQ(Devmode(dm)->dmSize, sizeof(DEVMODEW));
    EXPECT_EQ(Devmode(dm)->dmDriverExtra, kSmallCoreSize);
    EXPECT_EQ(Devmode(dm)->dmDeviceName[0], u'Q');
    std::vector<BYTE> part(dm.begin() + sizeof(DEVMODEW), dm.end());
    std::vector<BYTE> golden(kSmallCoreSize, 0);
    // Signature, then little-endian version 1, feature count 3 and the core size. The option slots
    // 1, 0 and 0 start at offset 12, where 1 is LETTER, and the text "7" at 18; the rest stays
    // zero. The size has to fit one byte here, or the braces would not compile.
    const BYTE header[] = {'U', 'N', 'I', 'C', 1, 0, 3, 0,  kSmallCoreSize, 0, 0,
                           0,   1,   0,   0,   0, 0, 0, '7'};
    std::memcpy(golden.data(), header, sizeof header);
    EXPECT_EQ(part, golden);
    EXPECT_EQ(part, helper_->DefaultCorePart());
}

// SetOptions on a DEVMODE changes only its core part: neither the helper's current settings nor
// the public fields move. Bringing the public duplex field into line takes a separate call.
TEST_F(CoreHelperTest, DevmodeSettingsLiveInTheDevmodeOnly) {
    std::vector<BYTE> dm = helper_->BuildDefaultDevMode(u"P");
    std::vector<BYTE> before = dm;
    EXPECT_EQ(Set(&dm, {{"Duplex", "VERTICAL"}, {"%Count", "5"}}), S_OK);
    EXPECT_EQ(Option(dm, "Duplex"), "VERTICAL");
    EXPECT_EQ(Option(dm, "%Count"), "5");
    EXPECT_EQ(Option(nullptr, 0, "Duplex"), "NONE");
    // Exactly the Duplex slot (feature 1) and the text slot changed.
    const size_t slot = sizeof(DEVMODEW) + 12 + 2;
    // The text slot follows the header and three option slots: 12 + 3 * 2 = 18. Only its first
    // byte differs, as "7" and "5" have the same length.
    const size_t text = sizeof(DEVMODEW) + 18;
    for (size_t i = 0; i < dm.size(); ++i) {
        if (i == slot) {
            EXPECT_EQ(dm[i], 1);
        } else if (i == text) {
            EXPECT_EQ(dm[i], '5');
        } else {
            EXPECT_EQ(dm[i], before[i]) << "byte " << i;
        }
    }
    // When the sheet closes, the public duplex field follows the slot.
    qz::core::SyncPublicFieldsFromCorePart(helper_, Devmode(dm), static_cast<DWORD>(dm.size()));
    EXPECT_EQ(Devmode(dm)->dmDuplex, DMDUP_VERTICAL);
    EXPECT_EQ(Devmode(dm)->dmFields & DM_DUPLEX, DM_DUPLEX);
}

TEST_F(CoreHelperTest, TheFeatureReadLastIsReadFromWhereItIsAskedEachTime) {
    // Each feature asked twice in a row, from the current settings and from
    // a DEVMODE that holds other settings, in turns; a text feature too.
    std::vector<BYTE> dm = helper_->BuildDefaultDevMode(u"P");
    ASSERT_EQ(Set(&dm, {{"Duplex", "VERTICAL"}, {"PaperSize", "A3"}, {"%Count", "5"}}), S_OK);
    ASSERT_EQ(Set(nullptr, {{"%Count", "12"}}), S_OK);
    const struct {
        bool fromDevmode;
        const char* feature;
        const char* option;
    } reads[] = {
        {false, "Duplex", "NONE"},      {false, "Duplex", "NONE"},
        {true, "Duplex", "VERTICAL"},   {true, "Duplex", "VERTICAL"},
        {false, "Duplex", "NONE"},      {false, "%Count", "12"},
        {false, "%Count", "12"},        {true, "%Count", "5"},
        {false, "%Count", "12"},        {true, "PaperSize", "A3"},
        {false, "PaperSize", "LETTER"}, {false, "PaperSize", "LETTER"},
    };
    // The rows must run in this order through one helper. If it kept its last answer by feature
    // name alone, a read that switches between the two places would return the wrong value.
    for (const auto& r : reads)
        EXPECT_EQ(r.fromDevmode ? Option(dm, r.feature) : Option(nullptr, 0, r.feature), r.option)
            << r.feature << (r.fromDevmode ? " from the DEVMODE" : " from the current settings");
}

// Two kinds of refusal are told apart: E_INVALIDARG when the sizes leave no room for a core part,
// E_FAIL when there is room but the header is not the one this helper writes. Reading, writing and
// listing constraints must agree on each case.
TEST_F(CoreHelperTest, RefusesShortOrForeignDevmodesWithoutTouchingThem) {
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&, DWORD&)> damage;
        HRESULT expected;
    };
    const size_t part = sizeof(DEVMODEW);
    // Bytes 68 and 70 are the low bytes of dmSize and dmDriverExtra. The latter ends at byte 72,
    // so a size of 71 cuts it short. Within the core part, offset 0 is the signature, 4 the
    // version, 6 the feature count and 8 the core size.
    const Case cases[] = {
        {"size below the size fields", [](auto&, DWORD& size) { size = 71; }, E_INVALIDARG},
        {"size shorter than dmSize + dmDriverExtra", [](auto&, DWORD& size) { size -= 1; },
         E_INVALIDARG},
        {"dmSize below the size fields", [](auto& b, DWORD&) { b[68] = 60, b[69] = 0; },
         E_INVALIDARG},
        {"driver extra shorter than the core part",
         [](auto& b, DWORD& size) {
             // The field and the passed size shrink together, so dmSize + dmDriverExtra still fits
             // and only the check against the core part's length can refuse it.
             b[70] = 10;
             size = sizeof(DEVMODEW) + 10;
         },
         E_INVALIDARG},
        {"no driver extra at all", [](auto& b, DWORD&) { b[70] = 0; }, E_INVALIDARG},
        {"dmSize pushing the core part past the end", [](auto& b, DWORD&) { b[68] += 2; },
         E_INVALIDARG},
        {"foreign signature", [part](auto& b, DWORD&) { b[part] = 'X'; }, E_FAIL},
        {"other layout version", [part](auto& b, DWORD&) { b[part + 4] = 2; }, E_FAIL},
        {"other feature count", [part](auto& b, DWORD&) { b[part + 6] = 4; }, E_FAIL},
        {"other core size word", [part](auto& b, DWORD&) { b[part + 8] -= 2; }, E_FAIL},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> dm = helper_->BuildDefaultDevMode(u"P");
        DWORD size = static_cast<DWORD>(dm.size());
        c.damage(dm, size);
        // Copied after the damage, so the comparison below shows that the refused write left the
        // bytes alone.
        std::vector<BYTE> before = dm;
        PCSTR option = nullptr;
        EXPECT_EQ(helper_->GetOption(Devmode(dm), size, "Duplex", &option), c.expected) << c.what;
        PRINT_FEATURE_OPTION pair{"Duplex", "VERTICAL"};
        DWORD written = 7;
        EXPECT_EQ(helper_->SetOptions(Devmode(dm), size, TRUE, &pair, 1, &written, nullptr),
                  c.expected)
            << c.what;
        EXPECT_EQ(written, 0u) << c.what;
        EXPECT_EQ(dm, before) << c.what;
        const PCSTR* constrained = nullptr;
        DWORD count = 0;
        EXPECT_EQ(
            helper_->EnumConstrainedOptions(Devmode(dm), size, "Duplex", &constrained, &count),
            c.expected)
            << c.what;
    }
}

// A DEVMODE of an older structure version: a public part of only 72 bytes.
TEST_F(CoreHelperTest, ReadsTheCorePartAfterTheSmallestPublicPart) {
    std::vector<BYTE> full = helper_->BuildDefaultDevMode(u"P");
    // The first 72 bytes end right after dmDriverExtra, whose value is carried over. Only dmSize
    // tells the helper that the core part now starts at 72, hence the two bytes patched below.
    std::vector<BYTE> dm(full.begin(), full.begin() + 72);
    dm.insert(dm.end(), full.begin() + sizeof(DEVMODEW), full.end());
    dm[68] = 72;
    dm[69] = 0;
    EXPECT_EQ(Set(&dm, {{"PaperSize", "A3"}}), S_OK);
    EXPECT_EQ(Option(dm, "PaperSize"), "A3");
    EXPECT_EQ(dm[72 + 12], 2);
    // The paper fields lie past the short public part: not written (they
    // would land in the core part).
    const std::vector<BYTE> kept = dm;
    // dmFields itself would begin at offset 72, which is where the core part's signature stands
    // here.
    qz::core::SyncPublicFieldsFromCorePart(helper_, Devmode(dm), static_cast<DWORD>(dm.size()));
    EXPECT_EQ(dm, kept);
}

// The public fields that mirror a core option follow it when it is written
// into a DEVMODE, so that a merge, which reads them, keeps the option.
TEST_F(CoreHelperTest, PublicFieldsFollowTheOptionsWrittenIntoADevmode) {
    // In the paper, duplex and orientation columns 0 means that the field must keep its start
    // value. A null form means that the form name and the paper flags are not checked.
    const struct {
        const char* feature;
        const char* option;
        SHORT paper, duplex, orientation;
        const char16_t* form;
        SHORT collate = 7;  // 7: untouched
    } cases[] = {
        {"PaperSize", "A3", DMPAPER_A3, 0, 0, u"A3"},
        {"PaperSize", "LETTER", DMPAPER_LETTER, 0, 0, u"Letter"},
        {"PageSize", "Tabloid", 3, 0, 0, u"Tabloid"},
        {"PageSize", "B5", DMPAPER_B5, 0, 0, u"B5 (JIS)"},
        {"Duplex", "HORIZONTAL", 0, DMDUP_HORIZONTAL, 0, nullptr},
        {"Duplex", "DuplexNoTumble", 0, DMDUP_VERTICAL, 0, nullptr},
        {"Duplex", "None", 0, DMDUP_SIMPLEX, 0, nullptr},
        {"Orientation", "LANDSCAPE_CC90", 0, 0, DMORIENT_LANDSCAPE, nullptr},
        {"Orientation", "PORTRAIT", 0, 0, DMORIENT_PORTRAIT, nullptr},
        {"PaperSize", "CUSTOMSIZE", 0, 0, 0, nullptr},  // no standard size: untouched
        {"Resolution", "600", 0, 0, 0, nullptr},        // no public mirror here
        {"Collate", "OFF", 0, 0, 0, nullptr, DMCOLLATE_FALSE},
        {"Collate", "ON", 0, 0, 0, nullptr, DMCOLLATE_TRUE},
        {"Collate", "Sometimes", 0, 0, 0, nullptr},  // no such collation: untouched
    };
    for (const auto& c : cases) {
        DEVMODEW dm{};
        dm.dmSize = sizeof dm;
        // 77 and 7 are start values that no row expects to be written, so an untouched field can
        // be told from one that was set.
        dm.dmPaperSize = 77;
        dm.dmCollate = 7;
        const DEVMODEW before = dm;
        qz::core::SyncPublicFields(&dm, c.feature, c.option);
        const std::string what = std::string(c.feature) + "=" + c.option;
        EXPECT_EQ(dm.dmPaperSize, c.paper ? c.paper : before.dmPaperSize) << what;
        EXPECT_EQ(dm.dmDuplex, c.duplex) << what;
        EXPECT_EQ(dm.dmOrientation, c.orientation) << what;
        EXPECT_EQ(dm.dmCollate, c.collate) << what;
        EXPECT_EQ((dm.dmFields & DM_COLLATE) != 0, c.collate != 7) << what;
        if (c.form) {
            EXPECT_EQ(std::u16string(dm.dmFormName), c.form) << what;
            EXPECT_EQ(dm.dmFields & (DM_PAPERSIZE | DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH),
                      DM_PAPERSIZE | DM_FORMNAME)
                << what;
        }
        // Rows that expect no change compare the whole structure, which also catches a stray flag
        // in dmFields.
        if (!c.paper && !c.duplex && !c.orientation && c.collate == 7)
            EXPECT_EQ(std::memcmp(&dm, &before, sizeof dm), 0) << what;
    }
}

// A slot that cannot be decoded makes the read fail instead of falling back to the default.
// Repairing the byte is enough to make it readable again.
TEST_F(CoreHelperTest, DamagedSlotsReadAsFailures) {
    std::vector<BYTE> dm = helper_->BuildDefaultDevMode(u"P");
    dm[sizeof(DEVMODEW) + 12] = 3;  // PaperSize has three options: 0 to 2
    EXPECT_EQ(Option(dm, "PaperSize"), "hr " + std::to_string(E_FAIL));
    dm[sizeof(DEVMODEW) + 12] = 2;
    EXPECT_EQ(Option(dm, "PaperSize"), "A3");
    std::memset(dm.data() + sizeof(DEVMODEW) + 18, 'x', kTextSlotBytes);  // no NUL left
    EXPECT_EQ(Option(dm, "%Count"), "hr " + std::to_string(E_FAIL));
    dm.back() = 0;  // a NUL, but "xxx..." is no number
    EXPECT_EQ(Option(dm, "%Count"), "hr " + std::to_string(E_FAIL));
}

// Pairs are applied in order and nothing is rolled back: those before the refused one stay
// written, and `written` counts them.
TEST_F(CoreHelperTest, SetOptionsStopsAtTheFirstUnknownPair) {
    struct Case {
        std::vector<PRINT_FEATURE_OPTION> pairs;
        HRESULT expected;
        DWORD written;
        const char* paper;
    };
    // In the first row A4 is stored, Staple is unknown and Duplex is not reached, so the count is
    // 1 and Duplex still reads NONE. A null name or option is refused like an unknown one.
    const Case cases[] = {
        {{{"PaperSize", "A4"}, {"Staple", "On"}, {"Duplex", "VERTICAL"}}, E_INVALIDARG, 1, "A4"},
        {{{"PaperSize", "B5"}}, E_INVALIDARG, 0, "LETTER"},
        {{{"PaperSize", "a4"}}, E_INVALIDARG, 0, "LETTER"},  // names compare exactly
        {{{"%Count", "1234"}}, E_INVALIDARG, 0, "LETTER"},
        {{{"PaperSize", "A3"}, {nullptr, "A4"}}, E_INVALIDARG, 1, "A3"},
        {{{"PaperSize", nullptr}}, E_INVALIDARG, 0, "LETTER"},
        {{}, S_OK, 0, "LETTER"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> dm = helper_->BuildDefaultDevMode(u"P");
        DWORD written = 99;
        EXPECT_EQ(Set(&dm, c.pairs, &written), c.expected);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(Option(dm, "PaperSize"), c.paper);
        EXPECT_EQ(Option(dm, "Duplex"), "NONE");
    }
    EXPECT_EQ(helper_->SetOptions(nullptr, 0, TRUE, nullptr, 1, nullptr, nullptr), E_INVALIDARG);
}

// The helper reports no constraints, so a valid question gets S_OK and a count of 0. Arguments are
// still checked: an unknown feature or option is an error, not an empty answer.
TEST_F(CoreHelperTest, NothingIsConstrained) {
    const PCSTR* options = reinterpret_cast<const PCSTR*>(1);
    DWORD count = 5;
    EXPECT_EQ(helper_->EnumConstrainedOptions(nullptr, 0, "Duplex", &options, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(helper_->EnumConstrainedOptions(nullptr, 0, "Staple", &options, &count),
              E_INVALIDARG);
    const PRINT_FEATURE_OPTION* why = nullptr;
    count = 5;
    EXPECT_EQ(helper_->WhyConstrained(nullptr, 0, "Duplex", "VERTICAL", &why, &count), S_OK);
    EXPECT_EQ(count, 0u);
    // A text feature takes an option that its rule accepts, such as "12", or that its list holds:
    // "listed" is no number and still passes, while "x" is neither and fails.
    EXPECT_EQ(helper_->WhyConstrained(nullptr, 0, "%Count", "12", &why, &count), S_OK);
    EXPECT_EQ(helper_->WhyConstrained(nullptr, 0, "%Count", "listed", &why, &count), S_OK);
    EXPECT_EQ(helper_->WhyConstrained(nullptr, 0, "%Count", "x", &why, &count), E_INVALIDARG);
    EXPECT_EQ(helper_->WhyConstrained(nullptr, 0, "Duplex", "SIDEWAYS", &why, &count),
              E_INVALIDARG);
    EXPECT_EQ(helper_->WhyConstrained(nullptr, 0, "Staple", "On", &why, &count), E_INVALIDARG);
}

// A font without a substitute is no error: the call succeeds and sets the pointer to null. A null
// device font removes an entry, while an empty name on either side is refused.
TEST_F(CoreHelperTest, FontSubstitutionTable) {
    PCWSTR device = u"unset";
    EXPECT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(helper_->SetFontSubstitution(u"Arial", u"Helvetica"), S_OK);
    ASSERT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    // Kept across the next SetFontSubstitution. Callers get a bare pointer, so the helper must not
    // overwrite or free a name it has handed out.
    PCWSTR first = device;
    EXPECT_EQ(std::u16string_view(device), u"Helvetica");
    ASSERT_EQ(helper_->SetFontSubstitution(u"Arial", u"Courier"), S_OK);
    ASSERT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    EXPECT_EQ(std::u16string_view(device), u"Courier");
    EXPECT_EQ(std::u16string_view(first), u"Helvetica");  // an earlier answer stays valid
    EXPECT_EQ(helper_->SetFontSubstitution(u"Arial", nullptr), S_OK);
    ASSERT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(helper_->SetFontSubstitution(u"", u"Courier"), E_INVALIDARG);
    EXPECT_EQ(helper_->SetFontSubstitution(nullptr, u"Courier"), E_INVALIDARG);
    EXPECT_EQ(helper_->SetFontSubstitution(u"Arial", u""), E_INVALIDARG);
    EXPECT_EQ(helper_->GetFontSubstitution(u"Arial", nullptr), E_INVALIDARG);

    // Once the device fonts are known, a substitute has to be one of them; before this call
    // Helvetica was accepted.
    helper_->SetKnownDeviceFonts({u"Courier"});
    EXPECT_EQ(helper_->SetFontSubstitution(u"Arial", u"Helvetica"), E_INVALIDARG);
    EXPECT_EQ(helper_->SetFontSubstitution(u"Arial", u"Courier"), S_OK);
}

TEST_F(CoreHelperTest, InjectedFailuresAndFaults) {
    ASSERT_TRUE(seams::FailMethod(helper_, "GetOption", E_OUTOFMEMORY));
    PCSTR option = nullptr;
    EXPECT_EQ(helper_->GetOption(nullptr, 0, "Duplex", &option), E_OUTOFMEMORY);
    PRINT_FEATURE_OPTION pair{"Duplex", "VERTICAL"};
    // Only GetOption is switched to fail, so this write goes through. It also stores the VERTICAL
    // that is read back after the failures are cleared.
    EXPECT_EQ(helper_->SetOptions(nullptr, 0, TRUE, &pair, 1, nullptr, nullptr), S_OK);

    ASSERT_TRUE(seams::ThrowFromMethod(helper_, "SetOptions"));
    EXPECT_THROW(helper_->SetOptions(nullptr, 0, TRUE, &pair, 1, nullptr, nullptr),
                 seams::HelperFault);
    ASSERT_TRUE(seams::FailMethod(helper_, "EnumFeatures", E_FAIL));
    const PCSTR* names = nullptr;
    DWORD count = 0;
    EXPECT_EQ(helper_->EnumFeatures(&names, &count), E_FAIL);

    ASSERT_TRUE(seams::ClearFailures(helper_));
    EXPECT_EQ(helper_->GetOption(nullptr, 0, "Duplex", &option), S_OK);
    EXPECT_STREQ(option, "VERTICAL");
    EXPECT_EQ(helper_->SetOptions(nullptr, 0, TRUE, &pair, 1, nullptr, nullptr), S_OK);

    // An object that is no core helper, which the switches have to refuse. It lives on the stack,
    // so its counts are constants and Release deletes nothing.
    struct Other : IUnknown {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } other;
    EXPECT_FALSE(seams::FailMethod(&other, "GetOption", E_FAIL));
    EXPECT_FALSE(seams::ThrowFromMethod(&other, "GetOption"));
    EXPECT_FALSE(seams::ClearFailures(&other));
}

TEST(CoreFeatureNames, AFeatureIsFoundByItsWholeName) {
    // Names of one length that differ at the end, in the middle or only in
    // case; each holds an option of its own. Each name is asked twice in a
    // row, and a name's start and its extension right after it.
    const std::vector<CoreFeature> table = {
        {"Tray1", {"a1", "b1"}, 1, nullptr, {}}, {"Tray2", {"a2", "b2"}, 0, nullptr, {}},
        {"TrbyA", {"a3", "b3"}, 1, nullptr, {}}, {"TrcyA", {"a4", "b4"}, 0, nullptr, {}},
        {"tray1", {"a5", "b5"}, 0, nullptr, {}},
    };
    auto* helper = new Helper(IID_IPrintCoreHelperUni, kUnidrvCorePart, table);
    const struct {
        const char* name;
        const char* option;  // null: not a feature
    } cases[] = {
        {"Tray1", "b1"},    {"Tray", nullptr},  {"Tray1", "b1"}, {"Tray12", nullptr},
        {"Tray2", "a2"},    {"TrbyA", "b3"},    {"TrcyA", "a4"}, {"tray1", "a5"},
        {"Tray3", nullptr}, {"TrdyA", nullptr}, {"", nullptr},   {"TrcyA", "a4"},
    };
    // The first round of a name follows a different name and the second follows the name itself,
    // so a lookup that starts from the last result is tried both ways, for found and unknown
    // names.
    for (const auto& c : cases)
        for (int again = 0; again < 2; ++again) {
            PCSTR option = nullptr;
            const HRESULT hr = helper->GetOption(nullptr, 0, c.name, &option);
            if (c.option == nullptr) {
                EXPECT_EQ(hr, E_INVALIDARG) << c.name;
                EXPECT_FALSE(helper->FindFeature(c.name).has_value()) << c.name;
                continue;
            }
            ASSERT_EQ(hr, S_OK) << c.name;
            EXPECT_STREQ(option, c.option) << c.name;
            const std::optional<size_t> index = helper->FindFeature(c.name);
            ASSERT_TRUE(index.has_value()) << c.name;
            EXPECT_EQ(table[*index].name, c.name);
        }
    helper->Release();
}

TEST_F(CoreHelperTest, NoXmlObjects) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(helper_->CreateInstanceOfMSXMLObject(IID_IUnknown, nullptr, 1, IID_IUnknown, &object),
              E_NOTIMPL);
    EXPECT_EQ(object, nullptr);
}

// Each table is tried twice: CheckFeatureTable must return a non-empty text, and the constructor
// must throw. An empty text means that the table is accepted.
TEST(CoreFeatureTable, RefusesTablesItCannotKeep) {
    struct Case {
        const char* what;
        std::vector<CoreFeature> table;
    };
    std::vector<CoreFeature> tooMany(kMaxCoreFeatures + 1);
    for (size_t i = 0; i < tooMany.size(); ++i)
        tooMany[i] = {"F" + std::to_string(i), {"a"}, 0, {}, {}};
    CoreFeature manyOptions{"F", {}, 0, {}, {}};
    for (size_t i = 0; i <= kMaxCoreOptions; ++i) manyOptions.options.push_back(std::to_string(i));
    // A default text must equal what its own rule returns for it: SmallNumber turns "07" into "7",
    // so "07" is refused, and "x" gets no value at all.
    const Case cases[] = {
        {"unnamed feature", {{"", {"a"}, 0, {}, {}}}},
        {"repeated feature", {{"F", {"a"}, 0, {}, {}}, {"F", {"b"}, 0, {}, {}}}},
        {"repeated option", {{"F", {"a", "a"}, 0, {}, {}}}},
        {"empty option", {{"F", {""}, 0, {}, {}}}},
        {"no options", {{"F", {}, 0, {}, {}}}},
        {"default out of range", {{"F", {"a"}, 1, {}, {}}}},
        {"text default refused", {{"F", {"a"}, 0, SmallNumber, "x"}}},
        {"text default not canonical", {{"F", {"a"}, 0, SmallNumber, "07"}}},
        {"too many features", tooMany},
        {"too many options", {manyOptions}},
    };
    for (const Case& c : cases) {
        EXPECT_NE(CoreHelperState::CheckFeatureTable(c.table), "") << c.what;
        // No helper is left to release: when a constructor throws, the new expression frees the
        // memory itself.
        EXPECT_THROW((void)new Helper(IID_IPrintCoreHelperUni, kUnidrvCorePart, c.table),
                     std::invalid_argument)
            << c.what;
    }
    EXPECT_EQ(CoreHelperState::CheckFeatureTable(SmallTable()), "");
}

TEST(CoreFeatureTable, KeepsTablesAtItsBounds) {
    // Accepts all texts unchanged, so the slot size is the only limit on a value.
    const TextValueRule any = [](std::string_view text) { return std::string(text); };
    std::vector<CoreFeature> table(kMaxCoreFeatures);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = {"F" + std::to_string(i), {"a"}, 0, any, std::string(kTextSlotBytes - 1, 'x')};
    // Starts at 1 because "a" already fills the first place, which brings F0 to exactly
    // kMaxCoreOptions options.
    for (size_t i = 1; i < kMaxCoreOptions; ++i) table[0].options.push_back(std::to_string(i));
    EXPECT_EQ(CoreHelperState::CheckFeatureTable(table), "");
    auto* helper = new Helper(IID_IPrintCoreHelperUni, kPostScriptCorePart, table);
    // The PostScript part has 116 bytes besides the slots. Each feature has a rule here, so each
    // adds a two-byte option slot and one text slot.
    EXPECT_EQ(helper->CorePartSize(), 116 + kMaxCoreFeatures * (2 + kTextSlotBytes));
    // The longest value that fits its slot with the NUL, and one more.
    std::string longest(kTextSlotBytes - 1, 'y');
    PRINT_FEATURE_OPTION pair{"F7", longest.c_str()};
    EXPECT_EQ(helper->SetOptions(nullptr, 0, TRUE, &pair, 1, nullptr, nullptr), S_OK);
    PCSTR option = nullptr;
    ASSERT_EQ(helper->GetOption(nullptr, 0, "F7", &option), S_OK);
    EXPECT_EQ(option, longest);
    // One character more: its NUL would fall just past the slot, so the write is refused and not
    // cut short.
    std::string tooLong(kTextSlotBytes, 'y');
    pair.pszOption = tooLong.c_str();
    EXPECT_EQ(helper->SetOptions(nullptr, 0, TRUE, &pair, 1, nullptr, nullptr), E_INVALIDARG);
    helper->Release();

    // The same limit holds for a default text, and the table check finds it before a helper is
    // built.
    table[1].defaultText = tooLong;
    EXPECT_NE(CoreHelperState::CheckFeatureTable(table), "");
}

}  // namespace
}  // namespace qz::core
