#pragma once
// The character rig drawn from generated pixel art: a small figure (body, head, armour, weapon
// or bow) in four facings, with a walk and a run cycle, a ready stance, an attack swing, a death
// pose and a hop with a flash for marked actions and hits. Its armour, melee weapon and bow
// collections come from the catalogue it is handed (engine/rig/rig_catalogue.h).
//
// The object's position is where the figure's feet stand (plus `offset`). Its animation clocks
// run on the object's Update, so an inactive rig holds still. It listens to the first Animator
// on its object or below from Start on and reacts to "Hit" (flash) and "Attack" (swing).
// Main thread only.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "engine/render/renderer.h"
#include "engine/rig/animator.h"
#include "engine/rig/rig4d.h"
#include "engine/rig/rig_catalogue.h"

namespace spire {

class DrawnRig : public Renderer, public Rig4D {
  public:
    SPIRE_COMPONENT(DrawnRig)

    static constexpr float kAttackSeconds = 0.3f;
    static constexpr float kActionSeconds = 0.25f;
    static constexpr float kHitFlashSeconds = 0.2f;

    // Starts facing down, idle, in the catalogue's start outfit (a start name the catalogue
    // lacks is logged and leaves its slot empty). The rig and its copies share the catalogue;
    // null reads as an empty one.
    explicit DrawnRig(std::shared_ptr<const RigCatalogue> catalogue);
    DrawnRig(const DrawnRig& other);  // the copy listens to its own object's animator
    ~DrawnRig() override;

    float height = 1.2f;  // world units from the soles to the top of the hair
    Vector2 offset;       // the feet relative to the object's position
    Color tint = Color::White();

    // Rig4D.
    void SetFacing(Vector2 direction) override;
    RigFacing Facing() const override { return m_facing; }
    bool SetState(int number) override;
    RigState State() const override { return m_state; }
    void PlayAttack() override;
    bool IsAttacking() const override { return m_attackTime >= 0; }
    void FireTrigger(std::string_view trigger) override;
    void MarkAction() override;
    bool IsPlayingAction() const override { return m_actionTime >= 0; }
    std::vector<std::string> EntryNames(RigSlot slot) const override;
    bool Equip(RigSlot slot, std::string_view name) override;
    std::string Equipped(RigSlot slot) const override;

    // Empties a slot; the other weapon slot then shows in the hand, if filled.
    void Unequip(RigSlot slot);
    // The weapon slot shown in the hand: the one equipped last.
    RigSlot HandSlot() const { return m_hand; }
    // A hit flash is showing.
    bool IsFlashing() const { return m_hitTime >= 0; }
    const RigCatalogue& Catalogue() const { return *m_catalogue; }

    // Moves the animation on by `seconds`; Update calls it with the frame time.
    void Advance(float seconds);

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Draw(WorldDrawContext& context) override;

  private:
    void ListenToAnimator();
    void React(const std::string& trigger);
    int PoseFrame() const;
    float WeaponAngle(int poseFrame) const;
    const std::vector<WeaponStyle>& WeaponFamily(RigSlot slot) const;
    size_t EntryCount(RigSlot slot) const;
    const std::string& EntryName(RigSlot slot, size_t index) const;
    // The equipped weapon of the hand slot, or nullptr when that slot is empty.
    const WeaponStyle* HandWeapon() const;

    RigFacing m_facing = RigFacing::Down;
    RigState m_state = RigState::Idle;
    float m_stateTime = 0;
    float m_attackTime = -1;  // seconds into the attack; negative when none
    float m_actionTime = -1;
    float m_hitTime = -1;
    std::array<int, 3> m_equipped{-1, -1, -1};  // entry index per RigSlot
    RigSlot m_hand = RigSlot::MeleeWeapon;
    Ref<Animator> m_animator;
    int m_listenerId = 0;
    std::shared_ptr<const RigCatalogue> m_catalogue;  // never null
};

}  // namespace spire
