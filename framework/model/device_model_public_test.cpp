// The public-DEVMODE model: the pseudo-feature table read and written at the
// DEVMODE's own offsets, short and bounded DEVMODEs left alone, number and
// text options checked before they are stored, and its answers to attribute
// queries and saved settings sets.
#include "framework/model/device_model_public.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/storage/current_user_reg.h"
#include "framework/storage/testing/store_fixture.h"

namespace Qzpf {
namespace {

// DEVMODE bytes of exactly `bytes` length (ASan sees any access beyond),
// with dmSize set.
std::vector<BYTE> MakeDm(WORD dmSize, size_t bytes) {
    // The bytes start at zero, so a field a test does not set reads as 0. `bytes` must be at least
    // 70, because dmSize sits in bytes 68 and 69 and the copy does not check that it fits.
    std::vector<BYTE> dm(bytes, 0);
    std::memcpy(dm.data() + offsetof(DEVMODEW, dmSize), &dmSize, sizeof dmSize);
    return dm;
}
std::vector<BYTE> MakeDm(WORD dmSize = sizeof(DEVMODEW)) {
    // The floor of 72 keeps the dmSize field inside the buffer when a test claims less: a dmSize
    // of 0 still gets 72 bytes, while 156 gets exactly 156.
    return MakeDm(dmSize, dmSize < 72 ? 72 : dmSize);
}
// The pointer leads into the vector's own storage, so it holds only while the vector lives and
// does not grow. That matters most for SetPublicDevmode, after which the model goes on using the
// same bytes.
DEVMODEW* AsDm(std::vector<BYTE>& dm) {
    return reinterpret_cast<DEVMODEW*>(dm.data());
}
// The type T decides how many bytes are written, so callers name it or cast. Put<int16_t> at
// dmCopies writes two bytes; a plain literal 4 would be an int, write four and run into
// dmDefaultSource.
template <class T>
void Put(std::vector<BYTE>& dm, size_t offset, T value) {
    // A failed ASSERT_LE returns from this helper only: the write is skipped, the failure is
    // recorded and the calling test carries on.
    ASSERT_LE(offset + sizeof value, dm.size());
    std::memcpy(dm.data() + offset, &value, sizeof value);
}
template <class T>
T Take(const std::vector<BYTE>& dm, size_t offset) {
    // Copying the bytes out avoids alignment and aliasing trouble at odd offsets. Unlike Put there
    // is no bounds check, so the offset plus the size of T must lie inside the buffer.
    T value{};
    std::memcpy(&value, dm.data() + offset, sizeof value);
    return value;
}
void PutText(std::vector<BYTE>& dm, size_t offset, std::u16string_view text) {
    // Only the text's own units are copied, without a terminator. Tests that want one rely on the
    // zeroed buffer or pass a string that contains it; others fill all 32 units to get a field
    // with no terminator.
    std::memcpy(dm.data() + offset, text.data(), text.size() * 2);
}
std::u16string FormName(const std::vector<BYTE>& dm) {
    std::u16string out;
    // The loop ends at the first zero unit or after CCHFORMNAME units, so an unterminated field
    // does not run on into dmLogPixels.
    for (size_t i = 0; i < CCHFORMNAME; ++i) {
        const char16_t c = Take<char16_t>(dm, offsetof(DEVMODEW, dmFormName) + 2 * i);
        if (!c) break;
        out += c;
    }
    return out;
}

// Returns the option text, or the marker "<unchanged>" if the model left the output pointer alone.
// This keeps apart two kinds of success: one with an answer and one where the field's value has no
// option. The text is copied into a std::string, since a later read of the same feature may
// replace the model's own buffer.
std::string Get(CDeviceModel_public& model, std::vector<BYTE>& dm, const char* feature,
                HRESULT expected = S_OK, DWORD size = 0) {
    PCSTR option = "<unchanged>";
    EXPECT_EQ(model.GetOptionFromDevmode(AsDm(dm), size, feature, &option), expected) << feature;
    return option;
}
HRESULT Set(CDeviceModel_public& model, std::vector<BYTE>& dm, const char* feature,
            const char* option, DWORD size = 0) {
    const PRINT_FEATURE_OPTION pair{feature, option};
    // The start value 77 makes it visible that a successful call really sets the result to 0.
    // After a failure the result is not checked.
    DWORD result = 77;
    const HRESULT hr = model.SetOptionInDevmode(AsDm(dm), size, &pair, &result);
    if (hr == S_OK) EXPECT_EQ(result, 0u) << "conflict information is cleared";
    return hr;
}

// --- reading fields ---

struct ReadCase {
    const char* feature;
    size_t offset;
    int width;  // 2 or 4
    // Wide enough for both negative 16-bit values and 32-bit patterns such as 0x80000001; the test
    // casts it down to `width` before storing it.
    int64_t value;
    const char* expected;
};

TEST(PublicModelRead, EachFieldAtItsOffset) {
    // Number fields come back as signed decimal text and choice fields as option names. For
    // DMFields, 0x00010003 is 65536 + 3 = "65539", while 0x80000001 has the top bit set and reads
    // as -2147483648 + 1 = "-2147483647".
    const ReadCase cases[] = {
        {"DMFields", 72, 4, 0x00010003, "65539"},
        {"DMFields", 72, 4, 0x80000001, "-2147483647"},
        {"dmPaperSize", 78, 2, 256, "256"},
        {"PaperLength", 80, 2, 2970, "2970"},
        {"PaperWidth", 82, 2, -5, "-5"},
        {"InputBin", 88, 2, 15, "15"},
        {"AppZoomValue", 84, 2, 100, "100"},
        {"Copies", 86, 2, 32767, "32767"},
        {"ColorMode", 92, 2, 1, "Mono"},
        {"ColorMode", 92, 2, 2, "Color"},
        {"TTOption", 98, 2, 3, "SubDev"},
        {"TTOption", 98, 2, 4, "DownloadOutline"},
        {"ICMMethod", 188, 4, 3, "Driver"},
        {"ICMIntent", 192, 4, 4, "AbsColorIMetric"},
        {"Orientation", 76, 2, 2, "Landscape"},
        {"Duplex", 94, 2, 3, "DuplexShortEdge"},
        {"Collate", 100, 2, 0, "Off"},
        {"Collate", 100, 2, 1, "On"},
        {"PaperType", 196, 2, 258, "258"},
        {"PrintQuality", 90, 2, -4, "-4"},
        {"YResolution", 96, 2, 1200, "1200"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.feature);
        CDeviceModel_public model;
        std::vector<BYTE> dm = MakeDm();
        // Neighbours full of bits show a read of the wrong offset or width.
        std::memset(dm.data() + 72, 0xA5, dm.size() - 72);
        // Exactly the field's width is written, so the 0xA5 bytes stay right behind it. If Copies
        // were read as four bytes, the 0xA5A5 at offset 88 would end up in the number and "32767"
        // would not come back.
        if (c.width == 2)
            Put(dm, c.offset, static_cast<int16_t>(c.value));
        else
            Put(dm, c.offset, static_cast<uint32_t>(c.value));
        EXPECT_EQ(Get(model, dm, c.feature), c.expected);
    }
}

TEST(PublicModelRead, ChoiceComparesTheWholeFieldWidth) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    // dmICMMethod 0x00010003: its low half alone would name "Driver".
    Put<uint32_t>(dm, offsetof(DEVMODEW, dmICMMethod), 0x00010003);
    // Get expects S_OK here, so a value that matches no option counts as a success without an
    // answer, not as an error.
    EXPECT_EQ(Get(model, dm, "ICMMethod"), "<unchanged>");
    // A 16-bit choice ignores the bytes after it.
    Put<int16_t>(dm, offsetof(DEVMODEW, dmDuplex), 2);
    // dmYResolution lies directly behind dmDuplex. A 32-bit little-endian read at dmDuplex would
    // see 0x00010002 = 65538 and find no option, so getting "DuplexLongEdge" shows that two bytes
    // were read.
    Put<int16_t>(dm, offsetof(DEVMODEW, dmYResolution), 1);
    EXPECT_EQ(Get(model, dm, "Duplex"), "DuplexLongEdge");
}

// Callers of GetOptionFromDevmode must preset the output pointer, because S_OK alone does not
// promise an answer. The zeroed DEVMODE has no option for six of these features; Collate is the
// exception, since 0 is its "Off", so it is given 9.
TEST(PublicModelRead, ValueWithoutAnOptionSucceedsAndLeavesTheOutput) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    for (const char* feature :
         {"ColorMode", "TTOption", "ICMMethod", "ICMIntent", "Orientation", "Duplex", "Collate"}) {
        SCOPED_TRACE(feature);
        Put<int16_t>(dm, offsetof(DEVMODEW, dmCollate), 9);  // Collate: 9 has no name
        EXPECT_EQ(Get(model, dm, feature), "<unchanged>");
    }
}

