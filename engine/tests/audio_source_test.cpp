/*
 * Checks how an AudioSource turns its volume, bus and state into calls on the audio device. A
 * recording device is installed behind the static Audio functions; one-shots land in its list and
 * loops in its map, so a test can compare clip and volume after each step. The device and the bus
 * volumes are set through static functions rather than on an object of the test, so the fixture
 * puts them back afterwards.
 */
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/sound_synth.h"
#include "engine/core/debug.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

// Remembers every clip handed to the device, and the loops playing on it.
class RecordingDevice : public AudioDevice {
  public:
    struct Played {
        AudioClipPtr clip;
        float volume;
    };
    std::vector<Played> played;
    std::map<uint64_t, Played> loops;
    // Ids start at 101, as StartLoop increments first, so no loop gets 0, the value expected from
    // Audio::StartLoop when there is no clip.
    uint64_t next = 100;
    void PlayOneShot(const AudioClipPtr& clip, float volume) override {
        played.push_back({clip, volume});
    }
    uint64_t StartLoop(const AudioClipPtr& clip, float volume) override {
        loops[++next] = {clip, volume};
        return next;
    }
    // at() throws for an unknown id, where operator[] would quietly add a loop that was never
    // started.
    void SetLoopVolume(uint64_t loop, float volume) override { loops.at(loop).volume = volume; }
    // erase returns how many entries it removed, so stopping a loop twice, or one never started,
    // fails the test.
    void StopLoop(uint64_t loop) override { ASSERT_EQ(loops.erase(loop), 1u); }
    // The check is an EXPECT because an ASSERT can't return from a function with a result. With no
    // loop the result is -1, a volume that no test expects.
    float OnlyLoopVolume() const {
        EXPECT_EQ(loops.size(), 1u);
        return loops.empty() ? -1 : loops.begin()->second.volume;
    }
};

class AudioSourceTest : public EngineTest {
  protected:
    RecordingDevice device;
    GameObject* object = GameObject::Create("Player4D");
    AudioSource* source = object->AddComponent<AudioSource>();
    AudioClipPtr clip = SoundSynth::Blip();

    void SetUp() override { Audio::SetDevice(&device); }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so Audio lets go of the device while it
        // still exists.
        Audio::SetDevice(nullptr);
        Audio::SetBusVolume(AudioBus::Sound, 1);
        Audio::SetBusVolume(AudioBus::Music, 1);
    }
};

// The product is what gets limited, not the scale: 0.3 times 2 arrives as 0.6, while 0.8 times 2
// is 1.6 and arrives as 1. A product of zero or less, or a NaN on either side, never reaches the
// device.
TEST_F(AudioSourceTest, OneShotVolumeIsSourceVolumeTimesScaleWithinZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float volume, scale, expected;  // expected 0: nothing played
    } cases[] = {
        {1, 1, 1},    {0.5f, 1, 0.5f}, {0.5f, 0.5f, 0.25f}, {0.3f, 2, 0.6f},
        {0.8f, 2, 1}, {1.5f, 1, 1},    {-1, 1, 0},          {1, -2, 0},
        {0, 1, 0},    {nan, 1, 0},     {1, nan, 0},
    };
    for (const Case& c : cases) {
        device.played.clear();
        source->volume = c.volume;
        source->PlayOneShot(clip, c.scale);
        SCOPED_TRACE("volume " + std::to_string(c.volume) + " scale " + std::to_string(c.scale));
        if (c.expected == 0) {
            EXPECT_TRUE(device.played.empty());
            continue;
        }
        ASSERT_EQ(device.played.size(), 1u);
        EXPECT_EQ(device.played[0].clip, clip);
        EXPECT_FLOAT_EQ(device.played[0].volume, c.expected);
    }
}

TEST_F(AudioSourceTest, MutedDisabledOrInactiveSourcesPlayNothing) {
    source->mute = true;
    source->PlayOneShot(clip);
    source->mute = false;
    source->SetEnabled(false);
    source->PlayOneShot(clip);
    source->SetEnabled(true);
    object->SetActive(false);
    source->PlayOneShot(clip);
    source->Play();
    EXPECT_TRUE(device.played.empty());
    // Read while the object is still inactive: the result is 0 although the volume field was not
    // touched.
    EXPECT_EQ(source->EffectiveVolume(), 0.f);

    object->SetActive(true);
    source->PlayOneShot(clip);
    // Exactly one also shows that the four silent calls above were dropped, not kept until the
    // source was active again.
    EXPECT_EQ(device.played.size(), 1u);
}

