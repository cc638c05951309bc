/*
 * Takes the front end that has no window through event pumping, presenting, screenshots, its clock
 * and text measuring. The fixture gives each test a new front end and a temporary folder. A saved
 * picture is read back from disk, so its size and pixels are checked as well as the return value.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/frontend.h"
#include "test_support.h"

namespace spire::platform {
namespace {

class HeadlessFrontendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::UseDummyDrivers();  // no DISPLAY either
        std::string error;
        m_frontend = CreateHeadlessFrontend({}, error);
        ASSERT_TRUE(m_frontend) << error;
    }
    std::unique_ptr<Frontend> m_frontend;
    test::TempDir m_dir;
};

TEST_F(HeadlessFrontendTest, RunsUntilAskedToQuit) {
    EXPECT_TRUE(m_frontend->PumpEvents());
    RenderList list;
    m_frontend->Present(list);  // nothing to see, nothing to fail
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(m_frontend->PumpEvents());
}

TEST_F(HeadlessFrontendTest, SavesScreenshotsAtTheConfiguredSize) {
    RenderList list;  // the default 2960x1440 canvas
    // Neither folder has been made here, so saving has to create both.
    std::string path = m_dir.File("nested/folder/shot.png");
    ASSERT_TRUE(m_frontend->SaveScreenshot(list, path));
    test::PngPixels png(path);
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.Width(), 1480);
    EXPECT_EQ(png.Height(), 720);
    // 2960x1440 halves exactly to 1480x720, so there are no bars and this pixel shows the default
    // clear colour.
    EXPECT_TRUE(test::Near(png.At(700, 300), 0x20, 0x30, 0x40));
}

TEST_F(HeadlessFrontendTest, ReportsScreenshotFailure) {
    std::filesystem::path blocker = m_dir.File("file");
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    // A folder cannot be made under a file.
    EXPECT_FALSE(m_frontend->SaveScreenshot(RenderList{}, (blocker / "shot.png").string()));
}

TEST_F(HeadlessFrontendTest, ClockMovesForward) {
    double a = m_frontend->NowSeconds();
    double b = a;
    // Reads until the value changes, so a coarse clock passes too; the limit of a million reads
    // keeps a stopped clock from hanging the test.
    for (int i = 0; i < 1000000 && b == a; ++i) b = m_frontend->NowSeconds();
    EXPECT_GE(a, 0);
    EXPECT_GT(b, a);
}

TEST_F(HeadlessFrontendTest, MeasuresText) {
    EXPECT_GT(m_frontend->Measurer().Measure("abc", 20, false).x, 0);
}

}  // namespace
}  // namespace spire::platform
