/*
 * Plays clips through SDL_mixer, as one-shots or as loops controlled by a handle. Play converts a
 * clip to the device's format on first use, keeps the result in a cache under the clip's id, and
 * starts it on a free mixer channel. StartLoop also remembers the channel under a new handle,
 * which SetLoopVolume and StopLoop look up. When no device opens, the object still works but plays
 * nothing, and the reason stays in error.
 */
#include "platform/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/debug.h"
#include "sdl_context.h"

namespace spire::platform {

struct SdlAudioDevice::Impl {
    struct Entry {
        Mix_Chunk* chunk = nullptr;
        std::vector<Uint8> pcm;  // the chunk's samples; Mix_QuickLoad_RAW does not copy them
        // Weak, so a cached chunk does not keep its clip alive; EvictDead uses it to see that the
        // clip is gone.
        std::weak_ptr<const AudioClip> clip;
    };

    // Picks the output before SDL's audio starts: the driver is read at initialisation.
    static uint32_t AudioFlags(const AudioOptions& o) {
        if (o.silent) SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        return SDL_INIT_AUDIO;
    }

    AudioOptions options;
    // Must stay declared after options, which its initialiser reads. As a member it is destroyed
    // after the body of ~Impl, so SDL's audio is still up when the mixer closes.
    detail::SdlContext sdl{AudioFlags(options)};
    bool open = false;
    std::string error;
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    int voices = 0;
    std::unordered_map<uint64_t, Entry> cache;
    struct Looping {
        int voice = -1;
        AudioClipPtr clip;  // held while it plays, so its chunk stays
    };
    std::unordered_map<uint64_t, Looping> loops;
    // Starts at 1 because StartLoop returns 0 for a loop that could not start.
    uint64_t nextLoop = 1;

    explicit Impl(const AudioOptions& o) : options(o) {
        if (!sdl.Ok()) {
            error = sdl.Error();
        } else if (Mix_OpenAudio(options.frequency, AUDIO_S16SYS, 2, options.chunkSamples) != 0) {
            error = std::string("Mix_OpenAudio: ") + Mix_GetError();
        } else {
            // The device may have opened with other values than those asked for; ChunkFor converts
            // to the ones read here.
            open = Mix_QuerySpec(&frequency, &format, &channels) != 0;
            if (!open) error = std::string("Mix_QuerySpec: ") + Mix_GetError();
        }
        if (!open) {
            Debug::LogWarning("audio: no output device (" + error + "); sounds are silent");
            return;
        }
        voices = Mix_AllocateChannels(std::min(8, options.maxVoices));
    }

    // Playback stops first, then the chunks go, then the device. The sample buffers are freed
    // last, with the cache itself, so the mixer does not read released memory.
    ~Impl() {
        if (!open) return;
        Mix_HaltChannel(-1);
        for (auto& [id, entry] : cache) Mix_FreeChunk(entry.chunk);
        Mix_CloseAudio();
    }

    bool IsPlaying(Mix_Chunk* chunk) const {
        for (int c = 0; c < voices; ++c) {
            // The mixer still reports a channel's last chunk after it has stopped, so the channel
            // must also be playing.
            if (Mix_Playing(c) && Mix_GetChunk(c) == chunk) return true;
        }
        return false;
    }

    // Frees the chunks of clips that died and no longer sound.
    void EvictDead() {
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.clip.expired() && !IsPlaying(it->second.chunk)) {
                Mix_FreeChunk(it->second.chunk);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Returns the cached chunk or converts the clip now. It gives null for a clip without samples
    // or with a bad format, and failures are not cached, so they are tried again.
    Mix_Chunk* ChunkFor(const AudioClipPtr& clip) {
        auto it = cache.find(clip->id);
        if (it != cache.end()) return it->second.chunk;
        if (clip->samples.empty() || clip->channels <= 0 || clip->sampleRate <= 0) return nullptr;

        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(clip->channels),
                              clip->sampleRate, format, static_cast<Uint8>(channels),
                              frequency) < 0) {
            Debug::LogWarning("audio: cannot convert " + clip->name + ": " + SDL_GetError());
            return nullptr;
        }
        Entry entry;
        entry.clip = clip;
        int bytes = static_cast<int>(clip->samples.size() * sizeof(int16_t));
        // The conversion works in place and can need more room on the way than its input or
        // result. With 2000 bytes and a multiplier of 4 the buffer gets 8000, and is cut to the
        // final length afterwards.
        entry.pcm.resize(static_cast<size_t>(bytes) * std::max(cvt.len_mult, 1));
        std::memcpy(entry.pcm.data(), clip->samples.data(), static_cast<size_t>(bytes));
        if (cvt.needed) {
            cvt.len = bytes;
            cvt.buf = entry.pcm.data();
            if (SDL_ConvertAudio(&cvt) != 0) {
                Debug::LogWarning("audio: cannot convert " + clip->name + ": " + SDL_GetError());
                return nullptr;
            }
            entry.pcm.resize(static_cast<size_t>(cvt.len_cvt));
        } else {
            entry.pcm.resize(static_cast<size_t>(bytes));
        }
        // The chunk points into pcm, so the vector must have its final size before this call and
        // must not be resized later.
        entry.chunk = Mix_QuickLoad_RAW(entry.pcm.data(), static_cast<Uint32>(entry.pcm.size()));
        if (!entry.chunk) return nullptr;
        // The vector's buffer does not move when the entry is moved into the map.
        return cache.emplace(clip->id, std::move(entry)).first->second.chunk;
    }

