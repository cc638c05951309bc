/*
 * Pins down how the text of a request becomes typed values, from the outer layer to the inner one.
 * The query string is split and percent-decoded once, a second step undoes the escapes the client
 * doubled, and the parameter list is then read as quoted SQL literals checked against the expected
 * kinds. The tests are mostly tables of accepted and refused input, because refusing anything
 * malformed matters here as much as reading the good cases.
 */
#include "gameservice/request.h"

#include <gtest/gtest.h>

#include <limits>

namespace spire::gameservice {
namespace {

// Hex digits may be of either case and "+" means a space. A "%" without two hex digits after it
// makes the whole text fail instead of being kept as it stands.
TEST(PercentDecodeTest, DecodesEscapesAndRefusesMalformedOnes) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"a%2520b", "a%20b"},  // the client's doubled escape of a space, decoded once
        {"%27O%27%27Neil%27", "'O''Neil'"},
        {"x%26y", "x&y"},
        {"a+b", "a b"},
        {"%e2%82%AC", "\xE2\x82\xAC"},
        {"", ""},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"%G0", std::nullopt},
        {"ab%2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}

TEST(UndoDoubleEscapeTest, RestoresTheFiveDoublyEscapedCharacters) {
    EXPECT_EQ(UndoDoubleEscape("a%20b%21%22%23%24"), "a b!\"#$");
    // Only %20 to %24 are restored. %25 and %2F lie outside that range, and cut-off escapes are
    // left as they are instead of being refused, unlike in PercentDecode.
    EXPECT_EQ(UndoDoubleEscape("50%25 %2 %2F %"), "50%25 %2 %2F %");
}

TEST(ParseQueryTest, SplitsDecodesAndRefusesDuplicates) {
    std::string reason;
    auto pairs = ParseQuery("UserName=app&Password=p%2520w&name=sp_X&parametreler=%27%27", reason);
    ASSERT_TRUE(pairs);
    // One decoding turns "%2520" into "%20"; ParseQuery leaves the second layer in place for
    // UndoDoubleEscape.
    EXPECT_EQ(pairs->at("Password"), "p%20w");
    EXPECT_EQ(pairs->at("parametreler"), "''");
    // An empty query is a success with no pairs, not a refusal.
    EXPECT_TRUE(ParseQuery("", reason)->empty());

    for (const char* bad : {"a=1&a=2", "a", "a=1&b", "a=%zz", "a=1&&b=2"}) {
        EXPECT_FALSE(ParseQuery(bad, reason)) << bad;
        EXPECT_FALSE(reason.empty());
    }
}

// Both bounds are inclusive. Signs other than a leading minus, spaces, fractions and hex are
// refused, and so is a twenty-digit number padded with zeros, although its value is 1.
TEST(ParseWholeTest, AcceptsOnlyPlainDecimalsInRange) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(ParseWhole("0", kMin, kMax), 0);
    EXPECT_EQ(ParseWhole("-250", kMin, kMax), -250);
    EXPECT_EQ(ParseWhole("9223372036854775807", kMin, kMax), kMax);
    EXPECT_EQ(ParseWhole("-9223372036854775808", kMin, kMax), kMin);
    for (const char* bad : {"", "-", "+1", " 1", "1 ", "1.5", "0x10", "9223372036854775808",
                            "-9223372036854775809", "12a", "00000000000000000001"}) {
        EXPECT_FALSE(ParseWhole(bad, kMin, kMax)) << bad;
    }
    EXPECT_FALSE(ParseWhole("2147483648", INT32_MIN, INT32_MAX));
    EXPECT_EQ(ParseWhole("-2147483648", INT32_MIN, INT32_MAX), INT32_MIN);
}

// A doubled quote inside a literal stands for one quote, so "'a''" is still open at its end and is
// refused. After a closing quote only a comma or the end may follow, without spaces, which is what
// stops "'a');DROP TABLE". The kinds decide how "''" is read: as no parameters when none are
// expected, and as a refusal where a number is.
TEST(ParseParameterListTest, ReadsSqlStringLiteralsStrictly) {
    using K = ParamKind;
    struct Case {
        const char* text;
        std::vector<K> kinds;
        std::vector<std::string> values;  // expected, when it parses
        bool ok;
    } cases[] = {
        {"'deniz','Tower_Floor_5'", {K::Text, K::Text}, {"deniz", "Tower_Floor_5"}, true},
        {"'O''Neil'", {K::Text}, {"O'Neil"}, true},
        {"''''", {K::Text}, {"'"}, true},
        {"'a,b','c'", {K::Text, K::Text}, {"a,b", "c"}, true},
        {"''", {}, {}, true},  // no parameters: the empty literal
        {"", {}, {}, true},
        {"'',''", {K::Text, K::Text}, {"", ""}, true},
        {"'deniz','-250','0','0'",
         {K::Text, K::Int32, K::Int32, K::Int32},
         {"deniz", "-250", "0", "0"},
         true},
        {"'x','9223372036854775807'", {K::Text, K::Int64}, {"x", "9223372036854775807"}, true},
        {"'\xC3\xA7'", {K::Text}, {"\xC3\xA7"}, true},
        // Arity, form and numbers.
        {"'a'", {K::Text, K::Text}, {}, false},
        {"'a','b'", {K::Text}, {}, false},
        {"'a'", {}, {}, false},
        {"''", {K::Text, K::Text}, {}, false},
        {"'a", {K::Text}, {}, false},
        {"a", {K::Text}, {}, false},
        {"'a' ,'b'", {K::Text, K::Text}, {}, false},
        {"'a', 'b'", {K::Text, K::Text}, {}, false},
        {"'a',", {K::Text}, {}, false},
        {"'a''", {K::Text}, {}, false},
        {"'a'b'", {K::Text}, {}, false},
        {"'a');DROP TABLE players;--", {K::Text}, {}, false},
        {"'1.5'", {K::Int64}, {}, false},
        {"''", {K::Int64}, {}, false},
        {"'2147483648'", {K::Int32}, {}, false},
        {"'9223372036854775808'", {K::Int64}, {}, false},
        {"' 5'", {K::Int32}, {}, false},
        // Text that would corrupt a column or a log line.
        {"'a\nb'", {K::Text}, {}, false},
        {"'a\x01'", {K::Text}, {}, false},
        {"'\xC3'", {K::Text}, {}, false},
        {"'\xED\xA0\x80'", {K::Text}, {}, false},
    };
    for (const Case& c : cases) {
        const ParsedParams parsed = ParseParameterList(c.text, c.kinds);
        EXPECT_EQ(parsed.Ok(), c.ok) << c.text << ": " << parsed.error;
        if (c.ok) {
            EXPECT_EQ(parsed.values, c.values) << c.text;
        } else {
            // A failed parse hands back no values at all, not even those read before the error.
            EXPECT_TRUE(parsed.values.empty());
        }
    }
    EXPECT_EQ(ParseParameterList("'a'", {ParamKind::Text, ParamKind::Text}).error,
              "expected 2 parameters, got 1");
    // Parameters are numbered from 1 in the message.
    EXPECT_EQ(ParseParameterList("'a','x'", {ParamKind::Text, ParamKind::Int32}).error,
              "parameter 2 is not a 32-bit whole number");
}

}  // namespace
}  // namespace spire::gameservice
