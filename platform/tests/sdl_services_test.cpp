#include "platform/sdl_services.h"

#include <gtest/gtest.h>

namespace spire::platform {
namespace {

TEST(SdlApplicationBackend, OpensOnlyWebAndMailAddresses) {
    // Schemes match in either case. Web addresses need "//" after the colon, mailto does not, and
    // a space or line break refuses an otherwise good address.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.org/privacy", true},
        {"HTTP://example.org", true},
        {"mailto:support@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"steam://run/1", false},
        {"example.org", false},
        {"", false},
        {"https:", false},
        {"http:example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n", false},
        {"-x:foo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(SdlApplicationBackend::RefusalReason(c.url).empty(), c.allowed);
    }
    // Refused addresses never reach SDL_OpenURL, so this test opens nothing.
    SdlApplicationBackend backend;
    EXPECT_FALSE(backend.OpenURL("file:///etc/passwd"));
    EXPECT_NE(SdlApplicationBackend::RefusalReason("ftp://x").find("ftp"), std::string::npos);
}

class RecordingFrontend final : public Frontend {
  public:
    bool PumpEvents() override { return true; }
    void Present(const RenderList&) override {}
    bool SaveScreenshot(const RenderList&, const std::string&) override { return false; }
    // There is no measurer to return a reference to, so an unexpected call ends the test program.
    TextMeasurer& Measurer() override { std::abort(); }
    double NowSeconds() override { return 0; }
    void SetCanvasSize(int width, int height) override {
        // The parameters hide the members of the same name; without "this->" each would be
        // assigned to itself.
        this->width = width;
        this->height = height;
    }
    void SetFullScreen(bool) override {}
    bool FullScreen() const override { return false; }
    void SetVsync(bool) override {}
    bool Vsync() const override { return false; }
    bool HasFocus() const override { return true; }
    int width = 0, height = 0;
};

TEST(SdlScreenBackend, ResolutionRequestSetsTheCanvas) {
    // Declared before the backend, which keeps using it, so it is destroyed after it.
    RecordingFrontend frontend;
    SdlScreenBackend screen(frontend);
    screen.SetCanvasSize(1920, 1080);
    EXPECT_EQ(frontend.width, 1920);
    EXPECT_EQ(frontend.height, 1080);
    screen.SetSleepTimeout(Screen::kNeverSleep);  // no video subsystem: a harmless no-op
    screen.SetSleepTimeout(30);
}

}  // namespace
}  // namespace spire::platform
