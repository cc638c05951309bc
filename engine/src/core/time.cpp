/*
 * Holds the frame clock, which BeginFrame advances and the getters read.
 */
#include "engine/core/time.h"

namespace spire {
namespace {
float g_delta = 0;
double g_time = 0;
uint64_t g_frames = 0;
}  // namespace

float Time::DeltaTime() {
    return g_delta;
}
double Time::TimeSinceStart() {
    return g_time;
}
uint64_t Time::FrameCount() {
    return g_frames;
}

void Time::BeginFrame(float deltaSeconds) {
    // A negative step becomes 0: the total time stands still, yet the frame is counted.
    g_delta = deltaSeconds < 0 ? 0 : deltaSeconds;
    g_time += g_delta;
    ++g_frames;
}

void Time::Reset() {
    g_delta = 0;
    g_time = 0;
    g_frames = 0;
}

}  // namespace spire
