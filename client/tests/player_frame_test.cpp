// The local player's frame step in the town, against a room service and a game-service stand-in
// on loopback: walking with its calls only on change, the call buffer a late joiner finds,
// melee chase and the auto-attack trigger, timers, the reload of a record without maximum
// health, and FocusingOn.
#include <gtest/gtest.h>

#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "player_fixture.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;

class PlayerFrameTest : public testing::PlayerRoomTest {
  protected:
    static GameObject* Dummy(Vector3 at) {
        GameObject* object = GameObject::Create("Target");
        object->GetTransform()->SetPosition(at);
        return object;
    }
};

TEST_F(PlayerFrameTest, WalkingSendsFacingAndStateOnlyWhenTheyChange) {
    Enter();
    PlayerController* p = Own();
    TestPeer peer;
    ASSERT_TRUE(JoinPeer(peer));
    // From (12, 7) three units to the right: level 7 walks 203.5 a second, 0.51 units a frame.
    p->lastClickPos = {15, 7};
    p->moving = true;
    Frame();
    EXPECT_EQ(Rig4D::On(p->GetGameObject())->State(), RigState::Walk);
    EXPECT_EQ(Rig4D::On(p->GetGameObject())->Facing(), RigFacing::Right);
    EXPECT_NEAR(p->GetGameObject()->GetTransform()->Position().x, 12 + 203.5f * kDt / 100, 1e-4f);
    ASSERT_TRUE(FramesUntil([&] { return !p->moving; }, 20));
    EXPECT_EQ(p->GetGameObject()->GetTransform()->Position().x, 15) << "never past the goal";
    EXPECT_EQ(p->GetGameObject()->GetTransform()->Position().z, 0);
    Frames(3);

    // One walk, one facing, one stop, however many frames it took.
    const auto dirs = CallsOf(peer, "RPCSetDir");
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].params[0], rooms::Value(rooms::Vec2{1, 0}));
    // The drain above took the state calls too: walk again, up this time.
    p->lastClickPos = {15, 9};
    p->moving = true;
    ASSERT_TRUE(FramesUntil([&] { return !p->moving; }, 20));
    Frames(3);
    std::vector<std::string> seen;
    for (const rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>())
        if (e.method == "RPCSetAni")
            seen.push_back("ani " + e.params[0].ToString());
        else if (e.method == "RPCSetDir")
            seen.push_back("dir " + e.params[0].ToString());
    EXPECT_EQ(seen, (std::vector<std::string>{"ani 2", "dir (0, 1)", "ani 1"}));

    // A player who comes now finds none of these calls: the owner cleaned its buffer.
    TestPeer late;
    ASSERT_TRUE(late.SignIn(roomServer->RoomAddress(), "cem"));
    ASSERT_TRUE(late.Join("S1Town"));
    ASSERT_TRUE(late.WaitFor<rooms::Instantiated>());
    EXPECT_TRUE(CallsOf(late, "RPCSetDir").empty());
    EXPECT_TRUE(CallsOf(late, "RPCSetAni").empty());
}

TEST_F(PlayerFrameTest, FacingAndWalkingSpeedFollowTheirRules) {
    struct Facing {
        Vector2 delta, facing;
    } facings[] = {
        {{3, 1}, {1, 0}},   {{-3, 1}, {-1, 0}}, {{1, 3}, {0, 1}},
        {{1, -3}, {0, -1}}, {{2, 2}, {0, 0}},   {{-2, 2}, {0, 0}},  // exactly diagonal
    };
    for (const Facing& f : facings) {
        const Vector2 got = PlayerController::FacingTowards(f.delta);
        EXPECT_EQ(got.x, f.facing.x) << f.delta.x << "," << f.delta.y;
        EXPECT_EQ(got.y, f.facing.y) << f.delta.x << "," << f.delta.y;
    }

    Enter();
    PlayerController* p = Own();
    p->EquippedItemsAttributes = {{"Melee-Speed", 20}};
    struct Speed {
        float flat, flatTimer, factor, factorTimer, speed;
    } speeds[] = {
        {0, 0, 1, 0, 223.5f},        // level 7: 203.5, and 20 from the equipment
        {10, 0, 1.1f, 0, 223.5f},    // timers at 0: both buffs ignored
        {10, 5, 1, 0, 233.5f},       // the flat bonus while its timer runs
        {10, 5, 1.1f, 20, 256.85f},  // and the factor on top
    };
    for (const Speed& s : speeds) {
        p->movementSpeedBuff = s.flat;
        p->movementSpeedBuffTimer = s.flatTimer;
        p->movementSpeedBuffPercentage = s.factor;
        p->movementSpeedBuffPercentageTimer = s.factorTimer;
        EXPECT_FLOAT_EQ(p->ComputeWalkSpeed(), s.speed) << s.flat << " " << s.factor;
    }
}

