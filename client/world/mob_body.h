#pragma once
// A monster body drawn in code, for the monsters that are not characters: a slime, a four-legged
// beast, a many-legged crawler, a golem, a wisp or a winged creature, in two colours. It is the
// object's Rig4D, so the monster's calls drive it like the character rig: four facings (the
// side view mirrored for the left), a two-frame walk, a ready stance, a lunge for the attack, a
// hop and a red flash for a hit, and lying flat in death. The object's position is where the
// body touches the ground. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/rig/rig4d.h"

namespace spire::world {

enum class MobBody;

// The pictures of one body in one pair of colours: per view (front, back, side) two frames.
struct MobBodyFrames {
    std::array<std::array<ImagePtr, 2>, 3> frames;
    ImagePtr shadow;
    int width = 0, height = 0;  // art pixels of a frame
};
// Painted once per body and colours, then shared.
std::shared_ptr<const MobBodyFrames> MobBodyArt(MobBody body, uint32_t colour, uint32_t accent);

class DrawnMobBody : public Renderer, public Rig4D {
  public:
    SPIRE_COMPONENT(DrawnMobBody)
    static constexpr float kAttackSeconds = 0.3f;
    static constexpr float kActionSeconds = 0.25f;
    static constexpr float kFlashSeconds = 0.2f;

    DrawnMobBody(std::shared_ptr<const MobBodyFrames> art, float height, bool floats);

    // Rig4D. Monsters have no outfit: the collections are empty.
    void SetFacing(Vector2 direction) override;
    RigFacing Facing() const override { return m_facing; }
    bool SetState(int number) override;
    RigState State() const override { return m_state; }
    void PlayAttack() override { m_attackTime = 0; }
    bool IsAttacking() const override { return m_attackTime >= 0; }
    void FireTrigger(std::string_view trigger) override;
    void MarkAction() override { m_actionTime = 0; }
    bool IsPlayingAction() const override { return m_actionTime >= 0; }
    std::vector<std::string> EntryNames(RigSlot) const override { return {}; }
    bool Equip(RigSlot, std::string_view) override { return false; }
    std::string Equipped(RigSlot) const override { return {}; }
    bool IsFlashing() const { return m_flashTime >= 0; }

    void Advance(float seconds);
    void Update() override;
    void Draw(WorldDrawContext& context) override;

  private:
    std::shared_ptr<const MobBodyFrames> m_art;
    float m_height;
    bool m_floats;  // hovers and bobs (wisps, winged bodies)
    RigFacing m_facing = RigFacing::Down;
    RigState m_state = RigState::Idle;
    float m_clock = 0;
    float m_attackTime = -1, m_actionTime = -1, m_flashTime = -1;
};

}  // namespace spire::world
