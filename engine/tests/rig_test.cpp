/*
 * Checks the drawn character rig: its states, facings, equipment, timed motions and its link to
 * the animator. The fixture makes a camera and a player with a rig; tests change the rig, move its
 * time on with Advance or whole frames, and draw it into a fresh list. Drawn returns the images in
 * drawing order, and Layer and Names pick them out by image name, such as rig/body. Comparing
 * image pointers shows whether two drawings share a picture, and comparing rectangles and angles
 * shows how it was placed. Listening to the animator begins only once the rig has started, so
 * those tests run a frame first.
 */
#include "engine/rig/drawn_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/render/camera.h"
#include "engine/rig/animator.h"
#include "engine/rig/rig4d.h"
#include "engine/rig/rig_catalogue.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

// One look of each shape the rig paints differently: a plain tunic, a skirted one with ears and
// a robe; a sword and a wand; a bow.
std::shared_ptr<RigCatalogue> TestCatalogue() {
    auto c = std::make_shared<RigCatalogue>();
    // The styles are filled in by position, so a field added in the middle of the style type would
    // shift the values here.
    c->armours = {
        {"Plain", 0x4b4a5e, 0x2f2e3d, 0x7a5230, 0x3a3846, true, false, false, false, true,
         0xa8323a},
        {"Tunic", 0x4f8a3c, 0xb89a52, 0x6b4226, 0x6b5a3a, false, true, false, false, false, 0,
         true},
        {"Robe", 0x3d4fa3, 0xe0c05a, 0x6a3d8a, 0x2e3566, true, false, true, false, false, 0},
    };
    c->meleeWeapons = {
        {"Sword", WeaponKind::Sword, 0x9c8a7c, 0xc2b2a0, 0x5a3a24, 0x6b4a2e},
        {"Wand", WeaponKind::Wand, 0x7a5230, 0xc9a86a, 0x4a3020, 0x6fe08a},
    };
    c->bows = {{"Bow", WeaponKind::Bow, 0x8a5a34, 0xe8e0d0, 0x3b2a1e, 0x5e3b20}};
    // No starting bow is named, so that slot begins empty in the tests that use this catalogue.
    c->startArmour = "Plain";
    c->startMeleeWeapon = "Sword";
    return c;
}

TEST(RigFacingTest, TheLargerAxisPicksTheFacingAndZeroKeepsTheLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The sizes of x and y are compared without their signs, then the sign of the larger one picks
    // the side: (0.5, -3) is Down because 3 beats 0.5. A direction with NaN in it counts as no
    // direction and keeps the previous facing.
    struct Case {
        Vector2 direction;
        RigFacing previous, expected;
    } cases[] = {
        {{1, 0}, RigFacing::Down, RigFacing::Right},
        {{-1, 0}, RigFacing::Down, RigFacing::Left},
        {{0, 1}, RigFacing::Down, RigFacing::Up},
        {{0, -1}, RigFacing::Up, RigFacing::Down},
        {{2, 1.9f}, RigFacing::Down, RigFacing::Right},
        {{0.5f, -3}, RigFacing::Up, RigFacing::Down},
        {{-0.1f, 0.2f}, RigFacing::Down, RigFacing::Up},
        // Ties go to the horizontal axis.
        {{1, 1}, RigFacing::Up, RigFacing::Right},
        {{-1, 1}, RigFacing::Up, RigFacing::Left},
        {{-2, -2}, RigFacing::Down, RigFacing::Left},
        // Nothing to go by: the last facing stays.
        {{0, 0}, RigFacing::Left, RigFacing::Left},
        {{0, 0}, RigFacing::Up, RigFacing::Up},
        {{-0.f, 0}, RigFacing::Right, RigFacing::Right},
        {{nan, 1}, RigFacing::Down, RigFacing::Down},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FacingFromVector(c.direction, c.previous), c.expected)
            << "(" << c.direction.x << ", " << c.direction.y << ") after "
            << RigFacingName(c.previous);
}