TEST(PublicModelRead, FormNameUpToItsTerminatorOrItsEnd) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    PutText(dm, offsetof(DEVMODEW, dmFormName), u"Letter");
    EXPECT_EQ(Get(model, dm, "dmFormName"), "Letter");
    // 32 units without a terminator: all of them, nothing of dmLogPixels after.
    PutText(dm, offsetof(DEVMODEW, dmFormName), std::u16string(32, u'\u00e9'));
    // The 'Z' would show up as a 33rd character if the read went past the field.
    Put<WORD>(dm, offsetof(DEVMODEW, dmLogPixels), 'Z');
    std::string expected;
    // U+00E9 takes two bytes in UTF-8, so 32 units of the field become 64 bytes of narrow text.
    // The limit on reading counts units of the field, not bytes of the answer.
    for (int i = 0; i < 32; ++i) expected += "\xc3\xa9";
    EXPECT_EQ(Get(model, dm, "dmFormName"), expected);
    // A lone surrogate cannot become narrow text.
    PutText(dm, offsetof(DEVMODEW, dmFormName), std::u16string(u"A\xD800", 3));
    // The string above is given with length 3 so that its own terminator is stored as well.
    // Without it, the units left from the previous step would still follow the surrogate.
    EXPECT_EQ(Get(model, dm, "dmFormName", E_FAIL), "<unchanged>");
}

// The model owns the returned text. Reading AppZoomValue twice must not disturb the pointer handed
// out for Copies, so each feature needs storage of its own rather than one shared buffer.
TEST(PublicModelRead, AnswersStayUntilTheSameFeatureIsReadAgain) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    Put<int16_t>(dm, offsetof(DEVMODEW, dmCopies), 3);
    Put<int16_t>(dm, offsetof(DEVMODEW, dmScale), 50);
    PCSTR copies = nullptr;
    PCSTR scale = nullptr;
    ASSERT_EQ(model.GetOptionFromDevmode(AsDm(dm), 0, "Copies", &copies), S_OK);
    ASSERT_EQ(model.GetOptionFromDevmode(AsDm(dm), 0, "AppZoomValue", &scale), S_OK);
    Put<int16_t>(dm, offsetof(DEVMODEW, dmScale), 75);
    // From here on the earlier AppZoomValue pointer must not be used; this call overwrites `scale`
    // with the new answer.
    ASSERT_EQ(model.GetOptionFromDevmode(AsDm(dm), 0, "AppZoomValue", &scale), S_OK);
    EXPECT_STREQ(copies, "3");
    EXPECT_STREQ(scale, "75");
}

