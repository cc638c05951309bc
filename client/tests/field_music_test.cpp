#include "world/field_music.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "world/level_scenes.h"

namespace spire::world {
namespace {

// The loops playing on the device, with their clips and volumes.
class LoopDevice : public AudioDevice {
  public:
    struct Loop {
        AudioClipPtr clip;
        float volume;
    };
    std::map<uint64_t, Loop> loops;
    uint64_t next = 0;
    void PlayOneShot(const AudioClipPtr&, float) override {}
    uint64_t StartLoop(const AudioClipPtr& clip, float volume) override {
        loops[++next] = {clip, volume};
        return next;
    }
    void SetLoopVolume(uint64_t loop, float volume) override { loops.at(loop).volume = volume; }
    void StopLoop(uint64_t loop) override { loops.erase(loop); }
    bool Audible() const override { return audible; }
    bool audible = true;
};

// Each kind of field plays its own piece on the music bus from the start of its scene; the
// player's volume for it and the music bus both reach the loop; the next field's scene stops the
// last piece and starts its own.
TEST(FieldMusic, EachFieldPlaysItsPieceAndTheNextFieldTakesOver) {
    LoopDevice device;
    Audio::SetDevice(&device);
    Engine engine;
    RegisterLevelScenes();
    struct Case {
        const char* level;
        FieldKind kind;
    } cases[] = {
        {"Arena", FieldKind::Town},
        {"TowerFloor_25", FieldKind::Tower},
        {"Dungeon_3", FieldKind::Dungeon},
        {"TowerFloor_140", FieldKind::Tower},
    };
    engine.StartWithScene(cases[0].level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SceneManager::LoadScene(c.level);
        engine.Tick(0.1f);
        engine.Tick(0.1f);
        ASSERT_EQ(device.loops.size(), 1u) << "one piece at a time";
        EXPECT_EQ(device.loops.begin()->second.clip, FieldMusicClip(c.kind));
        EXPECT_FLOAT_EQ(device.loops.begin()->second.volume, 1);

        GameObject* music = GameObject::Find("Music");
        ASSERT_NE(music, nullptr);
        music->GetComponent<AudioSource>()->volume = 0.3f;  // what the player's spawn does
        engine.Tick(0.1f);
        Audio::SetBusVolume(AudioBus::Music, 0.5f);
        EXPECT_FLOAT_EQ(device.loops.begin()->second.volume, 0.15f);
        Audio::SetBusVolume(AudioBus::Music, 1);
    }
    // Where nothing can be heard, nothing plays.
    device.audible = false;
    SceneManager::LoadScene("Arena");
    engine.Tick(0.1f);
    engine.Tick(0.1f);
    EXPECT_TRUE(device.loops.empty());
    EXPECT_NE(FieldMusicClip(FieldKind::Town), FieldMusicClip(FieldKind::Tower));
    EXPECT_NE(FieldMusicClip(FieldKind::Tower), FieldMusicClip(FieldKind::Dungeon));
    Audio::SetDevice(nullptr);
}

}  // namespace
}  // namespace spire::world
