/*
 * Checks the step that turns the scene into a flat list of draw commands. Each test builds
 * objects, calls BuildRenderList and reads the commands by index, since their order is the order
 * of drawing. Positions in the scene grow upwards while the rectangles in the list grow downwards
 * from the top left, so expected values flip y. The fixture adds a camera with a round scale to
 * the canvas and root that UiTest supplies. The last test covers text measuring, which the input
 * field relies on to place its caret.
 */
#include "engine/render/render_pass.h"

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/event_system.h"
#include "ui_fixture.h"

namespace spire::testing {
namespace {

// At 100 pixels per world unit the default image is 1 by 0.5 units, which the fixture's camera
// shows as 144 by 72 canvas pixels.
SpritePtr TestSprite(int w = 100, int h = 50) {
    auto image = std::make_shared<const spire::Image>(
        w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255), "test");
    return Sprite::Whole(image, 100);
}

void ExpectRect(const Rect& actual, Rect expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-3) << what;
    EXPECT_NEAR(actual.h, expected.h, 1e-3) << what;
}

class RenderPass : public UiTest {
  protected:
    Camera* camera = nullptr;
    RenderList list;

    void SetUp() override {
        // The base fixture has to be set up first, as the tests place their interface under its
        // canvas and root.
        UiTest::SetUp();
        GameObject* object = GameObject::Create("MainCamera");
        object->SetTag("MainCamera");
        camera = object->AddComponent<Camera>();
        camera->orthographicSize = 5;  // 144 canvas pixels per world unit, origin at (1480, 720)
        camera->backgroundColor = Color::FromRgb(0x102030);
    }
    SpriteRenderer* SpriteAt(const std::string& name, Vector3 position, int order = 0) {
        GameObject* object = GameObject::Create(name);
        object->GetTransform()->SetPosition(position);
        auto* renderer = object->AddComponent<SpriteRenderer>(TestSprite());
        renderer->sortingOrder = order;
        return renderer;
    }
};

TEST_F(RenderPass, SpritePlacementFollowsPivotRotationFlipAndScale) {
    // The rectangle is the unrotated one, laid around the sprite's final middle. With a centred
    // pivot it starts at 1480 - 72 = 1408 and 720 - 36 = 684. With the pivot at the feet, the
    // middle is 36 above the position; a quarter turn swings it 36 to the left, to x 1444, so the
    // rectangle starts at 1372. Flipping happens about the pivot: a left pivot puts the sprite
    // wholly to the left, from 1480 - 144 = 1336. A negative y scale comes out as a half turn plus
    // a mirror.
    struct Case {
        const char* name;
        Vector2 pivot;
        float rotation;
        bool flipX;
        Vector3 scale;
        Rect dest;
        float degrees;
        bool mirrored;
    } cases[] = {
        {"centre", {.5f, .5f}, 0, false, {1, 1, 1}, {1408, 684, 144, 72}, 0, false},
        {"feet on the position", {.5f, 0}, 0, false, {1, 1, 1}, {1408, 648, 144, 72}, 0, false},
        {"feet, quarter turn", {.5f, 0}, 90, false, {1, 1, 1}, {1372, 684, 144, 72}, 90, false},
        {"left pivot, flipped", {0, .5f}, 0, true, {1, 1, 1}, {1336, 684, 144, 72}, 0, true},
        {"negative y scale", {.5f, .5f}, 0, false, {2, -1, 1}, {1336, 684, 288, 72}, 180, true},
    };
    for (const Case& c : cases) {
        GameObject* object = GameObject::Create(c.name);
        // Copied into a Sprite of its own, so that the pivot can be set for this case alone.
        auto sprite = std::make_shared<Sprite>(*TestSprite());
        sprite->pivotX = c.pivot.x;
        sprite->pivotY = c.pivot.y;
        auto* renderer = object->AddComponent<SpriteRenderer>(sprite);
        renderer->flipX = c.flipX;
        object->GetTransform()->SetRotation(c.rotation);
        object->GetTransform()->SetLocalScale(c.scale);
        BuildRenderList(list);
        ASSERT_EQ(list.commands.size(), 1u) << c.name;
        const auto& image = std::get<DrawImage>(list.commands[0]);
        ExpectRect(image.dest, c.dest, c.name);
        EXPECT_FLOAT_EQ(image.rotationDegrees, c.degrees) << c.name;
        EXPECT_EQ(image.flipX, c.mirrored) << c.name;
        // The object has to be gone before the next case, which expects exactly one command.
        GameObject::Destroy(object);
        Frame();
    }

    // Nothing to draw: no sprite, or fully transparent.
    SpriteRenderer* empty = SpriteAt("empty", {});
    empty->sprite = nullptr;
    SpriteAt("clear", {})->color = Color::Clear();
    BuildRenderList(list);
    EXPECT_TRUE(list.commands.empty());
}

