// The image-type preview for tables of settings: the key each family's rule
// makes from the current options and the bitmap the key names, for the
// PostScript family and the printer languages.
#include "config/options/image_type_preview.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/core/prop_sheet.h"
#include "framework/model/testing/fake_data_mgr.h"

namespace qztest {
namespace {

using PreviewSettings = std::map<std::string, std::string>;

// One row of settings with the key and bitmap expected from them. Features a row leaves out are
// simply absent from the fake's options.
struct PreviewCase {
    const char* name;
    PreviewSettings settings;
    int key;  // -1: no family, no picture
    int id;
};

// Checks each row by two routes: directly on the tables, and through a control built on the same
// data. The second route also covers the control's own choice of table from "PDLKind".
void CheckPreviewCases(const PreviewCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PreviewCase& c = cases[i];
        // A new fake for each row, so no setting carries over from the row before.
        FakeDataMgr data;
        data.options = c.settings;
        // Picks the table as the control's constructor does. The count test comes first because
        // at() throws for a row that has no "PDLKind".
        Qzpf::CImageTypePreviewTables tables(c.settings.count("PDLKind") &&
                                             c.settings.at("PDLKind") == "PS");
        // No row expects -7, so a ComputeKey that returned true without writing the key would fail
        // the comparison below.
        int key = -7;
        const bool known = tables.ComputeKey(&data, key);
        // A false result is mapped to -1, the mark the rows use for a PDL without a preview.
        EXPECT_EQ(known ? key : -1, c.key) << c.name;
        // BitmapId computes the key again for itself, so this checks the whole path and not just
        // the lookup of the key above.
        EXPECT_EQ(tables.BitmapId(&data), c.id) << c.name;
        // The control made on the same settings shows the same picture.
        Qzpf::CSystemUIInfo owner{Qzpf::kUIKindDocument, nullptr, nullptr, nullptr};
        // The dialog window is null; the test asks the control only for its bitmap id.
        Qzpf::CBitmapCtrl_ImageTypePreview control(&owner, &data, nullptr,
                                                   "BMP_T009_ImageTypePreview");
        EXPECT_EQ(control.GetBitmapId(), c.id) << c.name;
    }
}

// The rows walk each branch of ComputeKey. Photo at high speed gives 1 | 8 | 128 = 137 in both
// families, yet names 59032 for PS and 59066 for PCL, which shows that the column matters as well
// as the key. The CMS row carries CAD and HighQuality too and still gives 512 | 128 = 640, so
// neither leaks into the key. The same adjustment under PS is ignored and leaves 3 | 128 = 131.
TEST(ImageTypePreview, KeysAndPicturesOfBothFamilies) {
    const PreviewCase cases[] = {
        {"grey, high resolution, PS",
         {{"PDLKind", "PS"}, {"OutputColor", "Gray"}, {"ImageQuality", "HighResolution"}},
         2,
         59030},
        {"grey, high resolution, PCL",
         {{"PDLKind", "PCL"}, {"OutputColor", "Gray"}, {"ImageQuality", "HighResolution"}},
         2,
         59030},
        {"grey, half speed",
         {{"PDLKind", "ZLT"}, {"OutputColor", "Gray"}, {"ImageQuality", "HalfSpeed"}},
         4,
         59031},
        {"PS expert saturation high quality",
         {{"PDLKind", "PS"},
          {"OutputColor", "Auto"},
          {"GraphicsMode", "Expert"},
          {"RGBColorCorrection", "Saturation"},
          {"ImageQuality", "HighQuality"}},
         203,
         59049},
        {"PS general photo high speed",
         {{"PDLKind", "PS"},
          {"OutputColor", "Auto"},
          {"GraphicsMode", "General"},
          {"ImageType", "Photo"},
          {"ImageQuality", "HighSpeed"}},
         137,
         59032},
        {"PCL photo high speed: the other column",
         {{"PDLKind", "PCL"},
          {"OutputColor", "Auto"},
          {"ImageType", "Photo"},
          {"ImageQuality", "HighSpeed"}},
         137,
         59066},
        {"RXPL POP high resolution",
         {{"PDLKind", "RXPL"},
          {"OutputColor", "Auto"},
          {"ImageType", "POP"},
          {"ImageQuality", "HighResolution"}},
         170,
         59071},
        {"printer language, CMS adjustment drops the quality",
         {{"PDLKind", "ZLT"},
          {"OutputColor", "Auto"},
          {"ImageAdjustmentMode", "CMSAdjustment"},
          {"ImageType", "CAD"},
          {"ImageQuality", "HighQuality"}},
         640,
         59053},
        {"ICM adjustment",
         {{"PDLKind", "PCL"}, {"OutputColor", "Auto"}, {"ImageAdjustmentMode", "ICMAdjustment"}},
         384,
         59054},
        {"complementary conversion",
         {{"PDLKind", "PCL"},
          {"OutputColor", "Auto"},
          {"ImageAdjustmentMode", "ComplementaryColorConversion"}},
         896,
         59055},
        {"PS ignores the adjustment mode",
         {{"PDLKind", "PS"},
          {"OutputColor", "Auto"},
          {"ImageAdjustmentMode", "CMSAdjustment"},
          {"ImageQuality", "HighQuality"}},
         131,
         59028},
        {"a colour option named Color counts as grey",
         {{"PDLKind", "PCL"}, {"OutputColor", "Color"}, {"ImageType", "Photo"}},
         0,
         59029},
        {"nothing readable but the PDL", {{"PDLKind", "PS"}}, 0, 59029},
        {"PS expert absolute colorimetric",
         {{"PDLKind", "PS"},
          {"OutputColor", "Auto"},
          {"GraphicsMode", "Expert"},
          {"RGBColorCorrection", "AbsoluteColorimetric"},
          {"ImageQuality", "HighQuality"}},
         219,
         59052},
        {"PS expert with a web key",
         {{"PDLKind", "PS"},
          {"OutputColor", "Auto"},
          {"GraphicsMode", "Expert"},
          {"ImageQuality", "HighResolution"},
          {"RGBColorCorrection", "RelativeColorimetric"}},
         210,
         59033},
        {"unknown PDL", {{"PDLKind", "XPS"}, {"OutputColor", "Gray"}}, -1, 0},
        {"no PDL", {{"OutputColor", "Gray"}}, -1, 0},
    };
    CheckPreviewCases(cases, std::size(cases));
}

// Reads both families' tables back in full for the colour groups, then probes keys around and
// between them that must have no picture.
TEST(ImageTypePreview, EveryColorGroupHasItsFivePictures) {
    // Column by column: the rows of the table, read back through BitmapFor.
    struct PreviewRow {
        int base;
        int ps[3];
        int other[3];
    };
    // A separate copy of the expected ids, so a change to the table in the code must be repeated
    // here or the test fails.
    const PreviewRow rows[] = {
        {128, {59026, 59027, 59028}, {59063, 59065, 59064}},
        {136, {59032, 59033, 59034}, {59066, 59068, 59067}},
        {144, {59035, 59036, 59037}, {59072, 59074, 59073}},
        {152, {59038, 59039, 59040}, {59078, 59080, 59079}},
        {160, {59041, 59042, 59043}, {59075, 59077, 59076}},
        {168, {59044, 59045, 59046}, {59069, 59071, 59070}},
        {192, {59038, 59039, 59040}, {59078, 59080, 59079}},
        {200, {59047, 59048, 59049}, {59047, 59048, 59049}},
        {208, {59032, 59033, 59034}, {59066, 59068, 59067}},
        {216, {59050, 59051, 59052}, {59050, 59051, 59052}},
    };
    // The objects can be const because BitmapFor is the only method called on them.
    const Qzpf::CImageTypePreviewTables ps(true), other(false);
    for (const PreviewRow& row : rows) {
        const int offsets[5] = {0, 1, 2, 3, 4};
        // Maps an offset to its picture: 0 and 1 share the first, 2 has the second, 3 and 4 share
        // the third. For base 192, offset 4 is key 196 and expects 59040 for PS and 59079 for the
        // others.
        const int column[5] = {0, 0, 1, 2, 2};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(ps.BitmapFor(row.base + offsets[i]), row.ps[column[i]]) << row.base + i;
            EXPECT_EQ(other.BitmapFor(row.base + offsets[i]), row.other[column[i]]) << row.base + i;
        }
        // Groups start at least 8 apart and fill five keys, so base + 5 always falls in a gap.
        EXPECT_EQ(ps.BitmapFor(row.base + 5), 0) << row.base;
    }
    // Quality 0, which is also what an unknown quality gives, shares the high-speed picture in the
    // grey range.
    for (int key : {0, 1}) EXPECT_EQ(other.BitmapFor(key), 59029);
    // These sit just past the grey keys (5), just below the first group (127), in the unused steps
    // between 168 and 192 (176, 184) and after the last group (224). 256, 512 and 768 are the
    // adjustment values without the 128 that ComputeKey adds, so they must not match by
    // themselves.
    for (int key : {5, 127, 176, 184, 224, 256, 512, 768, 1024, -1}) {
        EXPECT_EQ(ps.BitmapFor(key), 0) << key;
        EXPECT_EQ(other.BitmapFor(key), 0) << key;
    }
}

