/*
 * Lets automation read and compare component fields by text names such as Binding.field. Readers
 * are registered per component type and field; a read resolves the binding to an object, then
 * looks through its components for a type with a matching reader. Values travel as a variant,
 * which FormatFieldValue turns into text and FieldMatches compares with a script's expected text.
 */
#include "engine/automation/fields.h"

#include <charconv>
#include <map>

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"

namespace spire {
namespace {

// Readers by type name, then by field name.
using FieldTable =
    std::map<std::string, std::map<std::string, FieldReaders::Reader, std::less<>>, std::less<>>;

FieldTable& Table() {
    static FieldTable table;
    return table;
}

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12x" parses as 12 but stops before the end, so it is
    // refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The bound object's first component whose type has a reader for `field`.
std::optional<FieldValue> ReadBound(std::string_view binding, std::string_view field,
                                    std::string& reason) {
    GameObject* object = Bindings::Resolve(binding);
    if (!object) {
        reason = "nothing is bound as " + std::string(binding);
        return std::nullopt;
    }
    for (const auto& component : object->Components()) {
        auto readers = Table().find(std::string_view(component->TypeName()));
        if (readers == Table().end()) continue;
        auto reader = readers->second.find(field);
        // Component order decides: when two components offer the same field, the first one
        // answers.
        if (reader != readers->second.end()) return reader->second(*component);
    }
    reason = "\"" + object->Name() + "\", bound as " + std::string(binding) +
             ", has no component with a field \"" + std::string(field) + "\"";
    return std::nullopt;
}

}  // namespace

std::string FormatFieldValue(const FieldValue& value) {
    struct Format {
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(float v) const { return FormatNumber(v); }
        std::string operator()(double v) const { return FormatNumber(v); }
        std::string operator()(const std::string& v) const { return v; }
    };
    return std::visit(Format{}, value);
}

// False with an empty mismatch means the value differs for now; false with a message means the
// expected text can't fit the field's type at all. ScriptDriver keeps waiting on the first and
// fails at once on the second.
bool FieldMatches(const FieldValue& value, std::string_view expected, std::string& mismatch) {
    mismatch.clear();
    if (const auto* flag = std::get_if<bool>(&value)) {
        if (expected != "true" && expected != "false") {
            mismatch =
                "the field is a flag; \"" + std::string(expected) + "\" is not true or false";
            return false;
        }
        return *flag == (expected == "true");
    }
    if (const auto* text = std::get_if<std::string>(&value)) return *text == expected;
    const std::optional<double> number = ParseNumber(expected);
    if (!number) {
        mismatch = "the field is a number; \"" + std::string(expected) + "\" is not one";
        return false;
    }
    // The bound is 2 to the 63rd. The largest int64_t rounds up to it as a double, so the first
    // comparison can hold for a number whose conversion back would be undefined; the bound has to
    // be tested before that cast.
    if (const auto* whole = std::get_if<int64_t>(&value))
        // Equal as doubles and, inside the whole numbers' range, equal as whole numbers.
        return static_cast<double>(*whole) == *number && *number < 9223372036854775808.0 &&
               static_cast<int64_t>(*number) == *whole;
    // The expected number is narrowed first: a float holding 0.1 is not equal to the double 0.1,
    // but equals 0.1 rounded to float.
    if (const auto* single = std::get_if<float>(&value))
        return *single == static_cast<float>(*number);
    return std::get<double>(value) == *number;
}

void FieldReaders::AddReader(std::string type, std::string field, Reader reader) {
    Table()[std::move(type)][std::move(field)] = std::move(reader);
}

std::optional<FieldValue> FieldReaders::Read(std::string_view name, std::string& reason) {
    // Split at the last dot, so a binding name may hold dots itself: "Shop.panel.gold" reads gold
    // from Shop.panel.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        reason = "\"" + std::string(name) + "\" is not of the form Binding.field";
        return std::nullopt;
    }
    return ReadBound(name.substr(0, dot), name.substr(dot + 1), reason);
}

std::vector<std::pair<std::string, FieldValue>> FieldReaders::ReadAll() {
    std::vector<std::pair<std::string, FieldValue>> fields;
    for (const std::string& binding : Bindings::Names()) {
        GameObject* object = Bindings::Resolve(binding);
        if (!object) continue;
        for (const auto& component : object->Components()) {
            auto readers = Table().find(std::string_view(component->TypeName()));
            if (readers == Table().end()) continue;
            // Unlike Read, this takes the field from every component that has a reader, so one
            // name can appear twice.
            for (const auto& [field, reader] : readers->second)
                fields.emplace_back(binding + "." + field, reader(*component));
        }
    }
    return fields;
}

void FieldReaders::Clear() {
    Table().clear();
}

}  // namespace spire