TEST_F(RenderPass, WorldThenWorldCanvasesThenScreenCanvasesInOrder) {
    // World: a higher sorting order draws last; among equals the higher object goes behind.
    SpriteAt("Front", {5, 5, 0}, 1);
    SpriteAt("Near", {0, -1, 0});
    SpriteAt("Far", {0, 2, 0});
    SpriteAt("Hidden", {0, 0, 0})->GetGameObject()->SetActive(false);
    GameObject* player = GameObject::Create("Player");
    player->GetTransform()->SetPosition({1, 0, 0});
    GameObject* overhead = GameObject::Create("Canvas", player->GetTransform());
    overhead->GetTransform()->SetLocalPosition({0, 0.5f, 0});
    auto* world = overhead->AddComponent<ui::Canvas>();
    world->renderMode = ui::RenderMode::WorldSpace;
    // A world canvas counts 100 of its units to one world unit, so 200 by 50 becomes 2 by 0.5
    // units, or 288 by 72 canvas pixels. The text fills it, and its font size grows by the same
    // 1.44.
    world->size = {200, 50};
    auto* name =
        GameObject::Create("NameText", overhead->GetTransform())->AddComponent<ui::Text>("deniz");
    name->fontSize = 20;

    // Screen: the canvas with the higher sorting order (this fixture's, made first) is on top.
    canvas->sortingOrder = 1;
    GameObject* backRoot = GameObject::Create("Back");
    backRoot->AddComponent<ui::Canvas>();
    GameObject* backdrop = GameObject::Create("Backdrop", backRoot->GetTransform());
    backdrop->AddComponent<ui::Image>()->color = Color::FromRgb(0xff0000);

    // Anchored to the top left corner with y pointing up, so an offset of -20 ends up 20 below the
    // top edge.
    GameObject* panel = Place("Panel", root, {0, 1}, {20, -20}, {400, 200});
    panel->AddComponent<ui::Image>()->sprite = TestSprite();
    auto* level =
        GameObject::Create("Level", panel->GetTransform())->AddComponent<ui::Text>("Lv.12");
    level->alignment = TextAnchor::UpperLeft;
    level->bold = true;
    // Anchored to the bottom left of the panel, which spans y 20 to 220, so the bar's top is at
    // 200. A quarter of its width of 400 leaves 100.
    auto* bar = Place("HealthBar", panel, {0, 0}, {0, 0}, {400, 20})->AddComponent<ui::Image>();
    bar->fillMethod = FillMethod::Horizontal;
    bar->fillAmount = 0.25f;
    // An inactive object and, below, a disabled component: neither adds a command.
    Place("Closed", panel, {0, 0}, {0, 0}, {10, 10})
        ->AddComponent<ui::Image>()
        ->GetGameObject()
        ->SetActive(false);
    Place("Off", panel, {0, 0}, {0, 0}, {10, 10})->AddComponent<ui::Image>()->SetEnabled(false);

    BuildRenderList(list);
    EXPECT_EQ(list.clearColor, Color::FromRgb(0x102030));
    EXPECT_EQ(list.canvasWidth, 2960);
    // Four from the world and four from the screen canvases. The text over the player falls
    // between Far and Near because its canvas, at height 0.5, is sorted along with the sprites.
    ASSERT_EQ(list.commands.size(), 8u);

    // Two units up from the origin: 720 - 288, less half the height of 72, gives 396.
    ExpectRect(std::get<DrawImage>(list.commands[0]).dest, {1408, 396, 144, 72}, "Far");
    const auto& overheadText = std::get<DrawText>(list.commands[1]);
    EXPECT_EQ(overheadText.text, "deniz");
    ExpectRect(overheadText.dest, {1480 + 144 - 144, 720 - 72 - 36, 288, 72}, "overhead name");
    EXPECT_NEAR(overheadText.fontSize, 20 * 1.44f, 1e-3);
    ExpectRect(std::get<DrawImage>(list.commands[2]).dest, {1408, 828, 144, 72}, "Near");
    // Five units up puts its middle on the top edge, so y is negative; a sprite that is partly
    // outside is still listed.
    ExpectRect(std::get<DrawImage>(list.commands[3]).dest, {1480 + 720 - 72, -36, 144, 72},
               "Front");

    // An image component without a sprite becomes a plain rectangle, one with a sprite becomes a
    // DrawImage.
    const auto& back = std::get<DrawRect>(list.commands[4]);
    ExpectRect(back.dest, {0, 0, 2960, 1440}, "backdrop");
    EXPECT_EQ(back.color, Color::FromRgb(0xff0000));
    ExpectRect(std::get<DrawImage>(list.commands[5]).dest, {20, 20, 400, 200}, "panel");
    const auto& levelText = std::get<DrawText>(list.commands[6]);
    EXPECT_EQ(levelText.text, "Lv.12");
    EXPECT_EQ(levelText.anchor, TextAnchor::UpperLeft);
    EXPECT_TRUE(levelText.bold);
    ExpectRect(levelText.dest, {20, 20, 400, 200}, "label fills the panel");
    ExpectRect(std::get<DrawRect>(list.commands[7]).dest, {20, 200, 100, 20},
               "a quarter of the bar");

    // Without a camera the world is not drawn; the screen canvases still are.
    camera->GetGameObject()->SetActive(false);
    BuildRenderList(list);
    EXPECT_EQ(list.clearColor, RenderList{}.clearColor);
    // Building replaces what the list held before, so only the backdrop, panel, label and bar
    // remain.
    EXPECT_EQ(list.commands.size(), 4u);
}

