#pragma once
// Sound as the engine sees it: clips are PCM sample buffers (generated or loaded), played by
// whatever AudioDevice the backend installs. With no device, playing is a no-op.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spire {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved when channels > 1
    uint64_t id = NextId();

    static uint64_t NextId();
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // Plays the clip once at `volume` (0..1), mixed with whatever plays already. Not retained
    // beyond the call except by the device's own cache keyed by clip id.
    virtual void PlayOneShot(const AudioClipPtr& clip, float volume) = 0;
};

class Audio {
  public:
    // The device must outlive its installation; pass nullptr to remove it.
    static void SetDevice(AudioDevice* device);
    static AudioDevice* Device();
    static void PlayOneShot(const AudioClipPtr& clip, float volume);
};

}  // namespace spire
