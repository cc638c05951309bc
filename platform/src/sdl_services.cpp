/*
 * Carries out the engine's screen and application requests on SDL: the canvas size goes on to the
 * frontend, the sleep timeout becomes a screen saver switch, and addresses go to the desktop's
 * opener. An address reaches SDL only after RefusalReason has returned an empty string for it.
 */
#include "platform/sdl_services.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "engine/core/debug.h"

namespace spire::platform {

void SdlScreenBackend::SetCanvasSize(int width, int height) {
    m_frontend.SetCanvasSize(width, height);
}

// SDL only knows on and off, so a timeout other than kNeverSleep hands the screen back to the
// system's own timing and the number of seconds goes unused.
void SdlScreenBackend::SetSleepTimeout(int seconds) {
    // Both are no-ops without a video subsystem (headless).
    if (seconds == Screen::kNeverSleep) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

std::string SdlApplicationBackend::RefusalReason(const std::string& url) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; a signed char would make them
    // negative, below 0x20.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return "the address contains white space or control characters";
    }
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "the address has no scheme";
    std::string scheme = url.substr(0, colon);
    bool wellFormed = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                      std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                          return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                      });
    if (!wellFormed) return "the address has no scheme";
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        return "scheme \"" + scheme + "\" is not http, https or mailto";
    }
    if (scheme != "mailto" && url.compare(colon, 3, "://") != 0) return "the address has no host";
    // Only a bare "mailto:" can end here, since http and https have just shown their slashes.
    if (colon + 1 == url.size()) return "the address is empty after its scheme";
    return {};
}

bool SdlApplicationBackend::OpenURL(const std::string& url) {
    std::string reason = RefusalReason(url);
    if (!reason.empty()) {
        Debug::LogWarning("OpenURL refused " + url + ": " + reason);
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        Debug::LogWarning("OpenURL " + url + " failed: " + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace spire::platform
