#pragma once
// Sound as the engine sees it: clips are PCM sample buffers (generated or loaded), played by
// whatever AudioDevice the backend installs. With no device, playing is a no-op. Two buses, sound
// effects and music, each with its own volume that scales everything played on it.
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

enum class AudioBus { Sound, Music };

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // Plays the clip once at `volume` (0..1), mixed with whatever plays already. Not retained
    // beyond the call except by the device's own cache keyed by clip id.
    virtual void PlayOneShot(const AudioClipPtr& clip, float volume) = 0;
    // Plays the clip over and over without a gap from one end to the next start, until stopped;
    // the handle (never 0) names it, 0 when it cannot play. The device keeps the clip meanwhile.
    virtual uint64_t StartLoop(const AudioClipPtr& clip, float volume) = 0;
    virtual void SetLoopVolume(uint64_t loop, float volume) = 0;
    virtual void StopLoop(uint64_t loop) = 0;
    // False when nothing played can be heard (no sound card, a headless run), so that what is
    // costly to make only to be heard need not be made.
    virtual bool Audible() const { return true; }
};

// The facade the game plays through. Volumes are 0..1; a bus volume scales every sound on the bus,
// the loops already playing included. Main thread only.
class Audio {
  public:
    // The device must outlive its installation; pass nullptr to remove it (its loops end).
    static void SetDevice(AudioDevice* device);
    static AudioDevice* Device();
    // Whether a device is installed and can be heard.
    static bool Audible();
    static void PlayOneShot(const AudioClipPtr& clip, float volume, AudioBus bus = AudioBus::Sound);

    // A loop on `bus`; the handle is the facade's own and stays valid across a change of device
    // (the loop goes on on the new one). 0 for a null clip.
    static uint64_t StartLoop(const AudioClipPtr& clip, float volume, AudioBus bus);
    static void SetLoopVolume(uint64_t loop, float volume);
    static void StopLoop(uint64_t loop);
    static bool IsLooping(uint64_t loop);

    static void SetBusVolume(AudioBus bus, float volume);
    static float BusVolume(AudioBus bus);
};

}  // namespace spire