TEST_F(PlayerFrameTest, AMeleePlayerChasesItsTargetAndAttacksWithinReach) {
    Enter();
    PlayerController* p = Own();
    GameObject* monster = Dummy({16, 7, 0});
    p->target = monster->SelfRef();
    p->AutoAttackTimer = 0;
    Frame();
    EXPECT_TRUE(p->moving);
    EXPECT_EQ(p->lastClickPos.x, 16);
    EXPECT_EQ(p->AutoAttackTimer, -kDt) << "out of reach: the timer keeps running down";
    // It stops 1 unit short and, within 1.6, the attack timer starts again.
    ASSERT_TRUE(FramesUntil([&] { return p->AutoAttackTimer > 0; }, 40));
    EXPECT_LT(16 - p->GetGameObject()->GetTransform()->Position().x, p->MeleeRange);
    // It walks on while more than 1 unit away, then stands beside the target.
    Frames(4);
    const float x = p->GetGameObject()->GetTransform()->Position().x;
    EXPECT_LE(16 - x, 1);
    Frames(2);
    EXPECT_EQ(p->GetGameObject()->GetTransform()->Position().x, x);
    EXPECT_EQ(Rig4D::On(p->GetGameObject())->State(), RigState::Ready);
}

TEST_F(PlayerFrameTest, AMageWithoutManaTurnsAndResetsItsTimerButDoesNotAttack) {
    Enter();
    PlayerController* p = Own();
    p->selectedClass = "Magic";
    p->PlayerCurrentMana = 1;
    p->PlayerBaseMana = 1;  // the mana tick adds nothing
    p->attackSpeedBuff = 0.8f;
    p->attackSpeedBuffTimer = 10;
    GameObject* monster = Dummy({9, 7, 0});  // 3 to the left: within 5.5
    p->target = monster->SelfRef();
    p->AutoAttackTimer = 0;
    Frame();
    EXPECT_FLOAT_EQ(p->AutoAttackTimer, 0.8f);
    EXPECT_EQ(p->PlayerCurrentMana, 1);
    EXPECT_EQ(Rig4D::On(p->GetGameObject())->Facing(), RigFacing::Left);
    EXPECT_FALSE(p->moving) << "distance classes do not chase";

    // A target that is gone ends the trigger quietly.
    GameObject::Destroy(monster);
    Frame();  // gone at the end of this frame
    ASSERT_FALSE(p->target);
    p->AutoAttackTimer = 0;
    Frames(2);
    EXPECT_LT(p->AutoAttackTimer, 0);
}

