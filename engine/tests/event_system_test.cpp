#include "engine/ui/event_system.h"

#include <gtest/gtest.h>

#include "engine/core/debug.h"
#include "ui_fixture.h"

namespace spire::testing {
namespace {

using PointerRouting = UiTest;

struct ClickCounter {
    int a = 0, b = 0;
};

TEST_F(PointerRouting, TopmostLiveWidgetTakesTheClick) {
    // B is drawn over A (a later sibling); each variant changes B and says who gets the tap.
    struct Case {
        const char* name;
        void (*change)(ui::Button* b);
        int aClicks, bClicks;
    } cases[] = {
        {"B on top", [](ui::Button*) {}, 0, 1},
        {"B inactive", [](ui::Button* b) { b->GetGameObject()->SetActive(false); }, 1, 0},
        {"B's button and image disabled",
         [](ui::Button* b) {
             b->SetEnabled(false);
             b->GetComponent<ui::Image>()->SetEnabled(false);
         },
         1, 0},
        {"B's image no raycast target, button disabled",
         [](ui::Button* b) {
             b->SetEnabled(false);
             b->GetComponent<ui::Image>()->raycastTarget = false;
         },
         1, 0},
        {"B's image covers A even with B's button disabled",
         [](ui::Button* b) { b->SetEnabled(false); }, 0, 0},
        {"B not interactable still covers A", [](ui::Button* b) { b->interactable = false; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* group = GameObject::Create(c.name, root->GetTransform());
        ClickCounter count;
        ui::Button* a = MakeButton("A", {500, 500}, {200, 100}, group);
        ui::Button* b = MakeButton("B", {550, 500}, {200, 100}, group);
        a->onClick.AddListener([&] { ++count.a; });
        b->onClick.AddListener([&] { ++count.b; });
        c.change(b);
        Tap({520, 500});
        EXPECT_EQ(count.a, c.aClicks);
        EXPECT_EQ(count.b, c.bClicks);
        GameObject::Destroy(group);
        Frame();
    }
}

TEST_F(PointerRouting, HigherCanvasWinsAndWorldCanvasesComeLast) {
    GameObject* otherRoot = GameObject::Create("Popup");
    auto* popup = otherRoot->AddComponent<ui::Canvas>();
    ClickCounter count;
    MakeButton("Under", {500, 500})->onClick.AddListener([&] { ++count.a; });
    MakeButton("Over", {500, 500}, {200, 100}, otherRoot)->onClick.AddListener([&] { ++count.b; });

    popup->sortingOrder = -1;  // drawn first: the main canvas is on top
    Tap({500, 500});
    EXPECT_EQ(count.a, 1);
    EXPECT_EQ(count.b, 0);

    popup->sortingOrder = 5;
    Tap({500, 500});
    EXPECT_EQ(count.a, 1);
    EXPECT_EQ(count.b, 1);

    popup->SetEnabled(false);  // a disabled canvas takes nothing
    Tap({500, 500});
    EXPECT_EQ(count.a, 2);
}

TEST_F(PointerRouting, ClickNeedsPressAndReleaseOverTheSameButton) {
    ClickCounter count;
    MakeButton("A", {500, 500})->onClick.AddListener([&] { ++count.a; });
    MakeButton("B", {900, 500})->onClick.AddListener([&] { ++count.b; });

    PressAt({500, 500});
    ReleaseAt({900, 500});
    EXPECT_EQ(count.a + count.b, 0) << "press on A, release on B";

    PressAt({500, 500});
    DragTo({1500, 900});
    ReleaseAt({510, 490});
    EXPECT_EQ(count.a, 1) << "left and came back before the release";

    // Down and up within one frame still clicks (a fast tap on a slow frame).
    Input::FeedPointerMove(ScreenPoint({900, 500}));
    Input::FeedPointerDown(ScreenPoint({900, 500}));
    Input::FeedPointerUp(ScreenPoint({900, 500}));
    Frame();
    EXPECT_EQ(count.b, 1);
}

// A press goes to what the player saw when pressing: a panel that an Update shows under the finger
// in answer to the press (a tap on a shopkeeper) does not take it (nor does the button it now
// covers, released over the panel), nor does a button that an Update hides; a button that was
// there takes it as before.
TEST_F(PointerRouting, APressGoesToWhatWasShownWhenItBegan) {
    struct OpensOnPress : Component {
        GameObject* panel = nullptr;
        bool hide = false;
        void Update() override {
            if (Input::GetMouseButtonDown(0)) panel->SetActive(!hide);
        }
    };
    struct Case {
        const char* name;
        bool shownBefore, hideOnPress;
        int panelClicks, underClicks;
    } cases[] = {
        {"shown by the press: nothing takes it", false, false, 0, 0},
        {"already shown: the panel takes it", true, false, 1, 0},
        {"hidden by the press: nothing takes it", true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* group = GameObject::Create(c.name, root->GetTransform());
        ClickCounter count;
        MakeButton("Under", {500, 500}, {200, 100}, group)->onClick.AddListener([&] { ++count.b; });
        ui::Button* onPanel = MakeButton("OnPanel", {500, 500}, {200, 100}, group);
        onPanel->onClick.AddListener([&] { ++count.a; });
        onPanel->GetGameObject()->SetActive(c.shownBefore);
        auto* opener =
            GameObject::Create("Opener", group->GetTransform())->AddComponent<OpensOnPress>();
        opener->panel = onPanel->GetGameObject();
        opener->hide = c.hideOnPress;
        Frame();
        Tap({500, 500});
        EXPECT_EQ(count.a, c.panelClicks);
        EXPECT_EQ(count.b, c.underClicks);
        GameObject::Destroy(group);
        Frame();
    }
}

TEST_F(PointerRouting, HitsBubbleToTheButtonAndShowOverUi) {
    int clicks = 0;
    ui::Button* button = MakeButton("Ok", {500, 500});
    button->onClick.AddListener([&] { ++clicks; });
    GameObject* caption = GameObject::Create("Text", button->GetTransform());
    auto* text = caption->AddComponent<ui::Text>("OK");
    text->raycastTarget = true;
    GameObject* label = Place("Label", root, {0, 0}, {1000, 1000}, {300, 100});
    label->AddComponent<ui::Text>("just a label");

    Tap({500, 500});
    EXPECT_EQ(clicks, 1) << "the caption's hit goes to its button";
    EXPECT_EQ(ui::EventSystem::RaycastAt(ScreenPoint({500, 500})), caption);

    Input::FeedPointerMove(ScreenPoint({500, 500}));
    EXPECT_TRUE(ui::EventSystem::IsPointerOverUI());
    Input::FeedPointerMove(ScreenPoint({1100, 1050}));
    EXPECT_FALSE(ui::EventSystem::IsPointerOverUI()) << "labels let the pointer through";
    Input::FeedPointerMove(ScreenPoint({2500, 200}));
    EXPECT_FALSE(ui::EventSystem::IsPointerOverUI());
}

TEST_F(PointerRouting, ThrowingListenerIsLoggedAndTheFrameGoesOn) {
    struct Late : Component {
        int runs = 0;
        void LateUpdate() override { ++runs; }
    };
    Late* late = GameObject::Create("late")->AddComponent<Late>();
    int after = 0;
    ui::Button* button = MakeButton("Ok", {500, 500});
    button->onClick.AddListener([] { throw std::runtime_error("boom"); });
    button->onClick.AddListener([&] { ++after; });
    Frame();
    const int lateBefore = late->runs;
    const uint64_t mark = Debug::LineCount();

    ::testing::internal::CaptureStderr();
    Tap({500, 500});
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(after, 1) << "the next listener still runs";
    EXPECT_EQ(late->runs, lateBefore + 2);
    bool logged = false;
    for (const std::string& line : Debug::LinesSince(mark))
        logged = logged || line.find("Button Canvas/Ok: boom") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PointerRouting, PressOutsideEndsTheEdit) {
    GameObject* fieldObject = Place("Name", root, {0, 0}, {100, 100}, {400, 80});
    auto* field = fieldObject->AddComponent<ui::InputField>();
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string text) { ended.push_back(text); });

    Tap({300, 140});
    ASSERT_TRUE(field->IsFocused());
    EXPECT_EQ(ui::EventSystem::Current()->Focused(), field);
    Input::FeedText("ab");
    Frame();
    Tap({1500, 1000});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"ab"});
    Input::FeedText("c");
    Frame();
    EXPECT_EQ(field->GetText(), "ab") << "typing after the edit went nowhere";
}

// Keys typed and a press on another field in one frame (a fast typist, a slow frame): the
// letters go to the field they were typed into, not to the next one nor nowhere.
TEST_F(PointerRouting, TextTypedBeforeAPressInTheSameFrameStaysInItsField) {
    auto* name = Place("Name", root, {0, 0}, {100, 100}, {400, 80})->AddComponent<ui::InputField>();
    auto* word = Place("Word", root, {0, 0}, {100, 300}, {400, 80})->AddComponent<ui::InputField>();
    Tap({300, 140});
    ASSERT_TRUE(name->IsFocused());
    Input::FeedText("pencer");
    Frame();
    Input::FeedText("e");
    Input::FeedPointerMove(ScreenPoint({300, 340}));
    Input::FeedPointerDown(ScreenPoint({300, 340}));
    Input::FeedPointerUp(ScreenPoint({300, 340}));
    Frame();
    EXPECT_EQ(name->GetText(), "pencere");
    EXPECT_EQ(word->GetText(), "");
    EXPECT_TRUE(word->IsFocused());
}

// A system that builds UI inside its own frame hook, as a network system creating a networked
// player with its canvases does: the event system joins the engine's systems while they run.
TEST(EventSystemInstall, WidgetsMadeInsideASystemHookWorkFromTheNextFrame) {
    Engine engine;
    Screen::SetResolution(2960, 1440, false);
    struct Spawner : EngineSystem {
        ui::Button* button = nullptr;
        void AfterUpdate(float) override {
            if (button) return;
            GameObject* canvas = GameObject::Create("Canvas");
            canvas->AddComponent<ui::Canvas>();
            GameObject* ok = GameObject::Create("Ok", canvas->GetTransform());
            ok->AddComponent<ui::Image>();
            button = ok->AddComponent<ui::Button>();
        }
    };
    struct Idle : EngineSystem {};
    auto* spawner = engine.InstallSystem(std::make_unique<Spawner>());
    engine.InstallSystem(std::make_unique<Idle>());  // walked after the spawner's hook
    engine.Tick(0.1f);
    ASSERT_NE(spawner->button, nullptr);
    int clicks = 0;
    spawner->button->onClick.AddListener([&] { ++clicks; });

    Input::FeedPointerMove({1480, 720});
    Input::FeedPointerDown({1480, 720});
    engine.Tick(0.1f);
    Input::FeedPointerUp({1480, 720});
    engine.Tick(0.1f);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace spire::testing
