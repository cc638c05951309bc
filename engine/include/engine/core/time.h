#pragma once
// Frame time as the game reads it. The frame loop advances it once per frame by the backend's
// real clock (windowed) or by a fixed step (headless), so scripted runs are deterministic.
#include <cstdint>

namespace spire {

class Time {
  public:
    static float DeltaTime();        // seconds of the current frame
    static double TimeSinceStart();  // game seconds since the run started
    static uint64_t FrameCount();    // frames begun so far (the first frame is 1)

    // --- frame loop ---
    static void BeginFrame(float deltaSeconds);
    static void Reset();
};

}  // namespace spire
