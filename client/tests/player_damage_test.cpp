// Damage, death and revival of the local player in the town, against a room service and a
// game-service stand-in on loopback, with a second player (a protocol-level peer) that attacks
// by name and watches the calls the owner sends: the defence value, resistance, reflection and
// the mana shield, the defence experience, the deaths with their soul charges and soul bag, the
// death screen's countdown, both ways back to life, and the player-killing button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/screen.h"
#include "engine/render/render_pass.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "net/player_properties.h"
#include "platform/frontend.h"
#include "player/mana_shield.h"
#include "player/ok_popup_controller.h"
#include "player/popup_controller.h"
#include "player_fixture.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;
using testing::GameDefaults;
using testing::LoginReply;

// The comparisons are strict, so rectangles that share just an edge do not overlap: one that ends
// at x = 10 and one that starts there are apart.
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The usual path is EnterPlain for known figures, JoinAttacker for a second client, a hit on the
// own player, and SeenUntilSync for what that hit sent out. Checks on the controller show the
// owner's state, and checks on the peer show what the other clients are told. JoinAttacker waits
// on frames of our client, so it comes after EnterPlain or Enter.
class PlayerDamageTest : public testing::PlayerRoomTest {
  protected:
    // Our player with round figures: level 10, no defence level, 150 of 200 health (no
    // blessing), 60 of 80 mana, 20 souls, 200 rubies; its defence value is 5 without armour.
    PlayerController* EnterPlain() {
        Enter();
        PlayerController* p = Own();
        // The maximum is the base times this factor, so with 1 the 200 below is the real maximum
        // and the expected health figures need no scaling.
        p->Zeus_tankBuff = 1;
        p->PlayerBaseHealthX = 200;
        p->PlayerCurrentHealth = 150;
        p->BaseLevel = 10;
        p->DefenseLevel = 0;
        p->DefenseExpCap = 1000;
        p->PlayerSoul = 20;
        p->PlayerRuby = 200;
        p->IsVIP = "False";
        // No one-second tick (regeneration, the mana point) between the hits, so each case's
        // figures are the hit's alone.
        p->eachSeconds = 1e6f;
        return p;
    }
    // The peer in the room with a player object of its own, which our client has a copy of.
    int32_t JoinAttacker() {
        auto joined = JoinPeer(peer);
        // A failed join is reported here and returned as 0, since an ASSERT macro cannot be used
        // in a function that returns a value. Callers check for 0 before they use the number.
        EXPECT_TRUE(joined);
        if (!joined) return 0;
        // The properties go out before the object, so the name and level are already on their way
        // when our client builds its copy.
        peer.Send(rooms::SetProperties{{{"Username", "ayse"}, {"BaseLevel", int64_t{4}}}});
        // Each actor owns a block of object numbers, and this takes the first one in the peer's
        // block. The shield test takes the next one for the shield.
        const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
        peer.Send(rooms::Instantiate{object, "Player4D", {14, 7, 0}, 0, false});
        EXPECT_TRUE(FramesUntil([&] { return Copy() != nullptr; }));
        Frame();
        // Joining causes traffic of its own. It is dropped here so that a later SeenUntilSync
        // reports the hit and nothing from before it.
        peer.Drain<rooms::RpcEvent>();
        peer.Drain<rooms::PropertiesChanged>();
        peer.Drain<rooms::Instantiated>();
        return object;
    }
    // What the peer receives until our player's SyncronizeMe, the last call of every hit.
    struct Seen {
        std::vector<rooms::RpcEvent> calls;
        std::vector<rooms::Instantiated> created;
        // Stays empty when no CurrentHealth was published, which fails a comparison with a number;
        // if several arrive, the last one counts.
        std::optional<int64_t> publishedHealth;
        // Calls keep their order of arrival, so a test can compare sequences as well as counts.
        std::vector<rooms::RpcEvent> Named(const std::string& method) const {
            std::vector<rooms::RpcEvent> out;
            for (const rooms::RpcEvent& e : calls)
                if (e.method == method) out.push_back(e);
            return out;
        }
    };
    // Runs frames until the closing call has reached the peer, at most 400, so a hit that never
    // syncs fails instead of hanging. Since that call is the last of a hit, the calls before it
    // have been collected by then. Exactly one hit should lie between two uses, otherwise the
    // second hit's messages are left for the next reader.
    Seen SeenUntilSync() {
        Seen seen;
        auto synced = [&] { return !seen.Named("SyncronizeMe").empty(); };
        for (int i = 0; i < 400 && !synced(); ++i) {
            Frame();
            for (rooms::Message& m : peer.Inbox()) {
                if (auto* e = std::get_if<rooms::RpcEvent>(&m)) seen.calls.push_back(*e);
                if (auto* c = std::get_if<rooms::Instantiated>(&m)) seen.created.push_back(*c);
                if (auto* c = std::get_if<rooms::PropertiesChanged>(&m))
                    if (auto v = net::player_keys::ReadLong(c->changes, "CurrentHealth"))
                        seen.publishedHealth = *v;
            }
            // The inbox was read in place, so it has to be emptied before pumping or the next
            // round would count the same messages again.
            peer.Inbox().clear();
            peer.Pump(5);
        }
        EXPECT_TRUE(synced()) << "no SyncronizeMe";
        return seen;
    }
    // Parameters of other types are skipped, which leaves just the numbers: a PopupMaker call with
    // a position, 40 and 4 becomes {40, 4}.
    static std::vector<int32_t> Ints(const rooms::RpcEvent& e) {
        std::vector<int32_t> out;
        for (const rooms::Value& v : e.params)
            if (const int32_t* i = v.TryAs<int32_t>()) out.push_back(*i);
        return out;
    }
    // The choices of the death screen have scale 0.01 while the countdown runs and 0.012 once they
    // can be pressed, so this scale tells the two states apart.
    static float ChoiceScale(PlayerController* p, const char* choice) {
        return p->GetGameObject()
            ->FindChild(std::string("MainCamera/CanvasDead/") + choice)
            ->GetTransform()
            ->LocalScale()
            .x;
    }
    // Reads the canvas's own switch and not whether its parents are active too.
    static bool ScreenShows(PlayerController* p, const char* canvas) {
        return p->GetGameObject()->FindChild(std::string("MainCamera/") + canvas)->ActiveSelf();
    }

