/*
 * Checks the number helpers against fixed expectations: rounding to int, the short text form
 * written into XML, the full-precision undo form, and the parsers for floats, "$"-prefixed hex
 * ints and booleans. The parsing test switches the C locale first and sets "C" again at its end,
 * so later tests run under "C".
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace orlenza;

TEST(Numbers, RoundIsHalfToEvenAndSafe) {
    // Ties round to the even neighbour (2.5 gives 2, -1.5 gives -2); values beyond int, and
    // infinity, saturate at the int limits; NaN gives 0.
    struct Case { double in; int out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3},
        {1e30, std::numeric_limits<int>::max()}, {-1e30, std::numeric_limits<int>::min()},
        {std::nan(""), 0}, {INFINITY, std::numeric_limits<int>::max()},
    };
    for (auto& c : cases) EXPECT_EQ(RoundInt(c.in), c.out) << c.in;
}

TEST(Numbers, FloatFileForm) {
    // The expected texts show six significant digits (123.4567 gives "123.457"), no leading zero
    // (".5"), an exponent for small values and once rounding reaches 1E8, and float noise hidden
    // (0.1f gives ".1").
    struct Case { double in; const char* out; } cases[] = {
        {0, "0"}, {12.5, "12.5"}, {123.4567, "123.457"}, {0.5, ".5"}, {-0.5, "-.5"},
        {210, "210"}, {11.811024, "11.811"}, {0.01, ".01"}, {0.001234, "1.234E-3"},
        {99999999, "1E8"}, {12345678, "12345700"}, {100000000, "1E8"}, {-2.5e-5, "-2.5E-5"},
        {1.0 / 3, ".333333"}, {float(0.1f), ".1"}, {359.99999, "360"},
    };
    for (auto& c : cases) EXPECT_EQ(FloatToXml(c.in), c.out) << c.in;
}

TEST(Numbers, UndoFloatForm) {
    EXPECT_EQ(FloatToUndo(double(0.1f)), "0.100000001490116");
    EXPECT_EQ(FloatToUndo(12.5), "12.5");
    EXPECT_EQ(FloatToUndo(-90), "-90");
    EXPECT_EQ(float(*ParseFloat(FloatToUndo(double(0.1f)))), 0.1f);
}

TEST(Numbers, ParsingIsLocaleIndependentAndStrict) {
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may not exist; the parser must not care either way
    EXPECT_DOUBLE_EQ(*ParseFloat(".5"), 0.5);
    // A comma is accepted as the decimal separator, whatever the locale.
    EXPECT_DOUBLE_EQ(*ParseFloat("1,25"), 1.25);
    EXPECT_DOUBLE_EQ(*ParseFloat(" 1.234E-3 "), 0.001234);
    EXPECT_DOUBLE_EQ(*ParseFloat("-7"), -7);
    for (const char* bad : {"", "abc", "1.2.3", "nan", "inf", "1e999", "--1"})
        EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
    // Hex text is taken as 32 bits and wraps into a signed int, so "$FFFFFFFF" gives -1.
    EXPECT_EQ(*ParseInt("$FF"), 255);
    EXPECT_EQ(*ParseInt("$FFFFFFFF"), -1);
    EXPECT_EQ(*ParseInt("-12"), -12);
    EXPECT_FALSE(ParseInt("12a").has_value());
    EXPECT_FALSE(ParseInt("$").has_value());
    EXPECT_EQ(*ParseBool("TRUE"), true);
    EXPECT_EQ(*ParseBool("0"), false);
    // Any nonzero number reads as true; words other than the boolean ones are refused.
    EXPECT_EQ(*ParseBool("7"), true);
    EXPECT_FALSE(ParseBool("yes").has_value());
    EXPECT_EQ(IntToHex(255, 2), "$FF");
    EXPECT_EQ(IntToHex(0xFFFFC0, 8), "$00FFFFC0");
    std::setlocale(LC_ALL, "C");
}
