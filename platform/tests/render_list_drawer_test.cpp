// RenderListDrawer through the software screenshot path: draw, write a PNG, read it back and look
// at chosen pixels.
#include "platform/render_list_drawer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/frontend.h"
#include "test_support.h"

namespace spire::platform {
namespace {

using test::Describe;
using test::Near;
using test::PngPixels;
using test::Rgba;

constexpr int kClearR = 0x20, kClearG = 0x30, kClearB = 0x40;

class RenderListDrawerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::UseDummyDrivers();
        std::string error;
        HeadlessOptions options;
        options.screenshot = {400, 200};
        m_frontend = CreateHeadlessFrontend(options, error);
        ASSERT_TRUE(m_frontend) << error;
    }

    // Draws `list` at the screenshot size and reads it back.
    std::unique_ptr<PngPixels> Shoot(const RenderList& list, const std::string& name = "shot.png") {
        std::string path = m_dir.File(name);
        EXPECT_TRUE(m_frontend->SaveScreenshot(list, path));
        auto pixels = std::make_unique<PngPixels>(path);
        EXPECT_TRUE(pixels->Ok()) << path;
        return pixels;
    }

    static RenderList Canvas(int w, int h) {
        RenderList list;
        list.canvasWidth = w;
        list.canvasHeight = h;
        list.clearColor = Color::FromRgb(0x203040);
        return list;
    }

    test::TempDir m_dir;
    std::unique_ptr<Frontend> m_frontend;
};

TEST_F(RenderListDrawerTest, DrawsRectsImagesTextAndClips) {
    RenderList list = Canvas(400, 200);
    ImagePtr white = test::SolidImage(8, 8, 255, 255, 255);
    // Filled and outlined rectangles.
    list.commands.push_back(DrawRect{{10, 10, 60, 40}, Color(1, 0, 0)});
    list.commands.push_back(DrawRect{{100, 10, 60, 40}, Color(0, 1, 0), false, 0, 4});
    // A white image tinted blue, half filled from the left; a half-transparent one.
    DrawImage bar;
    bar.image = white;
    bar.dest = {200, 10, 80, 40};
    bar.tint = Color(0, 0, 1);
    bar.fillMethod = FillMethod::Horizontal;
    bar.fill = 0.5f;
    list.commands.push_back(bar);
    DrawImage glass;
    glass.image = white;
    glass.dest = {300, 10, 40, 40};
    glass.tint = Color(1, 1, 1, 0.5f);
    list.commands.push_back(glass);
    // 80x20 turned a quarter: upright 20x80 about (60, 110).
    list.commands.push_back(DrawRect{{20, 100, 80, 20}, Color(1, 1, 0), true, 90});
    // Black Turkish text on a white panel.
    list.commands.push_back(DrawRect{{120, 100, 120, 60}, Color::White()});
    DrawText text;
    text.text = "Işık";
    text.dest = {120, 100, 120, 60};
    text.fontSize = 32;
    text.color = Color::Black();
    list.commands.push_back(text);
    // Nested clips: magenta inside the outer one, cyan inside both.
    list.commands.push_back(ClipPush{{260, 100, 40, 40}});
    list.commands.push_back(DrawRect{{250, 90, 100, 100}, Color(1, 0, 1)});
    list.commands.push_back(ClipPush{{280, 120, 100, 100}});
    list.commands.push_back(DrawRect{{250, 90, 150, 110}, Color(0, 1, 1)});
    list.commands.push_back(ClipPop{});
    list.commands.push_back(ClipPop{});
    // After the pops nothing is clipped.
    list.commands.push_back(DrawRect{{350, 150, 40, 40}, Color(1, 0.5f, 0)});

    auto png = Shoot(list);
    ASSERT_EQ(png->Width(), 400);
    ASSERT_EQ(png->Height(), 200);
    struct Probe {
        const char* what;
        int x, y;
        int r, g, b;
    } probes[] = {
        {"background", 5, 5, kClearR, kClearG, kClearB},
        {"filled rect", 40, 30, 255, 0, 0},
        {"outline band", 102, 30, 0, 255, 0},
        {"outline inside", 130, 30, kClearR, kClearG, kClearB},
        {"filled half of the bar", 220, 30, 0, 0, 255},
        {"unfilled half of the bar", 260, 30, kClearR, kClearG, kClearB},
        {"half-transparent white", 320, 30, (kClearR + 255) / 2, (kClearG + 255) / 2,
         (kClearB + 255) / 2},
        {"rotated rect beyond its unrotated box", 60, 75, 255, 255, 0},
        {"unrotated box outside the rotated rect", 25, 110, kClearR, kClearG, kClearB},
        {"panel corner away from the text", 123, 103, 255, 255, 255},
        {"inside the outer clip", 270, 110, 255, 0, 255},
        {"inside both clips", 290, 130, 0, 255, 255},
        {"outside the clips, where the rects reached", 255, 95, kClearR, kClearG, kClearB},
        {"right of the outer clip", 320, 130, kClearR, kClearG, kClearB},
        {"after the pops", 370, 170, 255, 128, 0},
    };
    for (const Probe& p : probes) {
        Rgba c = png->At(p.x, p.y);
        EXPECT_TRUE(Near(c, p.r, p.g, p.b))
            << p.what << " at " << p.x << "," << p.y << " is " << Describe(c);
    }
    // The text left dark pixels in its rectangle, centred: none in the panel's outer columns.
    EXPECT_GT(png->CountDark(120, 100, 240, 160, 80), 100);
    EXPECT_EQ(png->CountDark(120, 100, 130, 160, 80), 0);
    EXPECT_EQ(png->CountDark(230, 100, 240, 160, 80), 0);
}