    TestPeer peer;
};

TEST_F(PlayerDamageTest, TheDefenceValueRoundsItsSumHalvesToEven) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        int64_t level, defence;
        int32_t armour;
        int64_t value;
    } cases[] = {
        {10, 2, 4, 14}, {7, 1, 0, 5}, {5, 0, 0, 2},  // 2.5
        {3, 0, 0, 2},                                // 1.5
        {3, 1, 1, 4},                                // 4.5
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        p->BaseLevel = c.level;
        p->DefenseLevel = c.defence;
        p->EquippedItemsAttributes = {{"Melee-Armor", c.armour}};
        EXPECT_EQ(p->DefenceValue(), c.value) << c.level << " " << c.defence << " " << c.armour;
    }
}

// The defence value is taken off first, then the resistance as a percentage: 105 - 5 = 100, and a
// quarter resisted leaves 75. Reflection sends back a share, 10 of 100, without lowering what the
// player takes. The shield pays 40 percent of the rest from mana, so 100 becomes 40 mana and 60
// health. Resistance of 150 turns 50 into -25, which heals 190 to the limit of 200.
TEST_F(PlayerDamageTest, AnOrdinaryHitGoesThroughDefenceResistanceReflectionAndTheShield) {
    PlayerController* p = EnterPlain();
    const int32_t attacker = JoinAttacker();
    ASSERT_NE(attacker, 0);
    struct Case {
        const char* what;
        int32_t damage, armour, resist, reflection;
        bool shield;
        // Mana and health are set anew for each row, so a row's result does not build on the hit
        // before it.
        int64_t mana, health;              // before
        int64_t healthAfter, manaAfter;    // after
        int32_t damagePopup, shieldPopup;  // 0: none sent
        int32_t reflected;                 // -1: none sent
        bool shieldBreaks, focusingAfter;
    } cases[] = {
        {"at the defence value", 5, 0, 0, 0, false, 60, 150, 150, 60, 0, 0, -1, false, true},
        {"below the defence value", 20, 20, 0, 0, false, 60, 150, 150, 60, 0, 0, -1, false, true},
        {"resisted by a quarter", 105, 0, 25, 0, false, 60, 150, 75, 60, 75, 0, -1, false, false},
        {"resisted to 2.5, rounded to 2", 10, 0, 50, 0, false, 60, 150, 148, 60, 2, 0, -1, false,
         false},
        {"over-resisted: heals, never above the maximum", 55, 0, 150, 0, false, 60, 190, 200, 60, 0,
         0, -1, false, true},
        {"reflected in part, taken whole", 105, 0, 0, 10, false, 60, 150, 50, 60, 100, 0, 10, false,
         false},
        {"the shield cannot pay 40 of 30 mana: it breaks", 105, 0, 0, 0, true, 30, 150, 50, 30, 100,
         0, -1, true, false},
        {"the shield pays 40 of 50 mana", 105, 0, 0, 0, true, 50, 150, 90, 10, 60, 40, -1, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->EquippedItemsAttributes = {{"Melee-Armor", c.armour},
                                      {"Melee-Resist", c.resist},
                                      {"Melee-Reflection", c.reflection}};
        p->PlayerCurrentMana = c.mana;
        p->PlayerCurrentHealth = c.health;
        // Set before each hit so that the loss of focus is visible. It is lost when damage lands
        // and kept when the defence stops the hit or the resistance turns it into healing.
        p->focusing = true;
        GameObject* shield = nullptr;
        int32_t shieldNumber = 0;
        if (c.shield) {
            // The shield is created through the room and not as a plain object, because breaking
            // it has to reach the other clients under its own number.
            shield = roomClient->Instantiate(kManaShieldPrefabName, {12, 7, 0});
            ASSERT_TRUE(shield);
            p->MageSkill3_GO = shield->SelfRef();
            // The number is kept now because a shield that breaks can no longer be asked for it
            // after the hit.
            shieldNumber = shield->GetComponent<rooms::NetworkIdentity>()->ViewID();
        }

        p->takeDamage(c.damage, attacker);
        EXPECT_EQ(p->PlayerCurrentHealth, c.healthAfter);
        EXPECT_EQ(p->PlayerCurrentMana, c.manaAfter);
        EXPECT_EQ(p->focusing, c.focusingAfter);
        // The reference turns false once the shield is gone, so a broken shield cannot be charged
        // again by the next hit.
        EXPECT_EQ(static_cast<bool>(p->MageSkill3_GO), c.shield && !c.shieldBreaks);

        const Seen seen = SeenUntilSync();
        std::vector<std::vector<int32_t>> popups;
        for (const rooms::RpcEvent& e : seen.Named("PopupMaker")) {
            EXPECT_EQ(e.params[0], rooms::Value(rooms::Vec3{12, 8, 0})) << "over the head";
            popups.push_back(Ints(e));
        }
        // The shield's popup goes out before the damage popup. The second number separates them, 4
        // for the part paid in mana and 1 for the part taken from health.
        std::vector<std::vector<int32_t>> expected;
        if (c.shieldPopup) expected.push_back({c.shieldPopup, 4});
        if (c.damagePopup) expected.push_back({c.damagePopup, 1});
        EXPECT_EQ(popups, expected);
        // The hit animation is sent once in each row, even where the defence stopped the hit or
        // the player was healed.
        const auto hits = seen.Named("RPCSetAnimTrigger");
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].params[0], rooms::Value(std::string("Hit")));
        const auto reflections = seen.Named("takeTrueDamage");
        if (c.reflected < 0) {
            EXPECT_TRUE(reflections.empty());
        } else {
            ASSERT_EQ(reflections.size(), 1u);
            // The reflected damage is a call on the attacker's object, so the attacker's own
            // client applies it. It arrives there as true damage, which is not reduced by armour
            // or resistance.
            EXPECT_EQ(reflections[0].object, attacker);
            EXPECT_EQ(Ints(reflections[0]), (std::vector<int32_t>{c.reflected, p->pv->ViewID()}))
                << "credited to the reflecting player";
        }
        const auto destroyed = seen.Named("RPCDestroy");
        EXPECT_EQ(destroyed.size(), c.shieldBreaks ? 1u : 0u);
        if (c.shieldBreaks) {
            EXPECT_EQ(destroyed[0].object, shieldNumber);
        } else if (shield) {
            // A shield that survived its row is removed, and the frame lets the removal take
            // effect, so it cannot pay for a later hit.
            shield->GetComponent<ManaShield>()->RPCDestroy();
            Frame();
        }
        EXPECT_EQ(seen.publishedHealth, c.healthAfter);
        EXPECT_FALSE(p->isDead);
    }
}

