#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace spire {
namespace {
float Unit(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}
}  // namespace

float AudioSource::EffectiveVolume(float volumeScale) const {
    if (mute || !IsActiveAndEnabled()) return 0;
    const float scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.f) : 0.f;
    return Unit(Unit(volume) * scale);
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    if (!oneShot) {
        const GameObject* object = GetGameObject();
        Debug::LogWarning("AudioSource.PlayOneShot without a clip on " +
                          (object ? object->Name() : std::string("?")));
        return;
    }
    if (mute || !IsActiveAndEnabled()) return;
    const float v = EffectiveVolume(volumeScale);
    if (v > 0) Audio::PlayOneShot(oneShot, v);
}

void AudioSource::Play() {
    PlayOneShot(clip, 1);
}

}  // namespace spire
