// The layout of the flow scenes and the player's screen on the 2960 × 1440 canvas: everything the
// player can press lies on the screen and no two of those overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/automation/script_driver.h"
#include "engine/core/screen.h"
#include "flow_fixture.h"
#include "player/player_controller.h"
#include "player/player_prefab.h"

namespace spire::app {
namespace {

using testing::FlowTest;
using testing::GameDefaults;

class FlowLayoutTest : public FlowTest {};

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every bound widget lies on the screen and no two bound buttons overlap; with `shownOnly`, of
// the widgets that show (a screen whose pages share one place); with `only`, of the bindings
// whose names start with one of them (a panel over a shaded screen).
void ExpectLaidOut(bool shownOnly, const std::vector<std::string>& only = {}) {
    const Rect screen{0, 0, static_cast<float>(Screen::Width()),
                      static_cast<float>(Screen::Height())};
    struct Placed {
        std::string name;
        GameObject* object;
        Rect rect;
    };
    std::vector<Placed> buttons;
    size_t placed = 0;
    for (const std::string& name : Bindings::Names()) {
        GameObject* object = Bindings::Resolve(name);
        if (!object || (shownOnly && !object->ActiveInHierarchy())) continue;
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& p) {
                return name.starts_with(p);
            }))
            continue;
        const auto rect = ui::RectTransform::ScreenRect(object);
        if (!rect) continue;  // world objects (the preview character)
        ++placed;
        EXPECT_GE(rect->x, screen.x) << name;
        EXPECT_GE(rect->y, screen.y) << name;
        EXPECT_LE(rect->x + rect->w, screen.w) << name;
        EXPECT_LE(rect->y + rect->h, screen.h) << name;
        if (object->GetComponent<ui::Selectable>()) buttons.push_back({name, object, *rect});
    }
    EXPECT_GT(placed, 0u);
    // A button bound under its field and its operation is one button.
    for (size_t i = 0; i < buttons.size(); ++i) {
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            if (buttons[i].object == buttons[j].object) continue;
            EXPECT_FALSE(Overlap(buttons[i].rect, buttons[j].rect))
                << buttons[i].name << " and " << buttons[j].name;
        }
    }
}

TEST_F(FlowLayoutTest, EveryWidgetIsOnScreenAndButtonsDoNotOverlap) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    for (const char* scene :
         {"LoginScene", "SignUpScene", "Maintenance", "Update", "Lobby", "ConnectingScene"}) {
        SCOPED_TRACE(scene);
        Bindings::Clear();
        Start(scene);
        ASSERT_EQ(ActiveScene(), scene);
        ExpectLaidOut(false);
    }
}

// The settings over the login screen: the panel's sliders and switches fit and do not overlap.
TEST_F(FlowLayoutTest, TheLoginScreensSettingsFit) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    Start("LoginScene");
    std::string reason;
    ASSERT_TRUE(script_targets::Click(Bindings::Resolve("LoginScene.Settings"), reason)) << reason;
    Frame();
    ASSERT_TRUE(Bindings::Resolve("SettingsPanel.MusicVolume"));
    ExpectLaidOut(true, {"SettingsPanel.", "LoginScene.CloseSettings"});
}

// The local player's screen: the buttons round the world, then the menu on each of its pages.
TEST_F(FlowLayoutTest, ThePlayersScreenFitsAndItsButtonsDoNotOverlap) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    Start("Arena");
    GameObject* object = BuildPlayer4D();
    auto* player = object->GetComponent<PlayerController>();
    PlayerController::staticMe = player;
    object->FindChild("MainCamera")->SetActive(true);
    player->ConsealPower_Toggle->GetGameObject()->SetActive(true);  // as the spawn shows it
    Frame();
    {
        SCOPED_TRACE("in the world");
        ExpectLaidOut(true);
    }
    {
        SCOPED_TRACE("the tower keeper's menu over the world");
        player->TowerMenu->SetActive(true);
        Frame();
        ExpectLaidOut(true);
        player->CloseTowerMenu();
    }
    player->MenuToggle();
    const std::pair<const char*, void (PlayerController::*)()> pages[] = {
        {"inventory", &PlayerController::OpenInventoryMenu},
        {"stats", &PlayerController::OpenStatsMenu},
        {"details", &PlayerController::OpenDetailsMenu},
        {"skills", &PlayerController::OpenSkillsMenu},
        {"shop", &PlayerController::OpenShopMenu},
        {"servers", &PlayerController::OpenServersMenu},
        {"credits", &PlayerController::OpenCreditsMenu},
        {"coming soon", &PlayerController::OpenComingSoon},
        {"settings", &PlayerController::OpenSettingsMenu},
    };
    for (const auto& [name, open] : pages) {
        SCOPED_TRACE(std::string("menu page ") + name);
        (player->*open)();
        Frame();
        ExpectLaidOut(true);
    }
}

}  // namespace
}  // namespace spire::app
