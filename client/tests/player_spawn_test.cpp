// PlayerController in a level against a room service and a game-service stand-in on loopback:
// the spawn of the owned copy from the preference store and of another player's copy from its
// properties, experience and level-ups, the periodic persistence, and leaving the world.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/connecting_scene.h"
#include "app/joining_game.h"
#include "engine/assets/resources.h"
#include "engine/core/screen.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "model/cross_scene.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;
using testing::FlowTest;
using testing::Reply;
using testing::Row;

// One stats row of the service: level, experience and cap of the base track, the rest fixed.
std::string StatsRow(int64_t level, int64_t exp, int64_t cap) {
    std::vector<std::pair<std::string, std::string>> columns;
    for (const auto& field : Columns<GetAllExpCaps_Return>()) {
        const std::string name(field.name);
        std::string value = "3";
        if (name == "BaseLevel") value = std::to_string(level);
        if (name == "BaseLevelExp") value = std::to_string(exp);
        if (name == "BaseLevelExpCap") value = std::to_string(cap);
        if (name == "PlayerGold") value = "900";
        columns.emplace_back(name, value);
    }
    return Row(columns);
}

class PlayerSpawnTest : public FlowTest {
  protected:
    PlayerSpawnTest() {
        using W = ServiceWorker;
        namespace k = pref_keys;
        W::setPrefString(k::Username, "deniz");
        W::setPrefString(k::Password, "secret");
        const std::pair<std::string_view, int64_t> figures[] = {
            {k::LastPosX, 12},       {k::LastPosY, 7},           {k::LastPosZ, 0},
            {k::LastClass, 1},       {k::TotalPower, 33},        {k::WalkSpeed, 410},
            {k::SkillSlot1, 4},      {k::SkillSlot2, 5},         {k::SkillSlot3, 6},
            {k::SkillSlot4, 7},      {k::PlayerGold, 500},       {k::PlayerSoul, 6},
            {k::PlayerRuby, 2},      {k::PlayerBaseHealth, 200}, {k::PlayerCurrentHealth, 150},
            {k::PlayerBaseMana, 80}, {k::PlayerCurrentMana, 60}, {k::BaseInventorySlot, 24},
            {k::BaseLevel, 7},       {k::BaseLevelExp, 90},      {k::BaseLevelExpCap, 100},
            {k::MeleeLevel, 2},      {k::MeleeExp, 5},           {k::MeleeExpCap, 50},
            {k::DefenseExp, 9},      {k::ZeusBuffTimer, 30},     {k::ZeusBuffType, 2},
        };
        for (const auto& [key, value] : figures) W::setPrefInt(key, value);
        W::setPrefString(k::IsVIP, "True");
        W::setPrefString(k::IsAdmin, "False");
        W::setPrefString(k::IsConsealPower, "False");
        ServeWith({});
        for (const char* level : {"Arena", "Dungeon_1"})
            SceneManager::Register(level, app::WithJoiningGame([](spire::Scene&) {}));
        StartRooms("deniz");
        roomClient->SetPrefabFactory(
            [](const std::string& resource, Vector3 position, float rotation) {
                return Resources::Instantiate(resource, position, rotation);
            });
    }

    // The stand-in answers the stats requests with `statsReplies` in turn (the last one again
    // when they run out); every other procedure with an empty reply.
    void ServeWith(std::vector<std::string> statsReplies, std::string syncReply = "") {
        server.SetHandler([this, statsReplies = std::move(statsReplies),
                           syncReply = std::move(syncReply)](const std::string& target) {
            testing::CannedReply reply;
            if (target.find("&name=sp_PlayerGetAllStats&") != std::string::npos &&
                !statsReplies.empty()) {
                const size_t n = m_statsAsked++;
                reply.body = statsReplies[std::min(n, statsReplies.size() - 1)];
            } else if (target.find("&name=sp_PlayerSyncronizeWithField&") != std::string::npos) {
                reply.body = syncReply;
            } else if (target.find("&name=sp_PlayerGetGameDefault&") != std::string::npos) {
                reply.body = testing::GameDefaults();
            }
            return reply;
        });
    }