class RigTest : public EngineTest {
  protected:
    // These initialisers run from top to bottom, and the rig needs both the player and the
    // catalogue, so the order of the members matters.
    GameObject* cameraObject = [] {
        GameObject* o = GameObject::Create("MainCamera");
        o->SetTag("MainCamera");
        o->AddComponent<Camera>();
        return o;
    }();
    GameObject* player = GameObject::Create("Player4D");
    std::shared_ptr<const RigCatalogue> catalogue = TestCatalogue();
    DrawnRig* rig = player->AddComponent<DrawnRig>(catalogue);

    // Draws the given rig, or the fixture's own when none is given. Drawing does not move time on,
    // so a test can call this repeatedly between calls to Advance.
    std::vector<DrawImage> Drawn(DrawnRig* r = nullptr) {
        RenderList list;
        WorldDrawContext context(list, *cameraObject->GetComponent<Camera>());
        (r ? r : rig)->Draw(context);
        std::vector<DrawImage> images;
        for (const DrawCommand& c : list.commands) {
            EXPECT_TRUE(std::holds_alternative<DrawImage>(c));
            if (auto* d = std::get_if<DrawImage>(&c)) images.push_back(*d);
        }
        return images;
    }
    // The result points into the vector passed in. Used on a temporary, as in Layer(Drawn(),
    // name)->image, it is valid only until the end of that statement; keep the vector or copy the
    // image to use it longer.
    static const DrawImage* Layer(const std::vector<DrawImage>& images, const std::string& name) {
        for (const DrawImage& d : images)
            if (d.image && d.image->Name() == name) return &d;
        return nullptr;
    }
    static std::vector<std::string> Names(const std::vector<DrawImage>& images) {
        std::vector<std::string> names;
        for (const DrawImage& d : images) names.push_back(d.image ? d.image->Name() : "");
        return names;
    }
    // Declared after the rig, so lines logged while the rig was being made are not counted.
    uint64_t mark = Debug::LineCount();
};

TEST_F(RigTest, StatesByNumberAndUnknownNumbersIgnored) {
    // The cases run in order on one rig, so an unknown number is expected to leave the state of
    // the row before: 4 after Ready stays Ready, and 7 after Death stays Death.
    struct Case {
        int number;
        bool known;
        RigState state;
    } cases[] = {
        {2, true, RigState::Walk},    {0, true, RigState::Idle},   {3, true, RigState::Run},
        {1, true, RigState::Ready},   {4, false, RigState::Ready}, {-1, false, RigState::Ready},
        {10, false, RigState::Ready}, {9, true, RigState::Death},  {7, false, RigState::Death},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig->SetState(c.number), c.known) << c.number;
        EXPECT_EQ(rig->State(), c.state) << c.number;
    }
    int warnings = 0;
    for (const std::string& line : Debug::LinesSince(mark))
        warnings += line.find("unknown animation state") != std::string::npos &&
                    line.find("Player4D") != std::string::npos;
    // One each for 4, -1, 10 and 7, and each names the object it came from.
    EXPECT_EQ(warnings, 4);
}

TEST_F(RigTest, RigIsFoundOnItsObjectOrBelowIt) {
    EXPECT_EQ(Rig4D::On(player), rig);
    EXPECT_EQ(player->GetComponent<Rig4D>(), rig);
    GameObject* root = GameObject::Create("Monster");
    GameObject* body = GameObject::Create("Body", root->GetTransform());
    // Made inactive to show that the search below an object does not skip inactive children.
    body->SetActive(false);
    auto* childRig = body->AddComponent<DrawnRig>(catalogue);
    EXPECT_EQ(Rig4D::On(root), childRig);
    EXPECT_EQ(Rig4D::On(cameraObject), nullptr);
    EXPECT_EQ(Rig4D::On(nullptr), nullptr);
}

