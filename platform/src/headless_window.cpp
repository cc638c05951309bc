// The headless frontend: no window and no display needed. Present does nothing; screenshots go
// through the software renderer. Pointer and keys come from the scripted driver, not from here.
#include <SDL.h>

#include <memory>
#include <string>

#include "engine/core/debug.h"
#include "platform/font_library.h"
#include "platform/frontend.h"
#include "sdl_context.h"
#include "software_screenshot.h"

namespace spire::platform {

namespace {

class HeadlessFrontend final : public Frontend {
  public:
    explicit HeadlessFrontend(const HeadlessOptions& options)
        : m_options(options),
          m_sdl(SDL_INIT_EVENTS),  // events only: the quit request on SIGINT/SIGTERM
          m_fonts(FontOptions{options.fontDir}),
          m_start(SDL_GetPerformanceCounter()) {}

    bool Ok(std::string& error) const {
        if (!m_sdl.Ok()) error = m_sdl.Error();
        return m_sdl.Ok();
    }

    bool PumpEvents() override {
        bool running = true;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
        }
        return running;
    }

    void Present(const RenderList&) override {}

    bool SaveScreenshot(const RenderList& list, const std::string& pngPath) override {
        std::string error;
        bool ok = detail::SaveSoftwareScreenshot(
            list, m_options.screenshot.width, m_options.screenshot.height, m_fonts, pngPath, error);
        if (!ok) Debug::LogError("screenshot failed: " + error);
        return ok;
    }

    TextMeasurer& Measurer() override { return m_fonts; }

    double NowSeconds() override {
        return static_cast<double>(SDL_GetPerformanceCounter() - m_start) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

    void SetCanvasSize(int width, int height) override {
        m_options.canvasWidth = width;
        m_options.canvasHeight = height;
    }

    void SetFullScreen(bool on) override { m_fullScreen = on; }
    bool FullScreen() const override { return m_fullScreen; }
    void SetVsync(bool on) override { m_vsync = on; }
    bool Vsync() const override { return m_vsync; }
    bool HasFocus() const override { return true; }

  private:
    HeadlessOptions m_options;
    bool m_fullScreen = false;
    bool m_vsync = false;
    detail::SdlContext m_sdl;
    FontLibrary m_fonts;
    Uint64 m_start;
};

}  // namespace

std::unique_ptr<Frontend> CreateHeadlessFrontend(const HeadlessOptions& options,
                                                 std::string& error) {
    // Nothing here opens a window, but a library asking for video must not reach for a display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    auto frontend = std::make_unique<HeadlessFrontend>(options);
    if (!frontend->Ok(error)) return nullptr;
    return frontend;
}

}  // namespace spire::platform
