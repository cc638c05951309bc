#pragma once
// The client's configuration file (TOML). Every value has a default, so a missing file or key is
// fine; a key of the wrong type or out of range is an error naming the file, the key and why.
#include <stdexcept>
#include <string>

namespace spire::app {

struct DisplayConfig {
    bool fullScreen = false;
    bool vsync = true;
    int windowWidth = 1480;   // window size in screen points
    int windowHeight = 720;
    int screenshotWidth = 1480;
    int screenshotHeight = 720;
};

struct ClientConfig {
    DisplayConfig display;
};

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads `path`; throws ConfigError on a file that cannot be read or parsed, or a bad value.
ClientConfig LoadClientConfig(const std::string& path);
// Parses TOML text; `origin` names it in error messages.
ClientConfig ParseClientConfig(const std::string& text, const std::string& origin);

}  // namespace spire::app
