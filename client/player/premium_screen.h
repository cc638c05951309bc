#pragma once
// The premium screens of the local player: the shop page of the menu (the four services bought
// with rubies and the exchange of rubies for gold) and the Zeus menu with the three blessings,
// laid out on the 2960×1440 canvas. Main thread only.
#include <string>
#include <utility>
#include <vector>

namespace spire {

class GameObject;
class PlayerController;

// Fills `player`'s ShopMenu page, builds its ZeusMenu into `priv` (the private canvas, hidden
// until Zeus is tapped) and wires the level-concealing toggle. Returns the widgets and buttons
// to bind for the scripted driver, each by the name after "PlayerController.".
std::vector<std::pair<std::string, GameObject*>> BuildPremiumScreens(PlayerController* player,
                                                                     GameObject* priv);

}  // namespace spire