// A DEVMODE passed in the call wins over the stored one, and a null one falls back to the stored
// one. With neither, the answer is E_INVALIDARG.
TEST(PublicModelRead, StoredOrGivenDevmode) {
    CDeviceModel_public model;
    PCSTR option = nullptr;
    EXPECT_EQ(model.GetOption("Copies", &option), E_INVALIDARG);
    EXPECT_EQ(model.GetOptionFromDevmode(nullptr, 0, "Copies", &option), E_INVALIDARG);

    std::vector<BYTE> stored = MakeDm();
    std::vector<BYTE> given = MakeDm();
    Put<int16_t>(stored, offsetof(DEVMODEW, dmCopies), 2);
    Put<int16_t>(given, offsetof(DEVMODEW, dmCopies), 5);
    model.SetPublicDevmode(AsDm(stored));
    ASSERT_EQ(model.GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "2");
    // Reading from the given DEVMODE yields 5 although the stored one holds 2.
    EXPECT_EQ(Get(model, given, "Copies"), "5");
    // A size given with no DEVMODE does not bound the stored one.
    ASSERT_EQ(model.GetOptionFromDevmode(nullptr, 10, "Copies", &option), S_OK);
    // Ten bytes would end long before dmCopies at offset 86, so this success shows that the size
    // was ignored together with the null pointer.
    EXPECT_STREQ(option, "2");
    // Passing null takes the model back to having no stored DEVMODE. A caller can do this before
    // freeing the buffer, which the model does not copy.
    model.SetPublicDevmode(nullptr);
    EXPECT_EQ(model.GetOption("Copies", &option), E_INVALIDARG);
}

// The two error codes carry different meanings: E_FAIL for a feature name the table does not have,
// the empty name included, and E_INVALIDARG for a null feature or output pointer.
TEST(PublicModelRead, UnknownFeaturesAndMissingArguments) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    EXPECT_EQ(Get(model, dm, "collate", E_FAIL), "<unchanged>");  // names are case-sensitive
    EXPECT_EQ(Get(model, dm, "PageSize", E_FAIL), "<unchanged>");
    EXPECT_EQ(Get(model, dm, "", E_FAIL), "<unchanged>");
    EXPECT_EQ(model.GetOptionFromDevmode(AsDm(dm), 0, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(model.GetOptionFromDevmode(AsDm(dm), 0, "Copies", nullptr), E_INVALIDARG);
    PCSTR option = nullptr;
    EXPECT_EQ(model.GetOptionFromDevmode(AsDm(dm), 0, nullptr, &option), E_INVALIDARG);
}

// --- the extent of the DEVMODE ---

struct ExtentCase {
    WORD dmSize;
    // A given size can only shrink the extent set by dmSize: 220 with 198 ends at 198.
    DWORD givenSize;  // 0: none
    // The features whose whole field lies inside the extent. For the others both reading and
    // writing must fail with E_FAIL.
    std::vector<const char*> readable;
};

// A field is usable only if its offset plus its width does not pass the extent. The same rule has
// to hold for GetOptionFromDevmode and SetOptionInDevmode, so each row tries both on each feature.
TEST(PublicModelExtent, FieldsOutsideTheDevmodeAreNeitherReadNorWritten) {
    const std::vector<const char*> all(PublicPseudoFeatureNames().begin(),
                                       PublicPseudoFeatureNames().end());
    // The features whose fields end at offset 102 or before, where dmFormName begins. dmFormName
    // takes 64 bytes, so it needs an extent of 166.
    const std::vector<const char*> upToCollate = {
        "DMFields",     "dmPaperSize", "PaperLength",  "PaperWidth", "InputBin",
        "AppZoomValue", "Copies",      "ColorMode",    "TTOption",   "Orientation",
        "Duplex",       "Collate",     "PrintQuality", "YResolution"};
    std::vector<const char*> upToFormName = upToCollate;
    upToFormName.push_back("dmFormName");
    std::vector<const char*> upToIntent = upToFormName;
    // dmICMMethod and dmICMIntent take four bytes each, from 188 to 196. PaperType comes next and
    // uses only two bytes of dmMediaType, so it is usable from 198 on, not from 200.
    upToIntent.insert(upToIntent.end(), {"ICMMethod", "ICMIntent"});
    // The small sizes cut at single fields. With 101 only the first byte of dmCollate (100 and
    // 101) is inside, so Collate drops out. With 78, DMFields (72 to 75) and Orientation (76 and
    // 77) fit, and dmPaperSize would start just past the end. With 75 even DMFields lacks its last
    // byte.
    const ExtentCase cases[] = {
        {220, 0, all},
        {156, 0, upToCollate},  // ends inside dmFormName
        {166, 0, upToFormName},
        {188, 0, upToFormName},  // the size before the colour-management fields
        {196, 0, upToIntent},
        {197, 0, upToIntent},  // one byte of dmMediaType is not enough
        {198, 0, all},
        {220, 198, all},
        {220, 197, upToIntent},
        {220, 188, upToFormName},
        {220,
         101,
         {"DMFields", "dmPaperSize", "PaperLength", "PaperWidth", "InputBin", "AppZoomValue",
          "Copies", "ColorMode", "TTOption", "Orientation", "Duplex", "PrintQuality",
          "YResolution"}},
        {220, 78, {"DMFields", "Orientation"}},
        {220, 76, {"DMFields"}},
        {220, 75, {}},
        {220, 69, {}},  // not even dmSize is inside
        {0, 0, {}},
        {70, 0, {}},
        {300, 0, all},  // a larger, newer public part
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dmSize " << c.dmSize << " size " << c.givenSize);
        // Exactly the bytes the DEVMODE claims, or those the caller gives.
        const size_t bytes =
            std::max<size_t>(c.givenSize ? c.givenSize : c.dmSize, offsetof(DEVMODEW, dmFields));
        // The lower limit of 72 above is for rows such as dmSize 0 or given size 69: MakeDm stores
        // dmSize in bytes 68 and 69, so the buffer must reach that far even when the extent does
        // not.
        std::vector<BYTE> dm = MakeDm(c.dmSize, bytes);
        // With 0x01 in all bytes a 16-bit choice field holds 0x0101 = 257, which names no option
        // but still reads with S_OK, and the form name is convertible text. So E_FAIL in the loop
        // below comes from the extent and not from the value.
        for (size_t i = 72; i < dm.size(); ++i) dm[i] = 0x01;
        const std::vector<BYTE> before = dm;
        CDeviceModel_public model;
        for (const char* feature : all) {
            SCOPED_TRACE(feature);
            // The names are compared as text, since the table's pointers and the literals in the
            // rows need not be the same addresses.
            const bool readable =
                std::find_if(c.readable.begin(), c.readable.end(), [&](const char* n) {
                    return std::strcmp(n, feature) == 0;
                }) != c.readable.end();
            PCSTR option = "<unchanged>";
            EXPECT_EQ(model.GetOptionFromDevmode(AsDm(dm), c.givenSize, feature, &option),
                      readable ? S_OK : E_FAIL);
            if (!readable) EXPECT_STREQ(option, "<unchanged>");
            // "1" is a valid number for the number fields. For choice features it names no option,
            // which succeeds without writing as long as the field is inside the extent. ColorMode
            // gets a real option name so that a choice is actually stored too.
            PCSTR write = "1";
            if (std::strcmp(feature, "dmFormName") == 0) write = "X";
            if (std::strcmp(feature, "ColorMode") == 0) write = "Color";
            EXPECT_EQ(Set(model, dm, feature, write, c.givenSize), readable ? S_OK : E_FAIL);
        }
        // Nothing beyond the extent was touched.
        const size_t extent = c.givenSize && c.givenSize < c.dmSize ? c.givenSize : c.dmSize;
        // This loop has bytes to compare only when the extent is below 72, for example bytes 69 to
        // 71 for a given size of 69. In the other rows the vector ends exactly at the extent, and
        // a stray access would leave the buffer.
        for (size_t i = extent; i < dm.size(); ++i) ASSERT_EQ(dm[i], before[i]) << "byte " << i;
    }
}

// --- writing fields ---

TEST(PublicModelWrite, ChoiceValuesWithTheFieldsWidth) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    // Starting from 0xFF shows how wide a write is, because the bytes it misses stay set.
    std::memset(dm.data() + 72, 0xFF, dm.size() - 72);
    ASSERT_EQ(Set(model, dm, "ICMIntent", "AbsColorIMetric"), S_OK);
    // A write of only two bytes would leave 0xFFFF0004 here instead of 4.
    EXPECT_EQ(Take<uint32_t>(dm, offsetof(DEVMODEW, dmICMIntent)), 4u);
    ASSERT_EQ(Set(model, dm, "TTOption", "Download"), S_OK);
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmTTOption)), 2);
    ASSERT_EQ(Set(model, dm, "Collate", "Off"), S_OK);
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmCollate)), 0);
    // The neighbours keep their bytes.
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmYResolution)), -1);
    // These fields lie right beside the written ones: dmYResolution before dmTTOption, dmMediaType
    // after dmICMIntent and dmFormName after dmCollate. A write that is too wide or misplaced
    // would change one of them.
    EXPECT_EQ(Take<uint32_t>(dm, offsetof(DEVMODEW, dmMediaType)), 0xFFFFFFFFu);
    EXPECT_EQ(Take<char16_t>(dm, offsetof(DEVMODEW, dmFormName)), 0xFFFF);
}