TEST_F(RenderPass, ImageFillAndDisabledButtonsDim) {
    auto* image = Place("Cooldown", root, {0, 0}, {0, 0}, {100, 100})->AddComponent<ui::Image>();
    image->sprite = TestSprite();
    image->fillMethod = FillMethod::Radial360;
    // Amounts above 1 are held at 1. Zero, negative amounts and NAN add no command at all, rather
    // than an image with an empty fill.
    struct Case {
        float amount;
        size_t commands;
        float drawn;
    } cases[] = {{0.5f, 1, 0.5f}, {2, 1, 1}, {0, 0, 0}, {-1, 0, 0}, {NAN, 0, 0}};
    for (const Case& c : cases) {
        image->fillAmount = c.amount;
        BuildRenderList(list);
        ASSERT_EQ(list.commands.size(), c.commands) << c.amount;
        if (c.commands) {
            EXPECT_FLOAT_EQ(std::get<DrawImage>(list.commands[0]).fill, c.drawn);
        }
    }

    // The cooldown image was left at NAN by the last case and adds nothing, so the commands from
    // here on are the button, its face and the label, in that order.
    ui::Button* button = MakeButton("Buy", {500, 500});
    GameObject::Create("Face", button->GetTransform())->AddComponent<ui::Image>();
    GameObject* label = Place("Label", root, {0, 0}, {0, 0}, {10, 10});
    label->AddComponent<ui::Image>();
    button->interactable = false;
    BuildRenderList(list);
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_LT(std::get<DrawRect>(list.commands[0]).color.a, 1)
        << "a button that cannot be pressed shows it";
    EXPECT_LT(std::get<DrawRect>(list.commands[1]).color.a, 1) << "on its face too";
    EXPECT_EQ(std::get<DrawRect>(list.commands[2]).color, Color::White()) << "outside the button";

    // A button on the face shows its own state, and passes it on once it is switched off.
    ui::Button* inner = MakeButton("Inner", {0, 0}, {50, 50}, button->GetGameObject());
    BuildRenderList(list);
    ASSERT_EQ(list.commands.size(), 4u);
    EXPECT_EQ(std::get<DrawRect>(list.commands[2]).color, Color::White()) << "its own state";
    // Only the button component is switched off; its image is still drawn, so the count stays at
    // 4.
    inner->SetEnabled(false);
    BuildRenderList(list);
    ASSERT_EQ(list.commands.size(), 4u);
    EXPECT_LT(std::get<DrawRect>(list.commands[2]).color.a, 1) << "the outer button's state";
}

