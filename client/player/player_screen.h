#pragma once
// The player's screen: the menu canvas with its pages, the buttons around it, the warning and
// notice lines and the two popups, all under the player object's camera, so only the copy whose
// camera is switched on (the local player) shows them and binds them for the scripted driver.
// Laid out on the 2960×1440 canvas. Main thread only.

namespace spire {

class GameObject;

// Fills "MainCamera/CanvasPriv" (and its "Menu") of a player object built by the template and
// adds the popups' canvas; wires the widgets to the object's PlayerController.
void BuildPlayerScreen(GameObject* player);

}  // namespace spire
