// The screen facade: the logical canvas size and the sleep time-out, passed on to the backend's
// screen when one is installed. Without a backend it keeps its state and does nothing visible.
#include "engine/core/screen.h"

namespace spire {
namespace {
ScreenBackend* g_screen = nullptr;
int g_width = 2960;
int g_height = 1440;
int g_sleepTimeout = 0;
}  // namespace

int Screen::Width() {
    return g_width;
}
int Screen::Height() {
    return g_height;
}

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

int Screen::SleepTimeout() {
    return g_sleepTimeout;
}
void Screen::SetBackend(ScreenBackend* backend) {
    g_screen = backend;
}

}  // namespace spire
