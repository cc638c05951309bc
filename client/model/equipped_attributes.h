#pragma once
// The attribute totals of the equipped items, per combat class, as the game service sums them.
// Keys are the class text, "-" and the attribute name ("Melee-Attack Power").
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace spire {

using EquippedItemsAttributesMap = std::map<std::string, int32_t, std::less<>>;

// The attribute names the client asks for.
namespace attribute_names {
inline constexpr std::string_view kAttackPower = "Attack Power";
inline constexpr std::string_view kDamage = "Damage";
inline constexpr std::string_view kArmor = "Armor";
inline constexpr std::string_view kResist = "Resist";
inline constexpr std::string_view kReflection = "Reflection";
inline constexpr std::string_view kMaxHP = "Max HP";
inline constexpr std::string_view kMaxMP = "Max MP";
inline constexpr std::string_view kSpeed = "Speed";
inline constexpr std::string_view kHPOnKill = "HP On Kill";
inline constexpr std::string_view kMPOnKill = "MP On Kill";
inline constexpr std::string_view kExpOnKill = "Exp On Kill";
inline constexpr std::string_view kMelee = "Melee";
inline constexpr std::string_view kDistance = "Distance";
inline constexpr std::string_view kMagic = "Magic";
inline constexpr std::string_view kDefense = "Defense";
}  // namespace attribute_names

std::string EquippedAttributeKey(std::string_view selectedClass, std::string_view attribute);
// The total for the class; 0 when absent or not fetched yet.
int32_t EquippedAttributeTotal(const EquippedItemsAttributesMap& totals,
                               std::string_view selectedClass, std::string_view attribute);

}  // namespace spire