    void Enter(const std::string& field = "Town") {
        LobbySceneStatics::Server = field;
        Start(app::kConnectingSceneName);
        ASSERT_TRUE(FramesUntil([&] { return Own() != nullptr; }));
        Frame();  // created during a frame, it starts on the next
        ASSERT_EQ(PlayerController::staticMe, Own());
    }
    static std::vector<PlayerController*> Players() {
        std::vector<PlayerController*> out;
        for (GameObject* o : Engine::Current().AllObjects())
            if (auto* p = o->GetComponent<PlayerController>(); p && p->pv) out.push_back(p);
        return out;
    }
    static PlayerController* Own() {
        for (PlayerController* p : Players())
            if (p->pv->IsMine()) return p;
        return nullptr;
    }
    static PlayerController* Copy() {
        for (PlayerController* p : Players())
            if (!p->pv->IsMine()) return p;
        return nullptr;
    }
    // A second player in the room; its join reply carries our player's properties.
    std::optional<rooms::JoinedRoom> JoinPeer(TestPeer& peer, bool admin = false) {
        if (!peer.SignIn(roomServer->RoomAddress(), "ayse", admin)) return std::nullopt;
        const std::string room = "S1Town";
        return peer.Join(room);
    }
    bool Asked(const std::string& procedure, const std::string& parameters) const {
        for (const std::string& t : server.Targets())
            if (t == Target(procedure, parameters)) return true;
        return false;
    }

    std::atomic<size_t> m_statsAsked{0};
};

TEST_F(PlayerSpawnTest, TheOwnPlayerReadsTheStoredCharacterAndPublishesItsFigures) {
    Enter();
    PlayerController* p = Own();
    // Figures from the preference store; the Zeus type 2 raises health by a fifth.
    EXPECT_EQ(p->Username, "deniz");
    EXPECT_EQ(p->BaseLevel, 7);
    EXPECT_EQ(p->TotalPower, 33);
    EXPECT_EQ(p->WalkSpeed, 203.5f) << "the stored speed gives way to the level's in the first step";
    EXPECT_EQ(p->PlayerGold, 500);
    EXPECT_EQ(p->BaseInventorySlot, 24);
    EXPECT_EQ(p->MeleeExpCap, 50);
    EXPECT_EQ(p->SelectedSkillFor4, 7);
    EXPECT_EQ(p->Zeus_BuffTimer, 30 - kDt);
    EXPECT_EQ(p->Zeus_damageBuff, 1);
    EXPECT_EQ(p->Zeus_tankBuff, 1.2f);
    EXPECT_EQ(p->PlayerBaseHealth(), 240);
    EXPECT_TRUE(p->isInSafe) << "the town is a safe zone";
    EXPECT_FALSE(p->isPkMode);

    // Where it was saved, with the camera and the labels of a VIP.
    const Vector3 at = p->GetGameObject()->GetTransform()->Position();
    EXPECT_EQ(at.x, 12);
    EXPECT_EQ(at.y, 7);
    EXPECT_TRUE(p->myCamera->ActiveSelf());
    EXPECT_TRUE(p->anim);
    EXPECT_TRUE(p->swordAnim);
    EXPECT_EQ(p->NameText->text, "denız");
    EXPECT_EQ(p->BarNameText->text, "denız");
    EXPECT_EQ(p->NameText->color, (Color{191 / 255.f, 64 / 255.f, 191 / 255.f, 1}));
    EXPECT_EQ(p->LevelText->text, "Lv.7");
    EXPECT_EQ(p->BarLevelText->text, "Lv.7");
    EXPECT_EQ(p->MageAutoType, 2);
    EXPECT_EQ(p->DistAutoType, 4);
    EXPECT_EQ(p->HealthText->text, "150/240");
    EXPECT_EQ(p->ManaText->text, "60/80");
    EXPECT_FLOAT_EQ(p->ExpBar->GetTransform()->LocalScale().x, 0.9f);
    EXPECT_EQ(p->serverName->text, "Server:S1Town");
    EXPECT_EQ(Screen::Width(), 2960);
    EXPECT_EQ(Screen::SleepTimeout(), Screen::kNeverSleep);
    EXPECT_FALSE(p->GetComponent<CircleCollider2D>()->IsTrigger());

    // A player who joins later reads the eleven published keys with their types.
    TestPeer peer;
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);
    const rooms::PropertyTable* props = nullptr;
    for (const rooms::PlayerInfo& info : joined->players)
        if (info.user == "deniz") props = &info.properties;
    ASSERT_TRUE(props);
    const rooms::PropertyTable expected = {
        {"Username", "deniz"},       {"BaseLevel", int64_t{7}},    {"LastClass", int64_t{1}},
        {"MaxHealth", int64_t{240}}, {"IsAdmin", "False"},         {"IsVIP", "True"},
        {"IsHaveConsealPower", ""},  {"IsConsealPower", "False"},  {"CurrentHealth", int64_t{150}},
        {"MaxMana", int64_t{80}},    {"CurrentMana", int64_t{60}},
    };
    EXPECT_EQ(*props, expected);
    EXPECT_EQ(p->playerData, expected);
}

