#pragma once
// Internal: the schema of items, shops and merchants and the seed data a fresh database needs to
// be played (item types, templates 1-112, the gear merchant's offers), as one migration step.
#include <string>
#include <vector>

namespace spire::gameservice {

// Place codes of an item; the first two are what the client reads as StoreTypeCode.
enum class ItemPlace : int { Inventory = 1, Equipped = 2, Shop = 3, Floor = 4 };

// The most units one stack holds (the client's stack count).
constexpr long long kStackLimit = 150;

// The owner name that means "lying on the ground", as the client's drop action sends it.
constexpr const char* kFloorOwner = "OnTheFloor";

// Statements of the migration step (with "{id}" for the backend's auto-increment key).
std::vector<std::string> ItemMigrationStatements();

// A later step: templates 70-75 are the six ranks of the melee tokens.
std::vector<std::string> MeleeSeriesStatements();

}  // namespace spire::gameservice
