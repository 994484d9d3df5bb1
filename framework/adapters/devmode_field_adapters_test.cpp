// The DEVMODE-field and identity adapters: fields of the caller's DEVMODE or
// the manager's public one, never outside the DEVMODE's sizes; versions,
// model ID and the aliases of other IDs.
#include "framework/adapters/devmode_field_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/adapters/testing/adapter_fixture.h"

namespace Qzpf {
namespace {

using qztest::Answer;

// Calls that pass no DEVMODE work on public_, so these tests can set or inspect the raw fields
// there and compare them with what the adapters return.
class DevmodeFieldTest : public qztest::AdapterTest {
  protected:
    void SetUp() override {
        // The clearing has to come before dmSize is set. A dmSize left at 0 would put the fields
        // under test beyond the structure's stated size, and reads and writes of them would fail.
        std::memset(&public_, 0, sizeof public_);
        public_.dmSize = sizeof(DEVMODEW);
        // The settings hold a pointer to the fixture's own member, so a field changed directly in
        // a test is seen by the next Get without another setup step.
        owner_.settings.publicDevmode = &public_;
        Use<CDdmAdpt_DeviceName, CDdmAdpt_SpecVersion, CDdmAdpt_DMDriverVersion, CDdmAdpt_DMFields,
            CDdmAdpt_PaperWidthLength, CDdmAdpt_FormName, CDdmAdpt_ResolutionPQYR,
            CDdmAdpt_PrintQuality>();
    }
    DEVMODEW public_;
};

TEST_F(DevmodeFieldTest, PrintQualityPacksQualityAndResolution) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmPrintQuality = 600;
    dm.dmYResolution = 1200;
    // ID 14 carries the quality in the high 16 bits and the resolution in the low ones: 600 *
    // 65536 + 1200 = 39322800.
    EXPECT_EQ(Get(14, &dm, sizeof dm), Answer(S_OK, 600 * 65536 + 1200));
    // The value's low half is 0, yet dmYResolution must still be 1200 afterwards: a set through ID
    // 14 stores only the high half, as the quality.
    EXPECT_EQ(Set(14, 300 * 65536, &dm, sizeof dm), S_OK);
    EXPECT_EQ(dm.dmPrintQuality, 300);
    EXPECT_EQ(dm.dmYResolution, 1200);
    EXPECT_EQ(Get(20, &dm, sizeof dm), Answer(S_OK, 300));
    EXPECT_EQ(Get(21, &dm, sizeof dm), Answer(S_OK, 1200));
    // Negative quality codes and the extremes wrap as 32-bit values.
    dm.dmPrintQuality = -4;
    dm.dmYResolution = -1;
    // The halves are added, not joined bit by bit. -4 in the high half is 0xFFFC0000, and adding
    // -1 borrows from it, which gives 0xFFFBFFFF.
    EXPECT_EQ(Get(14, &dm, sizeof dm), Answer(S_OK, static_cast<LONG>(0xFFFBFFFFu)));
    dm.dmPrintQuality = INT16_MIN;
    dm.dmYResolution = INT16_MIN;
    // The same sum at the extremes: 0x80000000 plus 0xFFFF8000 drops the carry out of 32 bits and
    // leaves 0x7FFF8000.
    EXPECT_EQ(Get(14, &dm, sizeof dm), Answer(S_OK, static_cast<LONG>(0x7FFF8000u)));
    // Sets take the high half as a signed 16-bit number: 0x80000000 gives -32768, -1 gives -1 and
    // 0x7FFFFFFF gives 32767. The resolution keeps its INT16_MIN through the three of them.
    EXPECT_EQ(Set(14, INT32_MIN, &dm, sizeof dm), S_OK);
    EXPECT_EQ(dm.dmPrintQuality, INT16_MIN);
    EXPECT_EQ(Set(14, -1, &dm, sizeof dm), S_OK);
    EXPECT_EQ(dm.dmPrintQuality, -1);
    EXPECT_EQ(Set(14, INT32_MAX, &dm, sizeof dm), S_OK);
    EXPECT_EQ(dm.dmPrintQuality, INT16_MAX);
    EXPECT_EQ(dm.dmYResolution, INT16_MIN);
}

TEST_F(DevmodeFieldTest, ShortFieldsTakeTheLow16Bits) {
    struct Case {
        WORD id;
        // A pointer to member lets one loop check the raw field behind each ID, apart from what
        // Get reports.
        SHORT DEVMODEW::*field;
    };
    const Case cases[] = {{10, &DEVMODEW::dmPaperWidth},
                          {9, &DEVMODEW::dmPaperLength},
                          {20, &DEVMODEW::dmPrintQuality},
                          {21, &DEVMODEW::dmYResolution}};
    for (const Case& c : cases) {
        // Each pair is the LONG passed in and the SHORT that must be stored. 0x12345 loses its
        // upper half and leaves 0x2345; 32768 is 0x8000, which reads as -32768.
        for (auto [given, stored] : {std::pair<LONG, SHORT>{0, 0},
                                     {-1, -1},
                                     {0x12345, 0x2345},
                                     {INT32_MAX, -1},
                                     {INT32_MIN, 0},
                                     {32768, INT16_MIN}}) {
            EXPECT_EQ(Set(c.id, given), S_OK);
            EXPECT_EQ(public_.*c.field, stored) << c.id << " " << given;
            // The read returns the stored SHORT with its sign extended, so a value that was cut
            // does not come back as it was given.
            EXPECT_EQ(Get(c.id), Answer(S_OK, stored));
        }
    }
}

TEST_F(DevmodeFieldTest, FieldsAndVersions) {
    public_.dmSpecVersion = 0xFFFF;
    public_.dmDriverVersion = 0x8001;
    // Both version fields are WORDs and must be widened without a sign: 0xFFFF reads as 65535, not
    // -1, and 0x8001 as 32769.
    EXPECT_EQ(Get(2), Answer(S_OK, 65535));
    EXPECT_EQ(Get(3), Answer(S_OK, 0x8001));
    EXPECT_EQ(Set(2, 1), S_OK);  // accepted and ignored
    EXPECT_EQ(Set(3, 1), S_OK);
    EXPECT_EQ(public_.dmSpecVersion, 0xFFFF);
    EXPECT_EQ(public_.dmDriverVersion, 0x8001);
    // dmFields has 32 bits, so each LONG survives the round trip unchanged. The last one,
    // INT32_MAX, is what the raw check after the loop finds.
    for (LONG v : {0, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(6, v), S_OK);
        EXPECT_EQ(Get(6), Answer(S_OK, v));
    }
    EXPECT_EQ(public_.dmFields, 0x7FFFFFFFu);
}

TEST_F(DevmodeFieldTest, Names) {
    const std::u16string device = u"QZ Sample 5500";
    // The copy writes no terminator; the zeroed public_ supplies it.
    std::copy(device.begin(), device.end(), public_.dmDeviceName);
    EXPECT_EQ(Text(1), device);
    EXPECT_EQ(SetText(1, "Other"), S_OK);
    // The set of ID 1 succeeded but must not have changed the name.
    EXPECT_EQ(Text(1), device);
    // A name that fills the field without its zero reads as far as the field goes.
    for (auto& c : public_.dmDeviceName) c = u'D';
    // dmDeviceName holds 32 characters. With none of them zero, the read has to stop at the
    // field's width rather than run on into dmSpecVersion.
    EXPECT_EQ(Text(1), std::u16string(32, u'D'));

    EXPECT_EQ(SetText(19, "Letter Small"), S_OK);
    EXPECT_EQ(Text(19), u"Letter Small");
    // 31 characters are the longest form name that still fits the 32-character field with its
    // zero.
    EXPECT_EQ(SetText(19, std::string(31, 'f')), S_OK);
    EXPECT_EQ(Text(19), std::u16string(31, u'f'));
    // 32 characters leave no room for the zero: the field is emptied.
    EXPECT_EQ(SetText(19, std::string(32, 'g')), S_OK);
    EXPECT_EQ(Text(19), u"");
    // The whole field is checked, because the 31 characters stored before must not remain behind a
    // leading zero.
    for (char16_t c : public_.dmFormName) EXPECT_EQ(c, 0);
    EXPECT_EQ(SetText(19, std::string(33, 'h')), E_FAIL);  // beyond the declared width
    EXPECT_EQ(SetText(19, ""), S_OK);
    EXPECT_EQ(Text(19), u"");
}

TEST_F(DevmodeFieldTest, NothingOutsideTheDevmodesSizes) {
    // The 0xCC fill makes a stray write visible, and the 16 extra bytes make the caller's size
    // larger than the structure, so at first only dmSize sets the limit.
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + 16, 0xCC);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSize = offsetof(DEVMODEW, dmFormName);  // an older DEVMODE without the form name
    // dmPrintQuality lies before dmFormName, so it is still inside the shortened DEVMODE and can
    // be written.
    EXPECT_EQ(Set(20, 5, dm, static_cast<DWORD>(bytes.size())), S_OK);
    HRESULT hr = S_OK;
    Text(19, &hr, dm, static_cast<DWORD>(bytes.size()));
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(SetText(19, "A4", dm, static_cast<DWORD>(bytes.size())), E_FAIL);
    EXPECT_EQ(bytes[offsetof(DEVMODEW, dmFormName)], 0xCC);
    // The caller's size is smaller than the field's end.
    dm->dmSize = sizeof(DEVMODEW);
    // dmYResolution takes two bytes and this size covers only the first, so the field counts as
    // outside.
    EXPECT_EQ(Set(21, 5, dm, offsetof(DEVMODEW, dmYResolution) + 1), E_FAIL);
    // The size ends where dmSize begins, and dmFields lies further on. The failed read must leave
    // the output at kUntouched.
    EXPECT_EQ(Get(6, dm, offsetof(DEVMODEW, dmSize)), Answer(E_FAIL, kUntouched));
    EXPECT_EQ(Get(6, dm, 0), Answer(E_FAIL, kUntouched));
    // These bytes just cover dmSize, and dmSpecVersion lies before it, so the read succeeds and
    // returns the fill.
    EXPECT_EQ(Get(2, dm, offsetof(DEVMODEW, dmSize) + 2), Answer(S_OK, 0xCCCC));
    // Without a DEVMODE and without a public one.
    owner_.settings.publicDevmode = nullptr;
    EXPECT_EQ(Get(14), Answer(E_FAIL, kUntouched));
    EXPECT_EQ(Set(9, 1), E_FAIL);
}

