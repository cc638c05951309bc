#pragma once
// What the application-flow scenes take from the configuration, set once at start-up: the
// client's own version text and the pages opened in the browser. Main thread only.
#include <string>

#include "config/client_config.h"

namespace spire::app {

struct FlowSettings {
    std::string clientVersion;  // "1.2.3", compared with the service's lowest allowed version
    LinksConfig links;
};

// The settings in force; tests and the frame loop assign them.
FlowSettings& CurrentFlowSettings();

// Opens `url` in the platform's browser; an empty address (not configured) is logged, naming
// `what`, and nothing opens.
void OpenConfiguredPage(const std::string& url, const char* what);

}  // namespace spire::app
