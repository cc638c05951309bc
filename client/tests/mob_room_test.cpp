// Monsters in a room of a room service on loopback: the engine's client beside protocol peers
// that stand for other players (and, in the migration test, for the first master). A hit monster
// chases and attacks, dies everywhere and revives; crossing lethal hits give one kill; the
// master leaves and its monsters and spawners go on under the new one.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/rig/drawn_rig.h"
#include "engine/ui/ui.h"
#include "player_fixture.h"
#include "world/mob_controller.h"
#include "world/mob_spawner.h"

namespace spire {
namespace {

using rooms::RpcTarget;
using rooms::testing::TestPeer;
using world::KillCredit;
using world::MobController;

// A networked object of this client that records the kills handed to it.
class KillTaker : public Component, public world::MobQuarry {
  public:
    SPIRE_COMPONENT(KillTaker)
    bool IsDeadForMobs() const override { return false; }
    void TakeMobKill(MobController& mob, Vector3 position) override {
        kills.push_back({mob.GetGameObject()->Name(), position});
    }
    struct Kill {
        std::string mob;
        Vector3 position;
    };
    std::vector<Kill> kills;
};

class MobRoomTest : public testing::PlayerRoomTest {
  protected:
    explicit MobRoomTest(rooms::ServerConfig roomsConfig = RoomsConfig())
        : PlayerRoomTest(std::move(roomsConfig)) {
        SceneManager::Register("TowerFloor_1", app::WithJoiningGame([](spire::Scene&) {}));
        Resources::RegisterPrefab("KillTaker", [] {
            GameObject* object = GameObject::Create("KillTaker");
            object->AddComponent<rooms::NetworkIdentity>();
            object->AddComponent<KillTaker>();
            return object;
        });
    }

    MobController* Spawn(const std::string& name, Vector3 at) {
        GameObject* object = roomClient->InstantiateRoomObject(name, at);
        EXPECT_NE(object, nullptr) << name;
        Frame();  // it starts on the next frame
        return object ? object->GetComponent<MobController>() : nullptr;
    }
    KillTaker* Taker() {
        GameObject* object = roomClient->Instantiate("KillTaker", {0, 0, 0});
        return object->GetComponent<KillTaker>();
    }
    static int32_t View(const Component* c) {
        return c->GetComponent<rooms::NetworkIdentity>()->ViewID();
    }
    static void Hit(MobController* mob, int32_t amount, int32_t attacker) {
        mob->GetComponent<rooms::NetworkIdentity>()->RPC("takeDamage", RpcTarget::AllBuffered,
                                                         amount, attacker);
    }
    static rooms::Rpc PeerHit(int32_t mob, int32_t amount, int32_t attacker) {
        return rooms::Rpc{mob, "takeDamage", {rooms::Value(amount), rooms::Value(attacker)}, true};
    }
    // Every call that reached `peer` so far, kept across drains.
    std::vector<rooms::RpcEvent>& Seen(TestPeer& peer) {
        auto& log = m_seen[&peer];
        for (rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>(4)) log.push_back(std::move(e));
        return log;
    }
    std::vector<rooms::RpcEvent> SeenOf(TestPeer& peer, const std::string& method, int32_t object) {
        std::vector<rooms::RpcEvent> out;
        for (const rooms::RpcEvent& e : Seen(peer))
            if (e.method == method && e.object == object) out.push_back(e);
        return out;
    }
    static Vector3 At(const Component* c) { return c->GetTransform()->Position(); }