TEST_F(RenderPass, InputFieldDrawsClippedTextOrPlaceholder) {
    camera->GetGameObject()->SetActive(false);
    auto* field =
        Place("Password", root, {0, 0}, {100, 100}, {400, 80})->AddComponent<ui::InputField>();
    field->placeholder = "Password";
    field->padding = 10;
    // The field's top edge is at 1440 - 100 - 80 = 1260; the padding of 10 then shrinks it on each
    // side.
    const Rect inner{110, 1270, 380, 60};

    BuildRenderList(list);
    ASSERT_EQ(list.commands.size(), 3u);
    ExpectRect(std::get<ClipPush>(list.commands[0]).rect, inner, "clip");
    EXPECT_EQ(std::get<DrawText>(list.commands[1]).text, "Password");
    EXPECT_EQ(std::get<DrawText>(list.commands[1]).color, field->placeholderColor);
    EXPECT_TRUE(std::holds_alternative<ClipPop>(list.commands[2]));

    field->contentType = ui::ContentType::Password;
    field->SetText("gizli");
    ui::EventSystem::Current()->SetFocus(field);
    BuildRenderList(list);  // time 0: the caret shows
    ASSERT_EQ(list.commands.size(), 4u);
    // This reference and the caret below point into the list, so they must not be used after the
    // next BuildRenderList.
    const auto& shown = std::get<DrawText>(list.commands[1]);
    EXPECT_EQ(shown.text, "*****");
    EXPECT_EQ(shown.anchor, TextAnchor::MiddleLeft);
    const auto& caret = std::get<DrawRect>(list.commands[2]);
    // Without a backend a character is 0.55 of the font size wide: five at size 32 take 88, which
    // puts the caret at 198.
    EXPECT_NEAR(caret.dest.x, inner.x + MeasureText("*****", 32).x, 1e-3) << "after the text";

    // Forty characters take 704 against the 380 available. Anchoring to the right lets the clip
    // cut off the start instead of the end.
    field->SetText(std::string(40, 'x'));  // wider than the field: its end shows
    BuildRenderList(list);
    EXPECT_EQ(std::get<DrawText>(list.commands[1]).anchor, TextAnchor::MiddleRight);
}

TEST_F(RenderPass, TextMeasuringUsesTheBackendWhenInstalled) {
    // The widest line has 3 characters, 3 * 0.55 * 20 = 33, and two lines of 20 make the height.
    EXPECT_EQ(MeasureText("abc\nde", 20), (Vector2{33, 40}));
    EXPECT_EQ(MeasureText("ığ", 10), (Vector2{11, 10})) << "characters, not bytes";

    struct Fixed : TextMeasurer {
        Vector2 Measure(const std::string& text, float fontSize, bool bold) override {
            return {static_cast<float>(text.size()) * (bold ? 2.f : 1.f), fontSize};
        }
    } fixed;
    SetTextMeasurer(&fixed);
    EXPECT_EQ(MeasureText("abcd", 30, true), (Vector2{8, 30}));
    // The measurer is a local object, so it has to be taken out before the test returns, or later
    // measuring would use a dead pointer.
    SetTextMeasurer(nullptr);
    EXPECT_EQ(MeasureText("abcd", 10), (Vector2{22, 10}));
}

}  // namespace
}  // namespace spire::testing
