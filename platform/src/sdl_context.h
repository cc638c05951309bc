#pragma once
// Reference-counted start-up of SDL, SDL_ttf and SDL_image, so a window frontend, a headless
// frontend, an audio device and the tests can each hold what they need and the last holder shuts
// the libraries down. Main thread only.
#include <cstdint>
#include <string>

namespace spire::platform::detail {

class SdlContext {
  public:
    // Initialises the SDL subsystems in `sdlFlags` (SDL_INIT_*), plus SDL_ttf and SDL_image (PNG).
    // `Ok()` tells whether it worked; `Error()` says why not.
    explicit SdlContext(uint32_t sdlFlags);
    ~SdlContext();
    SdlContext(const SdlContext&) = delete;
    SdlContext& operator=(const SdlContext&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

  private:
    uint32_t m_flags = 0;
    bool m_sdl = false;
    bool m_ttf = false;
    bool m_ok = false;
    std::string m_error;
};

}  // namespace spire::platform::detail
