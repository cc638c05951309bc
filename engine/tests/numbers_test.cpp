/*
 * Pins down number and text helpers through tables of inputs and exact results: rounding,
 * truncating, integer division, parsing, formatting and string handling. Most tests loop over a
 * local Case table and print the input on failure. Each throwing whole-number or bool parser is
 * checked beside its Try twin, so the two must accept the same texts. Formatting and parsing meet
 * in a round trip over random bit patterns, which holds only while both sides agree on the written
 * form.
 */
#include "engine/core/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace spire {
namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumbersRound, HalvesGoToEvenInDoublePrecision) {
    struct Case {
        double in;
        int64_t out;
    };
    // Adding a half and flooring fails in double because the sum itself is rounded:
    // 0.49999999999999994 + 0.5 becomes 1, and 4503599627370497 + 0.5 becomes 4503599627370498.
    // Results beyond int64_t saturate at the nearer limit, and NaN gives 0.
    const Case cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999999, 2},
        {2.5000001, 3},
        {-2.6, -3},
        {0.0, 0},
        {7.0, 7},
        // Values where "floor(x + 0.5)" goes wrong.
        {0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497},
        {-4503599627370497.0, -4503599627370497},
        // A rate of 0.5 % of 1234 health is 6.17; of 900 it is 4.5.
        {1234 * 0.005, 6},
        {900 * 0.005, 4},
        // Out of range and NaN do not invoke undefined behaviour.
        {1e300, kMax64},
        {-1e300, kMin64},
        {kInf, kMax64},
        {-kInf, kMin64},
        {kNaN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << "input " << c.in;
    }
}

TEST(NumbersRound, SinglePrecisionDecidesTheHalfOnTheFloatResult) {
    struct Case {
        float in;
        int64_t out;
    };
    // The float counterparts of the same traps: 0.49999997f + 0.5f rounds up to 1, and 8388609 +
    // 0.5 lands on 8388610, since floats of that size are a whole unit apart.
    const Case cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {3.5f, 4},
        {-2.5f, -2},
        {-3.5f, -4},
        {0.49999997f, 0},
        {8388609.0f, 8388609},
        {-8388609.0f, -8388609},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e30f, kMax64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfEvenF(c.in), c.out) << "input " << c.in;
    }
    // 0.1f * 5 is exactly 0.5 in float but slightly above 0.5 in double: the rule's precision
    // changes the result.
    const float tenth = 0.1f;
    EXPECT_EQ(RoundHalfEvenF(tenth * 5.0f), 0);
    EXPECT_EQ(RoundHalfEven(static_cast<double>(tenth) * 5.0), 1);
}

TEST(NumbersCut, DropsTheFractionTowardsZero) {
    struct Case {
        double in;
        int64_t out;
    };
    // The negative rows tell truncation from flooring: -2.9 must give -2, where a floor would give
    // -3. 1e19 lies above the int64_t maximum of about 9.22e18, so it saturates instead of
    // overflowing in the cast.
    const Case cases[] = {
        {2.9, 2},   {-2.9, -2},     {0.999, 0},      {-0.5, 0}, {5.0, 5},
        {-5.0, -5}, {1e19, kMax64}, {-1e19, kMin64}, {kNaN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cut(c.in), c.out) << "input " << c.in;
    }
}

TEST(NumbersIntDiv, TruncatesTowardsZero) {
    struct Case {
        int64_t a, b, out;
    };
    // The kMin64 / -1 row matters most: the true quotient, 2^63, does not fit in int64_t, and the
    // built-in division is undefined there. IntDiv must return kMin64 itself, so that divisor
    // needs separate handling.
    const Case cases[] = {
        {7, 2, 3},
        {-7, 2, -3},
        {7, -2, -3},
        {-7, -2, 3},
        {0, 5, 0},
        // Inventory bonus: one slot per 20 base levels.
        {19, 20, 0},
        {20, 20, 1},
        {39, 20, 1},
        {45, 20, 2},
        // A monster's damage bound: 7 * 120 / 100.
        {7 * 120, 100, 8},
        {kMin64, 1, kMin64},
        {kMin64, -1, kMin64},
        {kMax64, -1, -kMax64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntDiv(c.a, c.b), c.out) << c.a << " / " << c.b;
    }
}

