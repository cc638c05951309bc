#pragma once
// A sound emitter on an object: its own clip and volume, and one-shot playback that goes to the
// installed AudioDevice (Audio::PlayOneShot) at volume × scale. A looping source plays its own clip
// over and over from Play until Stop, or until it is disabled or destroyed. An inactive object, a
// disabled source or a muted one plays nothing. Main thread only.
#include <cstdint>

#include "engine/audio/audio.h"
#include "engine/core/component.h"

namespace spire {

class AudioSource : public Component {
  public:
    SPIRE_COMPONENT(AudioSource)

    AudioClipPtr clip;
    float volume = 1;  // 0..1; values outside are clamped when playing
    bool mute = false;
    bool loop = false;               // Play starts the clip as a loop instead of once
    AudioBus bus = AudioBus::Sound;  // whose volume scales this source

    // Plays `oneShot` once, mixed with anything playing. A null clip logs a warning.
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1);
    // Plays this source's own clip once, or as a loop when `loop` is set (a loop already playing
    // starts again from its beginning, with the clip set now).
    void Play();
    // Ends this source's loop.
    void Stop();
    bool IsPlaying() const;
    // Sends the volume (and mute) as they are now to the loop playing; call after changing them.
    void ApplyVolume();

    // The volume a one-shot with `volumeScale` would be played at now (0 when it would not play).
    float EffectiveVolume(float volumeScale = 1) const;

    void OnDisable() override { Stop(); }
    void OnDestroy() override { Stop(); }

  private:
    uint64_t m_loop = 0;
};

}  // namespace spire