TEST_F(RenderListDrawerTest, LetterboxesAWiderOutput) {
    // A square canvas on a 2:1 screenshot: scale 1, black bars of 100 pixels either side, and a
    // rectangle larger than the canvas stays inside it.
    RenderList list = Canvas(200, 200);
    list.commands.push_back(DrawRect{{-50, -50, 300, 300}, Color::White()});
    auto png = Shoot(list);
    EXPECT_TRUE(Near(png->At(50, 100), 0, 0, 0)) << Describe(png->At(50, 100));
    EXPECT_TRUE(Near(png->At(350, 100), 0, 0, 0)) << Describe(png->At(350, 100));
    EXPECT_TRUE(Near(png->At(100, 100), 255, 255, 255)) << Describe(png->At(100, 100));
    EXPECT_TRUE(Near(png->At(299, 100), 255, 255, 255)) << Describe(png->At(299, 100));
}

TEST_F(RenderListDrawerTest, ScalesTheCanvasDownWithCrispText) {
    // An 800x400 canvas on the 400x200 screenshot: everything at half size.
    RenderList list = Canvas(800, 400);
    list.commands.push_back(DrawRect{{0, 0, 400, 400}, Color::White()});
    DrawText text;
    text.text = "İğş\nIşık";
    text.dest = {0, 0, 400, 400};
    text.fontSize = 64;
    text.anchor = TextAnchor::UpperLeft;
    list.commands.push_back(text);
    auto png = Shoot(list);
    EXPECT_TRUE(Near(png->At(150, 50), 255, 255, 255));
    EXPECT_TRUE(Near(png->At(250, 50), kClearR, kClearG, kClearB));
    // Two lines of dark glyphs in the top-left of the white half.
    EXPECT_GT(png->CountDark(0, 0, 200, 40, 80), 50);
    EXPECT_GT(png->CountDark(0, 40, 200, 80, 80), 50);
    EXPECT_EQ(png->CountDark(0, 100, 200, 200, 80), 0);
}

TEST_F(RenderListDrawerTest, RadialFillAndMirroring) {
    RenderList list = Canvas(400, 200);
    DrawImage dial;
    dial.image = test::SolidImage(4, 4, 255, 255, 255);
    dial.dest = {0, 0, 100, 100};
    dial.tint = Color(1, 0, 0);
    dial.fillMethod = FillMethod::Radial360;
    dial.fill = 0.25f;
    list.commands.push_back(dial);
    // Left texel red, right texel blue, mirrored: blue on the left.
    std::vector<uint8_t> twoTexels{255, 0, 0, 255, 0, 0, 255, 255};
    DrawImage mirrored;
    mirrored.image = std::make_shared<const Image>(2, 1, twoTexels, "two");
    mirrored.dest = {200, 0, 100, 100};
    mirrored.flipX = true;
    list.commands.push_back(mirrored);

    auto png = Shoot(list);
    EXPECT_TRUE(Near(png->At(75, 25), 255, 0, 0)) << Describe(png->At(75, 25));
    EXPECT_TRUE(Near(png->At(25, 25), kClearR, kClearG, kClearB)) << Describe(png->At(25, 25));
    EXPECT_TRUE(Near(png->At(75, 75), kClearR, kClearG, kClearB)) << Describe(png->At(75, 75));
    EXPECT_TRUE(Near(png->At(205, 50), 0, 0, 255, 40)) << Describe(png->At(205, 50));
    EXPECT_TRUE(Near(png->At(295, 50), 255, 0, 0, 40)) << Describe(png->At(295, 50));
}

TEST_F(RenderListDrawerTest, FreesTexturesOfDeadImagesAndUnusedTexts) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(surface);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer);
    {
        FontLibrary fonts;
        RenderListDrawer drawer(renderer, fonts);
        RenderList list = Canvas(100, 100);
        DrawImage image;
        image.image = test::SolidImage(2, 2, 1, 2, 3);
        image.dest = {0, 0, 10, 10};
        list.commands.push_back(image);
        list.commands.push_back(DrawText{"hello", {0, 0, 100, 100}, 20});
        drawer.Draw(list);
        EXPECT_EQ(drawer.Stats().imageTextures, 1u);
        EXPECT_EQ(drawer.Stats().textTextures, 1u);

        // The image dies with the list's command; its texture goes after the next frame.
        list.Clear();
        image.image.reset();
        drawer.Draw(list);
        EXPECT_EQ(drawer.Stats().imageTextures, 0u);
        // A text not drawn for a while goes too.
        for (int i = 0; i < 100; ++i) drawer.Draw(list);
        EXPECT_EQ(drawer.Stats().textTextures, 0u);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace spire::platform
