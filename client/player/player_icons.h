#pragma once
// The pictures of the player's screen, painted in code: the eleven skill icons the skill buttons
// and the skills menu show ("SkillSprites/Skill_<id>", registered with Resources), the three
// pictures of the player-killing button, the frame of a skills-menu slot and the flasks the potion
// buttons show before a potion is chosen. Main thread only.
#include <string_view>

#include "engine/render/image.h"

namespace spire {

inline constexpr std::string_view kSkillSpritePrefix = "SkillSprites/Skill_";
inline constexpr int kSkillCount = 11;

// The icon of skill `id` (1 to 11), named "SkillSprites/Skill_<id>"; nullptr for any other id.
SpritePtr PaintSkillIcon(int id);
// Makes "SkillSprites/Skill_1" to "SkillSprites/Skill_11" loadable through Resources; any other
// name under the prefix (an id out of range, "Skill_01", "Skill_x") stays unknown.
void RegisterSkillSprites();

// The player-killing button: protected in a safe zone, player killing on, and off.
struct PvpPictures {
    SpritePtr protectedZone, pkOn, pkOff;
};
PvpPictures PaintPvpPictures();

// The light metal frame of a skills-menu slot, its middle dark: tinted red while the slot is the
// one being changed, untinted (white) otherwise.
SpritePtr PaintSlotFrame();

// A flask in the colour of a health (red) or mana (blue) potion.
SpritePtr PaintPotionFlask(bool health);

}  // namespace spire