TEST(NumbersIntDiv, DivisionByZeroThrows) {
    EXPECT_THROW(IntDiv(1, 0), std::domain_error);
    EXPECT_THROW(IntDiv(0, 0), std::domain_error);
}

TEST(NumbersParseWhole, AcceptsWhiteSpaceAndSignRejectsEverythingElse) {
    struct Case {
        const char* text;
        // nullopt marks a text that TryParseLong must refuse and for which ParseLong must throw.
        std::optional<int64_t> out;
    };
    // White space is allowed around the number but not between sign and digits, and at most one
    // sign is accepted. The two int64_t limits parse while their neighbours one further out are
    // refused, so overflow has to be noticed and never wraps or saturates as the rounding
    // functions do.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"  42  ", 42},
        {"\t-7\r\n", -7},
        {"+5", 5},
        {"-0", 0},
        {"007", 7},
        {"\v\f12", 12},
        {"9223372036854775807", kMax64},
        {"-9223372036854775808", kMin64},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"- 1", std::nullopt},
        {"1.5", std::nullopt},
        {"1.0", std::nullopt},
        {"12x", std::nullopt},
        {"x12", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1_000", std::nullopt},
        {"1,000", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TryParseLong(c.text), c.out) << '"' << c.text << '"';
        if (c.out) {
            EXPECT_EQ(ParseLong(c.text), *c.out) << '"' << c.text << '"';
        } else {
            EXPECT_THROW(ParseLong(c.text), ParseError) << '"' << c.text << '"';
        }
    }
}