TEST_F(PlayerSpawnTest, InADungeonTheOwnPlayerStartsAtTheOriginAndPersistsTheStoredPosition) {
    ServeWith({}, Reply({StatsRow(8, 4, 300)}));
    Enter("Dungeon_deniz_3_1_7");
    PlayerController* p = Own();
    const Vector3 at = p->GetGameObject()->GetTransform()->Position();
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_FALSE(p->isInSafe);

    p->GetGameObject()->GetTransform()->SetPosition({3.5f, -2.5f, 0});
    p->StartRoutine(p->SyncronizeStats());
    EXPECT_TRUE(Asked("sp_PlayerSyncronizeWithField",
                      "'deniz','Dungeon_deniz_3_1_7','150','60','5','0','0','9','12','7','0'"))
        << "the position from before the dungeon";
    // The service's figures replace the local ones.
    EXPECT_EQ(p->BaseLevel, 8);
    EXPECT_EQ(p->BaseLevelExpCap, 300);
    EXPECT_EQ(p->PlayerGold, 900);
    EXPECT_EQ(p->MeleeExp, 3);
}

TEST_F(PlayerSpawnTest, PersistenceStoresTheRoundedPositionAndAnEmptyReplyChangesNothing) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        Vector3 at;
        const char* position;
    } cases[] = {
        {{3.5f, -2.5f, 0}, "'4','-2','0'"},  // halves to even
        {{12.4f, 7.6f, 0}, "'12','8','0'"},
    };
    for (const Case& c : cases) {
        p->GetGameObject()->GetTransform()->SetPosition(c.at);
        p->StartRoutine(p->SyncronizeStats());
        EXPECT_TRUE(Asked("sp_PlayerSyncronizeWithField",
                          std::string("'deniz','Town','150','60','5','0','0','9',") + c.position))
            << c.position;
    }
    // No row: nothing is copied.
    EXPECT_EQ(p->BaseLevel, 7);
    EXPECT_EQ(p->PlayerGold, 500);

    // While teleporting the request waits one frame.
    p->isTeleporting = true;
    const size_t before = RequestsOf("sp_PlayerSyncronizeWithField");
    p->StartRoutine(p->SyncronizeStats());
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), before);
    Frame();
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), before + 1);
}

