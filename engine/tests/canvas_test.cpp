/*
 * Lays out small trees of UI objects and compares the rectangles with numbers worked out by hand,
 * in canvas units with y up and in screen pixels with y down. The numbers fit a screen of 2960 by
 * 1440, and most trees hang below the root canvas that the tests share through their fixture. A
 * rectangle follows from its parent's, so a wrong parent shows up in its children too. The tests
 * also check which canvases count as roots while objects move, and that screen scale and camera
 * enter only on the way to the screen.
 */
#include "engine/ui/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/camera.h"
#include "ui_fixture.h"

namespace spire::testing {
namespace {

// An empty result stops at the ASSERT before it is dereferenced. That leaves only this helper, so
// the calling test goes on with its next check, and the text in what tells which one failed. The
// tolerance takes up float rounding.
void ExpectRect(std::optional<Rect> actual, Rect expected, const std::string& what) {
    ASSERT_TRUE(actual) << what;
    EXPECT_NEAR(actual->x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual->y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual->w, expected.w, 1e-3) << what;
    EXPECT_NEAR(actual->h, expected.h, 1e-3) << what;
}

using Layout = UiTest;

// Size is the anchor span times the parent's size plus sizeDelta; the lower-left corner is the
// anchor point plus the position minus pivot times size. For the upper-right case x is 2960 - 10 -
// 100 = 2850 and y is 1440 - 10 - 50 = 1380. On the screen y is counted from the top to the upper
// edge: 1440 - 1380 - 50 = 10.
TEST_F(Layout, AnchorsPivotsAndStretchOnTheScreenCanvas) {
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, position, sizeDelta;
        Rect canvas;  // y up
        Rect screen;  // y down
    } cases[] = {
        {"centre point",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {200, 100},
         {1380, 670, 200, 100},
         {1380, 670, 200, 100}},
        {"lower-left point",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 20},
         {100, 50},
         {10, 20, 100, 50},
         {10, 1370, 100, 50}},
        {"upper-right point",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {100, 50},
         {2850, 1380, 100, 50},
         {2850, 10, 100, 50}},
        {"pivot off the anchor",
         {.5f, .5f},
         {.5f, .5f},
         {0, 1},
         {0, 0},
         {100, 50},
         {1480, 670, 100, 50},
         {1480, 720, 100, 50}},
        {"bottom strip",
         {0, 0},
         {1, 0},
         {.5f, 0},
         {0, 5},
         {-20, 80},
         {10, 5, 2940, 80},
         {10, 1355, 2940, 80}},
    };
    for (const Case& c : cases) {
        GameObject* object = GameObject::Create(c.name, root->GetTransform());
        auto* rt = ui::RectTransform::Of(object);
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.position;
        rt->sizeDelta = c.sizeDelta;
        // The bottom strip spans the full width, so its sizeDelta of -20 means 20 less than the
        // parent: 2960 - 20 = 2940. Centred on 1480 it starts at 1480 - 1470 = 10.
        ExpectRect(ui::RectTransform::CanvasRect(object), c.canvas, c.name);
        ExpectRect(ui::RectTransform::ScreenRect(object), c.screen, c.name);
    }

    GameObject* inset = GameObject::Create("inset", root->GetTransform());
    // The insets are added to the parent's corners, so the upper ones are negative to go inwards:
    // from 10 to 2930 is 2920 wide, from 20 to 1400 is 1380 high.
    ui::RectTransform::Of(inset)->SetStretch({10, 20}, {-30, -40});
    ExpectRect(ui::RectTransform::CanvasRect(inset), {10, 20, 2920, 1380}, "stretch with insets");
    // The canvas object itself covers the screen.
    ExpectRect(ui::RectTransform::ScreenRect(root), {0, 0, 2960, 1440}, "canvas");
}

