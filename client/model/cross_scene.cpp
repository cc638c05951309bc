/*
 * Defines the values that outlive a scene and resets them; definitions and reset read the same
 * constants, so a changed default reaches both.
 */
#include "model/cross_scene.h"

namespace spire {
namespace {

// What a fresh run starts with.
constexpr const char* kFirstServer = "Server1";
constexpr const char* kFirstRegion = "S1";
constexpr int32_t kFirstAttempt = 1;
constexpr int32_t kStackCount = 150;

}  // namespace

std::string LobbySceneStatics::Server = kFirstServer;
std::string LobbySceneStatics::Region = kFirstRegion;
int32_t ConnectingSceneStatics::Attempt = kFirstAttempt;
PlayerController* PlayerStatics::staticMe = nullptr;
int32_t PlayerStatics::stackCount = kStackCount;
std::vector<ItemsList_Model> GameDataStatics::ItemsList;

void ResetCrossSceneStatics() {
    LobbySceneStatics::Server = kFirstServer;
    LobbySceneStatics::Region = kFirstRegion;
    ConnectingSceneStatics::Attempt = kFirstAttempt;
    PlayerStatics::staticMe = nullptr;
    PlayerStatics::stackCount = kStackCount;
    // Destroys the templates, so a pointer taken earlier from GameData::FindTemplate dangles after
    // a reset.
    GameDataStatics::ItemsList.clear();
}

}  // namespace spire
