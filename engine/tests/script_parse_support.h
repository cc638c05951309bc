#pragma once
// The check the driver's parse tests share: a script the driver must refuse, with the words its
// error must hold.
#include <gtest/gtest.h>

#include <string>

#include "engine/automation/script_driver.h"

namespace spire::testing {

inline void ExpectScriptRefused(const char* script, const char* message) {
    try {
        ParseScript(script);
        ADD_FAILURE() << "accepted: " << script;
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
            << e.what() << " should contain " << message;
    }
}

}  // namespace spire::testing
