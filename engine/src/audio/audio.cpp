// The audio facade: clips go to the backend's device when one is installed, and are dropped
// silently otherwise. It keeps the loops and the bus volumes itself, so a bus change reaches the
// loops already playing and a new device takes the loops over.
#include "engine/audio/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

namespace spire {
namespace {

// The finite test comes first because std::clamp hands a NaN back unchanged. An infinity becomes
// silence as well, not full volume.
float Unit(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}

struct Loop {
    AudioClipPtr clip;
    float volume = 1;
    AudioBus bus = AudioBus::Music;
    // The device's own number for the loop, unrelated to the handle the caller holds; 0 means no
    // device is playing it.
    uint64_t deviceHandle = 0;
};

struct AudioState {
    AudioDevice* device = nullptr;
    float busVolume[2] = {1, 1};
    std::map<uint64_t, Loop> loops;
    // Counts from 1 and is not reused, so 0 can tell a caller that no loop was started.
    uint64_t nextLoop = 1;

    float Scaled(float volume, AudioBus bus) const {
        return Unit(volume) * busVolume[static_cast<int>(bus)];
    }
    void Start(Loop& loop) {
        loop.deviceHandle =
            device ? device->StartLoop(loop.clip, Scaled(loop.volume, loop.bus)) : 0;
    }
};

AudioState& State() {
    static AudioState state;
    return state;
}

}  // namespace

uint64_t AudioClip::NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// A device handle means something only to the device that gave it out, so the old device stops its
// loops before the pointer changes. With a null device the loops stay in the map at handle 0 and
// start again when the next device arrives. Setting the same device again returns early, which
// keeps playing loops from restarting.
void Audio::SetDevice(AudioDevice* device) {
    AudioState& s = State();
    if (device == s.device) return;
    for (auto& [handle, loop] : s.loops) {
        if (s.device && loop.deviceHandle) s.device->StopLoop(loop.deviceHandle);
        loop.deviceHandle = 0;
    }
    s.device = device;
    for (auto& [handle, loop] : s.loops) s.Start(loop);
}

AudioDevice* Audio::Device() {
    return State().device;
}

bool Audio::Audible() {
    return State().device && State().device->Audible();
}

void Audio::PlayOneShot(const AudioClipPtr& clip, float volume, AudioBus bus) {
    AudioState& s = State();
    if (!s.device || !clip) return;
    const float v = s.Scaled(volume, bus);
    if (v > 0) s.device->PlayOneShot(clip, v);
}

// The loop is recorded and gets a handle even with no device; only a null clip gives 0.
uint64_t Audio::StartLoop(const AudioClipPtr& clip, float volume, AudioBus bus) {
    if (!clip) return 0;
    AudioState& s = State();
    const uint64_t handle = s.nextLoop++;
    Loop& loop = s.loops[handle];
    loop.clip = clip;
    loop.volume = Unit(volume);
    loop.bus = bus;
    s.Start(loop);
    return handle;
}

void Audio::SetLoopVolume(uint64_t handle, float volume) {
    AudioState& s = State();
    auto it = s.loops.find(handle);
    if (it == s.loops.end()) return;
    // The volume is kept without the bus factor, so a later bus change can be worked out afresh: a
    // loop at 0.5 on a bus at 0.4 plays at 0.2, and at 0.5 again once the bus is back at 1.
    it->second.volume = Unit(volume);
    if (s.device && it->second.deviceHandle)
        s.device->SetLoopVolume(it->second.deviceHandle, s.Scaled(volume, it->second.bus));
}

void Audio::StopLoop(uint64_t handle) {
    AudioState& s = State();
    auto it = s.loops.find(handle);
    if (it == s.loops.end()) return;
    if (s.device && it->second.deviceHandle) s.device->StopLoop(it->second.deviceHandle);
    s.loops.erase(it);
}

bool Audio::IsLooping(uint64_t handle) {
    return State().loops.contains(handle);
}

void Audio::SetBusVolume(AudioBus bus, float volume) {
    AudioState& s = State();
    // Stored before the device check, since Start reads it when a device is installed later.
    s.busVolume[static_cast<int>(bus)] = Unit(volume);
    if (!s.device) return;
    for (auto& [handle, loop] : s.loops)
        if (loop.bus == bus && loop.deviceHandle)
            s.device->SetLoopVolume(loop.deviceHandle, s.Scaled(loop.volume, bus));
}

float Audio::BusVolume(AudioBus bus) {
    return State().busVolume[static_cast<int>(bus)];
}

}  // namespace spire
