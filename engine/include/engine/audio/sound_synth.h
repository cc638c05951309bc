#pragma once
// Sound effects made in code: tones with a pitch sweep and an attack/decay envelope, layered
// into one mono 16-bit clip. The game's blips, hits, coins and swishes come from here, so it
// needs no downloaded sound files. Results depend only on the arguments (noise is seeded).
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace spire {

enum class Waveform { Sine, Square, Triangle, Saw, Noise };

struct Tone {
    Waveform wave = Waveform::Sine;
    float startHz = 440;
    float endHz = 440;  // the pitch slides from startHz to endHz over the tone
    float seconds = 0.1f;
    float attackSeconds = 0.005f;  // linear rise from silence
    float volume = 0.8f;           // peak, 0..1; the rest of the tone decays to silence
    float startAt = 0;             // offset of this layer in the clip
};

class SoundSynth {
  public:
    static constexpr int kSampleRate = 44100;
    static constexpr float kMaxSeconds = 10;

    // Mixes the layers into one clip (clamped to the 16-bit range) as long as the longest layer
    // ends. Throws std::invalid_argument for no layers, negative or non-finite values, or a clip
    // longer than kMaxSeconds.
    static AudioClipPtr Make(std::string name, const std::vector<Tone>& layers,
                             int sampleRate = kSampleRate);

    // The game's stock effects.
    static AudioClipPtr Blip();      // UI click
    static AudioClipPtr Hit();       // melee impact
    static AudioClipPtr Coin();      // gold picked up, trade
    static AudioClipPtr Swish();     // bow shot
    static AudioClipPtr MagicZap();  // spell
    static AudioClipPtr Anvil();     // blacksmith
    static AudioClipPtr Pickup();    // an item picked up
    static AudioClipPtr LevelUp();   // a rising fanfare
    static AudioClipPtr Death();     // a falling moan
    static AudioClipPtr Revive();    // a rising shimmer
    static AudioClipPtr Teleport();  // a sweep up through noise
    static AudioClipPtr Potion();    // a few bubbles
};

}  // namespace spire
