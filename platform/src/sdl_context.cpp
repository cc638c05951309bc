#include "sdl_context.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace spire::platform::detail {

namespace {
// SDL and SDL_ttf count their own initialisations; SDL_image and SDL_Quit need a count of ours.
int g_holders = 0;
}  // namespace

SdlContext::SdlContext(uint32_t sdlFlags) : m_flags(sdlFlags) {
    // SDL_Init(0) still sets up the parts every holder relies on (timers, hints, logging).
    if (SDL_InitSubSystem(sdlFlags) != 0) {
        m_error = std::string("SDL_Init: ") + SDL_GetError();
        return;
    }
    m_sdl = true;
    if (TTF_Init() != 0) {
        m_error = std::string("TTF_Init: ") + TTF_GetError();
        return;
    }
    m_ttf = true;
    if (g_holders++ == 0) {
        // IMG_SavePNG works without libpng (built-in encoder), so a failure here is not fatal.
        IMG_Init(IMG_INIT_PNG);
    }
    m_ok = true;
}

SdlContext::~SdlContext() {
    bool last = m_ok && --g_holders == 0;
    if (last) IMG_Quit();
    if (m_ttf) TTF_Quit();
    if (m_sdl) SDL_QuitSubSystem(m_flags);
    // The last holder shuts SDL down completely (frees hints and thread-local state).
    if (last) SDL_Quit();
}

}  // namespace spire::platform::detail
