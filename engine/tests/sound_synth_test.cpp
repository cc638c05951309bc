/*
 * Checks the clips that SoundSynth builds from lists of tones, by measuring their samples instead
 * of listening. Make turns tones, a name and a sample rate into one clip, and the tests follow its
 * length, envelope, layering, clamping and refusal of bad values. Peak is the shared measure,
 * giving the loudest sample of a whole clip or of a stretch of it. The stock effects are held to
 * the same measure and must come out the same on each call.
 */
#include "engine/audio/sound_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace spire::testing {
namespace {

// Takes sample indices, with the end left out and cut to the clip's length; an empty stretch gives
// 0. Samples are widened to int because the magnitude of -32768 doesn't fit in 16 bits.
int Peak(const AudioClip& clip, size_t from = 0, size_t to = SIZE_MAX) {
    int peak = 0;
    for (size_t i = from; i < std::min(to, clip.samples.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(clip.samples[i])));
    return peak;
}

// 0.1 s at 8000 samples a second is 800 samples. Half volume allows a peak of 16383, plus one for
// rounding, and the 20 samples from 780 on are the last 2.5 ms of the decay.
TEST(SoundSynthTest, ToneHasItsLengthEnvelopeAndPeak) {
    const AudioClipPtr clip =
        SoundSynth::Make("tone", {{Waveform::Sine, 440, 440, 0.1f, 0.01f, 0.5f, 0}}, 8000);
    EXPECT_EQ(clip->name, "tone");
    EXPECT_EQ(clip->sampleRate, 8000);
    EXPECT_EQ(clip->channels, 1);
    ASSERT_EQ(clip->samples.size(), 800u);
    EXPECT_EQ(clip->samples.front(), 0) << "rises from silence";
    EXPECT_LE(Peak(*clip), static_cast<int>(0.5f * 32767) + 1);
    EXPECT_GT(Peak(*clip), static_cast<int>(0.4f * 32767));
    EXPECT_LT(Peak(*clip, 780), 200) << "decays to silence at the end";
}

// At 10000 samples a second the first layer fills samples 0 to 499. The second starts at 0.1 s,
// sample 1000, and lasts another 0.1 s, so the clip runs to 2000.
TEST(SoundSynthTest, LayersStartAtTheirOffsetAndTheClipCoversTheLongest) {
    const AudioClipPtr clip = SoundSynth::Make("two",
                                               {{Waveform::Square, 500, 500, 0.05f, 0, 0.3f, 0},
                                                {Waveform::Square, 700, 700, 0.1f, 0, 0.3f, 0.1f}},
                                               10000);
    ASSERT_EQ(clip->samples.size(), 2000u);
    EXPECT_GT(Peak(*clip, 0, 500), 0);
    EXPECT_EQ(Peak(*clip, 500, 1000), 0) << "a gap between the layers";
    EXPECT_GT(Peak(*clip, 1000, 1100), 0);
}

TEST(SoundSynthTest, LoudLayersClampInsteadOfWrapping) {
    // Two full-volume squares in phase sum past the 16-bit range.
    const Tone loud{Waveform::Square, 100, 100, 0.05f, 0, 1.f, 0};
    // One period is 8000 / 100 = 80 samples, so the wave is positive for the first 40, and the
    // loop below stays inside them.
    const AudioClipPtr clip = SoundSynth::Make("loud", {loud, loud}, 8000);
    EXPECT_EQ(Peak(*clip), 32767);
    // Where the wave is positive, every sample stays positive (a wrap would turn it negative).
    for (size_t i = 1; i < 30; ++i) EXPECT_GT(clip->samples[i], 0) << i;
}

TEST(SoundSynthTest, BadToneValuesAreRejected) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Tone ok{};
    // Starts with an empty list of tones, which is refused as well; each later entry spoils one
    // value of a default Tone.
    std::vector<std::vector<Tone>> bad = {{}};
    for (auto change : std::vector<void (*)(Tone&)>{
             [](Tone& t) { t.seconds = 0; },
             [](Tone& t) { t.seconds = -1; },
             [](Tone& t) { t.volume = 1.5f; },
             [](Tone& t) { t.startHz = -5; },
             [](Tone& t) { t.startAt = -0.1f; },
             [](Tone& t) { t.seconds = SoundSynth::kMaxSeconds + 1; },
         }) {
        Tone t = ok;
        change(t);
        bad.push_back({t});
    }
    // NaN compares false with everything, so a check written only as "too small or too large"
    // would let it through.
    Tone notFinite = ok;
    notFinite.endHz = nan;
    bad.push_back({notFinite});
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_THROW(SoundSynth::Make("bad", bad[i]), std::invalid_argument) << "case " << i;
    EXPECT_THROW(SoundSynth::Make("rate", {ok}, 0), std::invalid_argument);
}

TEST(SoundSynthTest, StockEffectsAreAudibleUnclippedAndRepeatable) {
    using Maker = AudioClipPtr (*)();
    for (Maker make :
         {&SoundSynth::Blip, &SoundSynth::Hit, &SoundSynth::Coin, &SoundSynth::Swish,
          &SoundSynth::MagicZap, &SoundSynth::Anvil, &SoundSynth::Pickup, &SoundSynth::LevelUp,
          &SoundSynth::Death, &SoundSynth::Revive, &SoundSynth::Teleport, &SoundSynth::Potion}) {
        // Two calls must give equal samples but separate clips, each with its own id.
        const AudioClipPtr a = make(), b = make();
        SCOPED_TRACE(a->name);
        EXPECT_EQ(a->sampleRate, SoundSynth::kSampleRate);
        EXPECT_GT(a->samples.size(), 1000u);
        EXPECT_GT(Peak(*a), 3000);
        EXPECT_LT(Peak(*a), 32767) << "no sample clamped: the layers sum below full scale";
        EXPECT_EQ(a->samples, b->samples) << "noise is seeded";
        EXPECT_NE(a->id, b->id);
    }
}

}  // namespace
}  // namespace spire::testing