// Armour 20 at level 10 makes a defence value of 35, which would stop each hit used here if it
// applied.
TEST_F(PlayerDamageTest, TrueDamageSkipsTheDefencesAndANegativeAmountChangesNothing) {
    PlayerController* p = EnterPlain();
    const int32_t attacker = JoinAttacker();
    p->EquippedItemsAttributes = {{"Melee-Armor", 20}, {"Melee-Resist", 50}};
    p->focusing = true;

    // Negative amounts are turned away at the start: they neither heal nor clear the focus.
    p->takeTrueDamage(-5, attacker);
    p->takeNPCTrueDamage(-5, attacker);
    EXPECT_EQ(p->PlayerCurrentHealth, 150);
    EXPECT_TRUE(p->focusing);

    p->takeTrueDamage(0, attacker);
    Seen seen = SeenUntilSync();
    EXPECT_EQ(seen.Named("RPCSetAnimTrigger").size(), 1u) << "0 still plays the hit";
    EXPECT_EQ(seen.publishedHealth, 150) << "and publishes the health";
    EXPECT_TRUE(seen.Named("PopupMaker").empty());
    // Messages arrive in order, so a sync sent by one of the negative calls would have been seen
    // before or together with this one.
    EXPECT_EQ(seen.Named("SyncronizeMe").size(), 1u) << "the negative calls sent nothing";

    p->takeNPCTrueDamage(30, attacker);
    EXPECT_EQ(p->PlayerCurrentHealth, 120) << "no armour, no resistance";
    EXPECT_FALSE(p->focusing);
    seen = SeenUntilSync();
    EXPECT_EQ(seen.publishedHealth, 120);
}