TEST_F(PlayerSpawnTest, ExperienceCrossingTwoLevelsTakesBothLevelUpsFromTheService) {
    // After the first request the service still has the experience above the new cap.
    ServeWith({Reply({StatsRow(8, 130, 120)}), Reply({StatsRow(9, 10, 150)})});
    Enter();
    PlayerController* p = Own();
    TestPeer peer;
    ASSERT_TRUE(JoinPeer(peer));
    p->StatsMenu_BaseLevel = p->LevelText;  // any label shows what refreshStats wrote

    p->GainLevelExp(200);  // VIP: 240
    Frame();               // what the frame sent goes out at its end
    EXPECT_TRUE(Asked("sp_PlayerGetBaseExp", "'deniz','240'"));
    EXPECT_EQ(m_statsAsked.load(), 2u);
    EXPECT_EQ(p->BaseLevel, 9);
    EXPECT_EQ(p->BaseLevelExp, 10);
    EXPECT_EQ(p->BaseLevelExpCap, 150);
    // Two levels: +40 health on the Zeus-raised maximum each time, +50 mana each time, refilled.
    // Each level sets the base to the Zeus-raised maximum plus 40: 240 + 40, then 336 + 40.
    EXPECT_EQ(p->PlayerBaseHealthX, 376);
    EXPECT_EQ(p->PlayerCurrentHealth, p->PlayerBaseHealth());
    EXPECT_EQ(p->PlayerBaseMana, 180);
    EXPECT_EQ(p->PlayerCurrentMana, 180);
    EXPECT_EQ(p->BarLevelText->text, "Lv.9");
    EXPECT_EQ(p->StatsMenu_BaseLevel->text, "Level 9");

    // The other player hears two level-ups, after the properties that carry the new level.
    int levelUps = 0;
    int64_t lastLevel = 0;
    for (int i = 0; i < 2; ++i) {
        auto changed = peer.WaitFor<rooms::PropertiesChanged>(
            [](const rooms::PropertiesChanged& m) { return m.changes.contains("BaseLevel"); });
        ASSERT_TRUE(changed);
        lastLevel = changed->changes.at("BaseLevel").As<int64_t>();
        EXPECT_EQ(changed->changes.size(), 4u);
        auto call = peer.WaitFor<rooms::RpcEvent>(
            [](const rooms::RpcEvent& m) { return m.method == "lvlUp"; });
        ASSERT_TRUE(call);
        ++levelUps;
    }
    EXPECT_EQ(levelUps, 2);
    EXPECT_EQ(lastLevel, 9);
}

TEST_F(PlayerSpawnTest, ExperienceBelowTheCapOrWithoutAnAnswerLevelsNothing) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        const char* vip;
        int64_t amount, added;
    } cases[] = {{"True", 5, 6}, {"False", 3, 3}};
    int64_t exp = p->BaseLevelExp;
    for (const Case& c : cases) {
        p->IsVIP = c.vip;
        p->GainLevelExp(c.amount);
        exp += c.added;
        EXPECT_EQ(p->BaseLevelExp, exp) << c.amount;
        EXPECT_TRUE(Asked("sp_PlayerGetBaseExp", "'deniz','" + std::to_string(c.added) + "'"));
    }
    EXPECT_EQ(m_statsAsked.load(), 0u);
    // At the cap, a service without a row stops the pass before the refill.
    p->StatsMenu_BaseLevel = p->HealthText;
    p->GainLevelExp(50);
    EXPECT_EQ(m_statsAsked.load(), 0u) << "no stats rows were configured";
    EXPECT_EQ(RequestsOf("sp_PlayerGetAllStats"), 1u);
    EXPECT_EQ(p->BaseLevel, 7);
    EXPECT_EQ(p->PlayerCurrentHealth, 150);
    EXPECT_EQ(p->HealthText->text, "150/240") << "refreshStats did not run";
}

