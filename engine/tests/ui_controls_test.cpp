/*
 * Feeds pointer, key and text input to buttons, input fields, sliders and toggles on a canvas,
 * then checks the state they end in and the listener calls they make. The fixture's SetUp gives
 * each test its own root canvas. Its pointer helpers run a frame after feeding, while text and
 * keys fed directly need their own Frame() before an expectation can see their effect. Listeners
 * append to local vectors captured by reference, so an expectation compares the whole order of
 * calls since the last clear(). Steps within a test build on the focus, value and limits left by
 * earlier ones, so their order matters.
 */
#include "engine/ui/ui_controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.h"

namespace spire::testing {
namespace {

using Controls = UiTest;

TEST_F(Controls, ListenersAddRemoveAndRebindDuringAClick) {
    ui::Button* button = MakeButton("Yes", {500, 500});
    std::vector<std::string> calls;
    button->onClick.AddListener([&] { calls.push_back("first"); });
    const auto second = button->onClick.AddListener([&] { calls.push_back("second"); });
    button->onClick.AddListener(nullptr);  // ignored
    EXPECT_EQ(button->onClick.ListenerCount(), 2u);

    Tap({500, 500});
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    button->onClick.RemoveListener(second);
    calls.clear();
    Tap({500, 500});
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));

    // A popup re-binding its button inside the click: the new listener waits for the next click.
    button->onClick.RemoveAllListeners();
    // The listener empties the list it is being called from and then still reads its captures, so
    // the event has to keep the running closure alive until it returns.
    button->onClick.AddListener([&] {
        calls.push_back("rebind");
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([&] { calls.push_back("new"); });
    });
    calls.clear();
    Tap({500, 500});
    Tap({500, 500});
    EXPECT_EQ(calls, (std::vector<std::string>{"rebind", "new"}));

    button->onClick.RemoveAllListeners();
    calls.clear();
    Tap({500, 500});
    EXPECT_TRUE(calls.empty());

    // A listener owned by a component stops with it (the captured pointer is never used again).
    struct Owner : Component {
        std::vector<std::string>* calls = nullptr;
        void OnOk() { calls->push_back("owner"); }
    };
    GameObject* popup = GameObject::Create("Popup");
    Owner* owner = popup->AddComponent<Owner>();
    owner->calls = &calls;
    // The owner is passed beside the closure because the closure holds only a raw pointer to it.
    button->onClick.AddListener(owner, [owner] { owner->OnOk(); });
    Tap({500, 500});
    GameObject::Destroy(popup);
    // One frame passes between Destroy and the tap; nothing is claimed here about a click before
    // that frame.
    Frame();
    Tap({500, 500});
    EXPECT_EQ(calls, std::vector<std::string>{"owner"});
}

TEST_F(Controls, InputFieldTypingLimitsAndContentTypes) {
    // Covers x 100 to 500 and y 100 to 180 on the canvas, so the taps at (200, 140) land inside.
    GameObject* object = Place("Field", root, {0, 0}, {100, 100}, {400, 80});
    auto* field = object->AddComponent<ui::InputField>();
    std::vector<std::string> changes;
    field->onValueChanged.AddListener([&](std::string text) { changes.push_back(text); });

    Input::FeedText("no focus");
    Frame();
    EXPECT_EQ(field->GetText(), "") << "an unfocused field ignores typing";

    Tap({200, 140});
    Input::FeedText("Deniz");
    Frame();
    Input::FeedKey(Key::Backspace);
    Frame();
    Input::FeedText("ı\t!");  // a two-byte letter; the tab is dropped
    Frame();
    EXPECT_EQ(field->GetText(), "Deniı!");
    EXPECT_EQ(changes, (std::vector<std::string>{"Deniz", "Deni", "Deniı!"}));

    // The limit counts characters, not bytes, and applies to typing and to SetText.
    field->characterLimit = 7;
    // The text holds six characters in seven bytes, so a limit of 7 leaves room for exactly one of
    // the three letters; counted in bytes there would be none.
    Input::FeedText("ğğğ");
    Frame();
    EXPECT_EQ(field->GetText(), "Deniı!ğ");
    field->SetText("abcdefghij");
    EXPECT_EQ(field->GetText(), "abcdefg");
    changes.clear();
    field->SetText("abcdefg");
    EXPECT_TRUE(changes.empty()) << "no change, no listeners";

    field->contentType = ui::ContentType::Password;
    EXPECT_EQ(field->DisplayText(), "*******");
    EXPECT_EQ(field->GetText(), "abcdefg");

    field->contentType = ui::ContentType::IntegerNumber;
    field->characterLimit = 0;
    // A minus survives only at the front: the letter, the inner minus and the space go. The five
    // characters left are all kept, as a limit of 0 means no limit.
    field->SetText("-12a-3 4");
    EXPECT_EQ(field->GetText(), "-1234");
    field->SetText("");
    Input::FeedText("7-");
    Frame();
    EXPECT_EQ(field->GetText(), "7");

    // Enter ends the edit once; a non-interactable field takes no focus.
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string text) { ended.push_back(text); });
    Input::FeedKey(Key::Enter);
    Frame();
    // The first Enter has already ended the edit, so this one must add nothing to `ended`.
    Input::FeedKey(Key::Enter);
    Frame();
    EXPECT_EQ(ended, std::vector<std::string>{"7"});
    field->interactable = false;
    Tap({200, 140});
    EXPECT_FALSE(field->IsFocused());
}