TEST_F(AudioSourceTest, PlayUsesTheOwnClipAndAMissingClipIsReported) {
    source->clip = SoundSynth::Coin();
    source->volume = 0.3f;
    source->Play();
    ASSERT_EQ(device.played.size(), 1u);
    EXPECT_EQ(device.played[0].clip, source->clip);
    EXPECT_FLOAT_EQ(device.played[0].volume, 0.3f);

    const uint64_t before = Debug::LineCount();
    source->clip = nullptr;
    source->Play();
    // The two reports come from different places: Play finds no clip on the source, PlayOneShot
    // gets none as its argument.
    source->PlayOneShot(nullptr);
    EXPECT_EQ(device.played.size(), 1u);
    const auto lines = Debug::LinesSince(before);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Player4D"), std::string::npos);
}

TEST_F(AudioSourceTest, WithoutADeviceNothingHappens) {
    Audio::SetDevice(nullptr);
    source->PlayOneShot(clip);
    Audio::SetDevice(&device);
    // The clip played without a device is not held back for the next one.
    EXPECT_TRUE(device.played.empty());
}

// A looping source on the music bus: one loop on the device at volume × bus volume, following
// every later change of either, ending with Stop, a disable or the object's end.
TEST_F(AudioSourceTest, LoopFollowsItsVolumeAndItsBusUntilStoppedDisabledOrDestroyed) {
    source->clip = SoundSynth::Coin();
    source->loop = true;
    source->bus = AudioBus::Music;
    source->volume = 0.5f;
    Audio::SetBusVolume(AudioBus::Music, 0.6f);
    source->Play();
    EXPECT_TRUE(device.played.empty()) << "a loop is not a one-shot";
    EXPECT_FLOAT_EQ(device.OnlyLoopVolume(), 0.3f);
    EXPECT_TRUE(source->IsPlaying());

    source->volume = 0.25f;
    // A new volume or mute on a playing loop is followed by ApplyVolume, while a bus change
    // reaches the loop by itself. Here 0.25 times 0.6 gives 0.15.
    source->ApplyVolume();
    EXPECT_FLOAT_EQ(device.OnlyLoopVolume(), 0.15f);
    Audio::SetBusVolume(AudioBus::Music, 1);
    EXPECT_FLOAT_EQ(device.OnlyLoopVolume(), 0.25f);
    Audio::SetBusVolume(AudioBus::Sound, 0);
    EXPECT_FLOAT_EQ(device.OnlyLoopVolume(), 0.25f) << "the other bus leaves it alone";
    source->mute = true;
    source->ApplyVolume();
    // Muting keeps the loop running at volume 0; OnlyLoopVolume would fail if it had ended.
    EXPECT_FLOAT_EQ(device.OnlyLoopVolume(), 0);
    source->mute = false;

    source->Play();  // again: from the start, still one loop
    EXPECT_FLOAT_EQ(device.OnlyLoopVolume(), 0.25f);
    source->Stop();
    EXPECT_TRUE(device.loops.empty());
    EXPECT_FALSE(source->IsPlaying());

    source->Play();
    object->SetActive(false);
    EXPECT_TRUE(device.loops.empty()) << "disabled";
    object->SetActive(true);
    source->Play();
    GameObject::Destroy(object);
    // Destroy waits for the end of the frame, so the loop ends only once a frame has run.
    Frame();
    EXPECT_TRUE(device.loops.empty()) << "destroyed";
}

// The bus volumes scale one-shots by their bus; a new device takes over the loops playing.
TEST_F(AudioSourceTest, BusesScaleOneShotsAndLoopsMoveToANewDevice) {
    Audio::SetBusVolume(AudioBus::Sound, 0.5f);
    Audio::SetBusVolume(AudioBus::Music, 0.2f);
    source->PlayOneShot(clip);
    Audio::PlayOneShot(clip, 1, AudioBus::Music);
    Audio::SetBusVolume(AudioBus::Sound, 0);
    source->PlayOneShot(clip);
    ASSERT_EQ(device.played.size(), 2u) << "nothing on a silent bus";
    EXPECT_FLOAT_EQ(device.played[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(device.played[1].volume, 0.2f);

    const uint64_t music = Audio::StartLoop(clip, 1, AudioBus::Music);
    RecordingDevice next;
    Audio::SetDevice(&next);
    EXPECT_TRUE(device.loops.empty());
    EXPECT_FLOAT_EQ(next.OnlyLoopVolume(), 0.2f);
    // The id handed out before the switch still stops the loop on the new device, so a caller need
    // not know that the device changed.
    Audio::StopLoop(music);
    EXPECT_TRUE(next.loops.empty());
    EXPECT_EQ(Audio::StartLoop(nullptr, 1, AudioBus::Music), 0u);
}

}  // namespace
}  // namespace spire::testing
