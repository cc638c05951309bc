#include "platform/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"

namespace spire::platform {
namespace {

AudioClipPtr Tone(int sampleRate, int channels, int frames) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "tone";
    clip->sampleRate = sampleRate;
    clip->channels = channels;
    for (int i = 0; i < frames * channels; ++i) {
        clip->samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05)));
    }
    return clip;
}

TEST(SdlAudioDevice, PlaysAndCachesOnTheDummyDriver) {
    test::UseDummyDrivers();
    SdlAudioDevice device;
    ASSERT_TRUE(device.IsOpen()) << device.Error();
    AudioClipPtr mono = Tone(22050, 1, 200);    // resampled and made stereo
    AudioClipPtr stereo = Tone(44100, 2, 200);  // likely the device format already
    device.PlayOneShot(mono, 0.5f);
    device.PlayOneShot(mono, 1.0f);
    device.PlayOneShot(stereo, 2.0f);  // clamped
    EXPECT_EQ(device.CachedClips(), 2u);
    // Many at once: the voices run out and further sounds are dropped, not queued.
    for (int i = 0; i < 100; ++i) device.PlayOneShot(stereo, 0.1f);
    EXPECT_EQ(device.CachedClips(), 2u);
}

TEST(SdlAudioDevice, ForgetsClipsThatDied) {
    test::UseDummyDrivers();
    SdlAudioDevice device;
    ASSERT_TRUE(device.IsOpen()) << device.Error();
    AudioClipPtr keep = Tone(44100, 1, 10);
    {
        AudioClipPtr gone = Tone(44100, 1, 10);
        device.PlayOneShot(gone, 1);
        EXPECT_EQ(device.CachedClips(), 1u);
    }
    // A dead clip's chunk is freed once it has stopped sounding; a real loop with a watchdog.
    Uint64 deadline = SDL_GetTicks64() + 5000;
    do {
        device.PlayOneShot(keep, 0);
        SDL_Delay(5);
    } while (device.CachedClips() > 1 && SDL_GetTicks64() < deadline);
    EXPECT_EQ(device.CachedClips(), 1u);
}

// A loop goes on past its clip's end until stopped, keeps its clip while it plays, and leaves the
// one-shots their voices.
TEST(SdlAudioDevice, LoopPlaysOnUntilStopped) {
    test::UseDummyDrivers();
    SdlAudioDevice device;
    ASSERT_TRUE(device.IsOpen()) << device.Error();
    uint64_t loop = 0;
    {
        AudioClipPtr short10ms = Tone(44100, 1, 441);
        loop = device.StartLoop(short10ms, 0.4f);
    }
    ASSERT_NE(loop, 0u);
    device.SetLoopVolume(loop, 0.2f);
    // Ten times the clip's length at least: it still sounds, and its clip is still held.
    const Uint64 until = SDL_GetTicks64() + 100;
    while (SDL_GetTicks64() < until) {
        device.PlayOneShot(Tone(44100, 1, 10), 0.1f);
        SDL_Delay(5);
    }
    EXPECT_EQ(device.LoopsSounding(), 1u);
    device.StopLoop(loop);
    device.StopLoop(loop);  // twice: nothing
    EXPECT_EQ(device.LoopsSounding(), 0u);
    EXPECT_EQ(device.StartLoop(nullptr, 1), 0u);
}

TEST(SdlAudioDevice, SilentWithoutADevice) {
    test::UseDummyDrivers();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlAudioDevice device;
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Error().empty());
    device.PlayOneShot(Tone(44100, 1, 10), 1);  // no-op, no crash
    device.PlayOneShot(nullptr, 1);
    EXPECT_EQ(device.StartLoop(Tone(44100, 1, 10), 1), 0u);
    EXPECT_EQ(device.CachedClips(), 0u);
}

}  // namespace
}  // namespace spire::platform