    std::map<TestPeer*, std::vector<rooms::RpcEvent>> m_seen;
};

TEST_F(MobRoomTest, AHitMonsterChasesAttacksDiesEverywhereAndRevivesAtHome) {
    Enter("Tower_Floor_3");
    PlayerController* me = Own();
    me->GetGameObject()->GetTransform()->SetPosition({0, 0, 0});
    TestPeer peer;
    ASSERT_TRUE(peer.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(peer.Join("S1Tower_Floor_3"));
    MobController* slime = Spawn("Slime", {3, 0, 0});
    ASSERT_TRUE(slime);
    const int32_t slimeView = View(slime);
    // Floor 3: the figures of level 3, no rare drops.
    EXPECT_FLOAT_EQ(slime->MaxHealth, 105.4f);
    EXPECT_EQ(slime->Armor, 11);
    EXPECT_EQ(slime->NADDamage, 24);
    EXPECT_EQ(slime->LevelText->text, "Slıme Lv.3");
    EXPECT_EQ(slime->dropables.size(), 12u);
    EXPECT_EQ(slime->bornPosition, Vector3(3, 0, 0));

    // A hit of exactly the armour: a popup of 0, no damage, but the player becomes the target.
    Hit(slime, 11, me->pv->ViewID());
    EXPECT_FLOAT_EQ(slime->CurrentHealth, 105.4f);
    EXPECT_EQ(slime->targetPlayer.Get(), me->GetGameObject());
    EXPECT_TRUE(Rig4D::On(slime->GetGameObject())->IsPlayingAction()) << "the hit shows";
    bool zeroShown = false;
    for (GameObject* o : Engine::Current().AllObjects())
        if (auto* label = o->GetComponent<ui::Text>();
            label && o->ActiveInHierarchy() && o->Name() == "Text" && label->text == "0")
            zeroShown = true;
    EXPECT_TRUE(zeroShown);

    // It walks up to its trace distance and attacks within reach, once a cooldown.
    ASSERT_TRUE(
        FramesUntil([&] { return !SeenOf(peer, "takeNPCDamage", me->pv->ViewID()).empty(); }, 400));
    EXPECT_LE(Vector2::Distance(At(slime), At(me)), slime->NADRange);
    const auto attacks = SeenOf(peer, "takeNPCDamage", me->pv->ViewID());
    const int32_t damage = attacks[0].params[0].As<int32_t>();
    EXPECT_GE(damage, 24);
    EXPECT_LT(damage, 28);  // 24 × 120 / 100 = 28, excluded
    EXPECT_EQ(attacks[0].params[1], rooms::Value(slimeView));
    EXPECT_FALSE(SeenOf(peer, "RPCSetAnimAttack", slimeView).empty());
    // Walking and standing were each sent once on the way, not every frame.
    int walks = 0;
    for (const auto& e : SeenOf(peer, "RPCSetAni", slimeView))
        walks += e.params[0].As<int32_t>() == 2;
    EXPECT_EQ(walks, 1);

    // A player who died is forgotten on the master's next frame.
    me->isDead = true;
    Frame();
    EXPECT_FALSE(slime->targetPlayer);
    me->isDead = false;

    // The lethal hit: the death look, the kill credited to the hitter, away after 1.5 seconds.
    Hit(slime, 200, me->pv->ViewID());
    EXPECT_TRUE(slime->isDead);
    EXPECT_FLOAT_EQ(slime->CurrentHealth, slime->MaxHealth);
    EXPECT_FALSE(slime->GetGameObject()->FindChild("Canvas")->ActiveSelf());
    EXPECT_FALSE(slime->GetComponent<CapsuleCollider2D>()->Enabled());
    EXPECT_EQ(slime->KillCreditOf(me->pv->ViewID()), KillCredit::Taken);
    EXPECT_EQ(slime->deadTimer, 50);
    ASSERT_TRUE(FramesUntil([&] { return !SeenOf(peer, "killCredit", slimeView).empty(); }, 100));
    EXPECT_EQ(SeenOf(peer, "killCredit", slimeView)[0].params[0], rooms::Value(me->pv->ViewID()));
    EXPECT_EQ(SeenOf(peer, "killed", slimeView).size(), 1u);
    Frames(6);
    EXPECT_EQ(At(slime), MobController::kAwayPosition);

    // A hit that crossed the death changes nothing.
    Hit(slime, 200, me->pv->ViewID());
    EXPECT_FLOAT_EQ(slime->CurrentHealth, slime->MaxHealth);

    // A later joiner finds none of the calls from before the death.
    TestPeer late;
    ASSERT_TRUE(late.SignIn(roomServer->RoomAddress(), "cem"));
    ASSERT_TRUE(late.Join("S1Tower_Floor_3"));
    ASSERT_TRUE(late.WaitFor<rooms::Instantiated>(
        [&](const rooms::Instantiated& m) { return m.object == slimeView; }));
    std::vector<std::string> replayed;
    for (const auto& e : Seen(late))
        if (e.object == slimeView) replayed.push_back(e.method);
    EXPECT_EQ(replayed, std::vector<std::string>{"mobHome"}) << "its home and dead time only";
    const auto home = SeenOf(late, "mobHome", slimeView);
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0].params[0], rooms::Value(rooms::Vec3{3, 0, 0}));
    EXPECT_EQ(home[0].params[1], rooms::Value(50.f));