// The table steers the three limits through their own fields: defTimer at 0 means a tick is due,
// possibleDefTick is the number of ticks left, and VIPDeffCounter counts towards the extra point.
// Five spaced hits give 5, or 6 for a VIP, and just 2 when two ticks are left. Three hits without
// a pause give 1, but 3 when they are true damage from a monster.
TEST_F(PlayerDamageTest, MonstersHitsEarnDefenceExperienceAtMostOnceASecond) {
    PlayerController* p = EnterPlain();
    using Call = void (PlayerController::*)(int32_t, int32_t);
    struct Case {
        const char* what;
        bool vip;
        // A pointer to a member function lets one table drive the three damage methods, which
        // share the same parameters.
        Call call;
        int hits;
        bool secondApart;  // the one-second timer runs out between hits
        int32_t ticksAllowed;
        int64_t expGained;
    } cases[] = {
        {"five monster hits", false, &PlayerController::takeNPCDamage, 5, true, 10, 5},
        {"VIP: one more on the fifth tick", true, &PlayerController::takeNPCDamage, 5, true, 10, 6},
        {"hits within a second", false, &PlayerController::takeNPCDamage, 3, false, 10, 1},
        {"true monster damage ignores the timer", false, &PlayerController::takeNPCTrueDamage, 3,
         false, 10, 3},
        {"the ticks run out", false, &PlayerController::takeNPCDamage, 5, true, 2, 2},
        {"players' hits earn none", false, &PlayerController::takeDamage, 3, true, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->IsVIP = c.vip ? "True" : "False";
        // Cleared for each row, since a count left from earlier hits would bring the extra point
        // before the fifth tick.
        p->VIPDeffCounter = 0;
        p->possibleDefTick = c.ticksAllowed;
        p->defTimer = 0;
        p->DefenseLevel = 3;
        p->DefenseExp = 100;
        for (int i = 0; i < c.hits; ++i) {
            (p->*c.call)(0, 0);
            // Stands in for a second going by without running frames, which could change other
            // figures.
            if (c.secondApart) p->defTimer = 0;
        }
        EXPECT_EQ(p->DefenseExp, 100 + c.expGained);
        EXPECT_EQ(p->PlayerCurrentHealth, 150) << "a hit of 0";
    }
    // The stats menu follows each tick.
    EXPECT_EQ(p->StatsMenu_DefenseLevel->text, "Defense 3");
    // The last row left the experience at 100 and the timer at 0, so this one tick makes 101 of
    // 1000, shown as 10.1% and a bar of 0.101.
    p->possibleDefTick = 1;
    p->takeNPCDamage(0, 0);
    EXPECT_EQ(p->StatsMenu_DefensePerc->text, "10.1%");
    EXPECT_FLOAT_EQ(p->StatsMenu_DefenseBar->GetTransform()->LocalScale().x, 0.101f);
    // Reaching the cap stores the figures, which takes the level-up.
    const size_t synced = RequestsOf("sp_PlayerSyncronizeWithField");
    // The experience is 101 and the cap becomes 102, so the next tick reaches the cap exactly. The
    // timer needs its reset because the tick above started it again.
    p->DefenseExpCap = p->DefenseExp + 1;
    p->possibleDefTick = 1;
    p->defTimer = 0;
    p->takeNPCDamage(0, 0);
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), synced + 1);
}

// The charge depends on who killed: a player's kill takes up to the level in souls, 10 here, and a
// monster's up to twice that, 20. It is limited by what the player has, so 3 souls pay 3 and 15
// pay 15. Just a player's kill sends Murder and leaves a bag with the souls that were paid. The
// two ordinary damage methods also clear the target, while the true damage ones keep it.
TEST_F(PlayerDamageTest, DeathChargesSoulsDropsABagForAKillerAndIgnoresFurtherHits) {
    PlayerController* p = EnterPlain();
    const int32_t killer = JoinAttacker();
    using Call = void (PlayerController::*)(int32_t, int32_t);
    struct Case {
        const char* what;
        Call call;
        int64_t souls, paid;
        bool byPlayer, clearsTarget;
    } cases[] = {
        {"a player's kill with 3 souls: a bag of 3", &PlayerController::takeDamage, 3, 3, true,
         true},
        {"a monster's kill with 15 souls", &PlayerController::takeNPCDamage, 15, 15, false, true},
        {"a monster's kill takes at most twice the level", &PlayerController::takeNPCDamage, 25, 20,
         false, true},
        {"a reflection's kill credits the reflecting player", &PlayerController::takeTrueDamage, 30,
         10, true, false},
        {"true monster damage", &PlayerController::takeNPCTrueDamage, 30, 20, false, false},
    };
    // A live object to aim at, so an empty target after the hit means that it was cleared and had
    // not been empty from the start.
    GameObject* marked = GameObject::Create("Marked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row before left the player dead, in the safe state and out of killing mode. All
        // three are turned round so that this death has to set them again.
        p->isDead = false;
        p->isInSafe = false;
        p->isPkMode = true;
        p->PlayerSoul = c.souls;
        p->PlayerCurrentHealth = 50;
        p->target = marked->SelfRef();
        // An open question is put up first, because the death screen has to close it; left open,
        // it would lie over the revive choices.
        OKPopupController::current->Show("a question from before");
        const size_t charged = RequestsOf("sp_PlayerGainMoney");

        (p->*c.call)(500, killer);
        EXPECT_TRUE(p->isDead);
        EXPECT_EQ(p->PlayerSoul, c.souls - c.paid);
        EXPECT_TRUE(
            Asked("sp_PlayerGainMoney", "'deniz','0','-" + std::to_string(c.paid) + "','0'"));
        EXPECT_EQ(p->PlayerCurrentHealth, 200) << "back to full at once";
        EXPECT_EQ(static_cast<bool>(p->target), !c.clearsTarget);
        EXPECT_FALSE(p->isPkMode);
        EXPECT_TRUE(p->isInSafe);
        // The death screen, with the soul price of reviving here, over nothing else.
        EXPECT_TRUE(ScreenShows(p, "CanvasDead"));
        EXPECT_FALSE(ScreenShows(p, "CanvasPriv"));
        // The price is half the level: 10 / 2 = 5 souls.
        EXPECT_EQ(p->ReviveHereBonePrice->text, "5");
        EXPECT_FALSE(OKPopupController::current->GetGameObject()->ActiveSelf());
        EXPECT_EQ(p->reviveTimer, 10);
        EXPECT_TRUE(
            Asked("sp_PlayerSyncronize", "'deniz','200','80','5','0','0','9','61','35','0'"))
            << "stored with full health and mana at the town's respawn point";

        // Dead, it takes no more hits: nothing more is paid or dropped.
        (p->*c.call)(500, killer);
        p->takeNPCDamage(500, 0);
        EXPECT_EQ(p->PlayerSoul, c.souls - c.paid);
        // One charge covers the whole row, although a fatal hit was made three times.
        EXPECT_EQ(RequestsOf("sp_PlayerGainMoney"), charged + 1);

        const Seen seen = SeenUntilSync();
        const auto states = seen.Named("RPCSetAni");
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(Ints(states[0]), std::vector<int32_t>{9});
        const auto murders = seen.Named("Murder");
        EXPECT_EQ(murders.size(), c.byPlayer ? 1u : 0u);
        // The notice goes to the killer's object, so it is the killer's client that acts on it.
        if (c.byPlayer) {
            EXPECT_EQ(murders[0].object, killer);
        }
        std::vector<std::vector<int32_t>> bags;
        for (const rooms::RpcEvent& e : seen.Named("Setup")) bags.push_back(Ints(e));
        if (c.byPlayer) {
            // The bag is a room object, so the other clients see it. It lies where the player
            // fell, although the position stored for the character is already the respawn point.
            ASSERT_EQ(seen.created.size(), 1u);
            EXPECT_EQ(seen.created[0].resource, "ItemDrop");
            EXPECT_EQ(seen.created[0].position, (rooms::Vec3{12, 7, 0})) << "where the player fell";
            EXPECT_EQ(bags,
                      (std::vector<std::vector<int32_t>>{{109, 1, static_cast<int32_t>(c.paid)}}));
        } else {
            EXPECT_TRUE(seen.created.empty());
            EXPECT_TRUE(bags.empty());
        }
        // The health is refilled before it is published, so the others read 200 and not a figure
        // at or below 0.
        EXPECT_EQ(seen.publishedHealth, 200);
    }
}

