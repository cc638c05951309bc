/*
 * Maps each game sound to a synthesised clip and plays it. The first request for a sound builds
 * its clip, and later ones share the same clip through a static cache.
 */
#include "ui/game_sounds.h"

#include <array>

#include "engine/audio/sound_synth.h"

namespace spire::kit {

AudioClipPtr GameSoundClip(GameSound sound) {
    // Indexed by the enum's value, so the size must grow with GameSound; a new sound also needs
    // its case below, or its slot stays empty.
    static std::array<AudioClipPtr, 9> made;
    AudioClipPtr& clip = made[static_cast<size_t>(sound)];
    if (clip) return clip;
    switch (sound) {
        case GameSound::Button:
            clip = SoundSynth::Blip();
            break;
        case GameSound::Gold:
            clip = SoundSynth::Coin();
            break;
        case GameSound::Item:
            clip = SoundSynth::Pickup();
            break;
        case GameSound::LevelUp:
            clip = SoundSynth::LevelUp();
            break;
        case GameSound::Death:
            clip = SoundSynth::Death();
            break;
        case GameSound::Revive:
            clip = SoundSynth::Revive();
            break;
        case GameSound::Teleport:
            clip = SoundSynth::Teleport();
            break;
        case GameSound::Potion:
            clip = SoundSynth::Potion();
            break;
        case GameSound::Anvil:
            clip = SoundSynth::Anvil();
            break;
    }
    return clip;
}

void PlayGameSound(GameSound sound, float volume) {
    // Asking first avoids building a clip that nobody would hear.
    if (Audio::Audible()) Audio::PlayOneShot(GameSoundClip(sound), volume, AudioBus::Sound);
}

}  // namespace spire::kit
