#pragma once
// The two scenes of the start-up gate that have no way out: "Maintenance" shows the service's
// message while the game is closed; "Update" offers the store page to a client that is too old.
#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace spire::ui {
class Text;
}

namespace spire::app {

inline constexpr const char* kMaintenanceSceneName = "Maintenance";
inline constexpr const char* kUpdateSceneName = "Update";

void BuildMaintenanceScene(Scene& scene);
void BuildUpdateScene(Scene& scene);

class MaintenanceScene : public Component {
  public:
    SPIRE_COMPONENT(MaintenanceScene)

    ui::Text* text = nullptr;

    // Fetches the game defaults (a blocking call) and shows their Status.
    void Start() override;
};

class UpdateGameScript : public Component {
  public:
    SPIRE_COMPONENT(UpdateGameScript)

    // Asks for the 2960 × 1440 canvas, full screen.
    void Start() override;
    // Opens the application's store page.
    void GoPlayStore();
};

}  // namespace spire::app
