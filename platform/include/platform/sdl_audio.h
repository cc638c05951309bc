#pragma once
// spire::AudioDevice on SDL_mixer. Clips are converted once to the device's format and cached by
// clip id until the clip dies (a loop holds its clip while it plays). A loop repeats its chunk on
// one voice, which the mixer joins end to start without a gap. With no audio device (a headless
// machine) it logs one line and nothing plays. Install with spire::Audio::SetDevice; main thread
// only.
#include <memory>
#include <string>

#include "engine/audio/audio.h"

namespace spire::platform {

struct AudioOptions {
    int frequency = 44100;
    int chunkSamples = 1024;  // mixer buffer; smaller is lower latency
    int maxVoices = 32;       // sounds playing at once; a further one is dropped
    // Mixes into SDL's dummy output instead of a sound card (headless runs: the same code path,
    // nothing heard, no complaints from a machine without one).
    bool silent = false;
};

class SdlAudioDevice final : public AudioDevice {
  public:
    explicit SdlAudioDevice(const AudioOptions& options = {});
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // Whether an output device opened; when not, `Error()` says why.
    bool IsOpen() const;
    const std::string& Error() const;

    void PlayOneShot(const AudioClipPtr& clip, float volume) override;
    uint64_t StartLoop(const AudioClipPtr& clip, float volume) override;
    void SetLoopVolume(uint64_t loop, float volume) override;
    void StopLoop(uint64_t loop) override;
    bool Audible() const override;

    // Loops started and sounding now (for tests).
    size_t LoopsSounding() const;

    // Clips converted and held now (for tests).
    size_t CachedClips() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace spire::platform