// An option name the table does not have is ignored with S_OK, so a caller cannot tell from the
// return value whether anything was stored. Number and text features are stricter and answer
// E_FAIL for text they cannot take.
TEST(PublicModelWrite, UnknownOptionNameWritesNothingAndSucceeds) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    Put<int16_t>(dm, offsetof(DEVMODEW, dmOrientation), 2);
    const std::vector<BYTE> before = dm;
    EXPECT_EQ(Set(model, dm, "Orientation", "Sideways"), S_OK);
    // Option names are case-sensitive, as feature names are; "portrait" is just another unknown
    // name.
    EXPECT_EQ(Set(model, dm, "Orientation", "portrait"), S_OK);
    EXPECT_EQ(dm, before);
}

TEST(PublicModelWrite, EveryChoiceOptionRoundTrips) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    for (PCSTR feature : PublicPseudoFeatureNames()) {
        const PCSTR* names = nullptr;
        DWORD count = 0;
        // EnumOptions fails for number and text features, which have no list, so only choice
        // features are tried.
        if (model.EnumOptions(feature, &names, &count) != S_OK) continue;
        for (DWORD i = 0; i < count; ++i) {
            SCOPED_TRACE(std::string(feature) + " " + names[i]);
            // The loop goes on using `names` after these calls, so the list from EnumOptions must
            // stay valid while options are set and read.
            ASSERT_EQ(Set(model, dm, feature, names[i]), S_OK);
            EXPECT_EQ(Get(model, dm, feature), names[i]);
        }
    }
}

struct NumberCase {
    const char* feature;
    const char* text;
    bool accepted;
    // The expected field value, with DMFields given as its unsigned 32-bit pattern. In refused
    // rows the 0 only fills the place and is not looked at.
    int64_t stored;
};

