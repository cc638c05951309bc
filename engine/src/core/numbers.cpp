/*
 * Converts between numbers and text and supplies the rounding, integer division and small string
 * helpers that go with it. Parsing trims ASCII whitespace, checks the characters strictly and then
 * either throws ParseError or returns an empty optional, depending on the entry point. Formatting
 * takes the shortest digits that read back to the same value and lays them out in plain or
 * exponent form. Conversions from floating point to int64_t pass through one saturating step, so
 * NaN and huge values have defined results.
 */
#include "engine/core/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace spire {

namespace {

// Rounds to the nearest whole value, ties to even, without depending on the FPU rounding mode.
// x - floor(x) is exact for every finite x, so the tie test is exact too.
template <class T>
T RoundTiesEven(T x) {
    // For an infinity, x - floor(x) would be NaN and spoil the comparisons below.
    if (!std::isfinite(x)) return x;
    T down = std::floor(x);
    T diff = x - down;
    if (diff > T(0.5)) return down + 1;
    if (diff < T(0.5)) return down;
    // On a tie the even neighbour wins: 2.5 has down 2 and stays 2, 3.5 has down 3 and becomes 4.
    // For -2.5, down is -3 and fmod gives -1, so the result is -2.
    return std::fmod(down, T(2)) == 0 ? down : down + 1;
}

// Converts an already whole value to int64_t: NaN -> 0, saturating outside the range.
int64_t SaturateToInt64(double whole) {
    if (std::isnan(whole)) return 0;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // 2^63 is exact as a double but one above the largest int64_t, hence >=. -2^63 itself fits,
    // hence the strict test on the low side. Casting a value outside the range would be undefined
    // behaviour.
    if (whole >= kTwoTo63) return std::numeric_limits<int64_t>::max();
    if (whole < -kTwoTo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(whole);
}

std::string Quoted(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '"';
    s += text;
    s += '"';
    return s;
}

enum class WholeResult { kOk, kMalformed, kOutOfRange };

template <class T>
WholeResult ParseWhole(std::string_view text, T& out) {
    // The out parameter is written only on kOk. The characters are all checked before any
    // arithmetic, so a long digit run with a stray letter counts as malformed, not out of range.
    std::string_view t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return WholeResult::kMalformed;
    for (char c : t) {
        if (c < '0' || c > '9') return WholeResult::kMalformed;
    }
    // Accumulate as a negative number so the most negative value fits.
    using U = T;
    constexpr U kMin = std::numeric_limits<U>::min();
    U value = 0;
    for (char c : t) {
        U digit = static_cast<U>(c - '0');
        // Division truncates toward zero, which for negative numbers gives the smallest value that
        // can still take this digit. For int32_t with value -214748364, digit 8 gives a bound of
        // -214748364 and is accepted, reaching -2147483648. Digit 9 gives -214748363 and is
        // refused before the multiplication could overflow.
        if (value < (kMin + digit) / 10) return WholeResult::kOutOfRange;
        value = static_cast<U>(value * 10 - digit);
    }
    if (!negative) {
        // The minimum has no positive counterpart: for int32_t "-2147483648" parses, while
        // "2147483648" is out of range.
        if (value == kMin) return WholeResult::kOutOfRange;
        value = static_cast<U>(-value);
    }
    out = value;
    return WholeResult::kOk;
}

template <class T>
T ParseWholeOrThrow(std::string_view text) {
    T value{};
    switch (ParseWhole(text, value)) {
        case WholeResult::kOk:
            return value;
        case WholeResult::kOutOfRange:
            // The error carries the caller's text as given, before trimming.
            throw ParseError("whole number out of range: " + Quoted(text), text);
        case WholeResult::kMalformed:
            break;
    }
    throw ParseError("not a whole number: " + Quoted(text), text);
}

template <class T>
T ParseFraction(std::string_view text) {
    std::string_view t = Trim(text);
    std::string_view body = t;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (EqualsIgnoreCase(body, "infinity")) {
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    // The sign is ignored for NaN, so "-nan" is accepted as well.
    if (EqualsIgnoreCase(body, "nan")) return std::numeric_limits<T>::quiet_NaN();
    // from_chars alone would also take "inf", "nan(...)" and no leading '+'; allow digits only.
    if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.')) {
        throw ParseError("not a number: " + Quoted(text), text);
    }
    T value{};
    auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        throw ParseError("number out of range: " + Quoted(text), text);
    }
    // The whole body must be consumed, so "1.5x" fails. A lone "." passes the first-character test
    // and is caught here.
    if (ec != std::errc() || end != body.data() + body.size()) {
        throw ParseError("not a number: " + Quoted(text), text);
    }
    return negative ? -value : value;
}

// Lays out the shortest round-trip digits of a finite, non-zero value. `precision` is the digit
// count below which whole values stay in plain form (15 for double, 7 for float).
template <class T>
std::string FormatShortest(T value, int precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero ends here as well and prints without a sign.
    if (value == 0) return "0";

    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // [-]d[.ddd]e(+|-)XX

    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e + 1);
    // from_chars accepts a leading minus but not a plus.
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    const int count = static_cast<int>(digits.size());
    // For 123.45 the text is 1.2345e+02, giving digits "12345", exponent 2 and scale 3.
    const int scale = exponent + 1;  // digits before the decimal point
    std::string out = negative ? "-" : "";
    // With precision 15, 1e14 has scale 15 and prints in full, while 1e15 has scale 16 and prints
    // as 1E+15. Taking the larger of count and precision keeps a 16-digit whole number plain, as
    // it needs no padding zeros. On the small side 0.0001 has scale -3 and stays plain; 0.00001
    // has scale -4 and becomes 1E-05.
    if (scale > std::max(count, precision) || scale < -3) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "E-" : "E+";
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (scale <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-scale), '0');
        out += digits;
    } else if (scale >= count) {
        out += digits;
        // Zeros fill up to the decimal point: 1200 has digits "12" and scale 4, so two are added.
        out.append(static_cast<size_t>(scale - count), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(scale));
        out += '.';
        out.append(digits, static_cast<size_t>(scale));
    }
    return out;
}