TEST_F(RigTest, EquipTakesTheExactNameOnlyAndOtherwiseChangesNothing) {
    EXPECT_EQ(rig->Equipped(RigSlot::Armour), "Plain");
    EXPECT_EQ(rig->Equipped(RigSlot::MeleeWeapon), "Sword");
    EXPECT_EQ(rig->Equipped(RigSlot::Bow), "");
    // Names must match in case and spacing, and only within their own slot: Sword is no armour and
    // Bow is no melee weapon. An empty name is not a way to take something off; it fails like any
    // unknown one.
    struct Case {
        RigSlot slot;
        const char* name;
        bool found;
    } cases[] = {
        {RigSlot::Armour, "Tunic", true},      {RigSlot::Armour, "Tuni", false},
        {RigSlot::Armour, "plain", false},     {RigSlot::Armour, "Plain ", false},
        {RigSlot::Armour, "", false},          {RigSlot::Armour, "Sword", false},
        {RigSlot::MeleeWeapon, "Wand", true},  {RigSlot::MeleeWeapon, "Bow", false},
        {RigSlot::MeleeWeapon, "Sword", true}, {RigSlot::Bow, "Sword", false},
        {RigSlot::Bow, "Bow", true},           {RigSlot::Bow, "bow", false},
    };
    for (const Case& c : cases) {
        // Read just before the call, since earlier rows have already changed what is worn.
        const std::string before = rig->Equipped(c.slot);
        EXPECT_EQ(rig->Equip(c.slot, c.name), c.found) << RigSlotName(c.slot) << " " << c.name;
        EXPECT_EQ(rig->Equipped(c.slot), c.found ? std::string(c.name) : before) << c.name;
    }
    using Names = std::vector<std::string>;
    EXPECT_EQ(rig->EntryNames(RigSlot::Armour), (Names{"Plain", "Tunic", "Robe"}));
    EXPECT_EQ(rig->EntryNames(RigSlot::MeleeWeapon), (Names{"Sword", "Wand"}));
    EXPECT_EQ(rig->EntryNames(RigSlot::Bow), (Names{"Bow"}));
}

TEST_F(RigTest, StartOutfitComesFromTheCatalogueAndUnknownNamesLeaveTheSlotEmpty) {
    // With both weapons given, the melee weapon is in hand; the bow is there only when it is the
    // sole weapon. With no weapon the hand slot is still MeleeWeapon. In the last row Bow and
    // Sword exist but sit in each other's slots, so they count as unknown and, with Cape, give
    // three warnings.
    struct Case {
        const char *armour, *melee, *bow;
        const char *wornArmour, *wornMelee, *wornBow;
        RigSlot hand;
        int warnings;
    } cases[] = {
        {"Robe", "", "Bow", "Robe", "", "Bow", RigSlot::Bow, 0},
        {"", "Wand", "Bow", "", "Wand", "Bow", RigSlot::MeleeWeapon, 0},
        {"", "", "", "", "", "", RigSlot::MeleeWeapon, 0},
        {"Cape", "Bow", "Sword", "", "", "", RigSlot::MeleeWeapon, 3},
    };
    for (const Case& c : cases) {
        auto custom = TestCatalogue();
        custom->startArmour = c.armour;
        custom->startMeleeWeapon = c.melee;
        custom->startBow = c.bow;
        // Taken before the rig is made, because the warnings come from its constructor.
        const uint64_t before = Debug::LineCount();
        DrawnRig made(custom);
        EXPECT_EQ(made.Equipped(RigSlot::Armour), c.wornArmour) << c.armour;
        EXPECT_EQ(made.Equipped(RigSlot::MeleeWeapon), c.wornMelee) << c.melee;
        EXPECT_EQ(made.Equipped(RigSlot::Bow), c.wornBow) << c.bow;
        EXPECT_EQ(made.HandSlot(), c.hand) << c.armour << c.melee << c.bow;
        int warnings = 0;
        for (const std::string& line : Debug::LinesSince(before))
            warnings += line.find("rig catalogue: start") != std::string::npos;
        EXPECT_EQ(warnings, c.warnings) << c.armour << c.melee << c.bow;
    }

    // Without a catalogue the collections are empty and the figure is drawn bare.
    DrawnRig* bare = GameObject::Create("Bare")->AddComponent<DrawnRig>(nullptr);
    EXPECT_TRUE(bare->EntryNames(RigSlot::Armour).empty());
    EXPECT_FALSE(bare->Equip(RigSlot::MeleeWeapon, "Sword"));
    // The least a rig draws, from back to front.
    EXPECT_EQ(Names(Drawn(bare)), (std::vector<std::string>{"rig/shadow", "rig/body", "rig/head"}));
}