// The whole text must be a number: an optional single sign, then decimal digits up to the end,
// with no spaces. Out-of-range values are refused rather than wrapped or clamped.
TEST(PublicModelWrite, NumbersMustBeWholeDecimalsInTheFieldsRange) {
    // The 16-bit fields take -32768 to 32767. DMFields takes both the signed and the unsigned
    // 32-bit range, so "-2147483648" is stored as 0x80000000 and "4294967295" as 0xFFFFFFFF, while
    // one step further on either side is refused.
    const NumberCase cases[] = {
        {"Copies", "12", true, 12},
        {"Copies", "+7", true, 7},
        {"Copies", "-5", true, -5},
        {"Copies", "0", true, 0},
        {"Copies", "007", true, 7},
        {"Copies", "32767", true, 32767},
        {"Copies", "-32768", true, -32768},
        {"Copies", "32768", false, 0},
        {"Copies", "-32769", false, 0},
        {"Copies", "99999999999999999999999", false, 0},
        {"Copies", "", false, 0},
        {"Copies", "+", false, 0},
        {"Copies", "-", false, 0},
        {"Copies", "+-3", false, 0},
        {"Copies", "abc", false, 0},
        {"Copies", "12abc", false, 0},
        {"Copies", " 12", false, 0},
        {"Copies", "12 ", false, 0},
        {"Copies", "0x10", false, 0},
        {"Copies", "1.5", false, 0},
        // The non-number default of dmPaperSize must not turn the field into 0.
        {"dmPaperSize", "A4", false, 0},
        {"PaperType", "None", false, 0},
        {"InputBin", "Auto", false, 0},
        {"PaperType", "-1", true, -1},
        {"DMFields", "-2147483648", true, INT64_C(0x80000000)},
        {"DMFields", "4294967295", true, INT64_C(0xFFFFFFFF)},
        {"DMFields", "65539", true, 65539},
        {"DMFields", "4294967296", false, 0},
        {"DMFields", "-2147483649", false, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " \"" + c.text + "\"");
        CDeviceModel_public model;
        std::vector<BYTE> dm = MakeDm();
        std::memset(dm.data() + 72, 0x5A, dm.size() - 72);
        const std::vector<BYTE> before = dm;
        const HRESULT hr = Set(model, dm, c.feature, c.text);
        // A refused text must leave the entire buffer as it was. "12abc" may not store its leading
        // 12, nor "A4" a 0; the 0x5A filling would show either.
        if (!c.accepted) {
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(dm, before);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        if (std::strcmp(c.feature, "DMFields") == 0) {
            EXPECT_EQ(Take<uint32_t>(dm, 72), static_cast<uint32_t>(c.stored));
        } else {
            // Among the accepted rows for 16-bit fields only Copies and PaperType occur, so two
            // offsets are enough. An accepted row for another feature needs its own offset here.
            const size_t offset = std::strcmp(c.feature, "Copies") == 0 ? 86 : 196;
            EXPECT_EQ(Take<int16_t>(dm, offset), static_cast<int16_t>(c.stored));
            // Only the two bytes of the field; for "PaperType" the upper half
            // of dmMediaType stays as it was.
            EXPECT_EQ(dm[offset + 2], 0x5A);
        }
    }
}

TEST(PublicModelWrite, FormNameNeverLeavesItsField) {
    // The field has 32 units and the last is kept for the terminator, so at most 31 units of text
    // are stored; longer text is cut and still succeeds. Thirty letters plus a surrogate pair
    // would need 32 units, so the pair is dropped and 30 remain. Twenty-nine letters plus the pair
    // make exactly 31 and fit.
    struct Case {
        std::string option;
        std::u16string stored;
    } const cases[] = {
        {"Legal", u"Legal"},
        {"", u""},
        {std::string(31, 'B'), std::u16string(31, u'B')},
        {std::string(32, 'C'), std::u16string(31, u'C')},
        {std::string(200, 'D'), std::u16string(31, u'D')},
        // A pair that would straddle the terminator goes as a whole.
        {std::string(30, 'E') + "\xF0\x9F\x98\x80", std::u16string(30, u'E')},
        {std::string(29, 'F') + "\xF0\x9F\x98\x80", std::u16string(29, u'F') + u"\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        CDeviceModel_public model;
        std::vector<BYTE> dm = MakeDm();
        // The old content fills the field without a terminator, so leftovers behind a shorter new
        // name would show up in the loop below.
        PutText(dm, offsetof(DEVMODEW, dmFormName), std::u16string(32, u'x'));
        // dmLogPixels comes straight after the field; its value shows a write of a 33rd unit.
        Put<WORD>(dm, offsetof(DEVMODEW, dmLogPixels), 0xBEEF);
        ASSERT_EQ(Set(model, dm, "dmFormName", c.option.c_str()), S_OK);
        EXPECT_EQ(FormName(dm), c.stored);
        // The terminator and every unit after the text are zero.
        for (size_t i = c.stored.size(); i < CCHFORMNAME; ++i)
            EXPECT_EQ(Take<char16_t>(dm, offsetof(DEVMODEW, dmFormName) + 2 * i), 0) << i;
        EXPECT_EQ(Take<WORD>(dm, offsetof(DEVMODEW, dmLogPixels)), 0xBEEF);
    }
}

TEST(PublicModelWrite, FormNameThatIsNotUtf8IsRefused) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    PutText(dm, offsetof(DEVMODEW, dmFormName), u"A4");
    // The byte 0xFF never occurs in UTF-8. The text is refused as a whole, so the valid beginning
    // "Bad" does not replace the old name.
    EXPECT_EQ(Set(model, dm, "dmFormName", "Bad\xFF"), E_FAIL);
    EXPECT_EQ(FormName(dm), u"A4");
}

TEST(PublicModelWrite, StoredOrGivenDevmodeAndMissingArguments) {
    CDeviceModel_public model;
    const PRINT_FEATURE_OPTION pair{"Copies", "4"};
    DWORD result = 0;
    EXPECT_EQ(model.SetOption(&pair, &result), E_INVALIDARG);
    std::vector<BYTE> stored = MakeDm();
    model.SetPublicDevmode(AsDm(stored));
    // The result pointer is optional: a null one does not stop the write.
    ASSERT_EQ(model.SetOption(&pair, nullptr), S_OK);
    EXPECT_EQ(Take<int16_t>(stored, offsetof(DEVMODEW, dmCopies)), 4);

    std::vector<BYTE> given = MakeDm();
    ASSERT_EQ(Set(model, given, "Copies", "9"), S_OK);
    EXPECT_EQ(Take<int16_t>(given, offsetof(DEVMODEW, dmCopies)), 9);
    // Writing to a given DEVMODE leaves the stored one as it was.
    EXPECT_EQ(Take<int16_t>(stored, offsetof(DEVMODEW, dmCopies)), 4);

    EXPECT_EQ(model.SetOption(nullptr, &result), E_INVALIDARG);
    const PRINT_FEATURE_OPTION noOption{"Copies", nullptr};
    const PRINT_FEATURE_OPTION noFeature{nullptr, "1"};
    // A feature the table does not have is E_FAIL, whereas a null pair, feature or option is
    // E_INVALIDARG, the same split as when reading.
    const PRINT_FEATURE_OPTION unknown{"Staple", "1"};
    EXPECT_EQ(model.SetOption(&noOption, &result), E_INVALIDARG);
    EXPECT_EQ(model.SetOption(&noFeature, &result), E_INVALIDARG);
    EXPECT_EQ(model.SetOption(&unknown, &result), E_FAIL);
}

TEST(PublicModelWrite, SetOptionsWritesOnlyTheFirstPair) {
    CDeviceModel_public model;
    std::vector<BYTE> dm = MakeDm();
    const PRINT_FEATURE_OPTION pairs[] = {{"Copies", "3"}, {"Collate", "Off"}};
    Put<int16_t>(dm, offsetof(DEVMODEW, dmCollate), 1);
    // The value 9 differs from both 0 and 1, so it shows whether a call has set these outputs.
    DWORD written = 9, result = 9;

    // Conflict resolution is offered for one pair only.
    EXPECT_EQ(model.SetOptions(AsDm(dm), 0, TRUE, pairs, 2, &written, &result), E_FAIL);
    EXPECT_EQ(model.SetOptions(AsDm(dm), 0, TRUE, pairs, 0, &written, &result), E_FAIL);
    // The refusal comes before any write: not even the first pair has been stored.
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmCopies)), 0);

    // Without conflict resolution two pairs are accepted, but only Copies is written and `written`
    // says 1. Callers have to look at that count, since S_OK does not mean that all pairs were
    // stored.
    ASSERT_EQ(model.SetOptions(AsDm(dm), 0, FALSE, pairs, 2, &written, &result), S_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmCopies)), 3);
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmCollate)), 1);

    written = 9;
    ASSERT_EQ(model.SetOptions(AsDm(dm), 0, TRUE, &pairs[1], 1, &written, &result), S_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmCollate)), 0);

    // A failing first pair is the answer; nothing counts as written.
    const PRINT_FEATURE_OPTION bad[] = {{"Copies", "many"}, {"Collate", "On"}};
    written = 9;
    EXPECT_EQ(model.SetOptions(AsDm(dm), 0, FALSE, bad, 2, &written, &result), E_FAIL);
    // On failure the count keeps the caller's old value, so it is only meaningful after S_OK.
    EXPECT_EQ(written, 9u);
    EXPECT_EQ(model.SetOptions(AsDm(dm), 0, FALSE, nullptr, 1, &written, &result), E_INVALIDARG);
    // An empty list gives E_INVALIDARG here, but E_FAIL in the call above with TRUE, where a count
    // other than one is turned down as such.
    EXPECT_EQ(model.SetOptions(AsDm(dm), 0, FALSE, pairs, 0, &written, &result), E_INVALIDARG);
    // Bounded by the size given, as SetOptionInDevmode is.
    EXPECT_EQ(model.SetOptions(AsDm(dm), 80, FALSE, pairs, 1, &written, &result), E_FAIL);
}

