#pragma once
// A sound emitter on an object: its own clip and volume, and one-shot playback that goes to the
// installed AudioDevice (Audio::PlayOneShot) at volume × scale. An inactive object, a disabled
// source or a muted one plays nothing. Main thread only.
#include "engine/audio/audio.h"
#include "engine/core/component.h"

namespace spire {

class AudioSource : public Component {
  public:
    SPIRE_COMPONENT(AudioSource)

    AudioClipPtr clip;
    float volume = 1;  // 0..1; values outside are clamped when playing
    bool mute = false;

    // Plays `oneShot` once, mixed with anything playing. A null clip logs a warning.
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1);
    // Plays this source's own clip once.
    void Play();

    // The volume a one-shot with `volumeScale` would be played at now (0 when it would not play).
    float EffectiveVolume(float volumeScale = 1) const;
};

}  // namespace spire
