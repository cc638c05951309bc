// Where spire-service keeps its files when it is given no --config.
#include "gameservice/default_paths.h"

#include <gtest/gtest.h>

namespace spire::gameservice {
namespace {

TEST(DefaultPaths, XdgFoldersFirstThenHomeNeverTheCurrentFolder) {
    struct Case {
        const char* xdgConfig;
        const char* xdgData;
        const char* home;
        const char* config;  // "" when refused
        const char* database;
    } cases[] = {
        {"/x/conf", "/x/data", "/home/d", "/x/conf/spire-service/spire-service.toml",
         "/x/data/spire-service/spire-service.db"},
        {nullptr, nullptr, "/home/d", "/home/d/.config/spire-service/spire-service.toml",
         "/home/d/.local/share/spire-service/spire-service.db"},
        // A relative XDG value is invalid and ignored.
        {"conf", "", "/home/d", "/home/d/.config/spire-service/spire-service.toml",
         "/home/d/.local/share/spire-service/spire-service.db"},
        {nullptr, nullptr, nullptr, "", ""},
        {nullptr, nullptr, "relative", "", ""},
        {"/x/conf", nullptr, nullptr, "", ""},  // the database would have no folder
    };
    for (const Case& c : cases) {
        const auto paths = DefaultServicePaths(c.xdgConfig, c.xdgData, c.home);
        SCOPED_TRACE(c.config);
        if (*c.config == '\0') {
            EXPECT_FALSE(paths);
            continue;
        }
        ASSERT_TRUE(paths);
        EXPECT_EQ(paths->config, c.config);
        EXPECT_EQ(paths->database, c.database);
    }
}

}  // namespace
}  // namespace spire::gameservice
