#pragma once
// The application flow on loopback: the game-service stand-in of ServiceTest, the client's scene
// registry, and optionally a real room service with a room client in the engine. Frames run with
// a fixed step, so timings are counted in frames, never measured.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/connecting_scene.h"
#include "app/flow_settings.h"
#include "app/lobby_scene.h"
#include "app/scenes.h"
#include "engine/automation/bindings.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "model/cross_scene.h"
#include "rooms/client/room_client.h"
#include "service/record_columns.h"
#include "service/service_records.h"
#include "service_fixture.h"
#include "test_server.h"

namespace spire::testing {

inline std::string GameDefaults(const std::string& status = "x",
                                const std::string& versionCode = "1.2.3") {
    return Reply(
        {Row({{"VersionCode", versionCode}, {"VersionDescription", "Spire"}, {"Status", status}})});
}

// The game-service stand-in's replies by procedure, changeable while it serves. A procedure's
// replies come in turn (the last one again once they run out); one listed under "after X"
// replaces the procedure's once X has been asked (the service's view after an equip). The game
// defaults are always answered.
class ProcedureReplies {
  public:
    void Set(const std::string& procedure, std::string body) {
        SetInTurn(procedure, {std::move(body)});
    }
    void SetInTurn(const std::string& procedure, std::vector<std::string> bodies) {
        std::lock_guard lock(m_mutex);
        m_bodies[procedure] = std::move(bodies);
        m_asked[procedure] = 0;
    }
    void SetAfter(const std::string& trigger, const std::string& procedure, std::string body) {
        std::lock_guard lock(m_mutex);
        m_after[trigger][procedure] = std::move(body);
    }
    std::string Answer(const std::string& target) {
        const size_t at = target.find("&name=") + 6;
        const std::string procedure = target.substr(at, target.find('&', at) - at);
        if (procedure == "sp_PlayerGetGameDefault") return GameDefaults();
        std::lock_guard lock(m_mutex);
        if (auto after = m_after.find(procedure); after != m_after.end())
            for (auto& [name, body] : after->second) {
                m_bodies[name] = {body};
                m_asked[name] = 0;
            }
        auto it = m_bodies.find(procedure);
        if (it == m_bodies.end() || it->second.empty()) return {};
        const size_t n = m_asked[procedure]++;
        return it->second[std::min(n, it->second.size() - 1)];
    }

  private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>> m_bodies;
    std::map<std::string, size_t> m_asked;
    std::map<std::string, std::map<std::string, std::string>> m_after;
};

// A character record whose number fields all hold `number`.
inline std::string LoginReply(const std::string& onlineStatu, const std::string& lastField,
                              const std::string& number = "7") {
    std::vector<std::pair<std::string, std::string>> columns;
    for (const auto& field : Columns<LoginToGame_Return>()) {
        const std::string name(field.name);
        std::string value = number;
        if (name == "LastField")
            value = lastField;
        else if (name == "OnlineStatu")
            value = onlineStatu;
        else if (name.starts_with("Is"))
            value = "False";
        columns.emplace_back(name, value);
    }
    return Reply({Row(columns)});
}

class FlowTest : public ServiceTest {
  protected:
    static constexpr float kDt = 0.25f;  // exact in binary, so counters reach 0 on the frame

    FlowTest() {
        app::CurrentFlowSettings() = {};
        app::CurrentFlowSettings().clientVersion = "1.2.3";
        ResetCrossSceneStatics();
        Bindings::Clear();
        app::RegisterScenes();
        // Level scenes are another module's; a bare one stands in for each the tests reach.
        for (const char* level : {"Arena", "Dungeon_3", "TowerFloor_25"})
            SceneManager::Register(level, [](spire::Scene&) { GameObject::Create("Level"); });
    }

    // A room service on loopback and a room client of the engine signed in as `user`.
    // The room service of these tests. Their frames run many times faster than real time, so a
    // player's once-a-second calls (regeneration, the buffer clean after it) come hundreds of
    // times a wall-clock second: the per-connection rate limit, made for real clients, is
    // raised out of the way.
    static rooms::ServerConfig RoomsConfig() {
        rooms::ServerConfig config = rooms::testing::TestConfig();
        config.limits.messagesPerSecond = 1e6;
        config.limits.messageBurst = 1e6;
        return config;
    }
    void StartRooms(const std::string& user = "deniz", rooms::ServerConfig config = RoomsConfig()) {
        roomServer = std::make_unique<rooms::testing::TestServer>(std::move(config));
        rooms::NetworkSettings settings;
        settings.roomsAddress = "127.0.0.1:" + std::to_string(roomServer->RoomAddress().port);
        settings.chatAddress = "127.0.0.1:" + std::to_string(roomServer->ChatAddress().port);
        InstallRoomClient(settings);
        roomClient->SetAuthValues(user, rooms::testing::TestTicket(user));
    }
    void InstallRoomClient(const rooms::NetworkSettings& settings) {
        roomClient = engine.InstallSystem(std::make_unique<rooms::RoomClient>(settings));
    }

    // Opens `scene` and runs the frame in which its objects start.
    void Start(const std::string& scene) {
        if (m_started) {
            SceneManager::LoadScene(scene);
            Frame();
        } else {
            engine.StartWithScene(scene);
            m_started = true;
        }
        Frame();
    }
    void Frame() { engine.Tick(kDt); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Frames until `done` holds; a watchdog for what waits on sockets, not a timing check.
    bool FramesUntil(const std::function<bool()>& done, int limit = 3000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    static const std::string& ActiveScene() { return SceneManager::ActiveSceneName(); }
    template <class T>
    static T* Bound(const std::string& name) {
        GameObject* object = Bindings::Resolve(name);
        return object ? object->GetComponent<T>() : nullptr;
    }
    static std::string TextOf(const std::string& name) {
        auto* text = Bound<ui::Text>(name);
        return text ? text->text : "<no label " + name + ">";
    }
    static void Press(const std::string& name) {
        auto* button = Bound<ui::Button>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(button->Press()) << name << " is not interactable";
    }
    size_t RequestsOf(const std::string& procedure) const {
        size_t n = 0;
        for (const std::string& target : server.Targets())
            if (target.find("&name=" + procedure + "&") != std::string::npos) ++n;
        return n;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : LogSinceStart())
            if (l == line) return true;
        return false;
    }

    std::unique_ptr<rooms::testing::TestServer> roomServer;
    rooms::RoomClient* roomClient = nullptr;

  private:
    bool m_started = false;
};

}  // namespace spire::testing