// --- listing and attributes ---

TEST(PublicModelEnum, FeaturesInTableOrderAndChoiceOptions) {
    CDeviceModel_public model;
    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model.EnumFeatures(&names, &count), S_OK);
    // The order is part of the check: a feature added to or moved in the table must be added or
    // moved here too.
    const std::vector<std::string> expected = {
        "DMFields",     "dmPaperSize", "PaperLength", "PaperWidth", "dmFormName",   "InputBin",
        "AppZoomValue", "Copies",      "ColorMode",   "TTOption",   "ICMMethod",    "ICMIntent",
        "Orientation",  "Duplex",      "Collate",     "PaperType",  "PrintQuality", "YResolution"};
    EXPECT_EQ(std::vector<std::string>(names, names + count), expected);
    EXPECT_EQ(model.EnumFeatures(nullptr, &count), E_INVALIDARG);

    struct Case {
        const char* feature;
        std::vector<std::string> options;
    } const cases[] = {
        {"ColorMode", {"Mono", "Color"}},
        {"TTOption", {"Bitmap", "SubDev", "Download", "DownloadOutline"}},
        {"ICMMethod", {"None", "System", "Driver", "Device"}},
        {"ICMIntent", {"Saturate", "Contrast", "ColorIMetric", "AbsColorIMetric"}},
        {"Orientation", {"Portrait", "Landscape"}},
        {"Duplex", {"None", "DuplexLongEdge", "DuplexShortEdge"}},
        {"Collate", {"On", "Off"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(model.EnumOptions(c.feature, &names, &count), S_OK) << c.feature;
        EXPECT_EQ(std::vector<std::string>(names, names + count), c.options);
    }
    for (const char* feature : {"Copies", "dmFormName", "DMFields", "Unknown"}) {
        // A non-null pointer and a count of 5 go in so that the test sees both being cleared on
        // failure. The pointer is only a marker and is never read through.
        names = reinterpret_cast<const PCSTR*>(&count);
        count = 5;
        EXPECT_EQ(model.EnumOptions(feature, &names, &count), E_FAIL) << feature;
        EXPECT_EQ(names, nullptr);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_TRUE(IsPublicPseudoFeature("Duplex"));
    EXPECT_FALSE(IsPublicPseudoFeature("duplex"));
}

std::u16string WideAnswer(const BYTE* data, DWORD size) {
    // `size` is in bytes and includes the terminator, so 20 bytes are 10 units and 9 characters.
    // It must be at least 2, or the subtraction would wrap around.
    return std::u16string(reinterpret_cast<const char16_t*>(data), size / 2 - 1);
}

TEST(PublicModelAttributes, FeatureAttributes) {
    CDeviceModel_public model;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(model.GetFeatureAttribute("ICMIntent", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(type, DWORD{kADT_UNICODE});
    // Nine letters and a terminator make 10 units of two bytes each.
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(WideAnswer(data, size), u"ICMIntent");
    EXPECT_EQ(reinterpret_cast<const char16_t*>(data)[9], 0);
    // Display names are kept while the model lives.
    const BYTE* first = data;
    ASSERT_EQ(model.GetFeatureAttribute("Copies", "DisplayName", &type, &data, &size), S_OK);
    // The first answer is still readable after a second display name was asked for, so the two
    // cannot share one buffer.
    EXPECT_EQ(WideAnswer(first, 20), u"ICMIntent");

    // The defaults as callers know them, crossed lengths and non-numbers included.
    struct Default {
        const char* feature;
        const char* text;
    } const defaults[] = {
        {"DMFields", "0"},           {"dmPaperSize", "A4"},   {"PaperLength", "210"},
        {"PaperWidth", "297"},       {"dmFormName", "A4"},    {"InputBin", "Auto"},
        {"AppZoomValue", "100"},     {"Copies", "1"},         {"ColorMode", "Color"},
        {"TTOption", "SubDev"},      {"ICMMethod", "None"},   {"ICMIntent", "Contrast"},
        {"Orientation", "Portrait"}, {"Duplex", "None"},      {"Collate", "On"},
        {"PaperType", "None"},       {"PrintQuality", "600"}, {"YResolution", "600"},
    };
    // A default is informative text and not necessarily something that can be written back:
    // SetOptionInDevmode refuses "A4" for dmPaperSize, "Auto" for InputBin and "None" for
    // PaperType, because those fields take numbers.
    for (const Default& d : defaults) {
        ASSERT_EQ(model.GetFeatureAttribute(d.feature, "DefaultOption", &type, &data, &size), S_OK)
            << d.feature;
        EXPECT_EQ(type, DWORD{kADT_ASCII});
        EXPECT_STREQ(reinterpret_cast<const char*>(data), d.text);
        // The size counts the terminator, so "A4" is answered with 3 bytes.
        EXPECT_EQ(size, std::strlen(d.text) + 1);
    }

    ASSERT_EQ(model.GetFeatureAttribute("Duplex", "OpenGroupType", &type, &data, &size), S_OK);
    EXPECT_EQ(type, DWORD{kADT_ASCII});
    // This answer is two zero bytes, and the size counts both of them, unlike the text length plus
    // one used for DefaultOption.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 0);

    // The codes are the other way round from reading options: an unknown attribute gives E_FAIL
    // and an unknown feature E_INVALIDARG.
    EXPECT_EQ(model.GetFeatureAttribute("Duplex", "PaperDimension", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model.GetFeatureAttribute("Staple", "DisplayName", &type, &data, &size),
              E_INVALIDARG);
    EXPECT_EQ(model.GetFeatureAttribute(nullptr, "DisplayName", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model.GetFeatureAttribute("Duplex", nullptr, &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model.GetFeatureAttribute("Duplex", "DisplayName", nullptr, &data, &size),
              E_INVALIDARG);
    EXPECT_EQ(model.GetFeatureAttribute("Duplex", "DisplayName", &type, nullptr, &size),
              E_INVALIDARG);
    EXPECT_EQ(model.GetFeatureAttribute("Duplex", "DisplayName", &type, &data, nullptr),
              E_INVALIDARG);
}

TEST(PublicModelAttributes, OptionDisplayNamesOfChoiceOptionsOnly) {
    CDeviceModel_public model;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    ASSERT_EQ(
        model.GetOptionAttribute("Duplex", "DuplexLongEdge", "DisplayName", &type, &data, &size),
        S_OK);
    EXPECT_EQ(type, DWORD{kADT_UNICODE});
    // Fourteen letters and the terminator make 15 units, or 30 bytes.
    EXPECT_EQ(size, 30u);
    EXPECT_EQ(WideAnswer(data, size), u"DuplexLongEdge");

    // All refusals here give E_INVALIDARG, even the attribute "DefaultOption", which options do
    // not have; GetFeatureAttribute answers E_FAIL to an attribute it does not know.
    struct Case {
        const char* feature;
        const char* option;
        const char* attribute;
    } const refused[] = {
        {"Duplex", "Sideways", "DisplayName"}, {"Duplex", "None", "DefaultOption"},
        {"Copies", "1", "DisplayName"},        {"Staple", "On", "DisplayName"},
        {nullptr, "None", "DisplayName"},      {"Duplex", nullptr, "DisplayName"},
        {"Duplex", "None", nullptr},
    };
    for (const Case& c : refused)
        EXPECT_EQ(model.GetOptionAttribute(c.feature, c.option, c.attribute, &type, &data, &size),
                  E_INVALIDARG)
            << (c.feature ? c.feature : "null") << " " << (c.option ? c.option : "null");
    EXPECT_EQ(model.GetOptionAttribute("Duplex", "None", "DisplayName", &type, &data, nullptr),
              E_INVALIDARG);
}

// --- saved settings sets ---

class PublicModelFavorites : public storetest::StoreTest {};

TEST_F(PublicModelFavorites, OptionsRoundTripThroughTheUsersSet) {
    std::vector<BYTE> dm = MakeDm();
    CDeviceModel_public model(AsDm(dm));
    Put<int16_t>(dm, offsetof(DEVMODEW, dmCopies), 4);
    Put<int16_t>(dm, offsetof(DEVMODEW, dmOrientation), 2);
    Put<uint32_t>(dm, offsetof(DEVMODEW, dmICMIntent), 3);
    PutText(dm, offsetof(DEVMODEW, dmFormName), u"Letter");
    Put<int16_t>(dm, offsetof(DEVMODEW, dmDuplex), 7);  // no option: not saved

    // Saving takes the values from the stored DEVMODE, here the one passed to the constructor, and
    // stores them as the same option texts that reading gives.
    model.SaveOptionsToFavorite(printer_, u"Office");
    const std::u16string subKey = MakeFavoriteSubKeyName(u"Office");
    EXPECT_EQ(UserString(subKey, u"Copies"), "4");
    EXPECT_EQ(UserString(subKey, u"Orientation"), "Landscape");
    EXPECT_EQ(UserString(subKey, u"ICMIntent"), "ColorIMetric");
    EXPECT_EQ(UserString(subKey, u"dmFormName"), "Letter");
    // A value without an option reads as a success with no answer, and such a feature gets no
    // entry in the set.
    EXPECT_EQ(UserString(subKey, u"Duplex"), "<none>");
    // The set is one the favorites list knows.
    CFavoriteRegInfo favorites(printer_);
    ASSERT_TRUE(favorites.ReadNames());
    EXPECT_EQ(favorites.Names(), std::vector<std::u16string>{u"Office"});

    std::vector<BYTE> fresh = MakeDm();
    // The model now works on the zeroed DEVMODE, so values found there after loading can only have
    // come from the saved set.
    model.SetPublicDevmode(AsDm(fresh));
    model.LoadOptionsFromFavorite(printer_, u"Office");
    EXPECT_EQ(Take<int16_t>(fresh, offsetof(DEVMODEW, dmCopies)), 4);
    EXPECT_EQ(Take<int16_t>(fresh, offsetof(DEVMODEW, dmOrientation)), 2);
    EXPECT_EQ(Take<uint32_t>(fresh, offsetof(DEVMODEW, dmICMIntent)), 3u);
    EXPECT_EQ(FormName(fresh), u"Letter");
    // Duplex has no entry in the set, so loading leaves the field at its 0.
    EXPECT_EQ(Take<int16_t>(fresh, offsetof(DEVMODEW, dmDuplex)), 0);
}

TEST_F(PublicModelFavorites, ShortDevmodeKeepsToItsFields) {
    std::vector<BYTE> full = MakeDm();
    Put<uint32_t>(full, offsetof(DEVMODEW, dmICMMethod), 2);
    Put<int16_t>(full, offsetof(DEVMODEW, dmCopies), 6);
    CDeviceModel_public model(AsDm(full));
    // The set is saved from a full DEVMODE, so loading it into the short one below meets a feature
    // whose field, at offset 188, lies outside the 156 bytes.
    model.SaveOptionsToFavorite(printer_, u"S");

    // Exactly 156 bytes: a write to the colour-management fields would be seen.
    std::vector<BYTE> old = MakeDm(156);
    model.SetPublicDevmode(AsDm(old));
    model.SaveOptionsToFavorite(printer_, u"Old");
    EXPECT_EQ(UserString(MakeFavoriteSubKeyName(u"Old"), u"ICMMethod"), "<none>");
    // Copies is a number, so the zeroed field is saved as "0"; ICMMethod has no entry because its
    // field is outside the extent.
    EXPECT_EQ(UserString(MakeFavoriteSubKeyName(u"Old"), u"Copies"), "0");
    model.LoadOptionsFromFavorite(printer_, u"S");
    EXPECT_EQ(Take<int16_t>(old, offsetof(DEVMODEW, dmCopies)), 6);
}

TEST_F(PublicModelFavorites, NothingWithoutPrinterOrSetName) {
    std::vector<BYTE> dm = MakeDm();
    Put<int16_t>(dm, offsetof(DEVMODEW, dmCopies), 4);
    CDeviceModel_public model(AsDm(dm));
    // These calls return nothing, so only the list of sets can show that they saved nothing.
    model.SaveOptionsToFavorite(nullptr, u"Office");
    model.SaveOptionsToFavorite(printer_, u"");
    model.SaveOptionsToFavorite(printer_, nullptr);
    CFavoriteRegInfo favorites(printer_);
    favorites.ReadNames();
    EXPECT_TRUE(favorites.Names().empty());

    model.SaveOptionsToFavorite(printer_, u"Office");
    // The set holds 4 and the DEVMODE now 1, so a load that wrongly went through would bring the 4
    // back. "Other" was never saved.
    Put<int16_t>(dm, offsetof(DEVMODEW, dmCopies), 1);
    model.LoadOptionsFromFavorite(nullptr, u"Office");
    model.LoadOptionsFromFavorite(printer_, u"");
    model.LoadOptionsFromFavorite(printer_, u"Other");
    EXPECT_EQ(Take<int16_t>(dm, offsetof(DEVMODEW, dmCopies)), 1);
}

}  // namespace
}  // namespace Qzpf
