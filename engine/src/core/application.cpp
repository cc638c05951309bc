// The application facade: the quit request the frame loop watches, and opening an address in
// the backend's browser when the platform has one.
#include <string>

#include "engine/core/debug.h"
#include "engine/core/screen.h"

namespace spire {
namespace {
ApplicationBackend* g_application = nullptr;
bool g_quit = false;
int g_exitCode = 0;
}  // namespace

bool Application::OpenURL(const std::string& url) {
    if (!g_application) {
        Debug::LogWarning("cannot open " + url + ": no browser on this platform");
        return false;
    }
    return g_application->OpenURL(url);
}

void Application::Quit(int exitCode) {
    g_quit = true;
    g_exitCode = exitCode;
}
bool Application::QuitRequested() {
    return g_quit;
}
int Application::ExitCode() {
    return g_exitCode;
}
void Application::ResetQuit() {
    g_quit = false;
    g_exitCode = 0;
}
void Application::SetBackend(ApplicationBackend* backend) {
    g_application = backend;
}

}  // namespace spire