class IdentityTest : public qztest::AdapterTest {};

TEST_F(IdentityTest, DriverVersionsAndModel) {
    // The parts take 4, 6 and 6 bits: 6 << 12 is 0x6000, 7 << 6 is 0x1C0, and 3 makes 0x61C3. The
    // fourth part is not used.
    EXPECT_EQ(PackDdmDriverVersion("6.7.3.1"), 0x61C3);
    EXPECT_EQ(PackDdmDriverVersion("15.63.63"), 0xFFFF);
    // Each part is one above its largest value and wraps to 0 without spilling into its neighbour.
    EXPECT_EQ(PackDdmDriverVersion("16.64.64"), 0x0000);
    EXPECT_EQ(PackDdmDriverVersion(""), 0);
    Use<CDdmAdpt_DMStructVersion>();
    EXPECT_EQ(Get(257), Answer(E_FAIL, kUntouched));  // nothing serves 258 yet
    Use<CDdmAdpt_DriverVersion, CDdmAdpt_ModelID>();
    for (WORD id : {258, 257, 8204, 1793}) EXPECT_EQ(Get(id), Answer(S_OK, 0x61C3)) << id;
    EXPECT_EQ(Set(258, 0), S_OK);
    EXPECT_EQ(Get(258), Answer(S_OK, 0x61C3));

    EXPECT_EQ(Get(5137), Answer(E_FAIL, kUntouched));
    owner_.settings.globals["*ModelID:"] = "0x07B3";
    // The model ID is parsed from text, as hexadecimal with the 0x prefix and otherwise as
    // decimal.
    EXPECT_EQ(Get(5137), Answer(S_OK, 0x07B3));
    owner_.settings.globals["*ModelID:"] = "2051";
    EXPECT_EQ(Get(5137), Answer(S_OK, 2051));
    CDdmAdpt_ModelID model(&owner_);
    LONG value = kUntouched;
    // Called directly with an ID it does not serve, the adapter must refuse even though a model ID
    // is present.
    EXPECT_EQ(model.GetValue(nullptr, 0, 5138, &value), E_FAIL);
}

