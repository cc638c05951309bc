#pragma once
// Settings of the game-service client, read from the [service] table of the client's
// configuration. Nothing here has a built-in value except the limits.
#include <cstddef>
#include <string>

namespace spire {

struct ServiceSettings {
    std::string address;   // base address, http or https, ending in "/" ("…/gameservice.asmx/")
    std::string userName;  // the client application's account at the service
    std::string password;  // that account's password; never logged
    double timeoutSeconds = 10;               // bounds every request
    size_t maxReplyBytes = 16 * 1024 * 1024;  // a longer reply reads as no reply
    size_t maxBackgroundRequests = 256;       // unawaited requests in flight at once
};

}  // namespace spire
