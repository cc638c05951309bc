#pragma once
// A fresh engine per test and helpers to run frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace spire::testing {

class EngineTest : public ::testing::Test {
  protected:
    Engine engine;

    void Frame(float dt = 0.1f) { engine.Tick(dt); }
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine.Tick(dt);
    }
};

}  // namespace spire::testing
