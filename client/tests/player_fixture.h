#pragma once
// The local player in the town (or a dungeon) against a room service and a game-service stand-in
// on loopback: a stored character in the preference store, the level bootstrap creating
// "Player4D", and helpers to find the copies and to let other players join.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "app/connecting_scene.h"
#include "app/joining_game.h"
#include "engine/assets/resources.h"
#include "engine/physics/collider2d.h"
#include "engine/render/render_pass.h"
#include "flow_fixture.h"
#include "model/cross_scene.h"
#include "platform/frontend.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"
#include "world/dungeon_door.h"
#include "world/scene_object.h"

namespace spire::testing {

using rooms::testing::TestPeer;

// One stats row of the service: level, experience and cap of the base track, the rest fixed.
inline std::string StatsRow(int64_t level, int64_t exp, int64_t cap) {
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

// `count` free doors of the town's pool, numbered from 1 as the town's map numbers them, each
// with the trigger a player's feet meet; they wake as the room's objects on the next frame.
inline std::vector<world::DungeonDoor*> PlaceDoors(int count) {
    std::vector<world::DungeonDoor*> doors;
    for (int number = 1; number <= count; ++number) {
        GameObject* door = GameObject::Create("DungeonDoor");
        door->SetTag("DungeonDoor");
        door->AddComponent<rooms::NetworkIdentity>();
        door->AddComponent<world::SceneObject>(number);
        auto* trigger = door->AddComponent<BoxCollider2D>();
        trigger->SetSize({1, 1});
        trigger->SetTrigger(true);
        doors.push_back(door->AddComponent<world::DungeonDoor>());
    }
    return doors;
}

// Presses a button of the player's screen by the name the scripted driver knows it by.
inline void PressBound(const std::string& name) {
    GameObject* object = Bindings::Resolve(name);
    ASSERT_TRUE(object) << name << " is not bound";
    auto* button = object->GetComponent<ui::Button>();
    ASSERT_TRUE(button) << name << " is no button";
    EXPECT_TRUE(button->Press()) << name << " is not interactable";
}

class PlayerRoomTest : public FlowTest {
  protected:
    // The stand-in's handler counts into this fixture: stop it before the fixture goes.
    ~PlayerRoomTest() override { server.Stop(); }
    explicit PlayerRoomTest(rooms::ServerConfig roomsConfig = RoomsConfig()) {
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
        StartRooms("deniz", std::move(roomsConfig));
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
    // The calls named `method` that arrived at `peer`, consumed with every other call.
    static std::vector<rooms::RpcEvent> CallsOf(TestPeer& peer, const std::string& method) {
        std::vector<rooms::RpcEvent> out;
        for (rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>())
            if (e.method == method) out.push_back(std::move(e));
        return out;
    }
    // A picture of the scene as it stands, to SPIRE_SCREENSHOT_DIR/<name> when that is set.
    static void PhotographIfAsked(const std::string& name) {
        const char* dir = std::getenv("SPIRE_SCREENSHOT_DIR");
        if (!dir) return;
        std::string error;
        auto frontend = platform::CreateHeadlessFrontend({}, error);
        ASSERT_TRUE(frontend) << error;
        SetTextMeasurer(&frontend->Measurer());
        RenderList list;
        BuildRenderList(list);
        const std::string path = std::string(dir) + "/" + name;
        EXPECT_TRUE(frontend->SaveScreenshot(list, path));
        SetTextMeasurer(nullptr);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    bool Asked(const std::string& procedure, const std::string& parameters) const {
        for (const std::string& t : server.Targets())
            if (t == Target(procedure, parameters)) return true;
        return false;
    }

    std::atomic<size_t> m_statsAsked{0};
};

}  // namespace spire::testing
