/*
 * Plays one clip for a game object through the Audio facade, either as a one-shot or as a loop
 * whose handle it keeps in m_loop. Mute, the active state and the volume are folded into a single
 * number before each call. A playing loop hears of a change in them only through ApplyVolume.
 */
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
    // The scale may exceed 1; only the product is capped, so volume 0.4 at scale 2 gives 0.8.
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
    if (v > 0) Audio::PlayOneShot(oneShot, v, bus);
}

void AudioSource::Play() {
    if (!loop) {
        PlayOneShot(clip, 1);
        return;
    }
    // Playing again first ends the earlier loop; otherwise its handle would be overwritten and
    // nothing here could stop it.
    Stop();
    if (!clip) {
        PlayOneShot(clip, 1);  // the warning
        return;
    }
    if (IsActiveAndEnabled()) m_loop = Audio::StartLoop(clip, EffectiveVolume(), bus);
}

void AudioSource::Stop() {
    if (m_loop) Audio::StopLoop(m_loop);
    m_loop = 0;
}

bool AudioSource::IsPlaying() const {
    return m_loop != 0 && Audio::IsLooping(m_loop);
}

void AudioSource::ApplyVolume() {
    if (m_loop) Audio::SetLoopVolume(m_loop, EffectiveVolume());
}

}  // namespace spire