// The waiting time is chosen at the moment of death from IsVIP. The second round also shows that a
// new death shrinks the choices again after the first round let them grow.
TEST_F(PlayerDamageTest, TheChoicesWaitFiveSecondsForAVipAndTenForOthers) {
    PlayerController* p = EnterPlain();
    for (const auto& [vip, seconds] : {std::pair{"True", 5.f}, std::pair{"False", 10.f}}) {
        SCOPED_TRACE(vip);
        p->IsVIP = vip;
        p->isDead = false;
        p->takeNPCDamage(1000, 0);
        ASSERT_TRUE(p->isDead);
        EXPECT_EQ(p->reviveTimerCap, seconds);
        EXPECT_FLOAT_EQ(ChoiceScale(p, "ReviveHere"), 0.01f);
        // A frame advances kDt seconds, so this is the number of frames in the whole countdown.
        // The next line runs all but the last of them.
        const int frames = static_cast<int>(seconds / kDt);
        Frames(frames - 1);
        // Still counting: both buttons do nothing.
        p->ReviveHere();
        p->Revive();
        EXPECT_TRUE(p->isDead);
        EXPECT_EQ(ActiveScene(), "Arena");
        GameObject* bar = p->GetGameObject()->FindChild("MainCamera/CanvasDead/ReviveHere/Bar");
        EXPECT_LT(ui::RectTransform::Of(bar)->sizeDelta.x, 500);
        // The last frame fills the bar to 500, but the choices grow one frame later. That is why
        // two single frames follow with different checks.
        Frame();
        EXPECT_FLOAT_EQ(ui::RectTransform::Of(bar)->sizeDelta.x, 500) << "full at the time";
        Frame();
        EXPECT_FLOAT_EQ(ChoiceScale(p, "ReviveLoadBar"), 0.012f) << "and the choices grow";
        EXPECT_FLOAT_EQ(ChoiceScale(p, "ReviveHere"), 0.012f);
    }
}

