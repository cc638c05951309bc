#pragma once
// The login screen's way to the settings: a Settings button in its upper right corner that opens
// the settings panel over the screen, with a Close button. Bound for the driver as
// "LoginScene.Settings" and "LoginScene.CloseSettings".
#include "engine/core/game_object.h"

namespace spire::app {

void BuildLoginSettings(GameObject* canvas);

}  // namespace spire::app
