#pragma once
// Number and text helpers the game rules lean on everywhere: rounding with halves to even, "cut"
// and integer division towards zero, strict whole-number / boolean / fraction parsing, the
// default number-to-text form and a few ASCII text utilities. All are locale independent.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spire {

// --- rounding and division ---

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). NaN gives 0; values
// beyond the 64-bit range saturate at its ends.
int64_t RoundHalfEven(double value);
// The same on a single-precision value. Use it where a rule computes in single precision: do the
// arithmetic in float (e.g. `RoundHalfEvenF(float(health) * 0.005f)`), so the half is decided on
// the float result.
int64_t RoundHalfEvenF(float value);

// Drops the fraction (towards zero): 2.9 -> 2, -2.9 -> -2. NaN gives 0; out-of-range saturates.
int64_t Cut(double value);

// Integer division truncating towards zero (-7 / 2 == -3). Throws std::domain_error when b is 0.
// INT64_MIN / -1 wraps to INT64_MIN instead of being undefined.
int64_t IntDiv(int64_t a, int64_t b);

// --- parsing ---

// A text that is not what the parse expects. what() names the text, e.g. `not a whole number:
// "12x"`; Text() gives the text itself.
class ParseError : public std::runtime_error {
  public:
    ParseError(const std::string& message, std::string_view text);
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// Decimal whole numbers: white space around (space, tab, CR, LF, VT, FF), an optional leading
// '+' or '-', then ASCII digits only. Empty text, inner spaces, fractions, trailing junk and
// values outside the type's range fail.
int64_t ParseLong(std::string_view text);
int32_t ParseInt(std::string_view text);
std::optional<int64_t> TryParseLong(std::string_view text);
std::optional<int32_t> TryParseInt(std::string_view text);

// "true" or "false" in any letter case, with white space around.
bool ParseBool(std::string_view text);
std::optional<bool> TryParseBool(std::string_view text);

// Fractional numbers in the invariant form: '.' as decimal point, optional sign and exponent
// ("1.5", "-.5", "2e3", "1E-05"), white space around. "Infinity", "-Infinity" and "NaN" (any
// case) are accepted as the number formatter writes them. Values too large or too small for the
// type fail.
double ParseDouble(std::string_view text);
float ParseFloat(std::string_view text);

// --- number to text ---

// The default number-to-text form: the shortest text that reads back as the same value, no
// trailing ".0" ("5", "0.5", "-3", "12.25"). Exponent form ("1E+15", "1.5E-05", at least two
// exponent digits) when the value is below 0.0001 or has more integer digits than 15 (double) or
// 7 (float) and than its own significant digits. A float is written as a float: 0.1f -> "0.1".
// Non-finite values give "NaN", "Infinity", "-Infinity"; negative zero gives "0".
std::string FormatNumber(double value);
std::string FormatNumber(float value);

// A number followed by "%": 5 -> "5%", 12.5 -> "12.5%".
std::string FormatPercent(double value);

// Progress of a track as the stats menu shows it: value / cap as a percentage with at most two
// decimals (value / cap * 10000 rounded halves to even, then / 100), followed by "%".
// 1234 of 10000 -> "12.34%", 5000 of 10000 -> "50%". A cap of 0 gives "NaN%" or "Infinity%".
std::string FormatProgressPercent(int64_t value, int64_t cap);

// --- text (ASCII; other bytes, UTF-8 included, pass through unchanged) ---

// True for the white space the parsers skip: space, tab, LF, VT, FF, CR.
constexpr bool IsAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
std::string_view Trim(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}
inline bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}
// Every piece between separators, empty ones included: "a__b" split at '_' is {"a", "", "b"};
// "" gives {""}.
std::vector<std::string> Split(std::string_view text, char separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// Replaces every occurrence of `from` (not empty) by `to`, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace spire