TEST_F(RigTest, EachCatalogueIsPaintedInItsOwnStyles) {
    // Same names, other colours: a rig handed the second catalogue must not show the first's
    // pictures; a rig handed an equal catalogue shares them.
    auto recoloured = TestCatalogue();
    // Entry 0 of each list is Plain and Sword, the starting outfit, so the changed colours show
    // without equipping anything.
    recoloured->armours[0].main = 0xa33b3b;
    recoloured->meleeWeapons[0].primary = 0xd0d8e0;
    DrawnRig* other = GameObject::Create("Other")->AddComponent<DrawnRig>(recoloured);
    // A separate catalogue object with the same contents, so sharing has to depend on the styles
    // and not on the catalogue's address.
    DrawnRig* same = GameObject::Create("Same")->AddComponent<DrawnRig>(TestCatalogue());
    const auto mine = Drawn(), theirs = Drawn(other), equal = Drawn(same);
    for (const char* name : {"rig/Plain", "rig/Sword"}) {
        ASSERT_NE(Layer(theirs, name), nullptr) << name;
        EXPECT_NE(Layer(theirs, name)->image, Layer(mine, name)->image) << name;
        // The pointers could differ while the pictures are the same, so the pixels are compared
        // too.
        EXPECT_NE(Layer(theirs, name)->image->Pixels(), Layer(mine, name)->image->Pixels()) << name;
        EXPECT_EQ(Layer(equal, name)->image, Layer(mine, name)->image) << name;
    }
    // The body under the armour does not depend on the changed colours and stays shared.
    EXPECT_EQ(Layer(theirs, "rig/body")->image, Layer(mine, "rig/body")->image);
}

TEST_F(RigTest, TheWeaponEquippedLastIsInHand) {
    ASSERT_TRUE(rig->Equip(RigSlot::Bow, "Bow"));
    EXPECT_EQ(rig->HandSlot(), RigSlot::Bow);
    EXPECT_NE(Layer(Drawn(), "rig/Bow"), nullptr);
    EXPECT_EQ(Layer(Drawn(), "rig/Sword"), nullptr);
    ASSERT_TRUE(rig->Equip(RigSlot::MeleeWeapon, "Wand"));
    EXPECT_NE(Layer(Drawn(), "rig/Wand"), nullptr);
    EXPECT_EQ(Layer(Drawn(), "rig/Bow"), nullptr);
    // The bow was never taken off, only put out of hand, so it returns once the melee weapon is
    // gone.
    rig->Unequip(RigSlot::MeleeWeapon);
    EXPECT_EQ(rig->HandSlot(), RigSlot::Bow);
    rig->Unequip(RigSlot::Bow);
    rig->Unequip(RigSlot::Armour);
    EXPECT_EQ(Names(Drawn()), (std::vector<std::string>{"rig/shadow", "rig/body", "rig/head"}));
}

TEST_F(RigTest, FigureIsAboutItsHeightTallAndStandsOnItsPosition) {
    player->GetTransform()->SetPosition({1, -0.5f, 0});
    const auto images = Drawn();
    const DrawImage* body = Layer(images, "rig/body");
    ASSERT_NE(body, nullptr);
    // 144 canvas pixels per unit at the default camera; the cell holds the 1.2-unit figure.
    const float artPixel = 1.2f / 28 * 144;
    EXPECT_NEAR(body->dest.h, 32 * artPixel, 0.01f);
    // One unit right and half a unit down from the middle of the canvas: (1624, 792).
    const Vector2 feet{2960 / 2.f + 144, 1440 / 2.f + 72};
    EXPECT_NEAR(body->dest.x + body->dest.w / 2, feet.x, 0.01f);
    // The feet are at art row 31 of the 32, which leaves one row of the cell below them.
    EXPECT_NEAR(body->dest.y + 31 * artPixel, feet.y, 0.01f);
    EXPECT_EQ(images.front().image->Name(), "rig/shadow");
}

