/*
 * Compares versions as plain numbers and turns the service's game defaults into a gate outcome,
 * loading the matching scene when the gate is shut.
 */
#include "app/startup_gate.h"

#include <string>

#include "app/flow_settings.h"
#include "engine/core/numbers.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "service/service_worker.h"

namespace spire::app {

int32_t VersionNumber(std::string_view version) {
    return ParseInt(ReplaceAll(version, ".", ""));
}

bool IsClientTooOld(std::string_view clientVersion, std::string_view requiredVersion) {
    // Equal versions pass: "1.2.3" against "1.2.4" is 123 < 124 and too old, against "1.2.3" it is
    // not.
    return VersionNumber(clientVersion) < VersionNumber(requiredVersion);
}

GateOutcome RunStartupGate(ui::Text* versionLabel) {
    const ServiceWorker::GetGameDefault_Return defaults = ServiceWorker::GetGameDefault();
    const std::string& clientVersion = CurrentFlowSettings().clientVersion;
    if (versionLabel) versionLabel->text = defaults.VersionDescription + " " + clientVersion;
    // Checked before the version, so a closed game leads to "Maintenance" without either version
    // being parsed.
    if (defaults.Status != "x") {
        SceneManager::LoadScene("Maintenance");
        return GateOutcome::Maintenance;
    }
    if (IsClientTooOld(clientVersion, defaults.VersionCode)) {
        SceneManager::LoadScene("Update");
        return GateOutcome::Update;
    }
    return GateOutcome::Open;
}

}  // namespace spire::app