TEST(NumbersParseWhole, ThirtyTwoBitRange) {
    EXPECT_EQ(ParseInt(" 2147483647 "), 2147483647);
    EXPECT_EQ(ParseInt("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TryParseInt("2147483648"), std::nullopt);
    EXPECT_EQ(TryParseInt("-2147483649"), std::nullopt);
    // This is 2^32, whose low 32 bits are all zero. Narrowing a 64-bit result without a range
    // check would turn it into 0 instead of an error.
    EXPECT_THROW(ParseInt("4294967296"), ParseError);
    // A version code with its dots removed.
    EXPECT_EQ(ParseInt(ReplaceAll("1.0.12", ".", "")), 1012);
}

TEST(NumbersParseWhole, ErrorNamesTheText) {
    try {
        ParseLong("12x");
        // FAIL returns from the test, so the ParseInt half below runs only if ParseLong threw.
        FAIL() << "no error";
    } catch (const ParseError& e) {
        EXPECT_STREQ(e.what(), "not a whole number: \"12x\"");
        EXPECT_EQ(e.Text(), "12x");
    }
    try {
        ParseInt("3000000000");
        // Caught by the base class on purpose of coverage: callers that handle only
        // std::runtime_error must still receive a ParseError with the offending text in quotes.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"3000000000\""), std::string::npos);
    }
}

TEST(NumbersParseBool, TrueOrFalseInAnyCase) {
    struct Case {
        const char* text;
        std::optional<bool> out;
    };
    // Only the two words count, whatever their case and surrounding white space. Digits such as 1
    // and 0 are refused, and so is a text that merely starts with a valid word, like "true1".
    const Case cases[] = {
        {"true", true},          {"True", true},
        {"TRUE", true},          {" false\n", false},
        {"fAlSe", false},        {"\ttrue\r", true},
        {"", std::nullopt},      {"yes", std::nullopt},
        {"1", std::nullopt},     {"0", std::nullopt},
        {"tru", std::nullopt},   {"true1", std::nullopt},
        {"t rue", std::nullopt}, {"truefalse", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TryParseBool(c.text), c.out) << '"' << c.text << '"';
        if (c.out) {
            EXPECT_EQ(ParseBool(c.text), *c.out);
        } else {
            EXPECT_THROW(ParseBool(c.text), ParseError) << '"' << c.text << '"';
        }
    }
}

TEST(NumbersParseFraction, InvariantForm) {
    struct Case {
        const char* text;
        double out;
    };
    const Case good[] = {
        {"1.5", 1.5},         {" -2.25 ", -2.25},
        {"+.5", 0.5},         {"2e3", 2000},
        {"1E-05", 1e-5},      {"1.", 1.0},
        {"-0", -0.0},         {"Infinity", kInf},
        {"-infinity", -kInf}, {"1.7976931348623157E+308", std::numeric_limits<double>::max()},
    };
    for (const Case& c : good) {
        EXPECT_EQ(ParseDouble(c.text), c.out) << '"' << c.text << '"';
    }
    // NaN compares unequal even to itself, so it cannot sit in the table above and is checked with
    // isnan.
    EXPECT_TRUE(std::isnan(ParseDouble(" NaN ")));
    EXPECT_EQ(ParseFloat("0.1"), 0.1f);
    EXPECT_EQ(ParseFloat("3.4028235E+38"), std::numeric_limits<float>::max());

    // Several of these are forms that strtod would take: "inf", "nan(1)", the hexadecimal "0x1p3",
    // and the leading 1 of "1e" or "1,5". The parser must be stricter and use up the whole text.
    // "1e400" is too large for a double and is an error, although the word "Infinity" is accepted.
    const char* bad[] = {"",    " ",   "1,5",  "abc",   "inf", "nan(1)", "1e",
                         "--1", "+-1", "1.5x", "0x1p3", ".",   "1 .5",   "1e400"};
    for (const char* text : bad) {
        EXPECT_THROW(ParseDouble(text), ParseError) << '"' << text << '"';
    }
    // 3.5e39 fits a double but exceeds the float maximum of about 3.4e38, so ParseFloat has to
    // check the range of float itself.
    EXPECT_THROW(ParseFloat("3.5e39"), ParseError);
}

TEST(NumbersFormat, DoubleDefaultForm) {
    struct Case {
        double in;
        const char* out;
    };
    // The switch to exponent form depends on significant digits as well as size. 1e15 has sixteen
    // whole digits but one significant digit and gets an exponent; 1234567890123456 has sixteen of
    // both and stays plain. On the small side 0.0001 is plain and 0.00001 is not. Exponents carry
    // a sign and at least two digits, and negative zero loses its sign.
    const Case cases[] = {
        {5, "5"},
        {0.5, "0.5"},
        {12.25, "12.25"},
        {-3, "-3"},
        {0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {12.34, "12.34"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e14, "100000000000000"},
        {1e15, "1E+15"},
        {-1e20, "-1E+20"},
        {1234567890123456.0, "1234567890123456"},
        {123456789012345680.0, "1.2345678901234568E+17"},
        {0.0001, "0.0001"},
        {0.00015, "0.00015"},
        {0.00001, "1E-05"},
        {1.5e-5, "1.5E-05"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNumber(c.in), c.out);
    }
}

TEST(NumbersFormat, FloatIsWrittenAsAFloat) {
    struct Case {
        float in;
        const char* out;
    };
    // Digits are the fewest that identify the float: 0.1f widened to double first would print as
    // 0.10000000149011612. Exponent form also starts earlier than for double, at 1e7f, while
    // 16777216 stays plain because all eight of its digits are significant.
    const Case cases[] = {
        {0.1f, "0.1"},
        {0.3f, "0.3"},
        {1.0f / 3.0f, "0.33333334"},
        {100.5f, "100.5"},
        {1234567.0f, "1234567"},
        {16777216.0f, "16777216"},
        {1e7f, "1E+07"},
        {-2.5e-6f, "-2.5E-06"},
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNumber(c.in), c.out);
    }
}

TEST(NumbersFormat, ReadsBackAsTheSameValue) {
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    // Reinterpreting random bits spreads the values over the whole exponent range and both signs,
    // which drawing from a numeric interval would not.
    std::mt19937_64 bits(7);
    for (int i = 0; i < 2000; ++i) {
        double d = std::bit_cast<double>(bits());
        // Some bit patterns are NaN or infinite. NaN would fail the equality below even when read
        // back correctly.
        if (std::isfinite(d)) {
            EXPECT_EQ(ParseDouble(FormatNumber(d)), d) << FormatNumber(d);
        }
        float f = std::bit_cast<float>(static_cast<uint32_t>(bits()));
        if (std::isfinite(f)) {
            EXPECT_EQ(ParseFloat(FormatNumber(f)), f) << FormatNumber(f);
        }
    }
}

TEST(NumbersFormat, Percentages) {
    EXPECT_EQ(FormatPercent(5), "5%");
    EXPECT_EQ(FormatPercent(12.5), "12.5%");

    struct Case {
        int64_t value, cap;
        const char* out;
    };
    // The percentage is rounded to two decimals, halves to even, and trailing zeros are dropped.
    // 250 of 1000000 is 0.025 %, or 2.5 hundredths, which goes to 2; 350 gives 3.5 hundredths,
    // which goes to 4. Values above the cap are not limited to 100%, and a cap of zero yields the
    // text of a floating-point division instead of the exception IntDiv throws.
    const Case cases[] = {
        {1234, 10000, "12.34%"}, {5000, 10000, "50%"},    {0, 100, "0%"},
        {1, 3, "33.33%"},        {2, 3, "66.67%"},        {1, 8, "12.5%"},
        {150, 100, "150%"},      {10000, 10000, "100%"},  {1, 1000000, "0%"},
        {50, 1000000, "0%"},  // half of a hundredth: to even
        {250, 1000000, "0.02%"}, {350, 1000000, "0.04%"}, {5, 0, "Infinity%"},
        {0, 0, "NaN%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatProgressPercent(c.value, c.cap), c.out) << c.value << " of " << c.cap;
    }
}

TEST(NumbersText, TrimAndCase) {
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(ToLowerAscii("Dungeon_ABC-1"), "dungeon_abc-1");
    EXPECT_EQ(ToLowerAscii("\xC4\xB0z"), "\xC4\xB0z");  // non-ASCII bytes untouched
    EXPECT_TRUE(EqualsIgnoreCase("True", "tRUE"));
    EXPECT_FALSE(EqualsIgnoreCase("True", "True "));
    // These two characters differ only in bit 0x20, the same bit that separates upper from lower
    // case in ASCII letters.
    EXPECT_FALSE(EqualsIgnoreCase("[", "{"));  // not letters: no case folding by bit tricks
    EXPECT_TRUE(Contains("S1_Dungeon_deniz_5_3_12345", "Dungeon_"));
    EXPECT_FALSE(Contains("S1_Town", "Dungeon_"));
}

TEST(NumbersText, SplitKeepsEmptyPiecesAndJoinUndoesIt) {
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> parts;
    };
    // A text with n separators gives n + 1 pieces, so "a__b" has an empty middle piece and the
    // empty text gives one empty piece, not an empty list. Keeping the empty pieces is what lets
    // Join restore the exact text.
    const Case cases[] = {
        {"S1_Dungeon_deniz_5_3_12345", '_', {"S1", "Dungeon", "deniz", "5", "3", "12345"}},
        {"a__b", '_', {"a", "", "b"}},
        {"_", '_', {"", ""}},
        {"", '_', {""}},
        {"gold  1000", ' ', {"gold", "", "1000"}},
        {"plain", ' ', {"plain"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text, c.separator), c.parts) << '"' << c.text << '"';
        EXPECT_EQ(Join(c.parts, std::string(1, c.separator)), c.text);
    }
    EXPECT_EQ(Join({}, ", "), "");
}

TEST(NumbersText, ReplaceAll) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* out;
    };
    // Matching runs from left to right without overlap: in "aaa" the first two letters become "b"
    // and the single "a" left over stays. Inserted text is not searched again, or replacing "b" by
    // "bb" would never end. An empty search text leaves the input unchanged.
    const Case cases[] = {
        {"1.2.3", ".", "", "123"}, {"deniz", "i", "\xC4\xB1", "den\xC4\xB1z"},  // dotless i
        {"aaa", "aa", "b", "ba"},  {"abc", "", "x", "abc"},
        {"", "a", "b", ""},        {"ab", "b", "bb", "abb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.out);
    }
}

}  // namespace
}  // namespace spire