TEST_F(RigTest, FacingsDrawTheirOwnViews) {
    auto bodyOf = [&](Vector2 direction) {
        rig->SetFacing(direction);
        auto images = Drawn();
        const DrawImage* body = Layer(images, "rig/body");
        EXPECT_NE(body, nullptr);
        // Returned as a copy, because the vector that holds the image ends with this lambda.
        return body ? *body : DrawImage{};
    };
    const DrawImage down = bodyOf({0, -1}), up = bodyOf({0, 1});
    const DrawImage right = bodyOf({1, 0}), left = bodyOf({-1, 0});
    EXPECT_NE(down.image, up.image);
    EXPECT_NE(down.image, right.image);
    // Both sides use one picture, and only the flip tells them apart.
    EXPECT_EQ(left.image, right.image) << "left mirrors the side view";
    EXPECT_TRUE(left.flipX);
    EXPECT_FALSE(right.flipX);

    // Facing away, the weapon is behind the body; facing the viewer, in front.
    rig->SetFacing({0, 1});
    auto names = Names(Drawn());
    // Names keeps the drawing order, so an earlier place in the list means further back.
    EXPECT_LT(std::find(names.begin(), names.end(), "rig/Sword"),
              std::find(names.begin(), names.end(), "rig/body"));
    rig->SetFacing({0, -1});
    names = Names(Drawn());
    EXPECT_GT(std::find(names.begin(), names.end(), "rig/Sword"),
              std::find(names.begin(), names.end(), "rig/body"));
}

TEST_F(RigTest, WalkAndRunCycleThroughFramesAndRunIsFaster) {
    // Counts the different body pictures seen in the given time, sampled every 0.02 seconds.
    auto framesOver = [&](int state, float seconds) {
        rig->SetState(state);
        std::set<uint64_t> frames;
        for (float t = 0; t < seconds; t += 0.02f) {
            frames.insert(Layer(Drawn(), "rig/body")->image->Id());
            rig->Advance(0.02f);
        }
        return frames.size();
    };
    EXPECT_EQ(framesOver(0, 1), 1u) << "idle keeps its body still";
    EXPECT_EQ(framesOver(2, 0.5f), 4u);
    // Four pictures within 0.34 seconds, while walking shows at most two in 0.25.
    EXPECT_EQ(framesOver(3, 0.34f), 4u);
    EXPECT_LT(framesOver(2, 0.25f), 3u) << "walking is slower than running";
    rig->SetState(1);
    // Holds the image itself, so it outlives the temporary list it was read from.
    const ImagePtr ready = Layer(Drawn(), "rig/body")->image;
    rig->SetState(0);
    EXPECT_NE(ready, Layer(Drawn(), "rig/body")->image) << "the ready stance differs";
}

TEST_F(RigTest, AttackSwingsTheWeaponOnceAndReturnsToTheState) {
    rig->SetFacing({1, 0});
    rig->SetState(1);
    // The angle in the ready stance, which the weapon must come back to after the swing.
    const float restAngle = Layer(Drawn(), "rig/Sword")->rotationDegrees;
    rig->PlayAttack();
    EXPECT_TRUE(rig->IsAttacking());
    std::set<int> angles;
    for (int i = 0; i < 14; ++i) {  // 0.28 s
        // Cut to whole degrees, so that tiny differences do not count as separate angles.
        angles.insert(static_cast<int>(Layer(Drawn(), "rig/Sword")->rotationDegrees));
        rig->Advance(0.02f);
        EXPECT_TRUE(rig->IsAttacking()) << i;
    }
    EXPECT_GT(angles.size(), 5u) << "the weapon moves through the swing";
    EXPECT_GT(*angles.rbegin() - *angles.begin(), 120);
    // Brings the total to 0.31 seconds, so the swing ends somewhere after 0.28 and no later than
    // that.
    rig->Advance(0.03f);
    EXPECT_FALSE(rig->IsAttacking());
    EXPECT_EQ(rig->State(), RigState::Ready);
    EXPECT_FLOAT_EQ(Layer(Drawn(), "rig/Sword")->rotationDegrees, restAngle);

    // The dead do not swing, and dying ends a swing.
    rig->PlayAttack();
    // State 9 is Death. It cuts off the running swing, and the next PlayAttack is ignored.
    rig->SetState(9);
    EXPECT_FALSE(rig->IsAttacking());
    rig->PlayAttack();
    EXPECT_FALSE(rig->IsAttacking());
}

