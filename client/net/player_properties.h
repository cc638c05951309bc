#pragma once
// The player property keys a player object's owner publishes, with their types: whole numbers
// travel as 64-bit values, statuses as text ("True" when on). Reading is lenient about width
// (a 32-bit value reads as a whole number too) and strict about kind: a key of another kind
// reads as absent. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rooms/value.h"

namespace spire::net::player_keys {

// Whole numbers (long).
inline constexpr const char* BaseLevel = "BaseLevel";
inline constexpr const char* LastClass = "LastClass";
inline constexpr const char* MaxHealth = "MaxHealth";
inline constexpr const char* CurrentHealth = "CurrentHealth";
inline constexpr const char* MaxMana = "MaxMana";
inline constexpr const char* CurrentMana = "CurrentMana";
// Texts.
inline constexpr const char* Username = "Username";
inline constexpr const char* IsAdmin = "IsAdmin";
inline constexpr const char* IsVIP = "IsVIP";
inline constexpr const char* IsHaveConsealPower = "IsHaveConsealPower";
inline constexpr const char* IsConsealPower = "IsConsealPower";
// The amount of a gold drop (int).
inline constexpr const char* GoldAmount = "GoldAmount";

inline std::optional<int64_t> ReadLong(const rooms::PropertyTable& table, std::string_view key) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    if (const int64_t* v = it->second.TryAs<int64_t>()) return *v;
    if (const int32_t* v = it->second.TryAs<int32_t>()) return *v;
    return std::nullopt;
}

inline std::optional<std::string> ReadText(const rooms::PropertyTable& table,
                                           std::string_view key) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    if (const std::string* v = it->second.TryAs<std::string>()) return *v;
    return std::nullopt;
}

}  // namespace spire::net::player_keys