    // 50 seconds later it is back home with full health, standing.
    ASSERT_TRUE(FramesUntil([&] { return !slime->isDead; }, 220));
    // It may have taken its first step of the frame already.
    EXPECT_LE(Vector2::Distance(At(slime), Vector2(3, 0)), kDt + 1e-4f);
    EXPECT_TRUE(slime->GetGameObject()->FindChild("Canvas")->ActiveSelf());
    EXPECT_TRUE(slime->GetComponent<CapsuleCollider2D>()->Enabled());
    EXPECT_EQ(slime->KillCreditOf(me->pv->ViewID()), KillCredit::Alive);
    ASSERT_TRUE(FramesUntil([&] { return !SeenOf(peer, "revive", slimeView).empty(); }, 100));
    EXPECT_EQ(SeenOf(peer, "revive", slimeView).size(), 1u);
}

TEST_F(MobRoomTest, AnUntouchedMonsterLeavesNothingInTheRoomsCacheAHurtOneKeepsItsHits) {
    const float cleanEvery = MobController::bufferCleanSeconds;
    MobController::bufferCleanSeconds = 0;  // every frame, so the check needs no timing
    Enter("Tower_Floor_3");
    TestPeer early;
    ASSERT_TRUE(early.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(early.Join("S1Tower_Floor_3"));
    MobController* slime = Spawn("Slime", {3, 0, 0});
    ASSERT_TRUE(slime);
    const int32_t slimeView = View(slime);
    // It walks to its first goal: a state sent after its start.
    ASSERT_TRUE(FramesUntil(
        [&] {
            for (const auto& e : SeenOf(early, "RPCSetAni", slimeView))
                if (e.params[0] == rooms::Value(2)) return true;
            return false;
        },
        200));

    TestPeer late;
    ASSERT_TRUE(late.SignIn(roomServer->RoomAddress(), "cem"));
    ASSERT_TRUE(late.Join("S1Tower_Floor_3"));
    ASSERT_TRUE(late.WaitFor<rooms::Instantiated>(
        [&](const rooms::Instantiated& m) { return m.object == slimeView; }));
    EXPECT_TRUE(SeenOf(late, "RPCSetDir", slimeView).empty());
    EXPECT_TRUE(SeenOf(late, "RPCSetAni", slimeView).empty());

    // Once hurt, its calls stay for those who come later: they rebuild its health from them.
    Hit(slime, 50, Own()->pv->ViewID());
    Frames(8);
    TestPeer later;
    ASSERT_TRUE(later.SignIn(roomServer->RoomAddress(), "efe"));
    ASSERT_TRUE(later.Join("S1Tower_Floor_3"));
    ASSERT_TRUE(FramesUntil([&] { return !SeenOf(later, "takeDamage", slimeView).empty(); }, 100));
    MobController::bufferCleanSeconds = cleanEvery;
}

TEST_F(MobRoomTest, AChaseEndsFarFromThePlayerOrFarFromHomeAndTrueDamageCreditsNobody) {
    Enter("Tower_Floor_3");
    PlayerController* me = Own();
    TestPeer peer;
    ASSERT_TRUE(peer.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(peer.Join("S1Tower_Floor_3"));
    struct Case {
        const char* what;
        Vector3 mob, player;
        bool home;  // snapped back home, standing idle
    } cases[] = {
        {"the player ran beyond the give-up range", {4, 1, 0}, {10.5f, 1, 0}, false},
        {"the monster strayed beyond its base range", {14, 0, 0}, {14.5f, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MobController* slime = Spawn("Slime", {3, 0, 0});
        ASSERT_TRUE(slime);
        me->GetGameObject()->GetTransform()->SetPosition({4, 0, 0});
        Hit(slime, 20, me->pv->ViewID());
        ASSERT_TRUE(slime->targetPlayer);
        slime->GetTransform()->SetPosition(c.mob);
        me->GetGameObject()->GetTransform()->SetPosition(c.player);
        const int32_t lastState = slime->Last_RPCSetAni;
        Frame();
        EXPECT_FALSE(slime->targetPlayer);
        EXPECT_EQ(At(slime) == Vector3(3, 0, 0), c.home);
        EXPECT_EQ(slime->Last_RPCSetAni, lastState) << "the idle state is not remembered";
        bool idle = false;
        FramesUntil(
            [&] {
                for (const auto& e : SeenOf(peer, "RPCSetAni", View(slime)))
                    idle = idle || e.params[0] == rooms::Value(0);
                return idle;
            },
            c.home ? 100 : 4);
        EXPECT_EQ(idle, c.home);
    }

    // Reflected true damage kills without a kill: no "killed", the credit names nobody.
    MobController* slime = Spawn("Slime", {3, 0, 0});
    slime->GetComponent<rooms::NetworkIdentity>()->RPC("takeTrueDamage", RpcTarget::AllBuffered,
                                                       500, me->pv->ViewID());
    EXPECT_TRUE(slime->isDead);
    EXPECT_EQ(slime->KillCreditOf(me->pv->ViewID()), KillCredit::NotTaken);
    ASSERT_TRUE(FramesUntil([&] { return !SeenOf(peer, "killCredit", View(slime)).empty(); }));
    EXPECT_EQ(SeenOf(peer, "killCredit", View(slime))[0].params[0], rooms::Value(0));
    EXPECT_TRUE(SeenOf(peer, "killed", View(slime)).empty());
    EXPECT_TRUE(slime->GetGameObject()->FindChild("Canvas")->ActiveSelf()) << "it keeps standing";
}

TEST_F(MobRoomTest, TheMapsSpawnersFillATowerFloorSharingOneCountPerMonster) {
    // The real level of floors 5 to 9: four spawners of three, two each for Wolf and Boar.
    Enter("Tower_Floor_7");
    ASSERT_TRUE(roomClient->IsMasterClient());
    ASSERT_TRUE(FramesUntil([] {
        return world::MobSpawner::CountOf("Wolf") == 3 && world::MobSpawner::CountOf("Boar") == 3;
    }));
    Frames(40);  // ten more checks of every spawner
    EXPECT_EQ(world::MobSpawner::CountOf("Wolf"), 3u);
    EXPECT_EQ(world::MobSpawner::CountOf("Boar"), 3u);
    for (GameObject* mob : GameObject::FindGameObjectsWithTag("Mob")) {
        auto* c = mob->GetComponent<MobController>();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Lvl, 7) << "the floor's level";
        EXPECT_TRUE(c->isFloorMob);
    }
}

TEST_F(MobRoomTest, CrossingLethalHitsGiveOneKillToTheHitTheMasterAppliedFirst) {
    Enter("Dungeon_deniz_10_1_5");
    TestPeer peer;
    ASSERT_TRUE(peer.SignIn(roomServer->RoomAddress(), "ayse"));
    const auto joined = peer.Join("S1Dungeon_deniz_10_1_5");
    ASSERT_TRUE(joined);
    const int32_t peerPlayer = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{peerPlayer, "Player4D", {5, 5, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(peerPlayer) != nullptr; }));
    KillTaker* mine = Taker();
    Frame();

    MobController* first = Spawn("Knight", {3, 0, 0});
    MobController* second = Spawn("Knight", {-3, 0, 0});
    ASSERT_TRUE(first && second);
    // A dungeon Knight at level 10.
    EXPECT_FLOAT_EQ(first->MaxHealth, 240);
    EXPECT_EQ(first->KillExp, 47);
    EXPECT_EQ(first->GoldDropCount, 25);
    EXPECT_EQ(first->NADDamage, 61);
    EXPECT_EQ(first->Armor, 44);
    EXPECT_EQ(first->DropCap, 55);
    EXPECT_EQ(first->dropables.size(), 23u);
    // The master's creations travel on its own connection, and the room service refuses a call
    // to an object it does not know yet: the peer hits only monsters it has been told of.
    for (const MobController* mob : {first, second}) {
        const int32_t view = View(mob);
        ASSERT_TRUE(peer.WaitFor<rooms::Instantiated>([&](const rooms::Instantiated& m) {
            return m.object == view;
        })) << view;
    }

    // Both players' lethal hits are under way at once; this client's reaches the master first.
    const Vector3 diedAt = At(first);
    peer.Send(PeerHit(View(first), 400, peerPlayer));
    Hit(first, 400, View(mine));
    Frames(10);
    EXPECT_EQ(first->KillCreditOf(View(mine)), KillCredit::Taken);
    EXPECT_EQ(first->KillCreditOf(peerPlayer), KillCredit::NotTaken);
    ASSERT_EQ(mine->kills.size(), 1u);
    EXPECT_EQ(mine->kills[0].mob, "Knight");
    EXPECT_EQ(mine->kills[0].position, diedAt);

    // Now the peer's hit reaches the master first; this client's own lethal hit comes too late.
    peer.Send(PeerHit(View(second), 400, peerPlayer));
    ASSERT_TRUE(FramesUntil([&] { return second->isDead; }));
    Hit(second, 400, View(mine));
    Frames(10);
    EXPECT_EQ(second->KillCreditOf(peerPlayer), KillCredit::Taken);
    EXPECT_EQ(second->KillCreditOf(View(mine)), KillCredit::NotTaken);
    EXPECT_EQ(mine->kills.size(), 1u) << "no second kill";
    // Each death was credited once, to one attacker, and dungeon monsters stay dead.
    ASSERT_TRUE(FramesUntil([&] { return SeenOf(peer, "killCredit", View(second)).size() == 1; }));
    EXPECT_EQ(SeenOf(peer, "killCredit", View(first)).size(), 1u);
    EXPECT_EQ(SeenOf(peer, "killCredit", View(second))[0].params[0], rooms::Value(peerPlayer));
    EXPECT_GT(second->deadTimer, 1e8f);
}

TEST_F(MobRoomTest, AMonsterDeadBeforeAPlayerCameIsDeadOnItsCopyAndComesHomeUnderIt) {
    TestPeer master;
    ASSERT_TRUE(master.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(master.Join("S1Tower_Floor_3"));
    // The first master's slime died and waits away; all its calls were dropped but its home.
    master.Send(rooms::Instantiate{1000, "Slime", {3, 0, 0}, 0, true});
    master.Send(rooms::Position{1000, {-999, 0, 0}, 0});
    master.Send(rooms::Rpc{
        1000, "mobHome", {rooms::Value(rooms::Vec3{3, 0, 0}), rooms::Value(10.f)}, true});
    Enter("Tower_Floor_3");
    ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(1000) != nullptr; }));
    Frames(2);
    auto* slime = roomClient->Find(1000)->GetComponent<MobController>();
    EXPECT_TRUE(slime->isDead);
    EXPECT_EQ(slime->bornPosition, Vector3(3, 0, 0));
    EXPECT_FALSE(slime->GetGameObject()->FindChild("Canvas")->ActiveSelf());
    EXPECT_FALSE(slime->GetComponent<CapsuleCollider2D>()->Enabled());

    master.Send(rooms::LeaveRoom{});
    ASSERT_TRUE(FramesUntil([&] { return roomClient->IsMasterClient(); }));
    // Back at its home within the time it had left, not lost where it waited.
    ASSERT_TRUE(FramesUntil([&] { return !slime->isDead; }, 60));
    EXPECT_LE(Vector2::Distance(At(slime), Vector2(3, 0)), kDt + 1e-4f);
    EXPECT_TRUE(slime->GetGameObject()->FindChild("Canvas")->ActiveSelf());
}

TEST_F(MobRoomTest, TheKillersDropsFollowTheGoldBoundTheTableAndTheDropLevels) {
    Enter("Dungeon_deniz_20_1_5");
    TestPeer peer;
    ASSERT_TRUE(peer.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(peer.Join("S1Dungeon_deniz_20_1_5"));
    MobController* knight = Spawn("Knight", {3, 0, 0});
    ASSERT_TRUE(knight);
    ASSERT_EQ(knight->GoldDropCount, 46);  // 1.2 × 1.8 × 20 = 43.2 → 43, + 3
    ASSERT_EQ(knight->Lvl, 20);
    // Every roll below all three thresholds: three items a kill, from a table of a soul bag and
    // a dungeon key.
    knight->Drop1 = knight->Drop2 = knight->Drop3 = knight->DropCap;
    knight->dropables = {"1,109", "1,112"};
    const Vector3 at{4, -2, 0};
    constexpr int kKills = 12;
    for (int i = 0; i < kKills; ++i) knight->DropGoldAndItems(at);
    // Without items in reach of the roll, and with an empty table, only gold.
    knight->Drop1 = knight->Drop2 = knight->Drop3 = 0;
    knight->DropGoldAndItems(at);
    knight->Drop1 = knight->Drop2 = knight->Drop3 = knight->DropCap;
    knight->dropables.clear();
    knight->DropGoldAndItems(at);

    std::map<int32_t, rooms::Instantiated> made;
    ASSERT_TRUE(FramesUntil([&] {
        for (auto& m : peer.Drain<rooms::Instantiated>(2))
            if (m.resource == "Gold" || m.resource == "ItemDrop") made[m.object] = m;
        return made.size() >= kKills * 4 + 2;
    }));
    Frames(4);
    for (auto& m : peer.Drain<rooms::Instantiated>())
        if (m.resource == "Gold" || m.resource == "ItemDrop") made[m.object] = m;
    int golds = 0, bags = 0, keys = 0;
    for (const auto& [object, m] : made) {
        SCOPED_TRACE(m.resource);
        const float dx = m.position.x - at.x, dy = m.position.y - at.y;
        if (m.resource == "Gold") {
            ++golds;
            EXPECT_TRUE(dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1) << dx << ", " << dy;
            const auto amounts = SeenOf(peer, "SetupAmount", object);
            ASSERT_EQ(amounts.size(), 1u);
            const int32_t amount = amounts[0].params[0].As<int32_t>();
            EXPECT_GE(amount, 23);
            EXPECT_LT(amount, 46);
        } else {
            ASSERT_EQ(m.resource, "ItemDrop");
            EXPECT_TRUE(dx >= 0 && dx <= 2 && dy >= 0 && dy <= 2) << dx << ", " << dy;
            const auto setups = SeenOf(peer, "Setup", object);
            ASSERT_EQ(setups.size(), 1u);
            const int32_t itemTemplate = setups[0].params[0].As<int32_t>();
            const int32_t level = setups[0].params[2].As<int32_t>();
            EXPECT_EQ(setups[0].params[1], rooms::Value(1));
            if (itemTemplate == 109) {
                ++bags;
                EXPECT_EQ(level, 5);  // 20 / 4
            } else {
                ++keys;
                EXPECT_EQ(itemTemplate, 112);
                EXPECT_GE(level, 30);  // 20 + 10 and 0 to 9 more
                EXPECT_LE(level, 39);
            }
        }
    }
    EXPECT_EQ(golds, kKills + 2);
    EXPECT_EQ(bags + keys, kKills * 3);
    EXPECT_GT(bags, 0);
    EXPECT_GT(keys, 0);
}

TEST_F(MobRoomTest, WhenTheMasterLeavesTheNewMasterGoesOnWithTheMonstersAndTheSpawner) {
    // The peer comes first and is the master; it made two Knights before this client came.
    TestPeer master;
    ASSERT_TRUE(master.SignIn(roomServer->RoomAddress(), "ayse"));
    const auto joined = master.Join("S1Dungeon_deniz_10_1_5");
    ASSERT_TRUE(joined);
    const int32_t masterPlayer = joined->actor * rooms::kObjectsPerActor + 1;
    master.Send(rooms::Instantiate{masterPlayer, "Player4D", {5, 5, 0}, 0, false});
    master.Send(rooms::Instantiate{1000, "Knight", {3, 0, 0}, 0, true});
    master.Send(rooms::Instantiate{1001, "Knight", {-3, 0, 0}, 0, true});
    // The master's player hits the second Knight before this client joins.
    master.Send(PeerHit(1001, 144, masterPlayer));
    Enter("Dungeon_deniz_10_1_5");
    ASSERT_FALSE(roomClient->IsMasterClient());
    ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(1001) && roomClient->Find(1000); }));
    Frames(2);
    auto* doomed = roomClient->Find(1000)->GetComponent<MobController>();
    auto* hurt = roomClient->Find(1001)->GetComponent<MobController>();
    EXPECT_FLOAT_EQ(hurt->CurrentHealth, 140) << "the buffered hit, 144 - 44";
    EXPECT_EQ(hurt->targetPlayer.Get(), roomClient->Find(masterPlayer)->GetGameObject());

    // A spawner of Knights for three: not the master, so it makes none.
    GameObject* spawnerObject = GameObject::Create("KnightSpawner");
    spawnerObject->GetTransform()->SetPosition({0, 6, 0});
    auto* spawner = spawnerObject->AddComponent<world::MobSpawner>();
    spawner->MobName = "Knight";
    spawner->spawnCount = 3;
    spawner->spawnRange = 1;
    Frames(12);
    EXPECT_EQ(world::MobSpawner::CountOf("Knight"), 2u);

    // This client's lethal hit on its copy: dead here, the credit is the master's to give.
    KillTaker* mine = Taker();
    Hit(doomed, 400, View(mine));
    EXPECT_TRUE(doomed->isDead);
    EXPECT_EQ(doomed->KillCreditOf(View(mine)), KillCredit::Undecided);
    const Vector3 hurtAt = At(hurt);

    // The master leaves before the hit reached it: this client takes over.
    TestPeer watcher;
    ASSERT_TRUE(watcher.SignIn(roomServer->RoomAddress(), "cem"));
    ASSERT_TRUE(watcher.Join("S1Dungeon_deniz_10_1_5"));
    master.Send(rooms::LeaveRoom{});
    ASSERT_TRUE(FramesUntil([&] { return roomClient->IsMasterClient(); }));
    Frames(2);

    // The death it saw is credited now, once, and the body goes away.
    EXPECT_EQ(doomed->KillCreditOf(View(mine)), KillCredit::Taken);
    ASSERT_EQ(mine->kills.size(), 1u);
    Frames(8);
    EXPECT_EQ(At(doomed), MobController::kAwayPosition);
    // The living one keeps its health and home, forgets its target and walks its rounds.
    EXPECT_FLOAT_EQ(hurt->CurrentHealth, 140);
    EXPECT_EQ(hurt->bornPosition, Vector3(-3, 0, 0));
    EXPECT_FALSE(hurt->targetPlayer);
    ASSERT_TRUE(FramesUntil([&] { return !(At(hurt) == hurtAt); }, 200));
    // Walking is the new master's word: nobody sent it before.
    ASSERT_TRUE(FramesUntil([&] {
        for (const auto& e : SeenOf(watcher, "RPCSetAni", 1001))
            if (e.params[0] == rooms::Value(2)) return true;
        return false;
    }));

    // The spawner fills up to three, dead ones counted, and no further.
    ASSERT_TRUE(FramesUntil([&] { return world::MobSpawner::CountOf("Knight") == 3; }, 100));
    Frames(20);
    EXPECT_EQ(world::MobSpawner::CountOf("Knight"), 3u);
    size_t made = 0;
    for (const auto& c : watcher.Drain<rooms::Instantiated>())
        made += c.resource == "Knight" && c.owner == 0 && c.object > 1001;
    EXPECT_EQ(made, 1u);
}

