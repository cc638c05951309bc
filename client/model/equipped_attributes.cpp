/*
 * Reads one attribute total of a class from a flat map by joining both names into one key.
 */
#include "model/equipped_attributes.h"

namespace spire {

std::string EquippedAttributeKey(std::string_view selectedClass, std::string_view attribute) {
    std::string key;
    key.reserve(selectedClass.size() + 1 + attribute.size());
    key += selectedClass;
    key += '-';
    key += attribute;
    return key;
}

int32_t EquippedAttributeTotal(const EquippedItemsAttributesMap& totals,
                               std::string_view selectedClass, std::string_view attribute) {
    // find inserts nothing, so asking for an absent "Melee-Armor" gives 0 and leaves the map
    // unchanged.
    auto it = totals.find(EquippedAttributeKey(selectedClass, attribute));
    return it == totals.end() ? 0 : it->second;
}

}  // namespace spire
