#pragma once
// The engine's Screen and Application backends on SDL. Install with spire::Screen::SetBackend and
// spire::Application::SetBackend; main thread only.
#include <string>

#include "engine/core/screen.h"
#include "platform/frontend.h"

namespace spire::platform {

// A resolution request sets the frontend's logical canvas size (the window keeps scaling it with
// its aspect). The sleep time-out can only be "never" (the screen saver is held off) or the
// system's own. `frontend` is not owned and must outlive the backend.
class SdlScreenBackend final : public ScreenBackend {
  public:
    explicit SdlScreenBackend(Frontend& frontend) : m_frontend(frontend) {}
    void SetCanvasSize(int width, int height) override;
    void SetSleepTimeout(int seconds) override;

  private:
    Frontend& m_frontend;
};

// Opens http, https and mailto addresses in the user's browser with SDL_OpenURL (no shell).
// Anything else is refused, with a logged line saying why.
class SdlApplicationBackend final : public ApplicationBackend {
  public:
    bool OpenURL(const std::string& url) override;

    // Empty when `url` may be opened, else why not ("scheme "file" is not http, https or mailto").
    static std::string RefusalReason(const std::string& url);
};

}  // namespace spire::platform
