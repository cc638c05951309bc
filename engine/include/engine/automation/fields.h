#pragma once
// Named fields that a component type shows to the scripted driver, read by typed readers:
//
//   FieldReaders::Add<PlayerController>("PlayerController", "BaseLevel",
//                                       [](const PlayerController& p) { return p.BaseLevel; });
//
// A script names a field as "Binding.field": the object bound under that name (see bindings.h)
// and the first of its components whose type has a reader for the field. A component that is one
// of a kind binds itself under its type's name (`Bind("PlayerController", this)`, read as
// "PlayerController.BaseLevel"); copies of one template bind under names of their own. A field is a
// flag, a whole number, a float, a double or a text. Registering a field again replaces its reader.
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/component.h"

namespace spire {

using FieldValue = std::variant<bool, int64_t, float, double, std::string>;

// The value in script form: true/false, a number in the engine's number format, a text as is.
std::string FormatFieldValue(const FieldValue& value);

// Whether a script's VALUE matches a field. A flag matches "true" or "false", a number matches a
// number of the same value (compared at the field's own precision: "322.5" matches 322.50 and
// "0.1" a float 0.1), a text matches the same text. When VALUE cannot be a value of the field's
// kind ("abc" for a number, "1" for a flag), `mismatch` says so and the result is false: no
// later value would match either.
bool FieldMatches(const FieldValue& value, std::string_view expected, std::string& mismatch);

class FieldReaders {
  public:
    using Reader = std::function<FieldValue(const Component&)>;

    template <class T, class Get>
    static void Add(std::string type, std::string field, Get get) {
        AddReader(std::move(type), std::move(field), [get](const Component& component) {
            return ToValue(get(static_cast<const T&>(component)));
        });
    }

    // The field's value; nullopt with `reason` when nothing is bound under the name or no
    // component of the bound object has a reader for the field.
    static std::optional<FieldValue> Read(std::string_view name, std::string& reason);

    // Every field of every bound object's components, by binding: ("Binding.field", value).
    static std::vector<std::pair<std::string, FieldValue>> ReadAll();

    static void Clear();

  private:
    static void AddReader(std::string type, std::string field, Reader reader);

    template <class V>
    static FieldValue ToValue(const V& v) {
        if constexpr (std::is_same_v<V, bool>)
            return v;
        else if constexpr (std::is_same_v<V, float>)
            return v;
        else if constexpr (std::is_floating_point_v<V>)
            return static_cast<double>(v);
        else if constexpr (std::is_integral_v<V>)
            return static_cast<int64_t>(v);
        else
            return std::string(v);
    }
};

}  // namespace spire
