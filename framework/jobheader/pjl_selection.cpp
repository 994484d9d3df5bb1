/*
 * Chooses the screen, colour-processing and resolution codes of a print job from rule tables and
 * writes them as PJL. Each command checks its gates, handles barcode mode with fixed codes, and
 * otherwise turns the job's options into a key of one-bit words. The imager name picks a table,
 * and the first row whose masks share a bit with each key word supplies the codes. A word of 0
 * matches no mask, so an option value missing from the encodings normally ends in no output. The
 * word order is shared by the index enums, the table builders and the code that fills the keys,
 * and must change in all of them together.
 */
#include "framework/jobheader/pjl_selection.h"

#include <vector>

namespace Qzpf {

namespace {

// ---- value encodings ------------------------------------------------------------------------

struct Bit {
    const char* option;
    // One bit per choice, so that a row's mask can accept several choices at once. Options that
    // share a bit cannot be told apart by any row.
    uint16_t bit;
};

// Gives the bit of the first entry whose name equals the option, else the fallback. The default
// fallback of 0 fails against any mask, even one that accepts every value, so callers pass another
// fallback where an unknown value should still find a row.
template <size_t N>
uint16_t Encode(const Bit (&table)[N], const std::string& option, uint16_t otherwise = 0) {
    for (const Bit& b : table)
        if (option == b.option) return b.bit;
    return otherwise;
}

constexpr Bit kAdjustment[] = {{"Recommended", 1},
                               {"ICMAdjustment", 2},
                               {"CMSAdjustment", 4},
                               {"ComplementaryColorConversion", 8}};
// The six dual colours share bit 4 because the tables treat them alike.
constexpr Bit kColour[] = {
    {"Auto", 1},          {"Gray", 2},          {"DualColorRed", 4},     {"DualColorGreen", 4},
    {"DualColorBlue", 4}, {"DualColorCyan", 4}, {"DualColorMagenta", 4}, {"DualColorYellow", 4}};
constexpr Bit kQuality[] = {
    {"Standard", 1}, {"HighQuality", 2}, {"HighResolution", 4}, {"HalfSpeed", 8}};
constexpr Bit kImageType[] = {{"Standard", 1}, {"Photo", 2}, {"Presentation", 4}, {"Web", 8},
                              {"CAD", 16},     {"POP", 32},  {"Off", 64}};
// These bits reuse the values of the image types: RT3 and "Presentation" are both 4. They go into
// the same key word, so a red-title key must be looked up only in the red-title tables.
constexpr Bit kRedTitle[] = {{"RT1", 1},  {"RT2", 2},  {"RT3", 4},   {"RT4", 8},   {"RT5", 16},
                             {"RT6", 32}, {"RT7", 64}, {"RT8", 128}, {"RT9", 256}, {"RT10", 512}};
constexpr Bit kScreen[] = {{"Auto", 1}, {"Fineness", 2}, {"Standard", 4}, {"Gradation", 8}};
constexpr Bit kOnOff[] = {{"On", 1}, {"Off", 2}};
constexpr Bit kIntent[] = {
    {"Saturate", 1}, {"Contrast", 2}, {"ColorIMetric", 4}, {"AbsColorIMetric", 8}};
// The values start at 2, here and in the correction table, because 1 stands for "not chosen" in
// both key words.
constexpr Bit kSourceProfile[] = {{"sRGB", 2}, {"AdobeRGB", 4}};
constexpr Bit kCorrection[] = {{"Perceptual", 2},
                               {"Saturation", 4},
                               {"RelativeColorimetric", 8},
                               {"AbsoluteColorimetric", 16}};

constexpr uint16_t A = kAnyValue;
constexpr uint16_t kQ3 = 1 | 2 | 8;  // Standard, HighQuality, HalfSpeed
constexpr uint16_t kImage6 = 63;     // every image type but "Off"
// A bit outside the four intents. No row names it, so a key carrying it cannot match the rows that
// ask for a particular intent.
constexpr uint16_t kIntentNone = 64;

// ---- table building ---------------------------------------------------------------------------

// Screen key words.
enum { sAdj, sCol, sQual, sImg, sScr, sGua, sHt, sInt, sSrc, sCor };
// Colour-processing key words.
enum { cAdj, cCol, cQual, cImg, cGua, cInt, cSrc, cCor };
// Resolution key words.
enum { rQual, rCol, rHt, rGua, rTs };

// The conditions of one row while it is being built. A word that is not set accepts any value.
struct Masks {
    std::array<uint16_t, 10> m;
    Masks() { m.fill(A); }
    // Replaces the word's mask and does not add to it. It changes the object it is called on,
    // which is why the builders wrap a shared base in a copy, as in Masks(m).set(...); without the
    // copy, one row's condition would carry over into the next.
    Masks& set(size_t word, uint16_t mask) {
        m[word] = mask;
        return *this;
    }
};

SelectionRow Row(const Masks& masks, std::array<int32_t, 6> codes) {
    return SelectionRow{masks.m, codes};
}

// Fills only the text, graphics and image codes. The last three stay 0, and a 0 is not written.
std::array<int32_t, 6> Three(int t, int g, int i) {
    return {t, g, i, 0, 0, 0};
}
// Repeats the three codes for the second group of attributes, so Same(11, 11, 12) gives 11, 11,
// 12, 11, 11, 12.
std::array<int32_t, 6> Same(int t, int g, int i) {
    return {t, g, i, t, g, i};
}
std::array<int32_t, 6> All(int v) {
    return {v, v, v, v, v, v};
}

// Builds the screen rows shared by the colour imagers. `a` is the code for the Standard screen
// and, in most rows, for Auto; `b` is the code for Fineness. The two flags switch on the
// differences for Presentation images and for gray without halftone. The row conditions do not
// overlap, so their order does not affect the result.
std::vector<SelectionRow> FullColourScreen(int a, int b, bool presentationAutoSplit,
                                           bool grayHalftoneOffOne) {
    std::vector<SelectionRow> rows;
    // Takes its masks by value and copies them again for each row, so a caller's base stays
    // unchanged. Auto and Standard share one row through the mask 1 | 4 = 5.
    auto screen = [&](Masks m, int autoStd, int fine, int grad) {
        rows.push_back(Row(Masks(m).set(sScr, 1 | 4), Three(autoStd, autoStd, autoStd)));
        rows.push_back(Row(Masks(m).set(sScr, 2), Three(fine, fine, fine)));
        rows.push_back(Row(Masks(m).set(sScr, 8), Three(grad, grad, grad)));
    };
    auto highResolution = [&](Masks m) {
        rows.push_back(Row(Masks(m).set(sQual, 4).set(sScr, 1 | 4 | 8), Three(2, 2, 2)));
        rows.push_back(Row(Masks(m).set(sQual, 4).set(sScr, 2), Three(11, 11, 11)));
    };
    // Gray, recommended adjustment.
    Masks gray = Masks().set(sAdj, 1).set(sCol, 2);
    // The guarantee must be off here (2). Standard quality with the guarantee on goes to the next
    // row, which gives 1 whatever the screen.
    screen(Masks(gray).set(sQual, kQ3).set(sGua, 2).set(sHt, 1), a, b, 6);
    rows.push_back(Row(Masks(gray).set(sQual, 1).set(sGua, 1), Three(1, 1, 1)));
    // With 0 the row still matches but writes nothing. With the flag set, gray at Standard quality
    // without halftone gets code 1.
    const int off = grayHalftoneOffOne ? 1 : 0;
    rows.push_back(Row(Masks(gray).set(sQual, 1).set(sGua, 2).set(sHt, 2), Three(off, off, off)));
    highResolution(gray);
    // Colour, recommended adjustment, by image type.
    for (uint16_t image : {1, 2, 4, 8, 32, 16}) {
        Masks m = Masks().set(sAdj, 1).set(sCol, 1).set(sImg, image);
        Masks q3 = Masks(m).set(sQual, kQ3).set(sGua, 2);
        // CAD pairs Auto with Fineness, where the other image types give Auto its own row. With a
        // = 5 and b = 3, Auto gives 3 for CAD and 5 for a photo.
        if (image == 16) {
            rows.push_back(Row(Masks(q3).set(sScr, 1 | 2), Three(b, b, b)));
            rows.push_back(Row(Masks(q3).set(sScr, 4), Three(a, a, a)));
            rows.push_back(Row(Masks(q3).set(sScr, 8), Three(6, 6, 6)));
        } else {
            // With the split on, Auto for a Presentation image gives text 3, graphics 6 and image
            // 5 in place of one shared code.
            rows.push_back(Row(Masks(q3).set(sScr, 1), presentationAutoSplit && image == 4
                                                           ? Three(3, 6, 5)
                                                           : Three(a, a, a)));
            rows.push_back(Row(Masks(q3).set(sScr, 4), Three(a, a, a)));
            rows.push_back(Row(Masks(q3).set(sScr, 2), Three(b, b, b)));
            rows.push_back(Row(Masks(q3).set(sScr, 8), Three(6, 6, 6)));
        }
        rows.push_back(Row(Masks(m).set(sQual, 1).set(sGua, 1), Three(1, 1, 1)));
        // The same pairing holds at high resolution: Auto gives 11 for CAD, and 2 for the other
        // types.
        if (image == 16) {
            rows.push_back(Row(Masks(m).set(sQual, 4).set(sScr, 1 | 2), Three(11, 11, 11)));
            rows.push_back(Row(Masks(m).set(sQual, 4).set(sScr, 4 | 8), Three(2, 2, 2)));
        } else {
            highResolution(m);
        }
    }
    // Colour with the other adjustments, and the dual colours.
    for (Masks m : {Masks().set(sAdj, 2 | 4 | 8).set(sCol, 1), Masks().set(sCol, 4)}) {
        screen(Masks(m).set(sQual, kQ3).set(sGua, 2), a, b, 6);
        rows.push_back(Row(Masks(m).set(sQual, 1).set(sGua, 1), Three(1, 1, 1)));
        highResolution(m);
    }
    return rows;
}

// Gray rows only; the caller forces the colour word to gray for this imager. Below high resolution
// just Fineness and Gradation have rows, so Auto and Standard write no screen codes there.
std::vector<SelectionRow> MonoScreen() {
    Masks gray = Masks().set(sCol, 2);
    return {
        Row(Masks(gray).set(sQual, kQ3).set(sScr, 2), Three(2, 2, 2)),
        Row(Masks(gray).set(sQual, kQ3).set(sScr, 8), Three(1, 1, 1)),
        Row(Masks(gray).set(sQual, 4).set(sScr, 1 | 4 | 8), Three(2, 2, 2)),
        Row(Masks(gray).set(sQual, 4).set(sScr, 2), Three(11, 11, 11)),
    };
}

// The Brillen colour screens; `lm1` adds the correction condition and the profile rows.
std::vector<SelectionRow> BrillenScreen(bool lm1) {
    std::vector<SelectionRow> rows;
    // For `lm1` the Auto-screen colour rows need the correction word to be 1, "not chosen", which
    // leaves keys with a chosen correction to the profile rows at the end. Otherwise any
    // correction is accepted.
    const uint16_t correction = lm1 ? 1 : A;
    Masks gray = Masks().set(sAdj, 1).set(sCol, 2);
    rows.push_back(Row(Masks(gray).set(sScr, 1), Same(33, 33, 34)));
    rows.push_back(Row(Masks(gray).set(sScr, 2), Same(64, 64, 64)));
    rows.push_back(Row(Masks(gray).set(sScr, 4), Same(65, 65, 65)));
    rows.push_back(Row(Masks(gray).set(sScr, 8), Same(66, 66, 66)));
    // Explicit screens carry no correction condition, so they keep these codes even when a profile
    // has been chosen.
    auto others = [&](Masks m) {
        rows.push_back(Row(Masks(m).set(sScr, 2), Same(61, 61, 61)));
        rows.push_back(Row(Masks(m).set(sScr, 4), Same(62, 62, 62)));
        rows.push_back(Row(Masks(m).set(sScr, 8), Same(63, 63, 63)));
    };
    Masks recommended = Masks().set(sAdj, 1).set(sCol, 1);
    Masks autoScreen = Masks(recommended).set(sScr, 1).set(sCor, correction);
    rows.push_back(Row(Masks(autoScreen).set(sImg, 1), Same(11, 11, 12)));
    rows.push_back(Row(Masks(autoScreen).set(sImg, 4), Same(15, 15, 16)));
    rows.push_back(Row(Masks(autoScreen).set(sImg, 2), Same(13, 13, 14)));
    rows.push_back(Row(Masks(autoScreen).set(sImg, 8), Same(17, 17, 18)));
    rows.push_back(Row(Masks(autoScreen).set(sImg, 32), Same(19, 19, 20)));
    // A row of zeros matches and ends the search but writes nothing.
    rows.push_back(Row(Masks(autoScreen).set(sImg, 16), All(0)));
    others(recommended);
    Masks icm = Masks().set(sAdj, 2).set(sCol, 1);
    Masks icmAuto = Masks(icm).set(sScr, 1).set(sCor, correction);
    rows.push_back(Row(Masks(icmAuto).set(sInt, 1), Same(29, 29, 30)));
    rows.push_back(Row(Masks(icmAuto).set(sInt, 2), Same(25, 25, 26)));
    rows.push_back(Row(Masks(icmAuto).set(sInt, 4), Same(27, 27, 28)));
    rows.push_back(Row(Masks(icmAuto).set(sInt, 8), All(0)));
    others(icm);
    Masks cms = Masks().set(sAdj, 4).set(sCol, 1);
    rows.push_back(Row(Masks(cms).set(sScr, 1).set(sCor, correction), Same(23, 23, 24)));
    others(cms);
    Masks comp = Masks().set(sAdj, 8).set(sCol, 1);
    rows.push_back(Row(Masks(comp).set(sScr, 1).set(sCor, correction), Same(31, 31, 31)));
    others(comp);
    if (lm1) {
        rows.push_back(
            Row(Masks(recommended).set(sImg, 64).set(sScr, 1).set(sCor, 1), Same(31, 31, 31)));
        Masks profile = Masks().set(sCol, 1).set(sScr, 1);
        // The codes rise by 2 for each pair of source and correction, and the image code is one
        // higher. sRGB runs through 41, 43, 45 and 47, and AdobeRGB through 49, 51, 53 and 55, so
        // sRGB with Saturation gives 43, 43, 44. The loop order therefore fixes the codes.
        int code = 41;
        for (uint16_t source : {2, 4})
            for (uint16_t corr : {2, 4, 8, 16}) {
                rows.push_back(Row(Masks(profile).set(sSrc, source).set(sCor, corr),
                                   Same(code, code, code + 1)));
                code += 2;
            }
    }
    return rows;
}

std::vector<SelectionRow> MonoBrillenScreen() {
    Masks gray = Masks().set(sCol, 2);
    return {Row(Masks(gray).set(sScr, 8), All(66)), Row(Masks(gray).set(sScr, 2), All(64))};
}

// Builds the colour-processing rows for two families of imagers. No row accepts gray, so gray
// output gets no codes from this table. The `zero` and `fixed` columns hold equal numbers; what
// differs is that the normal rows repeat them for the second group of attributes and the `fixed`
// rows leave that group out.
std::vector<SelectionRow> TarskColour(bool zero) {
    std::vector<SelectionRow> rows;
    struct Image {
        uint16_t bit;
        std::array<int, 3> tarsk, zero, fixed;
    };
    const Image images[] = {
        {1, {24, 24, 25}, {3, 3, 4}, {3, 3, 4}},
        {4, {26, 26, 27}, {5, 5, 6}, {5, 5, 6}},
        {2, {22, 22, 22}, {1, 1, 1}, {1, 1, 1}},
        {8, {23, 23, 23}, {2, 2, 2}, {2, 2, 2}},
        {32, {32, 32, 32}, {11, 11, 11}, {11, 11, 11}},
        {16, {36, 36, 36}, {13, 13, 13}, {13, 13, 13}},
    };
    Masks recommended = Masks().set(cAdj, 1).set(cCol, 1);
    for (const Image& image : images) {
        // For a Standard image at HighQuality with the guarantee off, this gives 24, 24, 25 twice
        // over, or 3, 3, 4 twice when `zero` is set.
        const auto& c = zero ? image.zero : image.tarsk;
        rows.push_back(Row(Masks(recommended).set(cQual, kQ3).set(cGua, 2).set(cImg, image.bit),
                           Same(c[0], c[1], c[2])));
    }
    // Standard quality with the guarantee on and high resolution share their codes. High
    // resolution does not look at the guarantee.
    auto guaranteedOrFine = [&](Masks m, std::array<int32_t, 6> codes) {
        rows.push_back(Row(Masks(m).set(cQual, 1).set(cGua, 1), codes));
        rows.push_back(Row(Masks(m).set(cQual, 4), codes));
    };
    for (const Image& image : images)
        guaranteedOrFine(Masks(recommended).set(cImg, image.bit),
                         Three(image.fixed[0], image.fixed[1], image.fixed[2]));
    // The image type no longer changes the code, but it must still be one of the six: "Off" has
    // bit 64 and fails against the mask 63.
    Masks adjusted = Masks().set(cAdj, 2 | 4).set(cCol, 1).set(cImg, kImage6);
    rows.push_back(Row(Masks(adjusted).set(cQual, 1 | 2).set(cGua, 2),
                       zero ? Same(8, 8, 1) : Same(29, 29, 22)));
    guaranteedOrFine(adjusted, Three(8, 8, 1));
    for (Masks m : {Masks().set(cAdj, 8).set(cCol, 1).set(cImg, kImage6),
                    Masks().set(cCol, 4).set(cImg, kImage6)}) {
        rows.push_back(
            Row(Masks(m).set(cQual, 1 | 2).set(cGua, 2), zero ? Same(7, 7, 7) : Same(28, 28, 28)));
        guaranteedOrFine(m, Three(7, 7, 7));
    }
    return rows;
}

std::vector<SelectionRow> BrillenColour(bool lm1) {
    std::vector<SelectionRow> rows;
    const uint16_t correction = lm1 ? 1 : A;
    // As in the screen rows, `lm1` keeps these rows for keys without a chosen correction, so that
    // they do not catch keys meant for the profile rows.
    Masks recommended = Masks().set(cAdj, 1).set(cCol, 1).set(cCor, correction);
    rows.push_back(Row(Masks(recommended).set(cImg, 1), Same(11, 11, 12)));
    rows.push_back(Row(Masks(recommended).set(cImg, 4), Same(15, 15, 16)));
    rows.push_back(Row(Masks(recommended).set(cImg, 2), Same(13, 13, 14)));
    rows.push_back(Row(Masks(recommended).set(cImg, 8), Same(17, 17, 18)));
    rows.push_back(Row(Masks(recommended).set(cImg, 32), Same(19, 19, 20)));
    rows.push_back(Row(Masks(recommended).set(cImg, 16), All(0)));
    Masks icm = Masks().set(cAdj, 2).set(cCol, 1).set(cCor, correction);
    rows.push_back(Row(Masks(icm).set(cInt, 1), Same(29, 29, 30)));
    rows.push_back(Row(Masks(icm).set(cInt, 2), Same(25, 25, 26)));
    rows.push_back(Row(Masks(icm).set(cInt, 4), Same(27, 27, 28)));
    rows.push_back(Row(Masks(icm).set(cInt, 8), All(0)));
    rows.push_back(Row(Masks().set(cAdj, 4).set(cCol, 1).set(cCor, correction), Same(23, 23, 24)));
    rows.push_back(Row(Masks().set(cAdj, 8).set(cCol, 1).set(cCor, correction), Same(31, 31, 31)));
    // Gray matches on colour alone, whatever the adjustment, intent or correction.
    rows.push_back(Row(Masks().set(cCol, 2), Same(33, 33, 34)));
    if (lm1) {
        rows.push_back(
            Row(Masks().set(cAdj, 1).set(cCol, 1).set(cImg, 64).set(cCor, 1), Three(31, 31, 31)));
        int code = 41;
        // Each row must name exactly one source bit, because the writer reads the profile name
        // back from the row's mask. These rows run through the same codes as the screens, 41 to
        // 55, but fill only the first three.
        for (uint16_t source : {2, 4})
            for (uint16_t corr : {2, 4, 8, 16}) {
                rows.push_back(Row(Masks().set(cCol, 1).set(cSrc, source).set(cCor, corr),
                                   Three(code, code, code + 1)));
                code += 2;
            }
    }
    return rows;
}

struct ResolutionCodes {
    int dpi, bits, drdm, ddqm;
};

// Fixes the meaning of the code slots for resolution rows: dpi, bits per pixel, DRDM and DDQM, in
// that order. The resolution writer reads them by the same indexes.
SelectionRow ResolutionRow(const Masks& m, ResolutionCodes c) {
    return Row(m, {c.dpi, c.bits, c.drdm, c.ddqm, 0, 0});
}

// These numbers are looked up as decimal text when the attributes are written, so a new value also
// needs an entry in the lookup tables there.
constexpr int kRaster = 1, kPvnFast = 2, kPvnQuality = 4, kKrc = 8;
constexpr int kDdqmStandard = 1, kDdqmHighQuality = 2;

// Rows a to h (and i) of the colour imagers.
std::vector<SelectionRow> ColourResolution(const std::array<ResolutionCodes, 9>& codes,
                                           bool halfSpeed) {
    const Masks standard = Masks().set(rQual, 1);
    std::vector<SelectionRow> rows = {
        ResolutionRow(Masks(standard).set(rCol, 1 | 4).set(rGua, 2), codes[0]),
        ResolutionRow(Masks(standard).set(rCol, 1 | 4).set(rGua, 1), codes[1]),
        ResolutionRow(Masks(standard).set(rCol, 2).set(rHt, 1).set(rGua, 2), codes[2]),
        ResolutionRow(Masks(standard).set(rCol, 2).set(rHt, 1).set(rGua, 1), codes[3]),
        ResolutionRow(Masks(standard).set(rCol, 2).set(rHt, 2).set(rGua, 2), codes[4]),
        ResolutionRow(Masks(standard).set(rCol, 2).set(rHt, 2).set(rGua, 1), codes[5]),
        ResolutionRow(Masks().set(rQual, 2), codes[6]),
        ResolutionRow(Masks().set(rQual, 4), codes[7]),
    };
    if (halfSpeed) rows.push_back(ResolutionRow(Masks().set(rQual, 8), codes[8]));
    return rows;
}

std::vector<SelectionRow> BrillenResolution(int colourDrdm, bool highResolution) {
    std::vector<SelectionRow> rows;
    for (uint16_t quality : {1, 2})
        for (uint16_t colour : {1, 2}) {
            // Gray at HighQuality gets no row, so that combination writes no resolution settings.
            if (quality == 2 && colour == 2) continue;
            Masks m = Masks().set(rQual, quality).set(rCol, colour);
            // Text smoothing decides the depth: off (2) gives 8 bits with the caller's DRDM code,
            // on (1) gives 1 bit with RASTER.
            rows.push_back(ResolutionRow(Masks(m).set(rTs, 2), {600, 8, colourDrdm, 0}));
            rows.push_back(ResolutionRow(Masks(m).set(rTs, 1), {600, 1, kRaster, 0}));
        }
    if (highResolution) rows.push_back(ResolutionRow(Masks().set(rQual, 4), {1200, 1, kRaster, 0}));
    return rows;
}

}  // namespace

// Returns the first row that accepts the key, or null. Only the first key.size words are tested,
// and each must share a bit with its mask: quality 8 passes the mask 11, quality 4 does not. The
// result points into the table, so the table must outlive it.
const SelectionRow* FindSelectionRow(std::span<const SelectionRow> table, const SelectionKey& key) {
    for (const SelectionRow& row : table) {
        bool match = true;
        for (size_t i = 0; i < key.size && match; ++i) match = (key.words[i] & row.masks[i]) != 0;
        if (match) return &row;
    }
    return nullptr;
}

// Builds all the screen tables once, on the first call. The returned span only views these static
// vectors, which is why it stays valid after the return. An unknown imager gets an empty span, in
// which no row is found.
std::span<const SelectionRow> ScreenTable(const std::string& imager) {
    static const std::vector<SelectionRow> columnT = FullColourScreen(5, 3, false, false);
    static const std::vector<SelectionRow> columnL = FullColourScreen(4, 4, false, false);
    static const std::vector<SelectionRow> columnO = FullColourScreen(5, 3, true, true);
    static const std::vector<SelectionRow> columnV = FullColourScreen(5, 3, true, false);
    static const std::vector<SelectionRow> mono = MonoScreen();
    static const std::vector<SelectionRow> krc = BrillenScreen(false);
    static const std::vector<SelectionRow> lm1 = BrillenScreen(true);
    static const std::vector<SelectionRow> monoLm1 = MonoBrillenScreen();
    if (imager == "Tarsk" || imager == "PVNLED") return columnT;
    if (imager == "PVNLaser") return columnL;
    if (imager == "ZERO") return columnO;
    if (imager == "TarskV2") return columnV;
    if (imager == "Mono") return mono;
    if (imager == "BrillenKRC") return krc;
    if (imager == "MonoBrillenLM1") return monoLm1;
    if (imager == "ColorBrillenLM1") return lm1;
    return {};
}

// Mono and MonoBrillenLM1 have no table here, so for them the normal path writes no
// colour-processing codes.
std::span<const SelectionRow> ColorProcessingTable(const std::string& imager) {
    static const std::vector<SelectionRow> tarsk = TarskColour(false);
    static const std::vector<SelectionRow> zero = TarskColour(true);
    static const std::vector<SelectionRow> krc = BrillenColour(false);
    static const std::vector<SelectionRow> lm1 = BrillenColour(true);
    if (imager == "Tarsk" || imager == "PVNLED" || imager == "PVNLaser" || imager == "TarskV2")
        return tarsk;
    if (imager == "ZERO") return zero;
    if (imager == "BrillenKRC") return krc;
    if (imager == "ColorBrillenLM1") return lm1;
    return {};
}

std::span<const SelectionRow> ResolutionTable(const std::string& imager) {
    // These locals are shorthand for the initialisers below. The static vectors copy the values on
    // the first call, so they do not depend on the locals afterwards.
    const ResolutionCodes r600_8{600, 8, kRaster, 0}, r600_1{600, 1, kRaster, 0},
        r1200{1200, 1, kRaster, 0};
    static const std::vector<SelectionRow> tarsk = ColourResolution(
        {r600_8, r600_1, r600_8, r600_1, r600_8, r600_1, r600_8, r1200, {}}, false);
    static const std::vector<SelectionRow> pvn =
        ColourResolution({ResolutionCodes{300, 8, kPvnFast, 0},
                          r600_1,
                          {300, 8, kPvnFast, 0},
                          r600_1,
                          {300, 8, kPvnFast, 0},
                          r600_1,
                          {300, 8, kPvnQuality, 0},
                          r1200,
                          {}},
                         false);
    const ResolutionCodes s600_8{600, 8, kRaster, kDdqmStandard},
        s600_1{600, 1, kRaster, kDdqmStandard}, s1200{1200, 1, kRaster, kDdqmStandard},
        h600_8{600, 8, kRaster, kDdqmHighQuality};
    // ZERO and TarskV2 differ in one entry, the fifth: gray at Standard quality without halftone
    // and guarantee is 1 bit for ZERO and 8 bits for TarskV2.
    static const std::vector<SelectionRow> zero = ColourResolution(
        {s600_8, s600_1, s600_8, s600_1, s600_1, s600_1, s600_8, s1200, h600_8}, true);
    static const std::vector<SelectionRow> tarskV2 = ColourResolution(
        {s600_8, s600_1, s600_8, s600_1, s600_8, s600_1, s600_8, s1200, h600_8}, true);
    static const std::vector<SelectionRow> mono = [] {
        const Masks gray = Masks().set(rQual, 1).set(rCol, 2);
        return std::vector<SelectionRow>{
            ResolutionRow(Masks(gray).set(rHt, 1).set(rGua, 2), {600, 1, kRaster, 0}),
            ResolutionRow(Masks(gray).set(rHt, 1).set(rGua, 1), {600, 1, kRaster, 0}),
            ResolutionRow(Masks(gray).set(rHt, 2).set(rGua, 2), {600, 1, kRaster, 0}),
            ResolutionRow(Masks(gray).set(rHt, 2).set(rGua, 1), {600, 1, kRaster, 0}),
            ResolutionRow(Masks().set(rQual, 4), {1200, 1, kRaster, 0}),
        };
    }();
    static const std::vector<SelectionRow> krc = BrillenResolution(kKrc, true);
    static const std::vector<SelectionRow> lm1 = BrillenResolution(kRaster, false);
    // At high resolution, text smoothing lowers the result from 1200 to 600 dpi; at Standard
    // quality both states give 600.
    static const std::vector<SelectionRow> monoLm1 = {
        ResolutionRow(Masks().set(rQual, 1).set(rCol, 2).set(rTs, 1 | 2), {600, 1, kRaster, 0}),
        ResolutionRow(Masks().set(rQual, 4).set(rTs, 2), {1200, 1, kRaster, 0}),
        ResolutionRow(Masks().set(rQual, 4).set(rTs, 1), {600, 1, kRaster, 0}),
    };
    if (imager == "Tarsk") return tarsk;
    if (imager == "PVNLED" || imager == "PVNLaser") return pvn;
    if (imager == "ZERO") return zero;
    if (imager == "TarskV2") return tarskV2;
    if (imager == "Mono") return mono;
    if (imager == "BrillenKRC") return krc;
    if (imager == "MonoBrillenLM1") return monoLm1;
    if (imager == "ColorBrillenLM1") return lm1;
    return {};
}

std::span<const SelectionRow> RedTitleScreenTable() {
    // The row sets no condition, but a key word of 0 still fails to match. An option that did not
    // encode therefore suppresses the red-title screen too.
    static const std::vector<SelectionRow> rows = {Row(Masks(), All(75))};
    return rows;
}

std::span<const SelectionRow> RedTitleColorTable() {
    static const std::vector<SelectionRow> rows = [] {
        std::vector<SelectionRow> r;
        // Row k answers bit 1 << k, so RT1 gives 70 and RT10, with bit 512, gives 79.
        for (int k = 0; k < 10; ++k)
            r.push_back(Row(Masks().set(cImg, static_cast<uint16_t>(1u << k)), All(70 + k)));
        return r;
    }();
    return rows;
}

// ---- keys --------------------------------------------------------------------------------------

namespace {

// The flag tells an option that could not be read from one whose value is unknown. Callers use it
// to give the first a default and let the second encode to 0.
std::string ReadOrDefault(const CPjlCommand& c, const std::string& feature, bool& readable) {
    std::string value;
    readable = c.GetOptionOrDefault(feature, value);
    return readable ? value : std::string();
}

std::string ReadOrDefault(const CPjlCommand& c, const std::string& feature) {
    bool readable = false;
    return ReadOrDefault(c, feature, readable);
}

// The adjustment word and the adjustment keyword it came from.
uint16_t AdjustmentWord(const CPjlCommand& c, std::string& adjustment) {
    if (c.PdlKind() == kPdlVector) {
        const std::string mode = ReadOrDefault(c, "GraphicsMode");
        if (mode == "General") return 1;
        if (mode != "Expert") return 0;
        adjustment = ReadOrDefault(c, "ImageAdjustmentMode");
        return adjustment == "Recommended" ? 0 : Encode(kAdjustment, adjustment);
    }
    adjustment = ReadOrDefault(c, "ImageAdjustmentMode");
    return Encode(kAdjustment, adjustment);
}

// The intent counts only with the ICM adjustment. In the other cases, and for an unknown intent,
// the result is a bit that still passes rows without an intent condition.
uint16_t IntentWord(const CPjlCommand& c, const std::string& adjustment) {
    if (adjustment != "ICMAdjustment") return kIntentNone;
    return Encode(kIntent, ReadOrDefault(c, "ICMIntent"), kIntentNone);
}

// Source profile and correction: encoded for PostScript on the Brillen
// platform in the expert graphics mode, else 1 ("not chosen").
void ProfileWords(const CPjlCommand& c, uint16_t& source, uint16_t& correction) {
    source = correction = 1;
    if (c.PdlKind() == kPdlPostScript && ReadOrDefault(c, "GraphicsMode") == "Expert") {
        source = Encode(kSourceProfile, ReadOrDefault(c, "SourceRGBProfile"), 1);
        correction = Encode(kCorrection, ReadOrDefault(c, "RGBColorCorrection"), 1);
    }
}

// The red-title image type, when the Brillen platform prints red titles.
bool RedTitle(const CPjlCommand& c, uint16_t& imageWord) {
    if (ReadOrDefault(c, "pfsst_DevicePF") != "Brillen" ||
        ReadOrDefault(c, "pfsst_RedTitle") != "On")
        return false;
    bool readable = false;
    const std::string type = ReadOrDefault(c, "ImageType_RedTitle", readable);
    if (const uint16_t bit = Encode(kRedTitle, type)) imageWord = bit;
    return true;
}

// Shared first check of the three commands: false means that nothing is written. PostScript needs
// the CSRDecomp setting, and job types 4 and 6 are refused for any language.
bool Gates(const CPjlCommand& c) {
    if (c.PdlKind() == kPdlPostScript && !c.IsSettingEqual("pfsst_PostScript", "CSRDecomp"))
        return false;
    const int type = c.GetJobTypeCode();
    return type != 4 && type != 6;
}

// Pairs names with codes by position, so `codes` must hold at least as many entries as there are
// names. A 0 is skipped but still takes its place: 0, 6, 5 writes the second and third names only.
void WriteCodes(const CPjlCommand& c, std::string& out, const int32_t* codes,
                std::initializer_list<const char*> names) {
    size_t i = 0;
    for (const char* name : names) {
        if (codes[i] != 0) c.AppendJobAttr(out, name, std::to_string(codes[i]));
        ++i;
    }
}

}  // namespace

// ---- screen ----------------------------------------------------------------------------------

void CPjlCommand_Screen::AppendScreenSet(std::string& out, std::span<const SelectionRow> table,
                                         SelectionKey key) const {
    std::string family;
    // The platform is read before the lookup because it decides on the second group; if it cannot
    // be read, not even the first group is written.
    if (!ReadSetting("pfsst_DevicePF", family)) return;
    const SelectionRow* row = FindSelectionRow(table, key);
    if (!row) return;
    WriteCodes(*this, out, row->codes.data(), {"TSCR", "GSCR", "ISCR"});
    if (family == "Brillen")
        WriteCodes(*this, out, row->codes.data() + 3, {"TTRC", "GTRC", "ITRC"});
}

void CPjlCommand_Screen::AppendTo(std::string& out) {
    if (!Gates(*this)) return;
    // Barcode mode ignores the tables. If the imager cannot be read, control leaves this block and
    // goes on to the normal selection.
    if (IsSettingEqual("BarcodeMode", "On")) {
        std::string imager;
        if (ReadSetting("pfsst_ImagerType", imager)) {
            if (imager != "MonoBrillenLM1" && imager != "Mono" && imager != "BrillenKRC") {
                for (const char* code : {"TSCR", "GSCR", "ISCR"}) AppendJobAttr(out, code, "12");
                return;
            }
            std::string colour;
            if (!ReadSetting("OutputColor", colour)) return;
            // The image value is one higher than those for text and graphics, and the second group
            // repeats the first.
            const int32_t gray[] = {37, 37, 38, 37, 37, 38}, other[] = {35, 35, 36, 35, 35, 36};
            WriteCodes(*this, out, colour == "Gray" ? gray : other,
                       {"TSCR", "GSCR", "ISCR", "TTRC", "GTRC", "ITRC"});
            return;
        }
    }
    SelectionKey key;
    // Must equal the number of screen key words, because the lookup tests exactly this many.
    key.size = 10;
    std::string adjustment;
    key.words[sAdj] = AdjustmentWord(*this, adjustment);
    key.words[sInt] = IntentWord(*this, adjustment);
    bool readable = false;
    const std::string colour = ReadOrDefault(*this, "OutputColor", readable);
    // An unreadable colour counts as gray (2), while a readable one that is not in the table
    // becomes 0 and matches nothing.
    key.words[sCol] = readable ? Encode(kColour, colour) : 2;
    key.words[sQual] = Encode(kQuality, ReadOrDefault(*this, "ImageQuality"));
    key.words[sImg] = Encode(kImageType, ReadOrDefault(*this, "ImageType"));
    const std::string screen = ReadOrDefault(*this, "Screen", readable);
    key.words[sScr] = Encode(kScreen, screen);
    // VerdaPrint turns an Auto screen into Fineness. A screen chosen explicitly is left alone.
    if (readable && key.words[sScr] == 1 && ReadOrDefault(*this, "VerdaPrint") == "On")
        key.words[sScr] = 2;
    // HighQuality and HighResolution ignore the guarantee option and count as off. Without this,
    // HighQuality with the guarantee on would miss the rows that require 2.
    if (key.words[sQual] == 2 || key.words[sQual] == 4) {
        key.words[sGua] = 2;
    } else {
        const std::string guarantee = ReadOrDefault(*this, "GuaranteePrint", readable);
        key.words[sGua] = readable ? Encode(kOnOff, guarantee) : 2;
    }
    const std::string halftone = ReadOrDefault(*this, "HalftonePrint", readable);
    key.words[sHt] = readable ? Encode(kOnOff, halftone) : 2;
    std::string family;
    if (!ReadSetting("pfsst_DevicePF", family)) return;
    // Other platforms keep 1 in both words, which passes the rows that ask for no chosen
    // correction.
    key.words[sSrc] = key.words[sCor] = 1;
    if (family == "Brillen") ProfileWords(*this, key.words[sSrc], key.words[sCor]);
    // Comes after the other words are filled, since the red-title row also needs them to be
    // non-zero, and before the imager is read, since that table does not depend on it.
    if (RedTitle(*this, key.words[sImg])) {
        AppendScreenSet(out, RedTitleScreenTable(), key);
        return;
    }
    std::string imager;
    if (!ReadSetting("pfsst_ImagerType", imager)) return;
    // These imagers print as plain gray whatever the job asks for. Fixing the four words also
    // keeps an unknown colour or adjustment from blocking the match; quality, screen, guarantee
    // and halftone still count.
    if (imager == "Mono" || imager == "MonoBrillenLM1") {
        key.words[sAdj] = 1;
        key.words[sCol] = 2;
        key.words[sImg] = 1;
        key.words[sInt] = kIntentNone;
    }
    AppendScreenSet(out, ScreenTable(imager), key);
}

// ---- colour processing ------------------------------------------------------------------------

void CPjlCommand_ColorProcessing::AppendColorProcessingSet(std::string& out,
                                                           std::span<const SelectionRow> table,
                                                           SelectionKey key) const {
    const SelectionRow* row = FindSelectionRow(table, key);
    if (!row) return;
    WriteCodes(*this, out, row->codes.data(), {"TCPR", "GCPR", "ICPR", "TUCR", "GUCR", "IUCR"});
    // Looks at the row's mask and not at the key, so the profile name is written only when the
    // chosen row was built for that one source.
    if (row->masks[cSrc] == 2)
        AppendJobAttr(out, "RGBP", "SRGB");
    else if (row->masks[cSrc] == 4)
        AppendJobAttr(out, "RGBP", "ADOBERGB");
}

void CPjlCommand_ColorProcessing::AppendTo(std::string& out) {
    if (!Gates(*this)) return;
    if (IsSettingEqual("BarcodeMode", "On")) {
        std::string imager, colour;
        // Unlike the screen command, barcode mode here stops when the imager or colour cannot be
        // read; it does not go on to the normal selection.
        if (!ReadSetting("pfsst_ImagerType", imager) || !ReadSetting("OutputColor", colour)) return;
        if (imager == "BrillenKRC") {
            const int32_t gray[] = {37, 37, 38, 37, 37, 38}, other[] = {35, 35, 36, 35, 35, 36};
            WriteCodes(*this, out, colour == "Gray" ? gray : other,
                       {"TCPR", "GCPR", "ICPR", "TUCR", "GUCR", "IUCR"});
        } else if (colour != "Gray") {
            for (const char* code : {"TCPR", "GCPR", "ICPR"}) AppendJobAttr(out, code, "14");
        }
        return;
    }
    SelectionKey key;
    key.size = 8;
    std::string adjustment;
    bool readable = false;
    const std::string family = ReadOrDefault(*this, "pfsst_DevicePF", readable);
    // For PostScript on a known platform other than Brillen, the adjustment options are not read.
    // The keyword then stays empty, so the intent word becomes "none".
    if (pdlKind_ != kPdlPostScript || !readable || family == "Brillen")
        key.words[cAdj] = AdjustmentWord(*this, adjustment);
    key.words[cInt] = IntentWord(*this, adjustment);
    // There is no gray fallback as in the screen key: a colour that cannot be read encodes to 0,
    // and no row is found.
    key.words[cCol] = Encode(kColour, ReadOrDefault(*this, "OutputColor"));
    key.words[cQual] = Encode(kQuality, ReadOrDefault(*this, "ImageQuality"));
    key.words[cImg] = Encode(kImageType, ReadOrDefault(*this, "ImageType"));
    const std::string guarantee = ReadOrDefault(*this, "GuaranteePrint", readable);
    key.words[cGua] = readable ? Encode(kOnOff, guarantee) : 2;
    if (ReadOrDefault(*this, "pfsst_DevicePF") == "Brillen")
        ProfileWords(*this, key.words[cSrc], key.words[cCor]);
    if (RedTitle(*this, key.words[cImg])) {
        AppendColorProcessingSet(out, RedTitleColorTable(), key);
        return;
    }
    std::string imager;
    if (!ReadSetting("pfsst_ImagerType", imager)) return;
    AppendColorProcessingSet(out, ColorProcessingTable(imager), key);
}

// ---- resolution ------------------------------------------------------------------------------

void CPjlCommand_Resolution::AppendResolutionSet(std::string& out,
                                                 std::span<const SelectionRow> table,
                                                 SelectionKey key) const {
    const SelectionRow* row = FindSelectionRow(table, key);
    if (!row) return;
    // A 0 in a slot leaves its line out, so a row can supply just some of the settings.
    if (row->codes[0] != 0) AppendSetLine(out, "RESOLUTION", std::to_string(row->codes[0]), false);
    if (row->codes[1] != 0)
        AppendSetLine(out, "BITSPERPIXEL", std::to_string(row->codes[1]), false);
    std::string family;
    if (ReadSetting("pfsst_DevicePF", family)) {
        // Brillen looks only at text smoothing and writes nothing when it is off. Elsewhere
        // HighQuality gives ON before the guarantee is considered; after that, guarantee on gives
        // OFF and guarantee off gives ON.
        if (family == "Brillen") {
            if (key.words[rTs] == 1) AppendSetLine(out, "IMAGEADAPT", "OFF", false);
        } else if (key.words[rQual] == 2) {
            AppendSetLine(out, "IMAGEADAPT", "ON", false);
        } else if (key.words[rGua] == 1) {
            AppendSetLine(out, "IMAGEADAPT", "OFF", false);
        } else if (key.words[rGua] == 2) {
            AppendSetLine(out, "IMAGEADAPT", "ON", false);
        }
    }
    static const PjlPair kDrdm[] = {
        {"1", "RASTER"}, {"2", "PVNFAST"}, {"4", "PVNQUALITY"}, {"8", "KRC"}};
    static const PjlPair kDdqm[] = {{"1", "STANDARD"}, {"2", "HIGHQUALITY"}};
    // The code is turned into text because the lookup works on strings. Neither table has an entry
    // for 0, the DDQM code in the Tarsk, PVN, Mono and Brillen rows.
    if (const char* v = PjlLookup(kDrdm, std::to_string(row->codes[2])))
        AppendJobAttr(out, "DRDM", v);
    if (const char* v = PjlLookup(kDdqm, std::to_string(row->codes[3])))
        AppendJobAttr(out, "DDQM", v);
}

void CPjlCommand_Resolution::AppendTo(std::string& out) {
    if (!Gates(*this)) return;
    std::string imager;
    // Read before the barcode check because the barcode lines also depend on the imager, so an
    // unreadable imager stops both paths.
    if (!ReadSetting("pfsst_ImagerType", imager)) return;
    if (IsSettingEqual("BarcodeMode", "On")) {
        AppendSetLine(out, "RESOLUTION", "600", false);
        AppendSetLine(out, "BITSPERPIXEL", "1", false);
        AppendSetLine(out, "IMAGEADAPT", "ON", false);
        if (imager != "MonoBrillenLM1") AppendJobAttr(out, "DRDM", "RASTER");
        if (imager == "ZERO" || imager == "TarskV2") AppendJobAttr(out, "DDQM", "STANDARD");
        return;
    }
    SelectionKey key;
    key.size = 5;
    std::string value;
    // An unreadable colour counts as gray, but an unreadable quality becomes 0 and leaves the job
    // without resolution lines.
    key.words[rCol] = ReadSetting("OutputColor", value) ? Encode(kColour, value) : 2;
    key.words[rQual] = ReadSetting("ImageQuality", value) ? Encode(kQuality, value) : 0;
    // An unreadable switch counts as off, as for text smoothing.
    key.words[rGua] = ReadSetting("GuaranteePrint", value) ? Encode(kOnOff, value) : 2;
    key.words[rHt] = ReadSetting("HalftonePrint", value) ? Encode(kOnOff, value) : 2;
    // Any value but "On", or none at all, counts as off, so this word is 1 or 2 and never blocks a
    // match by being 0.
    key.words[rTs] = ReadSetting("BitmapTextSmoothing", value) && value == "On" ? 1 : 2;
    AppendResolutionSet(out, ResolutionTable(imager), key);
}

}  // namespace Qzpf
