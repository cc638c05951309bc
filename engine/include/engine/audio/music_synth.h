#pragma once
// Background music made in code: a piece of a few bars (a chord a bar, held as a soft pad, a bass
// on its root and a plucked melody) rendered into one mono clip that loops without a seam. Every
// note is written modulo the loop's length, so a tail that runs past the end sounds at the start
// and the last sample joins the first like any two neighbours. Results depend only on the piece.
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace spire {

struct MusicPiece {
    std::string name;
    float beatsPerMinute = 80;
    int beatsPerBar = 4;
    // One chord a bar, its notes in semitones from A4 (440 Hz): {-9, -5, -2} is C E G.
    std::vector<std::vector<int>> bars;
    // One note a beat, in semitones from A4, cycled over the piece; kRest is a silent beat.
    std::vector<int> melody;
    float padVolume = 0.10f;     // per chord note
    float bassVolume = 0.16f;    // the chord's lowest note two octaves down, on the bar's beats
    float melodyVolume = 0.12f;  // plucked triangle
    float padBrightness = 0.3f;  // 0: pure sine pad, 1: triangle
    static constexpr int kRest = 1000;
};

class MusicSynth {
  public:
    static constexpr int kSampleRate = 22050;
    static constexpr float kMaxSeconds = 120;

    // Throws std::invalid_argument for no bars, an empty chord, a tempo outside 20..300 beats a
    // minute, beats a bar outside 1..16, volumes outside 0..1, or a loop longer than kMaxSeconds.
    static AudioClipPtr Loop(const MusicPiece& piece, int sampleRate = kSampleRate);
};

}  // namespace spire
