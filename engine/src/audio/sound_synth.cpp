/*
 * Builds short sound effects from lists of tones, without any audio files. Make checks each layer,
 * adds them all into one float buffer and converts the sum to a mono 16-bit clip. Wave supplies
 * the raw waveform, while Make applies the pitch slide, the envelope and the volume. The named
 * effects are just layer tables passed to Make, each row giving waveform, start and end pitch,
 * length, attack, volume and start time.
 */
#include "engine/audio/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace spire {
namespace {

bool Finite(float v) {
    return std::isfinite(v);
}

void Check(const Tone& t) {
    // The finite tests are needed besides the range tests, because every comparison with a NaN is
    // false and would let it through.
    if (!Finite(t.startHz) || !Finite(t.endHz) || !Finite(t.seconds) || !Finite(t.attackSeconds) ||
        !Finite(t.volume) || !Finite(t.startAt) || t.startHz < 0 || t.endHz < 0 || t.seconds <= 0 ||
        t.attackSeconds < 0 || t.volume < 0 || t.volume > 1 || t.startAt < 0)
        throw std::invalid_argument("sound synth: tone values out of range");
}

// One period of the waveform at `phase` (0..1 turns), -1..1.
float Wave(Waveform wave, double phase, uint32_t& noise) {
    const double p = phase - std::floor(phase);
    switch (wave) {
        case Waveform::Sine:
            return static_cast<float>(std::sin(2 * std::numbers::pi * p));
        case Waveform::Square:
            return p < 0.5 ? 0.6f : -0.6f;  // squares sound louder
        case Waveform::Triangle:
            return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
        case Waveform::Saw:
            return static_cast<float>(2 * p - 1) * 0.7f;
        case Waveform::Noise:
            // The state belongs to the caller, so each sample continues the sequence; unsigned
            // overflow wraps by definition.
            noise = noise * 1664525u + 1013904223u;  // fixed LCG: the same clip every run
            // The top 24 bits fit a float exactly: 0 to 16777215 divided by 8388608 is 0 to just
            // under 2, and taking 1 off centres it on zero.
            return static_cast<float>(noise >> 8) / static_cast<float>(1u << 23) - 1.f;
    }
    return 0;
}

}  // namespace

AudioClipPtr SoundSynth::Make(std::string name, const std::vector<Tone>& layers, int sampleRate) {
    if (layers.empty()) throw std::invalid_argument("sound synth: no layers");
    if (sampleRate < 8000 || sampleRate > 192000)
        throw std::invalid_argument("sound synth: sample rate out of range");
    float length = 0;
    for (const Tone& t : layers) {
        Check(t);
        // The clip lasts until the latest layer ends, not for the sum of the layers: 0.08 s at 0
        // and 0.22 s at 0.07 make 0.29 s.
        length = std::max(length, t.startAt + t.seconds);
    }
    if (length > kMaxSeconds) throw std::invalid_argument("sound synth: clip too long");

    const size_t count = static_cast<size_t>(std::ceil(length * sampleRate));
    std::vector<float> mix(count, 0.f);
    for (const Tone& t : layers) {
        const size_t first = static_cast<size_t>(std::lround(t.startAt * sampleRate));
        const size_t n = static_cast<size_t>(std::lround(t.seconds * sampleRate));
        // An attack longer than the tone is cut to the tone's length, so the rise still reaches
        // its top by the end.
        const double attack = std::min<double>(t.attackSeconds, t.seconds);
        // Seeded again for each layer, so a layer's noise does not depend on the layers before it.
        uint32_t noise = 0x2545f491u;
        double phase = 0;
        // Start and length are rounded separately, so their sum can pass the buffer's end by a
        // sample; the second test stops the write there.
        for (size_t i = 0; i < n && first + i < count; ++i) {
            const double time = static_cast<double>(i) / sampleRate;
            const double progress = static_cast<double>(i) / static_cast<double>(n);
            const double hz = t.startHz + (t.endHz - t.startHz) * progress;
            // Rise over the attack, then an exponential-looking decay that reaches silence.
            double envelope = attack > 0 && time < attack ? time / attack : 1.0;
            if (time >= attack) {
                // The share of the decay already past, with a floor on the divisor for a tone that
                // is all attack. With 0.18 s and an attack of 0.04 s, at 0.11 s it is 0.07 / 0.14
                // = 0.5, and the envelope is 0.25.
                const double rest = (time - attack) / std::max(1e-9, t.seconds - attack);
                envelope = (1 - rest) * (1 - rest);
            }
            mix[first + i] += static_cast<float>(Wave(t.wave, phase, noise) * envelope * t.volume);
            // The phase is summed step by step, so a sliding pitch stays continuous. Multiplying
            // the current pitch by the time instead would make the slide overshoot its end pitch.
            phase += hz / sampleRate;
        }
    }

    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->channels = 1;
    clip->samples.reserve(count);
    // Layers can add up past full scale; the clamp flattens such peaks, where a bare conversion to
    // 16 bits would wrap them into loud clicks.
    for (float v : mix)
        clip->samples.push_back(
            static_cast<int16_t>(std::lround(std::clamp(v, -1.f, 1.f) * 32767)));
    return clip;
}