TEST_F(PlayerSpawnTest, AnotherPlayersCopyShowsItsOwnersPropertiesAndRefreshesOnItsCalls) {
    Enter();
    TestPeer peer;
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);
    peer.Send(rooms::SetProperties{{{"Username", "ayse"},
                                    {"BaseLevel", int64_t{12}},
                                    {"MaxHealth", int64_t{300}},
                                    {"CurrentHealth", int64_t{300}},
                                    {"IsVIP", "True"},
                                    {"IsAdmin", "True"},
                                    {"IsConsealPower", "False"}}});
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{object, "Player4D", {3, 1, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return Copy() != nullptr; }));
    Frame();
    PlayerController* copy = Copy();
    EXPECT_EQ(PlayerController::staticMe, Own());
    EXPECT_EQ(copy->NameText->text, "[GM] ayse");
    EXPECT_EQ(copy->NameText->color, (Color{231 / 255.f, 100 / 255.f, 23 / 255.f, 1}));
    EXPECT_EQ(copy->LevelText->text, "Lv.12");
    EXPECT_EQ(copy->MageAutoType, 5);
    EXPECT_EQ(copy->DistAutoType, 5);
    EXPECT_TRUE(copy->GetComponent<CircleCollider2D>()->IsTrigger());
    EXPECT_FALSE(copy->myCamera->ActiveSelf());
    EXPECT_FLOAT_EQ(copy->HealthBar->GetTransform()->LocalScale().x, 1);
    EXPECT_TRUE(Logged("player ayse is here"));

    // Its owner loses half its health and levels up: the copy follows its calls.
    peer.Send(rooms::SetProperties{{{"CurrentHealth", int64_t{150}}}});
    peer.Send(rooms::Rpc{object, "SyncronizeMe", {}, false});
    ASSERT_TRUE(
        FramesUntil([&] { return copy->HealthBar->GetTransform()->LocalScale().x == 0.5f; }));
    EXPECT_EQ(copy->HealthBar->color, (Color{251 / 255.f, 142 / 255.f, 35 / 255.f, 1}));
    peer.Send(rooms::SetProperties{{{"BaseLevel", int64_t{13}},
                                    {"MaxHealth", int64_t{340}},
                                    {"CurrentHealth", int64_t{340}}}});
    peer.Send(rooms::Rpc{object, "lvlUp", {}, false});
    ASSERT_TRUE(FramesUntil([&] { return copy->LevelText->text == "Lv.13"; }));
    EXPECT_EQ(copy->PlayerBaseHealthX, 340);
    EXPECT_EQ(copy->PlayerCurrentHealth, 340);
    // The own copy ignores both calls.
    PlayerController* own = Own();
    own->pv->RPC("lvlUp", rooms::RpcTarget::All);
    EXPECT_EQ(own->LevelText->text, "Lv.7");
}

TEST_F(PlayerSpawnTest, ACopyCreatedBeforeItsOwnersPropertiesTakesThemWhenTheyArrive) {
    Enter();
    TestPeer peer;
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{object, "Player4D", {3, 1, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return Copy() != nullptr; }));
    Frame();
    PlayerController* copy = Copy();
    EXPECT_EQ(copy->NameText->text, "");
    peer.Send(rooms::SetProperties{
        {{"Username", "ayse"}, {"BaseLevel", int64_t{4}}, {"IsConsealPower", "True"}}});
    ASSERT_TRUE(FramesUntil([&] { return copy->NameText->text == "ayse"; }));
    EXPECT_EQ(copy->BaseLevel, 4);
    EXPECT_EQ(copy->LevelText->text, "???") << "the level is concealed";

    // Both players hear a notice to everyone: each tagged player, then the receiver again.
    PlayerController* own = Own();
    const auto receivers = own->NoticeReceivers();
    ASSERT_EQ(receivers.size(), 3u);
    EXPECT_EQ(receivers.back(), own);
    EXPECT_EQ(std::count(receivers.begin(), receivers.end(), copy), 1);
}

TEST_F(PlayerSpawnTest, AForcedDisconnectForgetsThePasswordAndLandsOnTheLogin) {
    Enter();
    TestPeer gameMaster;
    ASSERT_TRUE(JoinPeer(gameMaster, true));
    PlayerController* own = Own();
    own->menuactive = true;  // an open menu changes nothing
    gameMaster.Send(rooms::Rpc{own->pv->ViewID(), "forceToDC", {std::string()}, false});
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "LoginScene"; }));
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "");
    EXPECT_FALSE(roomClient->InRoom());
}

TEST_F(PlayerSpawnTest, ADisconnectionLogsTheCauseAndReturnsToTheLobby) {
    Enter();
    roomClient->Disconnect();
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "Lobby"; }));
    EXPECT_TRUE(Logged("DisconnectByClientLogic"));
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "secret") << "not forgotten";
}

}  // namespace
}  // namespace spire
