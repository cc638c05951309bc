/*
 * Checks how scripts act on UI objects, first by calling script_targets on widgets built for each
 * test, then through a ScriptDriver. Click, Type and Slide take an object and a reason string:
 * they return true after acting through the widget, so its listeners run, or false with the cause
 * written into the string. ReadText gives an optional instead, empty when there is no text to
 * read. In the last test a parsed script does the same by binding, path and screen point, with a
 * driver step before each frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/automation/bindings.h"
#include "engine/automation/script_driver.h"
#include "ui_fixture.h"

namespace spire::testing {
namespace {

using ScriptTargets = UiTest;

TEST_F(ScriptTargets, ClickPressesButtonsAndTogglesOrSaysWhyNot) {
    int clicks = 0;
    ui::Button* ok = MakeButton("Ok", {500, 500});
    // Counts real onClick calls, so a Click that returned true without pressing the button would
    // show up.
    ok->onClick.AddListener([&] { ++clicks; });
    // The caption is a child of the button with no handler of its own; a click on it has to find
    // the button above it.
    GameObject* caption = GameObject::Create("Text", ok->GetTransform());
    caption->AddComponent<ui::Text>("OK");
    auto* toggle = Place("Pvp", root, {0, 0}, {0, 0}, {50, 50})->AddComponent<ui::Toggle>();
    GameObject* label = Place("Label", root, {0, 0}, {0, 0}, {50, 50});
    label->AddComponent<ui::Text>("hi");
    auto* slider = Place("Count", root, {0, 0}, {0, 0}, {50, 50})->AddComponent<ui::Slider>();

    std::string reason;
    EXPECT_TRUE(script_targets::Click(ok->GetGameObject(), reason)) << reason;
    EXPECT_TRUE(script_targets::Click(caption, reason))
        << "a caption clicks its button: " << reason;
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(script_targets::Click(toggle->GetGameObject(), reason));
    EXPECT_TRUE(toggle->IsOn());
    // Clicking a field focuses it; clicking elsewhere ends its edit, as the pointer does.
    auto* field = Place("Name", root, {0, 0}, {0, 300}, {300, 60})->AddComponent<ui::InputField>();
    // Focus is checked on both sides of the next click: the field gains it here and loses it when
    // Ok is pressed, which also makes the third counted click.
    EXPECT_TRUE(script_targets::Click(field->GetGameObject(), reason));
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(script_targets::Click(ok->GetGameObject(), reason));
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(clicks, 3);

    // A slider is refused by Click although it can be operated, because it takes a value and has
    // Slide for that. A null target is a refusal too, not a crash.
    struct Case {
        const char* name;
        GameObject* target;
        const char* reason;
    } refusals[] = {
        {"label", label, "has no button, toggle or input field"},
        {"slider", slider->GetGameObject(), "has no button, toggle or input field"},
        {"nothing", nullptr, "no such object"},
    };
    for (const Case& c : refusals) {
        // Emptied so that each row's text must come from its own call.
        reason.clear();
        EXPECT_FALSE(script_targets::Click(c.target, reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }

    // One obstacle at a time: each is undone before the next is set, so every message can be
    // compared whole with a single cause. The count staying at 3 afterwards shows that a refused
    // click never reaches the listener.
    ok->interactable = false;
    EXPECT_FALSE(script_targets::Click(ok->GetGameObject(), reason));
    EXPECT_EQ(reason, "the Button of \"Ok\" is not interactable");
    ok->interactable = true;
    ok->SetEnabled(false);
    EXPECT_FALSE(script_targets::Click(ok->GetGameObject(), reason));
    EXPECT_EQ(reason, "the Button of \"Ok\" is disabled");
    ok->SetEnabled(true);
    ok->GetGameObject()->SetActive(false);
    EXPECT_FALSE(script_targets::Click(ok->GetGameObject(), reason));
    EXPECT_EQ(reason, "\"Ok\" is inactive");
    EXPECT_EQ(clicks, 3);
}

TEST_F(ScriptTargets, TypeReplacesTheTextAsTypingWould) {
    auto* field = Place("User", root, {0, 0}, {0, 0}, {300, 60})->AddComponent<ui::InputField>();
    field->characterLimit = 5;
    // Set before the listeners are added, so this text isn't among the recorded changes. It also
    // tells replacing from appending: appended under the limit of 5, the result would begin with
    // "old".
    field->SetText("old");
    std::vector<std::string> changes, ended;
    field->onValueChanged.AddListener([&](std::string text) { changes.push_back(text); });
    field->onEndEdit.AddListener([&](std::string text) { ended.push_back(text); });

    std::string reason;
    EXPECT_TRUE(script_targets::Type(field->GetGameObject(), "deniz42", reason)) << reason;
    EXPECT_EQ(field->GetText(), "deniz");
    // "deniz42" is cut to five characters, and the listeners hear of it once, as a whole, not once
    // for each character. The edit is also ended, so the field doesn't keep the focus.
    EXPECT_EQ(changes, std::vector<std::string>{"deniz"});
    EXPECT_EQ(ended, std::vector<std::string>{"deniz"});
    EXPECT_FALSE(field->IsFocused());

    // A frame object around the field stands for it.
    GameObject* frame = Place("MailFrame", root, {0, 0}, {0, 200}, {300, 60});
    // The input field sits on a child, so Type has to look below the object it is given.
    auto* mail = GameObject::Create("Mail", frame->GetTransform())->AddComponent<ui::InputField>();
    EXPECT_TRUE(script_targets::Type(frame, "a@b", reason)) << reason;
    EXPECT_EQ(mail->GetText(), "a@b");

    GameObject* label = GameObject::Create("Label", root->GetTransform());
    EXPECT_FALSE(script_targets::Type(label, "x", reason));
    EXPECT_EQ(reason, "\"Label\" has no input field");
    // A refused Type must leave the earlier text as it was, which the last check confirms.
    field->interactable = false;
    EXPECT_FALSE(script_targets::Type(field->GetGameObject(), "x", reason));
    EXPECT_EQ(reason, "the input field \"User\" is not interactable");
    EXPECT_EQ(field->GetText(), "deniz");
}

TEST_F(ScriptTargets, SlideSetsTheValueWithinTheRangeOrSaysWhyNot) {
    auto* slider = Place("Volume", root, {0, 0}, {0, 0}, {300, 40})->AddComponent<ui::Slider>();
    slider->SetMinValue(0);
    slider->SetMaxValue(100);
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });
    std::string reason;
    EXPECT_TRUE(script_targets::Slide(slider->GetGameObject(), 40, reason)) << reason;
    // 250 lies above the maximum of 100. The call still succeeds, and the listener gets 100, the
    // value kept, not the one asked for.
    EXPECT_TRUE(script_targets::Slide(slider->GetGameObject(), 250, reason)) << reason;
    EXPECT_EQ(changes, (std::vector<float>{40, 100})) << "kept in range, listeners told";

    GameObject* label = Place("Label", root, {0, 0}, {0, 100}, {50, 50});
    EXPECT_FALSE(script_targets::Slide(label, 1, reason));
    EXPECT_EQ(reason, "\"Label\" has no slider");
    slider->interactable = false;
    EXPECT_FALSE(script_targets::Slide(slider->GetGameObject(), 10, reason));
    EXPECT_EQ(reason, "the slider \"Volume\" is not interactable");
    // Still the value from the second slide: the refused 10 changed nothing.
    EXPECT_EQ(slider->Value(), 100);
}

TEST_F(ScriptTargets, ReadTextOfLabelsFieldsAndCaptions) {
    GameObject* label = GameObject::Create("Result", root->GetTransform());
    label->AddComponent<ui::Text>("Username or Password is wrong!");
    auto* password =
        GameObject::Create("Password", root->GetTransform())->AddComponent<ui::InputField>();
    password->contentType = ui::ContentType::Password;
    // Five characters but six bytes in UTF-8, as ı takes two. The five stars expected below show
    // that the mask counts characters.
    password->SetText("sırr1");
    ui::Button* button = MakeButton("Sell", {500, 500});
    // The blanks around the word are there to show that ReadText returns the text untrimmed.
    GameObject::Create("Text", button->GetTransform())->AddComponent<ui::Text>(" Sell ");
    ui::Button* bare = MakeButton("Bare", {900, 500});

    EXPECT_EQ(script_targets::ReadText(label), "Username or Password is wrong!");
    EXPECT_EQ(script_targets::ReadText(password->GetGameObject()), "*****")
        << "dumps and expectations never show a password";
    EXPECT_EQ(script_targets::ReadText(button->GetGameObject()), " Sell ");
    // No text at all is nullopt, which a caller can tell from a text that is empty.
    EXPECT_EQ(script_targets::ReadText(bare->GetGameObject()), std::nullopt);
    EXPECT_EQ(script_targets::ReadText(nullptr), std::nullopt);
}

// Lets a driver be built where no command asks for a screenshot.
class NullHost : public ScriptHost {
  public:
    bool SaveScreenshot(const std::string&) override { return false; }
};

TEST_F(ScriptTargets, DriverPlaysAFormThroughBindings) {
    auto* user = Place("User", root, {0, 0}, {100, 100}, {300, 60})->AddComponent<ui::InputField>();
    auto* result = Place("Result", root, {0, 0}, {100, 300}, {600, 60})->AddComponent<ui::Text>();
    ui::Button* login = MakeButton("Login", {1000, 500});
    // Builds the result from the field's text at the time of the click, so the expectation holds
    // only if typing came first.
    login->onClick.AddListener([&] { result->text = "hello " + user->GetText(); });
    Bindings::Bind("Form.Username", user);

    NullHost host;
    // One script reaches its targets in three ways: a bound name, a path from the canvas, and a
    // point on the screen. The second expect-text would pass on the old text alone, so it is the
    // click count that proves the tap.
    ScriptDriver driver(ParseScript("type Form.Username deniz\n"
                                    "click Canvas/Login\n"
                                    "expect-text Canvas/Result \"hello deniz\" 1\n"
                                    "tap 1000 940\n"
                                    "frames 1\n"
                                    "expect-text Canvas/Result \"hello deniz\" 1\n"),
                        host, "");
    // Added after the driver is built but before its first step, so both presses are counted:
    // commands run in Step, not on construction.
    int clicks = 0;
    login->onClick.AddListener([&] { ++clicks; });
    // A script that never finishes stops after 100 frames.
    for (int frame = 0; frame < 100 && !driver.Finished(); ++frame) {
        driver.Step();
        if (!driver.Finished()) Frame();
    }
    EXPECT_EQ(driver.ExitCode(), 0);
    EXPECT_EQ(clicks, 2) << "the script's click and its tap on the button";
    Bindings::Clear();
}

}  // namespace
}  // namespace spire::testing