TEST_F(IdentityTest, ModelNameNeedsThePrinter) {
    Use<CDdmAdpt_ModelName>();
    HRESULT hr = S_OK;
    // hr starts as S_OK, so the E_FAIL must come from the read itself. A set of the same ID is
    // accepted all the same.
    Text(259, &hr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(SetText(259, "x"), S_OK);
}

TEST_F(IdentityTest, AliasesOfOtherIds) {
    Use<CDdmAdpt_StampNameList, CDdmAdpt_StampColor>();
    owner_.idTexts[297] = u"Confidential";
    // ID 298 has no text of its own: reads and writes go to ID 297, and so do that ID's failures.
    EXPECT_EQ(Text(298), u"Confidential");
    EXPECT_EQ(SetText(298, "Draft"), S_OK);
    EXPECT_EQ(owner_.idTexts[297], u"Draft");
    owner_.failingIds.insert(297);
    HRESULT hr = S_OK;
    EXPECT_EQ(Text(298, &hr), u"<E_FAIL>");
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(SetText(298, "Draft"), E_FAIL);

    // ID 301 is the numeric counterpart, passing to ID 1855. It fails until that ID has a value
    // and then passes the full LONG range unchanged.
    EXPECT_EQ(Get(301), Answer(E_FAIL, kUntouched));
    owner_.idValues[1855] = 3;
    EXPECT_EQ(Get(301), Answer(S_OK, 3));
    for (LONG v : {0, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Set(301, v), S_OK);
        EXPECT_EQ(owner_.idValues[1855], v);
    }
}

}  // namespace
}  // namespace Qzpf