// Option values do not depend on the family, so one table object is enough here. The expected
// zeros cover two situations: names listed with 0, such as "Gray", and the last two entries, which
// are not listed at all.
TEST(ImageTypePreview, OptionValuesAreOneTableForAllFeatures) {
    Qzpf::CImageTypePreviewTables tables(false);
    const std::pair<const char*, int> values[] = {
        {"Gray", 0},
        {"Auto", 128},
        {"Standard", 0},
        {"Photo", 8},
        {"Presentation", 16},
        {"Web", 24},
        {"CAD", 32},
        {"POP", 40},
        {"HighSpeed", 1},
        {"HighQuality", 3},
        {"HighResolution", 2},
        {"HalfSpeed", 4},
        {"General", 0},
        {"Expert", 64},
        {"Perceptual", 0},
        {"Saturation", 8},
        {"RelativeColorimetric", 16},
        {"AbsoluteColorimetric", 24},
        {"Recommended", 0},
        {"ICMAdjustment", 256},
        {"CMSAdjustment", 512},
        {"ComplementaryColorConversion", 768},
        {"Color", 0},
        {"", 0},
    };
    // The object is not const because OptionValue may insert; looking up "Color" adds it with 0
    // and leaves the other values alone.
    for (const auto& [name, value] : values) EXPECT_EQ(tables.OptionValue(name), value) << name;
}

}  // namespace
}  // namespace qztest
