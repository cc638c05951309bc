/*
 * Turns the text of a request into checked values. PercentDecode and ParseQuery split a query
 * string into decoded pairs, UndoDoubleEscape removes a second layer of escaping, and
 * ParseParameterList splits a list of quoted literals and checks each against its expected kind.
 * Malformed input is reported through an empty optional or an error text rather than an exception.
 * ParseWhole does the number checks here and is the same function ProcedureCall::Number uses
 * later, so both accept the same spellings.
 */
#include "gameservice/request.h"

#include <limits>

namespace spire::gameservice {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which PercentDecode tests
// before combining two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, which also keeps the loop
        // below from reading past the end.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point that needs this many bytes. The bytes C0 AF decode to 0x2F,
        // below the two-byte minimum of 0x80, so this overlong form of a slash is refused.
        const uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

// Decodes one layer only, with '+' read as a space. A '%' without two hex digits after it fails
// the whole text instead of being kept. The result can hold any byte, zero and invalid UTF-8
// included, so checks on the content have to come after decoding.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Replaces just the escapes %20 to %24, which stand for the five characters in the literal below,
// and keeps every other '%' as it is. A space escaped twice arrives as %2520, becomes %20 after
// PercentDecode and a space here, while %25 stays unchanged.
std::string UndoDoubleEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '2' && text[i + 2] >= '0' &&
            text[i + 2] <= '4') {
            out.push_back(" !\"#$"[text[i + 2] - '0']);
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// An empty query is valid and gives no pairs, but an empty piece is not: "a=1&" fails because
// nothing follows the '&'. Only the first '=' splits a pair, so "a=b=c" gives the value "b=c". The
// reason is written only on failure.
std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query,
                                                             std::string& reason) {
    std::map<std::string, std::string> pairs;
    if (query.empty()) return pairs;
    size_t start = 0;
    while (start <= query.size()) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            reason = "query parameter without '='";
            return std::nullopt;
        }
        // Decoding comes after the split, so an escaped '&' or '=' stays part of its key or value.
        // Duplicates are then found on decoded keys: "a=1&%61=2" is refused.
        auto key = PercentDecode(pair.substr(0, equals));
        auto value = PercentDecode(pair.substr(equals + 1));
        if (!key || !value) {
            reason = "malformed percent escape in the query";
            return std::nullopt;
        }
        if (!pairs.emplace(std::move(*key), std::move(*value)).second) {
            reason = "duplicate query parameter";
            return std::nullopt;
        }
        // For the last pair, end equals the query size, so start moves one past it and the loop
        // ends.
        start = end + 1;
    }
    return pairs;
}

// Accepts an optional '-' and 1 to 19 digits, nothing else: no '+', no spaces, no empty text.
// Leading zeros are allowed but count towards the 19. Both bounds are inclusive.
std::optional<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size() || text.size() - i > 19) return std::nullopt;
    // Accumulate as a negative number so INT64_MIN fits.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a next digit 8 gives a limit of the same number and passes,
        // reaching INT64_MIN exactly; a 9 gives a limit ending in 579 and is refused.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // INT64_MIN has no positive counterpart, so negating it would overflow.
        if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
        value = -value;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

// Splits first, then checks the count, then each value, so nothing is returned unless the whole
// list passes. On failure the values are empty and the error says why, numbering parameters from
// 1.
ParsedParams ParseParameterList(std::string_view text, const std::vector<ParamKind>& kinds) {
    ParsedParams result;
    auto fail = [&result](std::string reason) {
        result.values.clear();
        result.error = std::move(reason);
        return result;
    };

    // Literals: "'" text "'" with "''" standing for one quote, separated by single commas.
    std::vector<std::string> values;
    size_t i = 0;
    if (!text.empty()) {
        while (true) {
            if (i >= text.size() || text[i] != '\'') return fail("expected a quoted parameter");
            ++i;
            std::string value;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '\'') {
                    // A doubled quote is looked for before a closing one: 'it''s' yields it's,
                    // while 'a'' ends inside the literal and is reported as unterminated.
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        value.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value.push_back(text[i]);
                ++i;
            }
            if (!closed) return fail("unterminated parameter");
            values.push_back(std::move(value));
            if (i == text.size()) break;
            if (text[i] != ',') return fail("expected ',' between parameters");
            // After a comma the loop demands another literal, so a trailing comma is an error.
            ++i;
        }
    }

    // A procedure without parameters is sent the single empty literal.
    if (kinds.empty() && values.size() == 1 && values[0].empty()) values.clear();
    if (values.size() != kinds.size()) {
        return fail("expected " + std::to_string(kinds.size()) + " parameters, got " +
                    std::to_string(values.size()));
    }

    for (size_t k = 0; k < values.size(); ++k) {
        const std::string& value = values[k];
        const std::string position = "parameter " + std::to_string(k + 1);
        for (const char c : value) {
            const auto u = static_cast<unsigned char>(c);
            // Bytes from 0x80 up pass this test and are left to the UTF-8 check.
            if (u < 0x20 || u == 0x7F) return fail(position + " holds a control character");
        }
        if (!IsValidUtf8(value)) return fail(position + " is not valid UTF-8");
        switch (kinds[k]) {
            case ParamKind::Text:
                break;
            case ParamKind::Int32:
                if (!ParseWhole(value, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max())) {
                    return fail(position + " is not a 32-bit whole number");
                }
                break;
            case ParamKind::Int64:
                if (!ParseWhole(value, std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max())) {
                    return fail(position + " is not a 64-bit whole number");
                }
                break;
        }
    }
    result.values = std::move(values);
    return result;
}

}  // namespace spire::gameservice
