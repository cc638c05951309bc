#pragma once
// The start-up gate of the login, sign-up and connecting scenes: the game defaults from the game
// service decide whether the game is open and whether this client is new enough.
#include <cstdint>
#include <string_view>

namespace spire::ui {
class Text;
}

namespace spire::app {

// A version text with every "." removed, read as a 32-bit whole number: "1.10" is 110, "1.9.1"
// is 191. Throws ParseError when what is left is not a whole number.
int32_t VersionNumber(std::string_view version);
// Whether the client's version number is lower than the required one. Throws ParseError like
// VersionNumber.
bool IsClientTooOld(std::string_view clientVersion, std::string_view requiredVersion);

enum class GateOutcome { Open, Maintenance, Update };

// Fetches the game defaults (a blocking call). With a `versionLabel`, it shows the service's
// version description, a space and the client's version. A closed game loads "Maintenance", an
// old client "Update"; the caller stops unless the outcome is Open. A malformed version throws
// ParseError, which ends the caller's handler.
GateOutcome RunStartupGate(ui::Text* versionLabel);

}  // namespace spire::app
