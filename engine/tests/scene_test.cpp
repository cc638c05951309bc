/*
 * Checks when a scene load takes effect and which objects outlive it. SetUp registers two scenes
 * that each create one Marker, then starts in Login. Markers write their Start and OnDestroy calls
 * to a shared list, from which the tests read the order of events around the end of a frame.
 */
#include "engine/core/scene.h"

#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

// Global because the scene callbacks capture nothing and Marker has no link to the fixture. It
// outlives a single test, so SetUp must clear it.
std::vector<std::string> g_calls;

struct Marker : Component {
    std::string label;
    explicit Marker(std::string l) : label(std::move(l)) {}
    void Start() override {
        // Recording the active scene shows that the name has already changed when the new objects
        // start.
        g_calls.push_back(label + ".Start in " + SceneManager::ActiveSceneName());
    }
    void OnDestroy() override { g_calls.push_back(label + ".OnDestroy"); }
};

class SceneTest : public EngineTest {
  protected:
    void SetUp() override {
        g_calls.clear();
        SceneManager::Register("Login", [](Scene&) {
            GameObject::Create("LoginCanvas")->AddComponent<Marker>("login");
        });
        SceneManager::Register("Lobby", [](Scene&) {
            GameObject::Create("LobbyCanvas")->AddComponent<Marker>("lobby");
        });
        engine.StartWithScene("Login");
    }
};

TEST_F(SceneTest, LoadTakesEffectAtEndOfFrameAndNewObjectsStartNextFrame) {
    Frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"login.Start in Login"}));
    SceneManager::LoadScene("Lobby");
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Login")
        << "nothing changes before the end of the frame";
    Frame();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Lobby");
    EXPECT_EQ(g_calls.back(), "login.OnDestroy");
    EXPECT_EQ(GameObject::Find("LoginCanvas"), nullptr);
    EXPECT_NE(GameObject::Find("LobbyCanvas"), nullptr);
    Frame();
    EXPECT_EQ(g_calls.back(), "lobby.Start in Lobby");
}

TEST_F(SceneTest, PersistentObjectsSurviveALoad) {
    GameObject* chat = GameObject::Create("Chat");
    GameObject::DontDestroyOnLoad(chat);
    SceneManager::LoadScene("Lobby");
    Frame();
    // Comparing pointers shows that it is the same object, not a new one with the same name.
    EXPECT_EQ(GameObject::Find("Chat"), chat);
}

TEST_F(SceneTest, UnknownSceneIsLoggedAndIgnored) {
    const uint64_t before = Debug::LineCount();
    SceneManager::LoadScene("Nowhere");
    Frame();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Login");
    auto lines = Debug::LinesSince(before);
    // Asserted rather than expected, since lines[0] below would read past the end of an empty
    // vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Nowhere"), std::string::npos);
}

}  // namespace
}  // namespace spire::testing