TEST_F(Layout, NestedRectanglesScaleAndObjectsWithoutLayout) {
    GameObject* panel = Place("Panel", root, {.5f, .5f}, {0, 0}, {1000, 500});
    GameObject* body = GameObject::Create("Body", panel->GetTransform());
    ui::RectTransform::Of(body)->SetStretch({10, 10}, {-10, -10});
    // Sits in the body's lower-right corner: 990 + 980 - 100 = 1870, with the body's own y of 480.
    GameObject* corner = Place("Corner", body, {1, 0}, {0, 0}, {100, 50});
    GameObject* plain = GameObject::Create("Plain", corner->GetTransform());  // no RectTransform

    ExpectRect(ui::RectTransform::CanvasRect(panel), {980, 470, 1000, 500}, "panel");
    ExpectRect(ui::RectTransform::CanvasRect(body), {990, 480, 980, 480}, "body");
    ExpectRect(ui::RectTransform::CanvasRect(corner), {1870, 480, 100, 50}, "corner");
    ExpectRect(ui::RectTransform::CanvasRect(plain), {1870, 480, 100, 50}, "fills its parent");

    // A bar scaled in x shrinks towards its pivot (the left edge), children with it.
    GameObject* bar = Place("Bar", root, {0, 0}, {100, 100}, {400, 20});
    ui::RectTransform::Of(bar)->pivot = {0, .5f};
    // Moving the pivot to half the height would lower the bar by 10, so the position goes up from
    // 100 to 110 to keep its lower edge at 100.
    ui::RectTransform::Of(bar)->anchoredPosition = {100, 110};
    GameObject* fill = GameObject::Create("Fill", bar->GetTransform());
    // The width becomes 400 * 0.25 = 100 while x stays 100, as the pivot lies on the left edge.
    // Fill has no layout of its own, so it takes the bar's rectangle, scale included.
    bar->GetTransform()->SetLocalScale({0.25f, 1, 1});
    ExpectRect(ui::RectTransform::CanvasRect(bar), {100, 100, 100, 20}, "scaled bar");
    ExpectRect(ui::RectTransform::CanvasRect(fill), {100, 100, 100, 20}, "child of the scaled bar");

    // A canvas inside a canvas is laid out and drawn as part of the outer one.
    GameObject* inner = Place("Inner", panel, {0, 0}, {0, 0}, {200, 100});
    inner->AddComponent<ui::Canvas>();
    GameObject* innerChild = GameObject::Create("Child", inner->GetTransform());
    ExpectRect(ui::RectTransform::CanvasRect(innerChild), {980, 470, 200, 100}, "nested canvas");
    EXPECT_EQ(ui::Canvas::RootOf(innerChild), canvas);
    // The inner canvas is not listed, since it has another canvas above it.
    EXPECT_EQ(ui::Canvas::Roots(), std::vector<ui::Canvas*>{canvas});

    GameObject* loose = GameObject::Create("Loose");
    EXPECT_FALSE(ui::RectTransform::CanvasRect(loose)) << "not under a canvas";
    EXPECT_EQ(ui::Canvas::RootOf(fill), canvas);
}

