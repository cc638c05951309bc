#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/sound_synth.h"
#include "engine/core/debug.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

// Remembers every clip handed to the device.
class RecordingDevice : public AudioDevice {
  public:
    struct Played {
        AudioClipPtr clip;
        float volume;
    };
    std::vector<Played> played;
    void PlayOneShot(const AudioClipPtr& clip, float volume) override {
        played.push_back({clip, volume});
    }
};

class AudioSourceTest : public EngineTest {
  protected:
    RecordingDevice device;
    GameObject* object = GameObject::Create("Player4D");
    AudioSource* source = object->AddComponent<AudioSource>();
    AudioClipPtr clip = SoundSynth::Blip();

    void SetUp() override { Audio::SetDevice(&device); }
    void TearDown() override { Audio::SetDevice(nullptr); }
};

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
    EXPECT_EQ(source->EffectiveVolume(), 0.f);

    object->SetActive(true);
    source->PlayOneShot(clip);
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
    EXPECT_TRUE(device.played.empty());
}

}  // namespace
}  // namespace spire::testing