TEST_F(Controls, SliderClampsRoundsAndFollowsTheDrag) {
    GameObject* object = Place("Count", root, {0, 0}, {1000, 100}, {1000, 40});
    auto* slider = object->AddComponent<ui::Slider>();
    GameObject* fill = GameObject::Create("Fill", object->GetTransform());
    slider->fillRect = fill->SelfRef();
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });
    slider->SetMaxValue(10);

    struct Case {
        bool whole;
        float set, expected;
    } cases[] = {
        {false, 3.25f, 3.25f}, {false, -5, 0},  {false, 12, 10}, {true, 3.5f, 4},
        {true, 2.5f, 2},       {true, 2.6f, 3}, {true, NAN, 3},  {true, 11, 10},
    };
    // The cases share one slider and run in order, each starting from the value before it. Halves
    // round to the even neighbour (3.5 gives 4, 2.5 gives 2), and NAN leaves the 3 in place
    // without a call, which is why eight cases make seven changes.
    for (const Case& c : cases) {
        slider->SetWholeNumbers(c.whole);
        slider->SetValue(c.set);
        EXPECT_EQ(slider->Value(), c.expected) << c.set << (c.whole ? " whole" : "");
    }
    EXPECT_EQ(changes, (std::vector<float>{3.25f, 0, 10, 4, 2, 3, 10}));

    changes.clear();
    slider->SetWholeNumbers(false);
    slider->SetMaxValue(5);
    EXPECT_EQ(slider->Value(), 5) << "a smaller range pulls the value in";
    slider->SetValueWithoutNotify(1);
    EXPECT_EQ(changes, std::vector<float>{5});

    // Dragging maps the pointer across the slider's width (x 1000 to 2000) to the range.
    slider->SetMaxValue(10);
    // A quarter of the way along: (1250 - 1000) / 1000 * 10 = 2.5.
    PressAt({1250, 120});
    EXPECT_FLOAT_EQ(slider->Value(), 2.5f);
    // y 400 is far above the slider, yet the drag goes on: once pressed, only x counts.
    DragTo({1750, 400});
    EXPECT_FLOAT_EQ(slider->Value(), 7.5f);
    DragTo({2500, 120});
    EXPECT_FLOAT_EQ(slider->Value(), 10);
    ReleaseAt({2500, 120});
    // x 1000 would mean 0 if the drag were still on.
    DragTo({1000, 120});
    EXPECT_FLOAT_EQ(slider->Value(), 10) << "no drag after the release";
    EXPECT_FLOAT_EQ(ui::RectTransform::Of(fill)->anchorMax.x, 1);

    slider->SetValue(2);
    // 2 of 10 across a width of 1000 gives 200.
    auto fillRect = ui::RectTransform::CanvasRect(fill);
    ASSERT_TRUE(fillRect);
    EXPECT_NEAR(fillRect->w, 200, 1e-3) << "the fill reaches the value";
}

TEST_F(Controls, ToggleFlipsOnClickAndShowsItsMark) {
    GameObject* object = Place("Conceal", root, {0, 0}, {100, 100}, {80, 80});
    auto* toggle = object->AddComponent<ui::Toggle>();
    GameObject* check = GameObject::Create("Checkmark", object->GetTransform());
    auto* mark = check->AddComponent<ui::Image>();
    toggle->graphic = mark->SelfRef<ui::Graphic>();
    // Sets the starting state explicitly, so that the first tap is known to turn the toggle on.
    toggle->SetIsOnWithoutNotify(false);
    std::vector<bool> changes;
    toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });

    Tap({140, 140});
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(mark->Enabled());
    Tap({140, 140});
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_FALSE(mark->Enabled());
    toggle->SetIsOn(false);  // unchanged: no listeners
    toggle->SetIsOn(true);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

    toggle->interactable = false;
    Tap({140, 140});
    EXPECT_TRUE(toggle->IsOn());
}

}  // namespace
}  // namespace spire::testing