TEST_F(RigTest, BowAttackDrawsTheStringThenReleases) {
    rig->SetFacing({-1, 0});
    rig->Equip(RigSlot::Bow, "Bow");
    // Copied out, since the list it comes from is gone after this line.
    const DrawImage rest = *Layer(Drawn(), "rig/Bow");
    rig->PlayAttack();
    rig->Advance(0.1f);
    const DrawImage drawn = *Layer(Drawn(), "rig/Bow");
    EXPECT_NE(drawn.image, rest.image);
    // At 0.35 seconds in total the shot is over, and the bow shows its resting picture again.
    rig->Advance(0.25f);
    EXPECT_EQ(Layer(Drawn(), "rig/Bow")->image, rest.image);
}

TEST_F(RigTest, DeathPoseLiesDownInsteadOfStanding) {
    rig->SetFacing({1, 0});
    const auto idle = Drawn();
    rig->SetState(9);
    const auto dead = Drawn();
    // Both lists are named variables, so these pointers stay valid to the end of the test.
    const DrawImage* standing = Layer(idle, "rig/body");
    const DrawImage* lying = Layer(dead, "rig/body");
    ASSERT_NE(standing, nullptr);
    ASSERT_NE(lying, nullptr);
    EXPECT_EQ(standing->rotationDegrees, 0);
    // The sign depends on the facing, which the last check covers, so only the size is compared
    // here.
    EXPECT_EQ(std::fabs(lying->rotationDegrees), 90);
    // Canvas y grows downwards, so a larger y is lower.
    EXPECT_GT(lying->dest.y, standing->dest.y) << "lowered to the ground";
    EXPECT_NE(Layer(dead, "rig/head")->image, Layer(idle, "rig/head")->image) << "eyes closed";
    EXPECT_GT(Layer(dead, "rig/shadow")->dest.w, Layer(idle, "rig/shadow")->dest.w);
    // Facing left it falls the other way.
    rig->SetFacing({-1, 0});
    EXPECT_EQ(Layer(Drawn(), "rig/body")->rotationDegrees, -lying->rotationDegrees);
}

TEST_F(RigTest, EarsShowWithArmoursThatAskForThem) {
    // The starting armour is Plain, which has no ears layer.
    EXPECT_EQ(Layer(Drawn(), "rig/ears"), nullptr);
    ASSERT_TRUE(rig->Equip(RigSlot::Armour, "Tunic"));
    const auto images = Drawn();
    EXPECT_NE(Layer(images, "rig/ears"), nullptr);
    EXPECT_NE(Layer(images, "rig/Tunic"), nullptr);
    EXPECT_EQ(Layer(images, "rig/Plain"), nullptr);
    // The side view draws them too (over the hair, after the head).
    rig->SetFacing({1, 0});
    const auto names = Names(Drawn());
    EXPECT_GT(std::find(names.begin(), names.end(), "rig/ears"),
              std::find(names.begin(), names.end(), "rig/head"));
}

