/*
 * Keeps one settings object for the whole process, created on first use, and hands web addresses
 * to the platform; an empty address or a failed open ends in a logged warning.
 */
#include "app/flow_settings.h"

#include "engine/core/debug.h"
#include "engine/core/screen.h"

namespace spire::app {

FlowSettings& CurrentFlowSettings() {
    static FlowSettings settings;
    return settings;
}

void OpenConfiguredPage(const std::string& url, const char* what) {
    if (url.empty()) {
        Debug::LogWarning(std::string("no ") + what + " address is configured");
        return;
    }
    if (!Application::OpenURL(url))
        Debug::LogWarning(std::string("could not open the ") + what + " page");
}

}  // namespace spire::app