TEST_F(PlayerFrameTest, TimersPersistenceAndTheManaTickRunWithTheFrames) {
    Enter();  // one frame of 0.25 s has run
    PlayerController* p = Own();
    p->PlayerCurrentMana = 50;
    p->DistSkill1Cooldown = 5;  // slot 1 holds skill 4 (cap 5)
    p->SkillSlotButton[0] = p->HealthBar;
    p->damageBuff = 1.1f;
    p->damageBuffTimer = 1;
    const size_t synced = RequestsOf("sp_PlayerSyncronizeWithField");
    Frames(3);  // one second in
    EXPECT_EQ(p->PlayerCurrentMana, 51) << "one point of mana a second";
    EXPECT_EQ(p->msText->text.ends_with(" ms"), true);
    EXPECT_FLOAT_EQ(p->DistSkill1Cooldown, 4.25f);
    EXPECT_FLOAT_EQ(p->HealthBar->fillAmount, 0.75f / 5);
    Frames(2);
    EXPECT_EQ(p->damageBuff, 1) << "the damage buff ran out";
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), synced);
    Frames(15);  // 5 seconds and a frame: the first persistence
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), synced + 1);
    Frames(21);
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), synced + 2);
    EXPECT_LT(p->movementSpeedBuffTimer, -10) << "buff timers are never clamped";
}

TEST_F(PlayerFrameTest, ADeadPlayerOnlyCountsDownToTheRevivalChoices) {
    Enter();
    PlayerController* p = Own();
    p->RPCSetAni(9);
    EXPECT_TRUE(p->isDead);
    p->reviveTimer = 1;
    p->reviveTimerCap = 2;
    p->lastClickPos = {20, 7};
    p->moving = true;
    Frame();
    GameObject* bar = p->GetGameObject()->FindChild("MainCamera/CanvasDead/ReviveLoadBar/Bar");
    EXPECT_FLOAT_EQ(ui::RectTransform::Of(bar)->sizeDelta.x, 1.25f / 2 * 500);
    EXPECT_EQ(ui::RectTransform::Of(bar)->sizeDelta.y, 100);
    EXPECT_EQ(p->GetGameObject()->GetTransform()->Position().x, 12) << "no walking while dead";
    Frames(4);
    EXPECT_EQ(p->reviveTimer, 0);
    EXPECT_FLOAT_EQ(p->GetGameObject()
                        ->FindChild("MainCamera/CanvasDead/ReviveHere")
                        ->GetTransform()
                        ->LocalScale()
                        .x,
                    0.012f);
    p->RPCSetAni(1);
    EXPECT_FALSE(p->isDead);
}

TEST_F(PlayerFrameTest, ARecordWithoutMaximumHealthReloadsAtMostOnceASecond) {
    ServiceWorker::setPrefInt(pref_keys::PlayerBaseHealth, 0);
    Enter();
    PlayerController* p = Own();
    EXPECT_EQ(p->PlayerBaseHealth(), 0);
    const size_t before = RequestsOf("sp_PlayerGetAllItemTemplates");
    Frames(16);  // four seconds
    const size_t reloads = RequestsOf("sp_PlayerGetAllItemTemplates") - before;
    EXPECT_GE(reloads, 3u);
    EXPECT_LE(reloads, 4u) << "not one a frame";

    // Once the store has a maximum health, the next reload finds it and the reloading ends.
    ServiceWorker::setPrefInt(pref_keys::PlayerBaseHealth, 90);
    Frames(4);
    EXPECT_EQ(p->PlayerBaseHealth(), 108) << "with the Zeus factor of the test character";
    const size_t settled = RequestsOf("sp_PlayerGetAllItemTemplates");
    Frames(8);
    EXPECT_EQ(RequestsOf("sp_PlayerGetAllItemTemplates"), settled);
}

TEST_F(PlayerFrameTest, FocusingSucceedsOnlyStandingStillAndUncleared) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool succeeds;
    } cases[] = {
        {"standing still", [] {}, true},
        {"moved",
         [p] {
             p->GetGameObject()->GetTransform()->Translate({1, 0, 0});
         },
         false},
        {"cleared by damage", [p] { p->focusing = false; }, false},
    };
    for (const Case& c : cases) {
        bool done = false;
        p->StartRoutine(p->FocusingOn([&done] { done = true; }, 1));
        EXPECT_TRUE(p->focusing) << c.what;
        Frame();
        c.meanwhile();
        Frames(4);
        EXPECT_EQ(done, c.succeeds) << c.what;
        EXPECT_FALSE(p->focusing) << c.what;
    }
}

}  // namespace
}  // namespace spire
