/*
 * Checks the music loop generator by rendering one small piece and examining the raw samples:
 * length, the join from last sample back to first, peak level, and equal output for equal input. A
 * second test breaks one property of that same piece at a time and expects std::invalid_argument.
 * Both tests start from a fresh valid piece, so a refusal can only come from the property that was
 * changed.
 */
#include "engine/audio/music_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace spire::testing {
namespace {

MusicPiece Piece() {
    MusicPiece piece;
    piece.name = "Test";
    piece.beatsPerMinute = 96;
    piece.bars = {{-9, -5, -2}, {-4, 0, 3}, {-7, -3, 0}, {-2, 2, 5}};
    piece.melody = {3, 7, MusicPiece::kRest, 5, 10, 8, 7, 3};
    return piece;
}

// Index wraps round, so the last i gives the jump from the final sample back to sample 0. The
// 16-bit samples are promoted to int before subtracting, so even a full-scale jump cannot
// overflow.
int Step(const AudioClip& clip, size_t i) {
    const size_t n = clip.samples.size();
    return std::abs(clip.samples[(i + 1) % n] - clip.samples[i]);
}

// The loop's length is its bars exactly, and played end to start it joins like any two
// neighbouring samples inside it: no click at the seam, although the last bar's pad and bass and
// the last notes ring past the end.
TEST(MusicSynth, LoopHasItsBarsLengthAndNoClickAtTheSeam) {
    const MusicPiece piece = Piece();
    const AudioClipPtr clip = MusicSynth::Loop(piece);
    const long beat = std::lround(60.0 / 96 * MusicSynth::kSampleRate);  // whole samples a beat
    // Piece leaves beatsPerBar at its default, which the second 4 relies on. The beat is rounded
    // to whole samples before multiplying, so rounding the total instead could miss by a few
    // samples.
    ASSERT_EQ(clip->samples.size(), static_cast<size_t>(4 * 4 * beat));
    const size_t last = clip->samples.size() - 1;
    int inside = 0;
    for (size_t i = 0; i < last; ++i) inside = std::max(inside, Step(*clip, i));
    const int seam = Step(*clip, last);
    EXPECT_LE(seam, inside) << "the seam jumps more than any step inside the loop";
    EXPECT_LT(inside, 4000) << "no step anywhere is a click (of 32767)";
    EXPECT_GT(std::abs(clip->samples[0]) + std::abs(clip->samples[last]), 0)
        << "the seam is not silence: the music goes on across it";
    int peak = 0;
    for (int16_t s : clip->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_NEAR(peak, 0.7 * 32767, 2) << "loud, never clipped";
    EXPECT_EQ(MusicSynth::Loop(piece)->samples, clip->samples) << "the same piece, the same clip";
}

TEST(MusicSynth, RefusesPiecesItCannotPlay) {
    struct Case {
        const char* what;
        void (*spoil)(MusicPiece&);
    } cases[] = {
        {"no bars", [](MusicPiece& p) { p.bars.clear(); }},
        {"an empty chord", [](MusicPiece& p) { p.bars[1].clear(); }},
        {"no tempo", [](MusicPiece& p) { p.beatsPerMinute = 0; }},
        {"no beats", [](MusicPiece& p) { p.beatsPerBar = 0; }},
        {"too loud", [](MusicPiece& p) { p.padVolume = 1.5f; }},
        {"too long",
         [](MusicPiece& p) {
             // Neither value needs to be refused alone; together the four bars last 4 * 16 beats
             // of 3 seconds, 192 seconds.
             p.beatsPerMinute = 20;
             p.beatsPerBar = 16;
         }},
    };
    for (const Case& c : cases) {
        MusicPiece piece = Piece();
        c.spoil(piece);
        EXPECT_THROW(MusicSynth::Loop(piece), std::invalid_argument) << c.what;
    }
}

}  // namespace
}  // namespace spire::testing