// The UI scale: a screen-space canvas shrinks in units as its units grow in pixels, so a centred
// panel keeps its centre and grows, a stretched one still covers the screen, and the pointer
// finds a button where it is drawn.
TEST_F(Layout, ScreenScaleGrowsPanelsAboutTheirAnchors) {
    // The scale is set by a static function, not on a canvas of this test, so the destructor puts
    // it back to 1 however the body is left.
    struct ScaleGuard {
        ~ScaleGuard() { ui::Canvas::SetScreenScale(1); }
    } guard;
    GameObject* panel = Place("Panel", root, {.5f, .5f}, {0, 0}, {1000, 500});
    GameObject* cover = GameObject::Create("Cover", root->GetTransform());
    ui::RectTransform::Of(cover)->SetStretch();
    GameObject* corner = Place("Corner", root, {0, 1}, {0, 0}, {100, 50});
    struct Case {
        float scale, applied;
        Rect panel, corner;  // screen rectangles, y down
    } cases[] = {
        {1, 1, {980, 470, 1000, 500}, {0, 0, 100, 50}},
        {2, 2, {480, 220, 2000, 1000}, {0, 0, 200, 100}},
        {0.5f, 0.5f, {1230, 595, 500, 250}, {0, 0, 50, 25}},
        {10, 4, {-520, -280, 4000, 2000}, {0, 0, 400, 200}},
        {std::nanf(""), 1, {980, 470, 1000, 500}, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        ui::Canvas::SetScreenScale(c.scale);
        const std::string what = "scale " + std::to_string(c.scale);
        // Requests are limited before use: 10 becomes 4, and NaN counts as 1.
        EXPECT_FLOAT_EQ(ui::Canvas::ScreenScale(), c.applied) << what;
        // At scale 2 the canvas measures 1480 by 720 units, so the panel's left edge is 740 - 500
        // = 240 units, or 480 pixels. At scale 4 it is 370 - 500 = -130 units, or -520 pixels: a
        // panel larger than the canvas hangs over its edges instead of being shrunk.
        ExpectRect(ui::RectTransform::ScreenRect(panel), c.panel, what + " panel");
        ExpectRect(ui::RectTransform::ScreenRect(cover), {0, 0, 2960, 1440}, what + " cover");
        ExpectRect(ui::RectTransform::ScreenRect(corner), c.corner, what + " corner");
    }

    ui::Canvas::SetScreenScale(2);
    int clicks = 0;
    ui::Button* button = MakeButton("Button", {740, 360}, {100, 100});  // the canvas's centre
    button->onClick.AddListener([&] { ++clicks; });
    Frame();
    Tap({1480, 720});  // the screen's centre, in canvas pixels
    EXPECT_EQ(clicks, 1) << "the pointer hits the scaled button where it is drawn";
}

TEST_F(Layout, WorldCanvasFollowsItsOwner) {
    GameObject* cameraObject = GameObject::Create("MainCamera");
    cameraObject->SetTag("MainCamera");
    // The orthographic size is half the visible height, so 1440 pixels cover 10 units.
    cameraObject->AddComponent<Camera>()->orthographicSize = 5;  // 144 pixels per unit

    GameObject* player = GameObject::Create("Player");
    GameObject* overhead = GameObject::Create("Canvas", player->GetTransform());
    auto* world = overhead->AddComponent<ui::Canvas>();
    world->renderMode = ui::RenderMode::WorldSpace;
    world->size = {200, 50};
    world->worldScale = 0.01f;  // 2 x 0.5 world units
    overhead->GetTransform()->SetLocalPosition({0, 1, 0});
    GameObject* name = GameObject::Create("NameText", overhead->GetTransform());
    GameObject* tag = Place("Tag", overhead, {0, 0}, {0, 0}, {100, 50});

    player->GetTransform()->SetPosition({2, 0, 0});
    // Centre at world (2, 1): pixel (1480 + 288, 720 - 144).
    ExpectRect(ui::RectTransform::ScreenRect(name), {1624, 540, 288, 72}, "name");
    ExpectRect(ui::RectTransform::ScreenRect(tag), {1624, 540, 144, 72}, "left half");
    // Canvas units start at the canvas's own lower-left corner, so neither the owner's position
    // nor worldScale enters.
    ExpectRect(ui::RectTransform::CanvasRect(tag), {0, 0, 100, 50}, "canvas units");

    player->GetTransform()->SetPosition({3, 0, 0});
    // The owner's scale also stretches the canvas's local offset, so it sits 2 units above the
    // owner instead of 1.
    player->GetTransform()->SetLocalScale({2, 2, 1});
    // Centre at world (3, 2), pixel (1912, 432); twice the size.
    ExpectRect(ui::RectTransform::ScreenRect(name), {1624, 360, 576, 144},
               "moved and scaled with the owner");

    cameraObject->SetActive(false);
    EXPECT_FALSE(ui::RectTransform::ScreenRect(name)) << "no camera, no place on the screen";
}

TEST_F(Layout, RootsFollowReparentingAndCanvasesAddedOrDestroyed) {
    using Canvases = std::vector<ui::Canvas*>;
    GameObject* bars = GameObject::Create("Bars");
    auto* overhead = bars->AddComponent<ui::Canvas>();
    GameObject* label = GameObject::Create("Label", bars->GetTransform());
    auto* nested = label->AddComponent<ui::Canvas>();
    EXPECT_EQ(ui::Canvas::Roots(), (Canvases{canvas, overhead}));

    bars->GetTransform()->SetParent(root->GetTransform());
    EXPECT_EQ(ui::Canvas::Roots(), (Canvases{canvas})) << "moved under the screen canvas";
    EXPECT_EQ(ui::Canvas::RootOf(label), canvas);
    // With no parent the label's canvas has none above it and becomes a root, while the one on
    // Bars stays nested.
    label->GetTransform()->SetParent(nullptr);
    EXPECT_EQ(ui::Canvas::Roots(), (Canvases{canvas, nested})) << "taken out again";
    label->GetTransform()->SetParent(bars->GetTransform());

    // A canvas added above a root makes it a nested one; taken off, the one below is a root.
    GameObject* holder = GameObject::Create("Holder");
    // Holder has no canvas yet, so the one on Bars is the topmost on its path and counts as a root
    // again.
    bars->GetTransform()->SetParent(holder->GetTransform());
    EXPECT_EQ(ui::Canvas::Roots(), (Canvases{canvas, overhead}));
    auto* outer = holder->AddComponent<ui::Canvas>();
    EXPECT_EQ(ui::Canvas::Roots(), (Canvases{canvas, outer}));
    EXPECT_EQ(ui::Canvas::RootOf(label), outer);
    // These are components, so only the canvases go; Bars and Label stay, and the label's canvas
    // is left as the topmost one after the frame.
    GameObject::Destroy(overhead);
    GameObject::Destroy(outer);
    Frame();
    EXPECT_EQ(ui::Canvas::Roots(), (Canvases{canvas, nested}));
    GameObject::Destroy(holder);
    Frame();
    EXPECT_EQ(ui::Canvas::Roots(), (Canvases{canvas})) << "gone with its object";
}

}  // namespace
}  // namespace spire::testing
