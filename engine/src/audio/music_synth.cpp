#include "engine/audio/music_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace spire {
namespace {

double Hz(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

bool Unit(float v) {
    return std::isfinite(v) && v >= 0 && v <= 1;
}

// Adds `seconds` of a note starting at sample `first` to the loop, wrapping around its end.
// `shape(t)` is the note's sample at t seconds into it (envelope included).
template <class Shape>
void AddWrapped(std::vector<float>& loop, size_t first, double seconds, int rate, Shape shape) {
    const size_t n = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < n; ++i)
        loop[(first + i) % loop.size()] += static_cast<float>(shape(static_cast<double>(i) / rate));
}

double Triangle(double turns) {
    const double p = turns - std::floor(turns);
    return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
}

}  // namespace

AudioClipPtr MusicSynth::Loop(const MusicPiece& piece, int rate) {
    if (piece.bars.empty()) throw std::invalid_argument("music synth: no bars");
    for (const auto& chord : piece.bars)
        if (chord.empty()) throw std::invalid_argument("music synth: a bar without a chord");
    if (!std::isfinite(piece.beatsPerMinute) || piece.beatsPerMinute < 20 ||
        piece.beatsPerMinute > 300 || piece.beatsPerBar < 1 || piece.beatsPerBar > 16)
        throw std::invalid_argument("music synth: tempo or beats a bar out of range");
    if (!Unit(piece.padVolume) || !Unit(piece.bassVolume) || !Unit(piece.melodyVolume) ||
        !Unit(piece.padBrightness))
        throw std::invalid_argument("music synth: a volume outside 0..1");
    if (rate < 8000 || rate > 192000)
        throw std::invalid_argument("music synth: sample rate out of range");
    const double beat = 60.0 / piece.beatsPerMinute;
    const double bar = beat * piece.beatsPerBar;
    const size_t beats = piece.bars.size() * static_cast<size_t>(piece.beatsPerBar);
    if (bar * static_cast<double>(piece.bars.size()) > kMaxSeconds)
        throw std::invalid_argument("music synth: loop too long");
    // A whole number of samples a beat, so every bar starts on a sample and the loop is exact.
    const size_t beatSamples = static_cast<size_t>(std::lround(beat * rate));
    std::vector<float> loop(beatSamples * beats, 0.f);
    const double twoPi = 2 * std::numbers::pi;

    for (size_t b = 0; b < piece.bars.size(); ++b) {
        const size_t barStart = b * beatSamples * piece.beatsPerBar;
        const auto& chord = piece.bars[b];
        // The pad swells in, holds the bar, and fades over the next bar's first half beat.
        const double padSeconds = bar + beat / 2;
        for (int note : chord) {
            const double hz = Hz(note - 12);
            AddWrapped(loop, barStart, padSeconds, rate, [&](double t) {
                const double in = std::min(1.0, t / (beat / 2));
                const double out = std::min(1.0, (padSeconds - t) / (beat / 2));
                const double wave = (1 - piece.padBrightness) * std::sin(twoPi * hz * t) +
                                    piece.padBrightness * Triangle(hz * t);
                return wave * in * out * piece.padVolume;
            });
        }
        // The bass: the chord's lowest note, two octaves down, struck on every other beat.
        const double bassHz = Hz(*std::min_element(chord.begin(), chord.end()) - 24);
        for (int k = 0; k < piece.beatsPerBar; k += 2) {
            AddWrapped(loop, barStart + k * beatSamples, 2 * beat, rate, [&](double t) {
                const double envelope = std::min(1.0, t / 0.01) * std::exp(-t * 2.5) *
                                        std::min(1.0, (2 * beat - t) / 0.05);
                return std::sin(twoPi * bassHz * t) * envelope * piece.bassVolume;
            });
        }
    }
    if (!piece.melody.empty()) {
        for (size_t k = 0; k < beats; ++k) {
            const int note = piece.melody[k % piece.melody.size()];
            if (note == MusicPiece::kRest) continue;
            const double hz = Hz(note);
            const double length = 1.5 * beat;  // rings into the next beat
            AddWrapped(loop, k * beatSamples, length, rate, [&](double t) {
                const double envelope = std::min(1.0, t / 0.005) * std::exp(-t * 4.0) *
                                        std::min(1.0, (length - t) / 0.05);
                return Triangle(hz * t) * envelope * piece.melodyVolume;
            });
        }
    }

    // Loud enough, never clipped: the peak is brought to 0.7 of full scale.
    float peak = 0;
    for (float v : loop) peak = std::max(peak, std::abs(v));
    const float gain = peak > 0 ? 0.7f / peak : 0.f;
    auto clip = std::make_shared<AudioClip>();
    clip->name = piece.name;
    clip->sampleRate = rate;
    clip->channels = 1;
    clip->samples.reserve(loop.size());
    for (float v : loop)
        clip->samples.push_back(static_cast<int16_t>(std::lround(v * gain * 32767)));
    return clip;
}

}  // namespace spire
