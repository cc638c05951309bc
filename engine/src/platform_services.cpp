// The static facades behind which the backend installs its screen, application and audio
// services. Without a backend they keep their state and do nothing visible.
#include <atomic>

#include "engine/audio.h"
#include "engine/debug.h"
#include "engine/screen.h"

namespace spire {
namespace {
// Nothing here owns these three objects, so an installed one must stay alive until its setter
// replaces or clears the pointer.
ScreenBackend* g_screen = nullptr;
ApplicationBackend* g_application = nullptr;
AudioDevice* g_audio = nullptr;
int g_width = 2960;
int g_height = 1440;
int g_sleepTimeout = 0;
bool g_quit = false;
int g_exitCode = 0;
}  // namespace

int Screen::Width() { return g_width; }
int Screen::Height() { return g_height; }

// A width or height of zero or less rejects the whole call, so the stored size stays positive. It
// is stored before the backend is told, so code run from SetCanvasSize already reads the new
// values.
void Screen::SetResolution(int width, int height, bool /*fullScreen*/) {
    if (width <= 0 || height <= 0) return;
    g_width = width;
    g_height = height;
    if (g_screen) g_screen->SetCanvasSize(width, height);
}

void Screen::SetSleepTimeout(int seconds) {
    g_sleepTimeout = seconds;
    if (g_screen) g_screen->SetSleepTimeout(seconds);
}

int Screen::SleepTimeout() { return g_sleepTimeout; }
void Screen::SetBackend(ScreenBackend* backend) { g_screen = backend; }

// Without a backend the failure is logged and reported as false; otherwise the backend's own
// answer is passed on.
bool Application::OpenURL(const std::string& url) {
    if (!g_application) {
        Debug::LogWarning("cannot open " + url + ": no browser on this platform");
        return false;
    }
    return g_application->OpenURL(url);
}

// Records the request and returns normally, so code after the call still runs. A second call
// overwrites the exit code.
void Application::Quit(int exitCode) {
    g_quit = true;
    g_exitCode = exitCode;
}
bool Application::QuitRequested() { return g_quit; }
int Application::ExitCode() { return g_exitCode; }
void Application::ResetQuit() {
    g_quit = false;
    g_exitCode = 0;
}
void Application::SetBackend(ApplicationBackend* backend) { g_application = backend; }

// The atomic increment gives concurrent callers distinct ids, starting at 1.
uint64_t AudioClip::NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

void Audio::SetDevice(AudioDevice* device) { g_audio = device; }
AudioDevice* Audio::Device() { return g_audio; }
// A missing device or a null clip drops the sound silently.
void Audio::PlayOneShot(const AudioClipPtr& clip, float volume) {
    if (g_audio && clip) g_audio->PlayOneShot(clip, volume);
}

}  // namespace spire