AudioClipPtr SoundSynth::Blip() {
    return Make("Blip", {{Waveform::Square, 880, 1320, 0.07f, 0.002f, 0.35f, 0}});
}

AudioClipPtr SoundSynth::Hit() {
    // The layers' peaks meet at the start: together they stay below full scale.
    return Make("Hit", {{Waveform::Noise, 0, 0, 0.12f, 0.001f, 0.45f, 0},
                        {Waveform::Triangle, 220, 70, 0.15f, 0.002f, 0.55f, 0}});
}

AudioClipPtr SoundSynth::Coin() {
    // The second note enters 10 ms before the first ends, so there is no gap between them.
    return Make("Coin", {{Waveform::Square, 988, 988, 0.08f, 0.002f, 0.3f, 0},
                         {Waveform::Square, 1319, 1319, 0.22f, 0.002f, 0.3f, 0.07f}});
}

AudioClipPtr SoundSynth::Swish() {
    return Make("Swish", {{Waveform::Noise, 0, 0, 0.18f, 0.04f, 0.35f, 0},
                          {Waveform::Sine, 900, 300, 0.16f, 0.02f, 0.25f, 0}});
}

AudioClipPtr SoundSynth::MagicZap() {
    return Make("MagicZap", {{Waveform::Saw, 300, 1400, 0.22f, 0.01f, 0.35f, 0},
                             {Waveform::Sine, 1200, 2400, 0.18f, 0.01f, 0.25f, 0.04f}});
}

AudioClipPtr SoundSynth::Anvil() {
    // A ringing strike with a short clank of noise; the three start together below full scale.
    return Make("Anvil", {{Waveform::Triangle, 1760, 1700, 0.35f, 0.001f, 0.45f, 0},
                          {Waveform::Sine, 2637, 2600, 0.3f, 0.001f, 0.25f, 0},
                          {Waveform::Noise, 0, 0, 0.03f, 0.001f, 0.3f, 0}});
}

AudioClipPtr SoundSynth::Pickup() {
    return Make("Pickup", {{Waveform::Triangle, 660, 880, 0.06f, 0.002f, 0.5f, 0},
                           {Waveform::Triangle, 990, 1320, 0.1f, 0.002f, 0.45f, 0.05f}});
}

AudioClipPtr SoundSynth::LevelUp() {
    // C E G C, each note ringing over the next.
    return Make("LevelUp", {{Waveform::Square, 523, 523, 0.18f, 0.003f, 0.25f, 0},
                            {Waveform::Square, 659, 659, 0.18f, 0.003f, 0.25f, 0.1f},
                            {Waveform::Square, 784, 784, 0.18f, 0.003f, 0.25f, 0.2f},
                            {Waveform::Square, 1047, 1047, 0.45f, 0.003f, 0.3f, 0.3f},
                            {Waveform::Triangle, 262, 262, 0.75f, 0.01f, 0.35f, 0}});
}

AudioClipPtr SoundSynth::Death() {
    return Make("Death", {{Waveform::Saw, 392, 98, 0.9f, 0.02f, 0.3f, 0},
                          {Waveform::Triangle, 196, 55, 1.0f, 0.02f, 0.45f, 0.05f}});
}

AudioClipPtr SoundSynth::Revive() {
    return Make("Revive", {{Waveform::Sine, 330, 990, 0.6f, 0.1f, 0.4f, 0},
                           {Waveform::Triangle, 660, 1980, 0.5f, 0.1f, 0.25f, 0.1f},
                           {Waveform::Sine, 1320, 1320, 0.4f, 0.02f, 0.2f, 0.45f}});
}

AudioClipPtr SoundSynth::Teleport() {
    return Make("Teleport", {{Waveform::Noise, 0, 0, 0.5f, 0.15f, 0.25f, 0},
                             {Waveform::Sine, 200, 1600, 0.5f, 0.05f, 0.4f, 0},
                             {Waveform::Triangle, 400, 3200, 0.35f, 0.05f, 0.2f, 0.15f}});
}

AudioClipPtr SoundSynth::Potion() {
    // The starts are 0.09 s apart and the first two tones last 0.07 s, which leaves 20 ms of
    // silence between the blips.
    return Make("Potion", {{Waveform::Sine, 300, 520, 0.07f, 0.005f, 0.5f, 0},
                           {Waveform::Sine, 360, 640, 0.07f, 0.005f, 0.45f, 0.09f},
                           {Waveform::Sine, 420, 760, 0.09f, 0.005f, 0.4f, 0.18f}});
}

}  // namespace spire
