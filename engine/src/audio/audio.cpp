// The audio facade: one-shot clips go to the backend's device when one is installed, and are
// dropped silently otherwise.
#include "engine/audio/audio.h"

#include <atomic>

namespace spire {
namespace {
AudioDevice* g_audio = nullptr;
}  // namespace

uint64_t AudioClip::NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

void Audio::SetDevice(AudioDevice* device) {
    g_audio = device;
}
AudioDevice* Audio::Device() {
    return g_audio;
}
void Audio::PlayOneShot(const AudioClipPtr& clip, float volume) {
    if (g_audio && clip) g_audio->PlayOneShot(clip, volume);
}

}  // namespace spire