// Independent of the locale; bytes outside A to Z, including those of UTF-8 sequences, pass
// through unchanged.
char ToLowerAsciiChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int64_t RoundHalfEven(double value) {
    return SaturateToInt64(RoundTiesEven(value));
}

int64_t RoundHalfEvenF(float value) {
    // Rounds in float and widens afterwards, which is exact.
    return SaturateToInt64(static_cast<double>(RoundTiesEven(value)));
}

int64_t Cut(double value) {
    return SaturateToInt64(std::trunc(value));
}

int64_t IntDiv(int64_t a, int64_t b) {
    if (b == 0) throw std::domain_error("integer division by zero");
    // The true quotient is 2^63, which doesn't fit and would overflow; the result is the minimum
    // itself. Other quotients truncate toward zero, so -7 / 2 is -3.
    if (a == std::numeric_limits<int64_t>::min() && b == -1) return a;
    return a / b;
}

ParseError::ParseError(const std::string& message, std::string_view text)
    : std::runtime_error(message), text_(text) {}

int64_t ParseLong(std::string_view text) {
    return ParseWholeOrThrow<int64_t>(text);
}

int32_t ParseInt(std::string_view text) {
    return ParseWholeOrThrow<int32_t>(text);
}

std::optional<int64_t> TryParseLong(std::string_view text) {
    int64_t value = 0;
    // Malformed and out-of-range text both give an empty optional; use ParseLong where the
    // difference matters.
    if (ParseWhole(text, value) != WholeResult::kOk) return std::nullopt;
    return value;
}

std::optional<int32_t> TryParseInt(std::string_view text) {
    int32_t value = 0;
    if (ParseWhole(text, value) != WholeResult::kOk) return std::nullopt;
    return value;
}

std::optional<bool> TryParseBool(std::string_view text) {
    std::string_view t = Trim(text);
    if (EqualsIgnoreCase(t, "true")) return true;
    if (EqualsIgnoreCase(t, "false")) return false;
    return std::nullopt;
}

bool ParseBool(std::string_view text) {
    if (auto value = TryParseBool(text)) return *value;
    throw ParseError("not a boolean: " + Quoted(text), text);
}

double ParseDouble(std::string_view text) {
    return ParseFraction<double>(text);
}

float ParseFloat(std::string_view text) {
    return ParseFraction<float>(text);
}

std::string FormatNumber(double value) {
    return FormatShortest(value, 15);
}

std::string FormatNumber(float value) {
    return FormatShortest(value, 7);
}

std::string FormatPercent(double value) {
    return FormatNumber(value) + "%";
}

std::string FormatProgressPercent(int64_t value, int64_t cap) {
    // Rounds in hundredths of a percent to keep at most two decimals: 1 of 3 gives 3333.33, then
    // 3333, then "33.33%". 1 of 2 gives "50%", as trailing zeros aren't printed.
    double hundredths =
        RoundTiesEven(static_cast<double>(value) / static_cast<double>(cap) * 10000.0);
    return FormatPercent(hundredths / 100.0);
}

// The result is a view into the caller's characters, so it must not outlive them. Text made only
// of whitespace gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ToLowerAsciiChar(c);
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAsciiChar(a[i]) != ToLowerAsciiChar(b[i])) return false;
    }
    return true;
}

// Empty parts are kept, so the result has one more part than there are separators: "a,,b," gives
// "a", "", "b" and "". Empty text gives one empty part.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern matches at every position without moving forward, so the loop below would
    // never end.
    if (from.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(from, start);
        if (at == std::string_view::npos) {
            out += text.substr(start);
            return out;
        }
        out += text.substr(start, at - start);
        out += to;
        // Continues after the match in the source text, so inserted text isn't searched again: "a"
        // to "aa" turns "aba" into "aabaa".
        start = at + from.size();
    }
}

}  // namespace spire