TEST_F(RigTest, MarkedActionHopsForAMoment) {
    const float groundY = Layer(Drawn(), "rig/body")->dest.y;
    const float shadowY = Layer(Drawn(), "rig/shadow")->dest.y;
    rig->MarkAction();
    EXPECT_TRUE(rig->IsPlayingAction());
    // Half of the action's time has passed, so the figure is off the ground and its y is smaller
    // than before.
    rig->Advance(DrawnRig::kActionSeconds / 2);
    EXPECT_LT(Layer(Drawn(), "rig/body")->dest.y, groundY) << "up in the air";
    EXPECT_EQ(Layer(Drawn(), "rig/shadow")->dest.y, shadowY) << "the shadow stays on the ground";
    // One and a half times the action's length has now passed, well beyond its end.
    rig->Advance(DrawnRig::kActionSeconds);
    EXPECT_FALSE(rig->IsPlayingAction());
    // Compared exactly: no trace of the hop may remain in the position.
    EXPECT_EQ(Layer(Drawn(), "rig/body")->dest.y, groundY);
}

TEST_F(RigTest, TriggersGoThroughTheAnimatorAndTheRigReactsToHit) {
    // The animator is on a child made after the rig, so the rig has to look for it below its own
    // object when it starts.
    GameObject* body = GameObject::Create("Body", player->GetTransform());
    auto* animator = body->AddComponent<Animator>();
    Frame();  // the rig starts and listens

    rig->FireTrigger("Hit");
    // The trigger is set on the animator and counted once, while the flash shows that it also came
    // back to the rig.
    EXPECT_TRUE(animator->IsTriggerSet("Hit"));
    EXPECT_EQ(animator->TriggerCount("Hit"), 1);
    EXPECT_TRUE(rig->IsFlashing());
    EXPECT_NE(Layer(Drawn(), "rig/body")->tint, Color::White());
    // Enough frames for the flash to fade and for the trigger to be cleared.
    Frames(3);
    EXPECT_FALSE(rig->IsFlashing());
    EXPECT_FALSE(animator->IsTriggerSet("Hit"));
    EXPECT_EQ(Layer(Drawn(), "rig/body")->tint, Color::White());

    // Other code firing on the animator reaches the rig too.
    animator->SetTrigger("Attack");
    EXPECT_TRUE(rig->IsAttacking());
    animator->SetTrigger("Hit");
    EXPECT_TRUE(rig->IsFlashing());
}

TEST_F(RigTest, ADestroyedRigStopsListeningToTheAnimator) {
    auto* animator = player->AddComponent<Animator>();
    int others = 0;
    // A second listener on the same trigger proves that the animator still calls its listeners
    // after the rig is gone.
    animator->AddTriggerListener("Hit", [&](const std::string&) { ++others; });
    Frame();
    // Destroys the component only. The player and its animator live on, and the frame after it
    // lets the removal take effect.
    GameObject::Destroy(rig);
    Frame();
    EXPECT_EQ(Rig4D::On(player), nullptr);
    animator->SetTrigger("Hit");  // must not reach the freed rig
    EXPECT_EQ(others, 1);
}

TEST_F(RigTest, WithoutAnAnimatorTheRigStillReacts) {
    // With no animator to pass the trigger on, the rig has to react to it directly.
    rig->FireTrigger("Hit");
    EXPECT_TRUE(rig->IsFlashing());
    rig->FireTrigger("Unknown");  // no reaction, no harm
    Frame();
}

TEST_F(RigTest, CopiesKeepTheLookAndListenOnTheirOwn) {
    GameObject::Create("Body", player->GetTransform())->AddComponent<Animator>();
    rig->Equip(RigSlot::Armour, "Robe");
    rig->SetFacing({-1, 0});
    // Lets the original start and listen first, so the copy is taken from a rig that is already
    // connected.
    Frame();
    GameObject* copy = GameObject::Instantiate(*player, {3, 0, 0});
    auto* copiedRig = copy->GetComponent<DrawnRig>();
    ASSERT_NE(copiedRig, nullptr);
    EXPECT_EQ(copiedRig->Equipped(RigSlot::Armour), "Robe");
    EXPECT_EQ(copiedRig->Facing(), RigFacing::Left);
    // With the original gone, a flash on the copy can only come through the copy's own animator.
    GameObject::Destroy(player);
    Frame();
    Frame();  // the copy starts
    copy->FindChild<Animator>("Body")->SetTrigger("Hit");
    EXPECT_TRUE(copiedRig->IsFlashing());
}

}  // namespace
}  // namespace spire::testing
