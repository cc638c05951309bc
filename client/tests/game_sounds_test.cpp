/*
 * Puts a recording device behind the audio layer, presses a kit button and reads back which clip
 * came through and how loud. The bus volume and the device are set through static calls, so the
 * test puts both back when it is done with them. A second press with the device inaudible must add
 * nothing to the record. The last part checks that clips exist and are shared between requests.
 */
#include "ui/game_sounds.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_controls.h"
#include "ui/ui_kit.h"

namespace spire::kit {
namespace {

// Every one-shot played, with its volume.
class OneShots : public AudioDevice {
  public:
    struct Played {
        AudioClipPtr clip;
        float volume;
    };
    std::vector<Played> played;
    bool audible = true;
    void PlayOneShot(const AudioClipPtr& clip, float volume) override {
        played.push_back({clip, volume});
    }
    // Loops are ignored here, so starting one yields 0 and the other two loop calls do nothing.
    uint64_t StartLoop(const AudioClipPtr&, float) override { return 0; }
    void SetLoopVolume(uint64_t, float) override {}
    void StopLoop(uint64_t) override {}
    bool Audible() const override { return audible; }
};

// A press of any kit button is heard on the sound bus; where nothing can be heard, nothing plays.
TEST(GameSounds, KitButtonsClickOnTheSoundBus) {
    Engine engine;
    OneShots device;
    Audio::SetDevice(&device);
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<ui::Canvas>();
    ui::Button* button = MakeButton(canvas, "Ok", "OK", {{0.5f, 0.5f}, {}, {200, 80}});
    Audio::SetBusVolume(AudioBus::Sound, 0.5f);
    button->onClick.Invoke();
    ASSERT_EQ(device.played.size(), 1u);
    EXPECT_EQ(device.played[0].clip, GameSoundClip(GameSound::Button));
    // The bus level of 0.5 has to arrive in the volume given to the device.
    EXPECT_FLOAT_EQ(device.played[0].volume, 0.5f);
    Audio::SetBusVolume(AudioBus::Sound, 1);

    device.audible = false;
    button->onClick.Invoke();
    // Still 1, the count left by the first press.
    EXPECT_EQ(device.played.size(), 1u);
    Audio::SetDevice(nullptr);

    // The sounds are written out by hand, so a new one is covered once it is added to this list.
    for (GameSound sound :
         {GameSound::Button, GameSound::Gold, GameSound::Item, GameSound::LevelUp, GameSound::Death,
          GameSound::Revive, GameSound::Teleport, GameSound::Potion, GameSound::Anvil}) {
        ASSERT_NE(GameSoundClip(sound), nullptr);
        EXPECT_EQ(GameSoundClip(sound), GameSoundClip(sound)) << "made once";
    }
}

}  // namespace
}  // namespace spire::kit