// Level 9 sets the price at 4 souls. One row is a soul short, one a ruby short and the last has
// exactly enough, so both prices are needed together and paying down to 0 is allowed.
TEST_F(PlayerDamageTest, RevivingHereCostsHalfTheLevelInSoulsAndAHundredRubies) {
    PlayerController* p = EnterPlain();
    TestPeer& watcher = peer;
    ASSERT_NE(JoinAttacker(), 0);
    struct Case {
        int64_t souls, rubies;
        bool revives;
    } cases[] = {{3, 100, false}, {4, 99, false}, {4, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.souls) + " souls, " + std::to_string(c.rubies) + " rubies");
        p->isDead = false;
        p->BaseLevel = 9;
        p->PlayerSoul = c.souls;
        p->PlayerRuby = c.rubies;
        p->Last_RPCSetAni = 2;  // killed while walking
        p->takeNPCDamage(1000, 0);
        p->PlayerSoul = c.souls;  // the death's own charge set aside
        // The ten seconds pass within the limit of 60 frames. The frame after that is the one in
        // which the choices become ready.
        ASSERT_TRUE(FramesUntil([&] { return p->reviveTimer <= 0; }, 60));
        Frame();
        // Both coordinates are ties, so the stored place shows the rounding: 12.5 becomes 12 and
        // 7.5 becomes 8.
        p->GetGameObject()->GetTransform()->SetPosition({12.5f, 7.5f, 0});
        // Any live object will do as a target; the player itself is at hand.
        p->target = p->GetGameObject()->SelfRef();
        // Drops the calls made by the death, so that the animation states read later belong to the
        // revival alone.
        watcher.Drain<rooms::RpcEvent>();
        const size_t charged = RequestsOf("sp_PlayerGainMoney");

        p->ReviveHere();
        if (!c.revives) {
            EXPECT_TRUE(p->isDead);
            // A refusal sends no charge at all, so neither currency is taken when the other falls
            // short.
            EXPECT_EQ(RequestsOf("sp_PlayerGainMoney"), charged);
            EXPECT_TRUE(ScreenShows(p, "CanvasDead"));
            continue;
        }
        EXPECT_FALSE(p->isDead);
        EXPECT_TRUE(Asked("sp_PlayerGainMoney", "'deniz','0','-4','-100'"));
        EXPECT_EQ(p->PlayerSoul, 0);
        EXPECT_EQ(p->PlayerRuby, 0);
        // Reviving here gives back 200 / 10 = 20 health, in contrast to the full health written at
        // the moment of death.
        EXPECT_EQ(p->PlayerCurrentHealth, 20) << "a tenth of 200";
        EXPECT_EQ(p->HealthText->text, "20/200");
        EXPECT_FALSE(p->target);
        EXPECT_FALSE(ScreenShows(p, "CanvasDead"));
        EXPECT_TRUE(ScreenShows(p, "CanvasPriv"));
        EXPECT_FLOAT_EQ(ChoiceScale(p, "ReviveHere"), 0.01f);
        EXPECT_TRUE(Asked("sp_PlayerSyncronize", "'deniz','200','80','5','0','0','9','12','8','0'"))
            << "on the spot, rounded halves to even";
        Frame();
        std::vector<std::string> states;
        for (const rooms::RpcEvent& e : watcher.Drain<rooms::RpcEvent>())
            if (e.method == "RPCSetAni") states.push_back(e.params[0].ToString());
        EXPECT_EQ(states, (std::vector<std::string>{"0", "1"}))
            << "idle on every copy, then standing once the frame step runs again";
        // Alive again: the frame step runs, and walking sends its state anew.
        p->lastClickPos = {15, 7.5f};
        p->moving = true;
        Frame();
        EXPECT_EQ(Rig4D::On(p->GetGameObject())->State(), RigState::Walk);
    }
}

// The order is store, refresh the record, then leave: the town has to be in the stored record
// before the player connects again, and the new player object is filled from the refreshed record.
TEST_F(PlayerDamageTest, ReturningToTownStoresTheCharacterAndComesBackAlive) {
    PlayerController* p = EnterPlain();
    // Login and game defaults get real answers because the way back needs both; other requests get
    // the plain reply.
    server.SetHandler([](const std::string& target) {
        testing::CannedReply reply;
        if (target.find("&name=sp_PlayerLogin&") != std::string::npos)
            reply.body = LoginReply("0", "Town");
        else if (target.find("&name=sp_PlayerGetGameDefault&") != std::string::npos)
            reply.body = GameDefaults();
        return reply;
    });
    // Starts somewhere other than the town, so the change made by Revive can be seen.
    LobbySceneStatics::Server = "Tower_Floor_3";
    p->takeNPCDamage(1000, 0);
    ASSERT_TRUE(FramesUntil([&] { return p->reviveTimer <= 0; }, 60));
    Frame();
    Press("PlayerController.Revive");
    EXPECT_EQ(LobbySceneStatics::Server, "Town");
    EXPECT_TRUE(Asked("sp_PlayerSyncronizeWithField",
                      "'deniz','Town','200','80','5','0','0','9','61','35','0'"));
    EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 1u) << "the record is refreshed before leaving";
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "ConnectingScene"; }));
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "Arena" && Own() != nullptr; }));
    Frame();
    // The old player went with the scene that was left, so p must not be used from here on and the
    // new object is fetched.
    PlayerController* revived = Own();
    EXPECT_FALSE(revived->isDead);
    // The 7 comes from the login reply, which shows that the full health of the dead player is not
    // carried over in memory.
    EXPECT_EQ(revived->PlayerCurrentHealth, 7) << "the refreshed record's figures";
    EXPECT_FALSE(revived->GetGameObject()->FindChild("MainCamera/CanvasDead")->ActiveSelf());
}

