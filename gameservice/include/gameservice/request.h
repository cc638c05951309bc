#pragma once
// The request frame of the game service: the query of `Service_GET` and its parameter list, a
// list of SQL string literals ('a','b''c',...). Parsing is strict: anything that is not exactly
// this form is refused with a short reason, and the text never becomes SQL.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spire::gameservice {

// Decodes %XX escapes and '+' (as a space). nullopt for a malformed escape ("%4", "%G0").
std::optional<std::string> PercentDecode(std::string_view text);

// The client escapes space, '!', '"', '#' and '$' twice (its '%' step runs after theirs), so
// after one decoding they still read "%20", "%21", "%22", "%23", "%24". This turns those five
// back into their characters; applied to the values the client escapes (Password, parametreler).
std::string UndoDoubleEscape(std::string_view text);

// Splits a query ("a=1&b=2") into decoded pairs. Fails (nullopt, reason set) on a malformed
// escape, a duplicate key or a pair without '='.
std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query,
                                                             std::string& reason);

// What one position of a parameter list must hold.
enum class ParamKind { Text, Int32, Int64 };

struct ParsedParams {
    std::vector<std::string> values;  // the literals' texts, quotes undoubled
    std::string error;                // empty when the list parsed
    bool Ok() const { return error.empty(); }
};

// Parses a list of SQL string literals against the expected kinds: exact arity, numbers in
// decimal with an optional '-', no control characters, valid UTF-8. A procedure without
// parameters takes "''" (or nothing).
ParsedParams ParseParameterList(std::string_view text, const std::vector<ParamKind>& kinds);

// Strict decimal whole number: optional '-', digits only, within [min, max].
std::optional<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max);

}  // namespace spire::gameservice
