#pragma once
// The monster templates: one row of content/monsters/monsters.tsv per monster, with its look and
// the MobController figures a template supplies, and the prefabs built from them (registered
// under the row's name, the resource name spawners create). Main thread only.
//
// The table is tab separated: a header row naming the columns, then one row per monster; empty
// lines and lines starting with "# " are skipped. Every column of kMobColumns must be present,
// in any order; an unknown column, a missing or malformed value or a repeated name is refused
// with the line and column named, and nothing of that table is kept.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spire {
class GameObject;
}

namespace spire::world {

// How a monster is drawn: the character rig in an outfit, or one of the drawn bodies.
enum class MobBody { Rig, Slime, Beast, Crawler, Golem, Wisp, Winged };
const char* MobBodyName(MobBody body);

struct MobTemplate {
    std::string name;     // resource name and the tag its spawners count
    std::string MobName;  // shown in the label
    MobBody body = MobBody::Rig;
    std::string armour, weapon;  // the rig's outfit ("" leaves a slot as the rig starts)
    uint32_t colour = 0xffffff;  // the rig's tint, or the drawn body's main colour
    uint32_t accent = 0;         // the drawn body's second colour
    float size = 1.2f;           // height in world units
    bool Is4DPlayer = false;
    bool isDungeonMob = false;
    bool isFloorMob = false;
    int32_t Lvl = 1;
    float MaxHealth = 50;
    int32_t NADDamage = 5;
    int32_t Armor = 0;
    int64_t KillExp = 15;
    int32_t GoldDropCount = 10;
    int32_t Drop1 = 10, Drop2 = 5, Drop3 = 1;
    int32_t DropCap = 100;
    float deadTimerCap = 50;
    float WalkAroundRange = 2;
    float NADCooldown = 1;
    float NADRange = 1.5f;
    float NADTraceDistance = 1;
    float GiveUpRange = 5;
    float BaseLeaveRange = 10;
    std::vector<std::string> dropables;  // "weight,template" entries
};

extern const std::vector<std::string_view> kMobColumns;

class MobTableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::vector<MobTemplate> ParseMobTable(std::string_view text);
// The table file; MobTableError when it cannot be read or parsed.
std::vector<MobTemplate> LoadMobTable(const std::string& path);
// ContentDir()/monsters/monsters.tsv.
std::string MobTablePath();

// A monster object from `t`: the root (tag "Mob", network identity and position sync, capsule
// collider, the look) with "Kind" (tag t.name), "Canvas" (label, "HealthBar/Bar",
// "Targetting") and the inactive popup template "DamagePopup"; MobController last.
GameObject* BuildMob(const MobTemplate& t);

// Registers every template of the table as a prefab; an unusable table is logged and registers
// none. Returns the templates registered.
std::vector<MobTemplate> RegisterMobPrefabs();

}  // namespace spire::world