// Pressing in a safe zone turns the killing mode off whatever it was before: the last step arrives
// with the mode on and ends protected. Elsewhere each press switches between on and off.
TEST_F(PlayerDamageTest, TheKillingButtonIsProtectedInSafeZonesAndASwitchElsewhere) {
    PlayerController* p = EnterPlain();
    ASSERT_TRUE(p->PvpButtonSprite_Protected && p->PvpButtonSprite_PkOn &&
                p->PvpButtonSprite_PkOff);
    // The pictures are compared by their pixels, because three separate sprites could still look
    // the same to the player.
    const auto pixels = [](const SpritePtr& s) { return s->image->Pixels(); };
    EXPECT_NE(pixels(p->PvpButtonSprite_Protected), pixels(p->PvpButtonSprite_PkOn));
    EXPECT_NE(pixels(p->PvpButtonSprite_PkOn), pixels(p->PvpButtonSprite_PkOff));
    EXPECT_NE(pixels(p->PvpButtonSprite_Protected), pixels(p->PvpButtonSprite_PkOff));
    EXPECT_EQ(p->PvpToggleButton->sprite, p->PvpButtonSprite_Protected) << "the town is safe";

    struct Step {
        bool safe;
        bool pkAfter;
        const SpritePtr* shows;
    } steps[] = {
        {true, false, &p->PvpButtonSprite_Protected}, {false, true, &p->PvpButtonSprite_PkOn},
        {false, false, &p->PvpButtonSprite_PkOff},    {false, true, &p->PvpButtonSprite_PkOn},
        {true, false, &p->PvpButtonSprite_Protected},
    };
    for (const Step& s : steps) {
        p->isInSafe = s.safe;
        Press("PlayerController.PvPToggle");
        EXPECT_EQ(p->isPkMode, s.pkAfter);
        EXPECT_EQ(p->PvpToggleButton->sprite, *s.shows);
    }
    // Another player's copy does not switch.
    ASSERT_NE(JoinAttacker(), 0);
    // The copy is moved out of the safe state first, otherwise the zone rule alone would keep the
    // mode off and ownership would not be tested.
    Copy()->isInSafe = false;
    Copy()->PvPToggle();
    EXPECT_FALSE(Copy()->isPkMode);
}

// A call by name reaches both clients' objects, but health and souls change just where the object
// is owned. The copy's health is set to 80 as a marker that a wrongly applied hit would alter.
TEST_F(PlayerDamageTest, AnotherClientsHitsByNameChangeOnlyTheOwnersFigures) {
    PlayerController* p = EnterPlain();
    const int32_t attacker = JoinAttacker();
    const int32_t own = p->pv->ViewID();
    PlayerController* copy = Copy();
    copy->PlayerCurrentHealth = 80;

    // A hit on our player from the other client: 45 over the defence value of 5.
    peer.Send(
        rooms::Rpc{own, "takeDamage", {rooms::Value(int32_t{50}), rooms::Value(attacker)}, true});
    ASSERT_TRUE(FramesUntil([&] { return p->PlayerCurrentHealth == 105; }));
    Seen seen = SeenUntilSync();
    EXPECT_EQ(seen.publishedHealth, 105);
    EXPECT_EQ(p->HealthText->text, "105/200");
    // A monster's, sent by name as its owner does.
    peer.Send(rooms::Rpc{
        own, "takeNPCDamage", {rooms::Value(int32_t{25}), rooms::Value(int32_t{7})}, true});
    ASSERT_TRUE(FramesUntil([&] { return p->PlayerCurrentHealth == 85; }));
    seen = SeenUntilSync();
    EXPECT_EQ(seen.publishedHealth, 85);

    // The other client hits its own player: our copy of it only displays.
    peer.Send(
        rooms::Rpc{attacker, "takeDamage", {rooms::Value(int32_t{50}), rooms::Value(own)}, true});
    peer.Send(rooms::Rpc{
        attacker, "takeNPCDamage", {rooms::Value(int32_t{50}), rooms::Value(own)}, true});
    peer.Send(rooms::Rpc{attacker, "Murder", {}, true});
    // The other client's calls arrive in order: once its last one is here, so are the others.
    peer.Send(
        rooms::Rpc{attacker, "RPCSetAnimTrigger", {rooms::Value(std::string("Flinch"))}, true});
    ASSERT_TRUE(FramesUntil([&] { return Logged("Flinch"); }));
    EXPECT_EQ(copy->PlayerCurrentHealth, 80);
    EXPECT_EQ(p->PlayerCurrentHealth, 85);
    // The Murder call was addressed to the copy, so it must not charge the player that this client
    // owns.
    EXPECT_EQ(p->PlayerSoul, 20);

    // Our player killed the other one: its murder notice charges our player's level in souls.
    peer.Send(rooms::Rpc{own, "Murder", {}, true});
    ASSERT_TRUE(FramesUntil([&] { return p->PlayerSoul == 10; }));
    EXPECT_TRUE(Asked("sp_PlayerGainMoney", "'deniz','0','-10','0'"));
}