// The master of a floor of a hundred monsters under the room service's own rate limits (the
// other tests raise them: their frames run far faster than real time). Here each frame lasts the
// real time it took, so the master sends what it would in play: the walking monsters' positions,
// their facings and states, and the player's own calls.
class MasterUnderTheRoomsLimits : public MobRoomTest {
  protected:
    MasterUnderTheRoomsLimits() : MobRoomTest(rooms::testing::TestConfig()) {}
};

TEST_F(MasterUnderTheRoomsLimits, AMasterOfAHundredMonstersStaysInTheRoom) {
    Enter("Tower_Floor_1");
    ASSERT_TRUE(roomClient->IsMasterClient());
    TestPeer peer;
    ASSERT_TRUE(peer.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(peer.Join("S1Tower_Floor_1"));
    std::set<int32_t> monsters;
    for (int i = 0; i < 100; ++i) {
        const Vector3 at{static_cast<float>(i % 10) * 3, static_cast<float>(i / 10) * 3, 0};
        GameObject* mob = roomClient->InstantiateRoomObject(i % 2 ? "Slime" : "Rabbit", at);
        ASSERT_NE(mob, nullptr);
        monsters.insert(mob->GetComponent<rooms::NetworkIdentity>()->ViewID());
    }
    // At least four seconds of play at the game's pace, and on until the peer has seen the
    // monsters move: positions travel unreliably, so a loaded machine may lose some and the next
    // ones make good (each monster sends at least once a second). The watchdog bounds the frames.
    using Clock = std::chrono::steady_clock;
    const double until = Time::TimeSinceStart() + 4;
    const double watchdog = until + 30;
    auto last = Clock::now();
    std::set<int32_t> moved;
    for (int frame = 0; frame < 20000 && roomClient->InRoom() &&
                        (Time::TimeSinceStart() < until ||
                         (moved.size() < 90 && Time::TimeSinceStart() < watchdog));
         ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = Clock::now();
        engine.Tick(std::min(0.1f, std::chrono::duration<float>(now - last).count()));
        last = now;
        for (const rooms::Positions& batch : peer.Drain<rooms::Positions>(1))
            for (const rooms::PositionEntry& e : batch.entries)
                if (monsters.contains(e.object)) moved.insert(e.object);
    }
    EXPECT_TRUE(roomClient->InRoom()) << "the master was not closed for its rate";
    EXPECT_GE(Time::TimeSinceStart(), until);
    EXPECT_GE(moved.size(), 90u) << "the peer saw the monsters move";
}

// The first master revived its slime and left before the slime's move home went out: this
// copy still stands away, alive. Taking over, the new master brings it home.
TEST_F(MobRoomTest, ARevivedMonsterLeftAwayByTheOldMasterComesHomeUnderTheNewOne) {
    TestPeer master;
    ASSERT_TRUE(master.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(master.Join("S1Tower_Floor_3"));
    master.Send(rooms::Instantiate{1000, "Slime", {3, 0, 0}, 0, true});
    master.Send(rooms::Rpc{
        1000, "mobHome", {rooms::Value(rooms::Vec3{3, 0, 0}), rooms::Value(-1.f)}, true});
    Enter("Tower_Floor_3");
    ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(1000) != nullptr; }));
    auto* slime = roomClient->Find(1000)->GetComponent<MobController>();
    ASSERT_TRUE(FramesUntil([&] {
        master.Send(rooms::Position{1000, {-999, 0, 0}, 0});
        return At(slime) == MobController::kAwayPosition;
    }));
    ASSERT_FALSE(slime->isDead);

    master.Send(rooms::LeaveRoom{});
    ASSERT_TRUE(FramesUntil([&] { return roomClient->IsMasterClient(); }));
    Frame();
    EXPECT_LE(Vector2::Distance(At(slime), Vector2(3, 0)), 1e-4f);
    EXPECT_EQ(slime->bornPosition, Vector3(3, 0, 0));
}

}  // namespace
}  // namespace spire
