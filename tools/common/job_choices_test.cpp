// A typed choice against the shape of the feature it is for: options, whole
// numbers within bounds, decimal numbers, a font's bytes and free text.
#include "tools/common/job_choices.h"

#include <gtest/gtest.h>

namespace {

using qztools::ChoiceFit;
using qztools::FeatureShape;

// Every row runs through CheckChoiceShape alone, so no printer description is needed; the shapes
// are written out by hand, and each one stands for a different branch or bound.
TEST(ChoiceShape, EachKindOfFeatureTakesItsOwnValues) {
    const FeatureShape list{"PickOne", {"None", "DuplexLongEdge"}, "", "", ""};
    const FeatureShape count{"Integer", {}, "1", "99", "WORD"};
    // "LONG" has no entry of its own among the data types and gets the range of an int, wide
    // enough for these negative bounds.
    const FeatureShape signedCount{"Integer", {}, "-100", "100", "LONG"};
    // Without bounds in the description the data type sets them: 65535 is taken and 65536 refused.
    const FeatureShape word{"Integer", {}, "", "", "WORD"};
    // The bounds are whole but the values need not be: 50.5 is taken, 400.5 is just past the end,
    // and "1e2" is refused for its form although 100 would lie within.
    const FeatureShape zoom{"Integer", {}, "25", "400", "FLOAT"};
    // Each bound alone is a valid WORD, but the lowest is above the highest, so even 5 is refused,
    // with a reason that names the bounds and not the value.
    const FeatureShape broken{"Integer", {}, "9", "1", "WORD"};
    // Two bytes are four digits, in either case: "0aF0" fits, three or six digits do not, and
    // "0aG0" has the right length but a letter that is no digit.
    const FeatureShape font{"Logfont", {}, "", "", "BYTE(2)"};
    // With no size given the count only has to be even and not zero, so "00ff00" passes and an
    // empty value does not.
    const FeatureShape anyFont{"Logfont", {}, "", "", ""};
    // Without a count in parentheses this is a number type, not the size of a font.
    const FeatureShape byte{"Integer", {}, "", "", "BYTE"};
    const FeatureShape shortCount{"Integer", {}, "", "", "SHORT"};
    // Equal bounds are usable and leave a single value, unlike the reversed ones above.
    const FeatureShape single{"Integer", {}, "5", "5", "WORD"};
    // Checks the minus sign together with a fraction: -2.5 lies within, -10.5 falls below the
    // lower bound.
    const FeatureShape offset{"Integer", {}, "-10", "10", "FLOAT"};
    // A text takes what is typed, whatever values its description lists.
    const FeatureShape text{"Text", {"preset"}, "", "", ""};
    // With no options to compare against, any value is taken.
    const FeatureShape open{"PickOne", {}, "", "", ""};
    const struct {
        const FeatureShape* shape;
        const char* value;
        ChoiceFit fit;
        // An empty string means that the wording is not compared in this row; it does not mean
        // that no reason is expected.
        const char* reason;
    } cases[] = {
        {&list, "DuplexLongEdge", ChoiceFit::Taken, ""},
        {&list, "Sideways", ChoiceFit::NotAnOption,
         "unknown option \"Sideways\"; offered: \"None\" and \"DuplexLongEdge\" (of F)"},
        {&list, "5", ChoiceFit::NotAnOption, ""},
        {&open, "anything", ChoiceFit::Taken, ""},
        {&count, "1", ChoiceFit::Taken, ""},
        {&count, "99", ChoiceFit::Taken, ""},
        {&count, "0", ChoiceFit::OutOfShape,
         "F=0 is out of range: it takes a whole number from 1 to 99"},
        {&count, "100", ChoiceFit::OutOfShape,
         "F=100 is out of range: it takes a whole number from 1 to 99"},
        {&count, "five", ChoiceFit::OutOfShape,
         "F takes a whole number from 1 to 99, not \"five\""},
        {&count, "2.5", ChoiceFit::OutOfShape, "F takes a whole number from 1 to 99, not \"2.5\""},
        {&count, "", ChoiceFit::OutOfShape, ""},
        {&count, " 5", ChoiceFit::OutOfShape, ""},
        {&count, "99999999999999999999", ChoiceFit::OutOfShape, ""},
        {&signedCount, "-100", ChoiceFit::Taken, ""},
        {&signedCount, "-101", ChoiceFit::OutOfShape, ""},
        {&word, "65535", ChoiceFit::Taken, ""},
        {&word, "65536", ChoiceFit::OutOfShape,
         "F=65536 is out of range: it takes a whole number from 0 to 65535"},
        {&word, "-1", ChoiceFit::OutOfShape, ""},
        {&zoom, "50.5", ChoiceFit::Taken, ""},
        {&zoom, "400", ChoiceFit::Taken, ""},
        {&zoom, "400.5", ChoiceFit::OutOfShape,
         "F=400.5 is out of range: it takes a number from 25 to 400"},
        {&zoom, "24.9", ChoiceFit::OutOfShape, ""},
        {&zoom, "5.", ChoiceFit::OutOfShape, "F takes a number from 25 to 400, not \"5.\""},
        {&zoom, ".5", ChoiceFit::OutOfShape, ""},
        {&zoom, "1e2", ChoiceFit::OutOfShape, ""},
        {&zoom, "-", ChoiceFit::OutOfShape, ""},
        {&broken, "5", ChoiceFit::OutOfShape,
         "F has no usable bounds in the description (\"9\" to \"1\")"},
        {&font, "0aF0", ChoiceFit::Taken, ""},
        {&font, "0aF", ChoiceFit::OutOfShape,
         "F takes a font as 4 hexadecimal digits (its bytes), not \"0aF\""},
        {&font, "0aF0aa", ChoiceFit::OutOfShape, ""},
        {&font, "0aG0", ChoiceFit::OutOfShape, ""},
        {&anyFont, "00ff00", ChoiceFit::Taken, ""},
        {&anyFont, "00f", ChoiceFit::OutOfShape,
         "F takes a font as an even count of hexadecimal digits (its bytes), not \"00f\""},
        {&anyFont, "", ChoiceFit::OutOfShape, ""},
        {&byte, "255", ChoiceFit::Taken, ""},
        {&byte, "256", ChoiceFit::OutOfShape, ""},
        {&shortCount, "-32768", ChoiceFit::Taken, ""},
        {&shortCount, "32768", ChoiceFit::OutOfShape, ""},
        {&single, "5", ChoiceFit::Taken, ""},
        {&single, "6", ChoiceFit::OutOfShape, ""},
        {&offset, "-2.5", ChoiceFit::Taken, ""},
        {&offset, "-10.5", ChoiceFit::OutOfShape, ""},
        {&text, "any text at all", ChoiceFit::Taken, ""},
    };
    for (const auto& c : cases) {
        const qztools::ChoiceCheck check = qztools::CheckChoiceShape("F", c.value, *c.shape);
        EXPECT_EQ(check.fit, c.fit) << c.value << ": " << check.reason;
        // Full wording is compared only where a row gives it, so a change to a message touches
        // those few rows.
        if (*c.reason) EXPECT_EQ(check.reason, c.reason) << c.value;
        // Holds for every row, whether it gives wording or not: a reason comes with each refusal
        // and never with a value that is taken.
        EXPECT_EQ(check.reason.empty(), c.fit == ChoiceFit::Taken) << c.value;
    }
}

// Covers the comparison of a value asked for with the one read back, where a "FLOAT" gains six
// decimals on the way.
TEST(ChoiceShape, ANumberReadsBackAsTheSameNumber) {
    // Only the input kind counts here; SameChoice does not look at the bounds, so no row depends
    // on 25 or 400.
    const FeatureShape number{"Integer", {}, "25", "400", "FLOAT"};
    // Both spellings are options of their own, so asking for "1" and reading "1.0" has to count as
    // a different choice, though the numbers are equal.
    const FeatureShape list{"PickOne", {"1", "1.0"}, "", "", ""};
    // The row "x" against "x" passes on equal text before anything is parsed. The row with nothing
    // read back fails because an empty text is no number.
    const struct {
        const FeatureShape* shape;
        const char* asked;
        const char* read;
        bool same;
    } cases[] = {
        {&number, "50", "50.000000", true},
        {&number, "50.5", "50.500000", true},
        {&number, "50", "51.000000", false},
        {&number, "50", "", false},
        {&number, "x", "x", true},
        {&list, "1", "1.0", false},
        {&list, "1", "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qztools::SameChoice(*c.shape, c.asked, c.read), c.same)
            << c.asked << " " << c.read;
}

}  // namespace