// The shield and its SetParent call are sent one after the other, and the parent is named by
// object number because pointers mean nothing to another client.
TEST_F(PlayerDamageTest, AnotherMagesShieldFollowsItsCasterUntilItIsDestroyed) {
    EnterPlain();
    const int32_t caster = JoinAttacker();
    const int32_t shieldNumber = caster + 1;
    peer.Send(rooms::Instantiate{shieldNumber, kManaShieldPrefabName, {14, 7, 0}, 0, false});
    peer.Send(rooms::Rpc{shieldNumber, "SetParent", {rooms::Value(caster)}, true});
    // Looks the shield up by number on each use. A stored pointer would dangle once the shield is
    // destroyed, while this gives null.
    auto shieldCopy = [&]() -> GameObject* {
        rooms::NetworkIdentity* identity = roomClient->Find(shieldNumber);
        return identity ? identity->GetGameObject() : nullptr;
    };
    GameObject* casterCopy = Copy()->GetGameObject();
    ASSERT_TRUE(FramesUntil([&] {
        return shieldCopy() && shieldCopy()->GetTransform()->Parent() == casterCopy->GetTransform();
    }));
    // The caster walks; its shield goes with it.
    casterCopy->GetTransform()->SetPosition({20, 9, 0});
    const Vector3 at = shieldCopy()->GetTransform()->Position();
    EXPECT_FLOAT_EQ(at.x, 20);
    EXPECT_GT(at.y, 9) << "over the body";
    // A number this client does not know leaves it where it is.
    shieldCopy()->GetComponent<ManaShield>()->SetParent(999999);
    EXPECT_EQ(shieldCopy()->GetTransform()->Parent(), casterCopy->GetTransform());

    // Removing the child must leave the parent alone, which the last check confirms.
    peer.Send(rooms::Rpc{shieldNumber, "RPCDestroy", {}, true});
    ASSERT_TRUE(FramesUntil([&] { return shieldCopy() == nullptr; }));
    EXPECT_TRUE(Copy()) << "the caster stays";
}

// The death screen lies on the phone-shaped canvas with nothing pressable overlapping, its
// texts large enough to read; a picture of it goes to SPIRE_SCREENSHOT_DIR when that is set.
TEST_F(PlayerDamageTest, TheDeathScreenFitsTheCanvasAndCanBePhotographed) {
    PlayerController* p = EnterPlain();
    p->BaseLevel = 9;
    p->takeNPCDamage(1000, 0);
    // Level 9 gives a price of 4, the same figure that the revive test charges.
    EXPECT_EQ(p->ReviveHereBonePrice->text, "4");
    GameObject* dead = p->GetGameObject()->FindChild("MainCamera/CanvasDead");
    const Rect screen{0, 0, static_cast<float>(Screen::Width()),
                      static_cast<float>(Screen::Height())};
    auto inside = [&](const Rect& r) {
        // A rectangle that ends exactly at the screen's edge still counts as inside.
        return r.x >= screen.x && r.y >= screen.y && r.x + r.w <= screen.w && r.y + r.h <= screen.h;
    };
    // Both while counting and grown when ready.
    auto check = [&](const char* state, float width, float barWidth) {
        SCOPED_TRACE(state);
        std::vector<Rect> choices;
        for (const char* name : {"ReviveLoadBar", "ReviveHere"}) {
            // ScreenRect gives an optional, so it is asserted before use. A failed assertion
            // inside this lambda leaves the lambda, not the whole test.
            auto rect = ui::RectTransform::ScreenRect(dead->FindChild(name));
            ASSERT_TRUE(rect) << name;
            EXPECT_TRUE(inside(*rect)) << name;
            EXPECT_NEAR(rect->w, width, 1) << name;
            choices.push_back(*rect);
            // Inside a choice, its texts and its bar's track keep apart.
            std::vector<std::pair<std::string, Rect>> parts;
            for (Transform* child : dead->FindChild(name)->GetTransform()->Children()) {
                GameObject* part = child->GetGameObject();
                if (part->GetComponent<ui::Text>() || part->Name() == "Track")
                    parts.emplace_back(part->Name(), *ui::RectTransform::ScreenRect(part));
            }
            // Guards the comparison below: with fewer than two parts found, the loops would
            // compare nothing and pass.
            EXPECT_GE(parts.size(), 3u);
            for (size_t i = 0; i < parts.size(); ++i)
                for (size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE(Overlap(parts[i].second, parts[j].second))
                        << name << ": " << parts[i].first << " and " << parts[j].first;
            auto bar = ui::RectTransform::ScreenRect(dead->FindChild(std::string(name) + "/Bar"));
            ASSERT_TRUE(bar);
            EXPECT_NEAR(bar->w, barWidth, 1);
            EXPECT_GE(bar->x, rect->x);
            EXPECT_LE(bar->x + bar->w, rect->x + rect->w);
            EXPECT_LE(bar->y + bar->h, rect->y + rect->h);
        }
        EXPECT_FALSE(Overlap(choices[0], choices[1])) << "side by side";
        // A std::function is used because the function calls itself for each child, and so visits
        // the whole tree below the canvas.
        std::function<void(GameObject*)> visit = [&](GameObject* g) {
            if (auto* text = g->GetComponent<ui::Text>()) {
                EXPECT_GE(text->fontSize, 44) << g->Name();
                auto r = ui::RectTransform::ScreenRect(g);
                ASSERT_TRUE(r);
                EXPECT_TRUE(inside(*r)) << g->Name();
            }
            for (Transform* c : g->GetTransform()->Children()) visit(c->GetGameObject());
        };
        visit(dead);
    };
    // After 2 of 10 seconds the bar has a fifth of its full 500, which is the 100 passed to the
    // check.
    Frames(8);  // two of ten seconds
    check("counting", 760, 100);

    PhotographIfAsked("DeathScreen.png");

    // With the 8 frames above this makes 41: 40 for the ten seconds and one more for the choices
    // to grow. The scale goes from 0.01 to 0.012, so the widths are 1.2 times as large, 912 for a
    // choice and 600 for its bar.
    Frames(33);
    check("ready", 760 * 1.2f, 500 * 1.2f);
}

}  // namespace
}  // namespace spire
