/*
 * Animates and draws a layered figure whose equipment comes from a shared catalogue. Triggers
 * arrive through an animator, or directly when none can deliver them, and start short clocks for
 * the attack and the hit flash. Update moves these clocks on, and Draw only reads them to pick
 * pose, angles, tint and layers. A negative clock means that its effect is not running. Equipment
 * is kept as indices into the catalogue, with one weapon slot at a time counting as in hand.
 */
#include "engine/rig/drawn_rig.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "rig/rig_art.h"

namespace spire {
namespace art = detail::rig_art;

namespace {

constexpr float kWalkFps = 8;
constexpr float kRunFps = 12;
constexpr float kBreathSeconds = 0.5f;
constexpr float kHopArtPixels = 3;
constexpr float kFlashBlinkSeconds = 0.05f;
constexpr float kDeathDrop = 8;  // art rows the rotated body is lowered to lie on the ground
constexpr float kBowReach = 2;   // art pixels the bow arm reaches forward in the side view
constexpr Color kFlashTint{1.f, 0.5f, 0.5f, 1.f};

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace

// A null catalogue is replaced by an empty one, so the other methods can use m_catalogue without a
// check.
DrawnRig::DrawnRig(std::shared_ptr<const RigCatalogue> catalogue)
    : m_catalogue(catalogue ? std::move(catalogue) : std::make_shared<const RigCatalogue>()) {
    // The bow first, so the melee weapon is in hand when both are named.
    const std::pair<RigSlot, const std::string*> start[] = {
        {RigSlot::Armour, &m_catalogue->startArmour},
        {RigSlot::Bow, &m_catalogue->startBow},
        {RigSlot::MeleeWeapon, &m_catalogue->startMeleeWeapon},
    };
    for (const auto& [slot, name] : start)
        if (!name->empty() && !Equip(slot, *name))
            Debug::LogWarning(std::string("rig catalogue: start ") + RigSlotName(slot) + " \"" +
                              *name + "\" is not in its collection, slot left empty");
}

// The animator handle and listener id are left out, because that listener calls the original. The
// copy subscribes for itself through ListenToAnimator.
DrawnRig::DrawnRig(const DrawnRig& other)
    : Renderer(other),
      Rig4D(other),
      height(other.height),
      offset(other.offset),
      tint(other.tint),
      m_facing(other.m_facing),
      m_state(other.m_state),
      m_stateTime(other.m_stateTime),
      m_attackTime(other.m_attackTime),
      m_actionTime(other.m_actionTime),
      m_hitTime(other.m_hitTime),
      m_equipped(other.m_equipped),
      m_hand(other.m_hand),
      m_catalogue(other.m_catalogue) {}

// Covers a rig that is destroyed without OnDestroy having run. After an earlier run the animator
// handle is empty, so nothing is removed twice.
DrawnRig::~DrawnRig() {
    OnDestroy();
}

void DrawnRig::SetFacing(Vector2 direction) {
    m_facing = FacingFromVector(direction, m_facing);
}

// Setting the state that is already active returns true but leaves its clock alone, so a caller
// may repeat Walk each frame without restarting the cycle. An unknown number changes nothing.
bool DrawnRig::SetState(int number) {
    const std::optional<RigState> state = RigStateFromNumber(number);
    if (!state) {
        const GameObject* object = GetGameObject();
        Debug::LogWarning("rig on " + (object ? object->Name() : std::string("?")) +
                          ": unknown animation state " + std::to_string(number) + ", ignored");
        return false;
    }
    if (*state != m_state) {
        m_state = *state;
        m_stateTime = 0;
        // Dying cuts off a swing in progress; PlayAttack then refuses new ones.
        if (m_state == RigState::Death) m_attackTime = -1;
    }
    return true;
}

// Called during a swing, this starts it again from the beginning.
void DrawnRig::PlayAttack() {
    if (m_state == RigState::Death) return;  // the dead do not swing
    m_attackTime = 0;
}

// Subscribes first, so a trigger fired before Start is also heard. An active animator calls React
// from inside SetTrigger; an inactive one only records the trigger. The condition below picks out
// the cases where no callback came, so the rig does not react twice.
void DrawnRig::FireTrigger(std::string_view trigger) {
    ListenToAnimator();
    Animator* animator = m_animator.Get();
    if (animator) animator->SetTrigger(trigger);
    // Without a listening, running animator the rig reacts by itself.
    if (!animator || !animator->IsActiveAndEnabled() || m_listenerId == 0)
        React(std::string(trigger));
}

void DrawnRig::MarkAction() {
    m_actionTime = 0;
}

std::vector<std::string> DrawnRig::EntryNames(RigSlot slot) const {
    std::vector<std::string> names;
    for (size_t i = 0; i < EntryCount(slot); ++i) names.push_back(EntryName(slot, i));
    return names;
}

// Looks for an exact name and takes the first match. An unknown name leaves both the slot and the
// weapon in hand as they were.
bool DrawnRig::Equip(RigSlot slot, std::string_view name) {
    for (size_t i = 0; i < EntryCount(slot); ++i) {
        if (EntryName(slot, i) != name) continue;
        m_equipped[static_cast<size_t>(slot)] = static_cast<int>(i);
        // Equipping a weapon also puts it in hand; armour leaves the hand alone.
        if (slot != RigSlot::Armour) m_hand = slot;
        return true;
    }
    return false;
}

std::string DrawnRig::Equipped(RigSlot slot) const {
    const int index = m_equipped[static_cast<size_t>(slot)];
    return index < 0 ? std::string() : EntryName(slot, static_cast<size_t>(index));
}

// If the weapon in hand is removed, the other one takes its place when there is one. Otherwise
// m_hand stays on the empty slot and HandWeapon returns null.
void DrawnRig::Unequip(RigSlot slot) {
    m_equipped[static_cast<size_t>(slot)] = -1;
    if (slot == m_hand) {
        const RigSlot other = slot == RigSlot::Bow ? RigSlot::MeleeWeapon : RigSlot::Bow;
        if (m_equipped[static_cast<size_t>(other)] >= 0) m_hand = other;
    }
}

// Any slot other than Bow yields the melee list, so callers must handle Armour first, as
// EntryCount and EntryName do.
const std::vector<WeaponStyle>& DrawnRig::WeaponFamily(RigSlot slot) const {
    return slot == RigSlot::Bow ? m_catalogue->bows : m_catalogue->meleeWeapons;
}

size_t DrawnRig::EntryCount(RigSlot slot) const {
    return slot == RigSlot::Armour ? m_catalogue->armours.size() : WeaponFamily(slot).size();
}

// The index is not checked and must be below EntryCount for the same slot.
const std::string& DrawnRig::EntryName(RigSlot slot, size_t index) const {
    return slot == RigSlot::Armour ? m_catalogue->armours[index].name
                                   : WeaponFamily(slot)[index].name;
}

// The pointer refers into the catalogue, which the rig keeps alive through its shared pointer.
const WeaponStyle* DrawnRig::HandWeapon() const {
    const int index = m_equipped[static_cast<size_t>(m_hand)];
    return index < 0 ? nullptr : &WeaponFamily(m_hand)[static_cast<size_t>(index)];
}

void DrawnRig::Advance(float seconds) {
    // Written as a negation so that NaN is rejected along with zero and negative times.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    // The walk, run and breath cycles last 0.5, 1/3 and 1 second. Each fits 3600 a whole number of
    // times, so wrapping causes no visible jump.
    m_stateTime = std::fmod(m_stateTime + seconds, 3600.f);  // cycles stay precise
    // Moves a running clock on and sets it to -1 once it reaches its length; a stopped clock is
    // left alone.
    auto run = [seconds](float& clock, float length) {
        if (clock < 0) return;
        clock += seconds;
        if (clock >= length) clock = -1;
    };
    run(m_attackTime, kAttackSeconds);
    run(m_actionTime, kActionSeconds);
    run(m_hitTime, kHitFlashSeconds);
}

void DrawnRig::Start() {
    ListenToAnimator();
}

void DrawnRig::Update() {
    Advance(Time::DeltaTime());
}

void DrawnRig::OnDestroy() {
    // The listener must be removed while the handle and the id are still valid, so both are
    // cleared afterwards.
    if (Animator* animator = m_animator.Get()) animator->RemoveTriggerListener(m_listenerId);
    m_animator.Reset();
    m_listenerId = 0;
}

// Does nothing while an animator is held, so Start and each FireTrigger can call it without
// subscribing twice.
void DrawnRig::ListenToAnimator() {
    if (m_animator) return;
    m_listenerId = 0;
    const GameObject* object = GetGameObject();
    if (!object) return;
    // Inactive animators are accepted too, so the subscription is in place when one is switched on
    // later. If none is found, the id stays 0 and FireTrigger calls React itself.
    Animator* animator = object->GetComponentInChildren<Animator>(GameObject::IncludeInactive::Yes);
    if (!animator) return;
    m_animator = animator->SelfRef<Animator>();
    // Removed in OnDestroy, so the animator never calls a dead rig.
    m_listenerId = animator->AddTriggerListener("", [this](const std::string& t) { React(t); });
}

// Names other than Hit and Attack are ignored. Attack goes through PlayAttack and so respects
// death, while a hit flashes in any state.
void DrawnRig::React(const std::string& trigger) {
    if (trigger == "Hit")
        m_hitTime = 0;
    else if (trigger == "Attack")
        PlayAttack();
}

int DrawnRig::PoseFrame() const {
    switch (m_state) {
        case RigState::Ready:
            return art::kReady;
        case RigState::Walk:
            return art::kWalk0 + static_cast<int>(m_stateTime * kWalkFps) % 4;
        case RigState::Run:
            return art::kRun0 + static_cast<int>(m_stateTime * kRunFps) % 4;
        case RigState::Idle:
        case RigState::Death:
            break;
    }
    return art::kStand;
}

float DrawnRig::WeaponAngle(int poseFrame) const {
    // Degrees counter-clockwise for the figure facing right; 0 points the weapon up.
    const WeaponStyle* held = HandWeapon();
    if (!held) return 0;
    if (held->kind == WeaponKind::Bow) return m_facing == RigFacing::Down ? -10.f : 0.f;

    const bool sword = held->kind == WeaponKind::Sword;
    float angle = 0;
    // The order of these tests matters: run frames are numbered above walk frames, so testing
    // kWalk0 first would catch them as well.
    if (poseFrame == art::kReady)
        angle = sword ? -50.f : -35.f;
    else if (poseFrame >= art::kRun0)
        angle = sword ? -70.f : -45.f;
    else if (poseFrame >= art::kWalk0)
        angle = sword ? -30.f : -25.f;
    else
        angle = sword ? -150.f : -20.f;

    if (m_attackTime >= 0) {
        // Wind up behind the head, then swing through, fast at first.
        const float windUp = sword ? 60.f : 30.f, through = sword ? -140.f : -80.f;
        // Progress from 0 to 1. The first quarter raises the weapon from its pose angle to windUp:
        // for a standing sword, p = 0.125 is halfway from -150 to 60, which is -45.
        const float p = m_attackTime / kAttackSeconds;
        if (p < 0.25f) {
            angle = Lerp(angle, windUp, p / 0.25f);
        } else {
            const float q = (p - 0.25f) / 0.75f;
            // Eases out, starting at windUp so the two parts join without a jump. For a sword, q =
            // 0.5 has already covered 0.75 of the way from 60 to -140, which gives -90.
            angle = Lerp(windUp, through, 1 - (1 - q) * (1 - q));
        }
    }
    // Facing left or down holds the weapon out to the viewer's left: mirror the angle.
    const bool mirrored = m_facing == RigFacing::Left || m_facing == RigFacing::Down;
    return mirrored ? -angle : angle;
}

void DrawnRig::Draw(WorldDrawContext& context) {
    const Transform* transform = GetTransform();
    if (!transform) return;
    Vector3 position = transform->Position();
    position.x += offset.x;
    position.y += offset.y;
    const Vector3 scale = transform->LossyScale();
    // The size in canvas pixels of one art pixel; sizes and offsets given in art pixels are
    // multiplied by px or py below.
    const float artPixel = height / art::kFigureRows * context.PixelsPerUnit();
    const float px = artPixel * std::fabs(scale.x), py = artPixel * std::fabs(scale.y);
    // Skips a figure with no usable size. The negated comparisons also catch NaN, and a negative
    // scale passes because of fabs above.
    if (!(px > 0) || !(py > 0) || !std::isfinite(px) || !std::isfinite(py)) return;

    const Vector2 feet = context.WorldToCanvas(position);
    const bool dead = m_state == RigState::Death;
    const art::View view = m_facing == RigFacing::Down ? art::View::Front
                           : m_facing == RigFacing::Up ? art::View::Back
                                                       : art::View::Side;
    const bool flip = m_facing == RigFacing::Left;
    const int frame = PoseFrame();
    const art::Pose& pose = art::PoseOf(frame);

    // In art pixels, negative meaning up. Halfway through the action the sine is 1, which gives -3
    // and lifts the cell by three rows; rounding keeps the hop on whole art pixels.
    float hop = 0;
    if (m_actionTime >= 0 && !dead)
        hop = -std::round(std::sin(std::numbers::pi_v<float> * m_actionTime / kActionSeconds) *
                          kHopArtPixels);
    Color bodyTint = tint;
    // Tints the even slices of 0.05 seconds: on from 0 to 0.05, off until 0.1, then on again.
    if (m_hitTime >= 0 && static_cast<int>(m_hitTime / kFlashBlinkSeconds) % 2 == 0)
        bodyTint = tint * kFlashTint;

    // Places the cell so that its feet line falls on the object's position, with the hop added.
    Rect cell{feet.x - art::kCellW / 2.f * px, feet.y - (art::kFeetLine - hop) * py,
              art::kCellW * px, art::kCellH * py};
    float rotation = 0;
    if (dead) {
        // Lie down, head towards the facing side.
        rotation = (m_facing == RigFacing::Left || m_facing == RigFacing::Up) ? 90.f : -90.f;
        cell.y += kDeathDrop * py;
    }
    auto& commands = context.List().commands;
    // Body, armour, ears and head share one cell, rotation, flip and tint, which keeps them
    // aligned. A positive dyArt moves the layer down.
    auto layer = [&](const ImagePtr& image, float dyArt) {
        DrawImage d;
        d.image = image;
        d.dest = cell;
        d.dest.y += dyArt * py;
        d.rotationDegrees = rotation;
        d.flipX = flip;
        d.tint = bodyTint;
        commands.push_back(std::move(d));
    };

    // Shadow on the ground; it stays there during a hop.
    {
        // Placed from feet and not from cell, so it ignores the hop. It takes just the alpha of
        // tint, so it fades with the figure but does not flash.
        const float w = (dead ? 28.f : float(art::kShadowW)) * px, h = art::kShadowH * py;
        DrawImage d;
        d.image = art::Shadow();
        d.dest = {feet.x - w / 2, feet.y - h / 2 - py, w, h};
        d.tint = Color(1, 1, 1, tint.a);
        commands.push_back(std::move(d));
    }

    // The weapon in hand (or on the ground beside the body).
    const WeaponStyle* held = HandWeapon();
    // A lambda because the weapon is drawn either before or after the body, depending on the
    // facing. It does nothing with an empty hand.
    auto weapon = [&] {
        if (!held) return;
        const bool bow = held->kind == WeaponKind::Bow;
        const float attack = m_attackTime >= 0 ? m_attackTime / kAttackSeconds : -1;
        // The bow is shown drawn for the first 70 percent of the attack; from then on the plain
        // picture is used, with the grip pulled back by one art pixel.
        const bool drawn = bow && attack >= 0 && attack < 0.7f;
        Vector2 grip;
        float angle = 0;
        if (dead) {
            // On the ground the weapon is placed from the feet at a fixed angle, without the grip
            // point or any swing.
            grip = {feet.x + (flip ? -5.f : 5.f) * px, feet.y - 2 * py};
            angle = flip ? 90.f : -90.f;
        } else {
            const Vector2 g = art::GripPoint(view, frame);
            float gx = g.x;
            if (view == art::View::Side) gx += bow ? kBowReach : 1;  // held out in front
            if (bow && attack >= 0.7f) gx -= 1;                      // recoil after the release
            // Mirrors the grip within the cell. This has to follow the reach and recoil steps, so
            // that forward and back are mirrored too.
            if (flip) gx = art::kCellW - gx;
            // Built on cell, so the weapon takes part in the hop.
            grip = {cell.x + gx * px, cell.y + g.y * py};
            angle = WeaponAngle(frame);
        }
        DrawImage d;
        d.image = art::Weapon(*held, drawn);
        d.dest = {grip.x - art::kWeaponW / 2.f * px, grip.y - art::kWeaponH / 2.f * py,
                  art::kWeaponW * px, art::kWeaponH * py};
        d.rotationDegrees = angle;
        // Bows keep their string on the outer side; blades mirror with the angle.
        d.flipX = flip || m_facing == (bow ? RigFacing::Up : RigFacing::Down);
        d.tint = bodyTint;
        commands.push_back(std::move(d));
    };

    const int armourIndex = m_equipped[static_cast<size_t>(RigSlot::Armour)];
    const ArmourStyle* armour =
        armourIndex < 0 ? nullptr : &m_catalogue->armours[static_cast<size_t>(armourIndex)];
    const bool ears = armour && armour->showEars;
    // Alternates between 0 and 1 every half second while idle. It is added to the head and ears
    // but not to the body, so the head sinks by one art pixel and rises again.
    const float breath =
        m_state == RigState::Idle ? float(static_cast<int>(m_stateTime / kBreathSeconds) % 2) : 0;
    const float headDy = dead ? 0 : pose.bob + breath;

    // Later commands cover earlier ones, so a figure seen from behind hides its weapon, and a dead
    // one lies over it. In the other cases the weapon is added last.
    if (dead || m_facing == RigFacing::Up) weapon();
    layer(art::Body(view, frame), 0);
    if (armour) layer(art::Armour(*armour, view, frame), 0);
    // In the front and back views the ears go under the head; in the side view they are drawn
    // after it. Both use headDy so that they move together.
    if (ears && view != art::View::Side) layer(art::Ears(view), headDy);
    layer(art::Head(view, dead && view != art::View::Back), headDy);
    if (ears && view == art::View::Side) layer(art::Ears(view), headDy);
    if (!dead && m_facing != RigFacing::Up) weapon();
}

}  // namespace spire