    // A channel that is silent now, growing the mixer up to maxVoices; -1 when all are busy.
    int FreeVoice() {
        for (int c = 0; c < voices; ++c) {
            if (!Mix_Playing(c)) return c;
        }
        if (voices >= options.maxVoices) return -1;
        int first = voices;
        // Doubles up to the limit: with maxVoices at 20 the mixer goes from 8 to 16 to 20. When
        // the first 8 are busy, channel 8 is the first new one and is returned.
        voices = Mix_AllocateChannels(std::min(voices * 2, options.maxVoices));
        return first < voices ? first : -1;
    }

    // Maps 0 to 1 onto the mixer's range of 0 to 128, clamping what lies outside: 0.5 gives 64.
    static int MixVolume(float volume) {
        return static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
    }

    // The voice the clip now plays on (`loops` times again after the first; -1: for ever), or -1
    // when it cannot play.
    int Play(const AudioClipPtr& clip, float volume, int loops) {
        if (!open || !clip) return -1;
        EvictDead();
        Mix_Chunk* chunk = ChunkFor(clip);
        if (!chunk) return -1;
        int voice = FreeVoice();
        if (voice < 0) return -1;  // too many sounds at once: this one is dropped
        // The volume goes on the channel before it starts, so the first samples are right too.
        Mix_Volume(voice, MixVolume(volume));
        return Mix_PlayChannel(voice, chunk, loops);
    }

    uint64_t StartLoop(const AudioClipPtr& clip, float volume) {
        const int voice = Play(clip, volume, -1);
        if (voice < 0) return 0;
        // An endless loop occupies its channel until it is halted, so FreeVoice does not give the
        // stored voice to another sound.
        loops[nextLoop] = {voice, clip};
        return nextLoop++;
    }
};

SdlAudioDevice::SdlAudioDevice(const AudioOptions& options)
    : m_impl(std::make_unique<Impl>(options)) {}

SdlAudioDevice::~SdlAudioDevice() = default;

bool SdlAudioDevice::IsOpen() const {
    return m_impl->open;
}

const std::string& SdlAudioDevice::Error() const {
    return m_impl->error;
}

// A sound that finds no free voice or cannot be converted is dropped without telling the caller.
void SdlAudioDevice::PlayOneShot(const AudioClipPtr& clip, float volume) {
    m_impl->Play(clip, volume, 0);
}

uint64_t SdlAudioDevice::StartLoop(const AudioClipPtr& clip, float volume) {
    return m_impl->StartLoop(clip, volume);
}

// Unknown handles are ignored, among them 0 and loops already stopped.
void SdlAudioDevice::SetLoopVolume(uint64_t loop, float volume) {
    auto it = m_impl->loops.find(loop);
    if (it != m_impl->loops.end()) Mix_Volume(it->second.voice, Impl::MixVolume(volume));
}

void SdlAudioDevice::StopLoop(uint64_t loop) {
    auto it = m_impl->loops.find(loop);
    if (it == m_impl->loops.end()) return;
    // Halted before the entry is erased, because erasing releases the clip. The chunk stays cached
    // until a later Play finds the clip dead.
    Mix_HaltChannel(it->second.voice);
    m_impl->loops.erase(it);
}

// False with the dummy driver too, where the mixer runs but nothing can be heard.
bool SdlAudioDevice::Audible() const {
    return m_impl->open && !m_impl->options.silent;
}

// Asks the mixer about each loop's channel rather than counting the handles.
size_t SdlAudioDevice::LoopsSounding() const {
    size_t n = 0;
    for (const auto& [handle, loop] : m_impl->loops)
        if (Mix_Playing(loop.voice)) ++n;
    return n;
}

// May include clips that have died since the last Play.
size_t SdlAudioDevice::CachedClips() const {
    return m_impl->cache.size();
}

}  // namespace spire::platform
