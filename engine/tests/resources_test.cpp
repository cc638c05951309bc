/*
 * Checks the registry that hands out prefabs, sprites and audio clips by name or path. Each test
 * registers what it needs, asks for it, and then reads the debug log to see how failures were
 * reported. Failing lookups give null instead of throwing, while a null builder is refused at
 * registration. Failed prefabs are reported on each attempt, but a missing sprite or clip only
 * once per path. The registry is shared by the whole process, so the fixture empties it around
 * each test.
 */
#include "engine/assets/resources.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/sound_synth.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/render/pixel_art.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

class ResourcesTest : public EngineTest {
  protected:
    // Cleared on both sides: before, so that nothing left by other tests is found, and after,
    // because builders registered here may refer to locals of a finished test.
    void SetUp() override { Resources::Clear(); }
    void TearDown() override { Resources::Clear(); }

    // Taken when the fixture is constructed, so LogLinesWith counts only lines written since then.
    uint64_t mark = Debug::LineCount();
    int LogLinesWith(const std::string& text) {
        int n = 0;
        // Adds one for each line that contains the text, however often it occurs in that line.
        for (const std::string& line : Debug::LinesSince(mark))
            n += line.find(text) != std::string::npos;
        return n;
    }

    static SpritePtr Dot(std::string name) {
        PixelCanvas c(1, 1);
        c.Set(0, 0, Rgba8::Hex(0xffffff));
        return Sprite::Whole(c.ToImage(name), 100, name);
    }
};

TEST_F(ResourcesTest, PrefabsBuildANewObjectEachTimeAtThePositionAsked) {
    int built = 0;
    // The builder counts its calls through a reference to built, so it is usable only while this
    // test runs.
    Resources::RegisterPrefab("Gold", [&] {
        ++built;
        GameObject* gold = GameObject::Create("Gold");
        GameObject::Create("Square", gold->GetTransform());
        return gold;
    });
    EXPECT_TRUE(Resources::HasPrefab("Gold"));
    GameObject* a = Resources::Instantiate("Gold", {1.5f, -2, 0}, 30);
    GameObject* b = Resources::Instantiate("Gold");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(a->GetTransform()->Position(), Vector3(1.5f, -2, 0));
    EXPECT_FLOAT_EQ(a->GetTransform()->Rotation(), 30);
    EXPECT_NE(a->FindChild("Square"), nullptr);
}

TEST_F(ResourcesTest, UnknownOrFailingPrefabsLogAnErrorAndGiveNothing) {
    // The return type is written out because a body that only throws would be taken to return
    // void.
    Resources::RegisterPrefab("Broken",
                              []() -> GameObject* { throw std::runtime_error("no mesh"); });
    Resources::RegisterPrefab("Empty", []() -> GameObject* { return nullptr; });
    EXPECT_FALSE(Resources::HasPrefab("Player4d"));
    EXPECT_EQ(Resources::Instantiate("Player4d"), nullptr);
    EXPECT_EQ(Resources::Instantiate("Player4d", {1, 1, 0}), nullptr);
    EXPECT_EQ(Resources::Instantiate("Broken"), nullptr);
    EXPECT_EQ(Resources::Instantiate("Empty"), nullptr);
    EXPECT_EQ(LogLinesWith("Player4d"), 2) << "every failed instantiation is reported";
    EXPECT_EQ(LogLinesWith("no mesh"), 1);
    // Only Empty gives this message. Broken has already been reported with the text of its
    // exception.
    EXPECT_EQ(LogLinesWith("built nothing"), 1) << "a throwing builder is reported once";
    EXPECT_THROW(Resources::RegisterPrefab("Null", nullptr), std::invalid_argument);
    Frame();  // the frame goes on
}

TEST_F(ResourcesTest, SpritesByPathWithOneWarningPerUnknownPath) {
    SpritePtr gold = Dot("gold");
    Resources::RegisterSprite("Gold", gold);
    EXPECT_EQ(Resources::LoadSprite("Gold"), gold);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Resources::LoadSprite("Missing/One"), nullptr);
    EXPECT_EQ(Resources::LoadSprite("Missing/Two"), nullptr);
    EXPECT_EQ(LogLinesWith("Missing/One"), 1);
    EXPECT_EQ(LogLinesWith("Missing/Two"), 1);

    // Registering the path later makes it loadable.
    SpritePtr late = Dot("late");
    // The path has been remembered as missing by now; registering it must override that memory.
    Resources::RegisterSprite("Missing/One", late);
    EXPECT_EQ(Resources::LoadSprite("Missing/One"), late);
}

TEST_F(ResourcesTest, SpriteFamiliesGenerateOncePerPathAndTheLongestPrefixWins) {
    std::vector<std::string> asked;
    // The generator receives the part of the path after the prefix. The written return type lets
    // it return either a sprite or nullptr.
    Resources::RegisterSpriteFamily("SkillSprites/", [&](std::string_view name) -> SpritePtr {
        asked.emplace_back(name);
        if (name.starts_with("Skill_")) return Dot(std::string(name));
        return nullptr;
    });
    Resources::RegisterSpriteFamily("SkillSprites/Special/", [&](std::string_view name) {
        asked.push_back("special " + std::string(name));
        return Dot("special");
    });
    SpritePtr three = Resources::LoadSprite("SkillSprites/Skill_3");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->name, "Skill_3");
    EXPECT_EQ(Resources::LoadSprite("SkillSprites/Skill_3"), three) << "kept, not made again";
    EXPECT_NE(Resources::LoadSprite("SkillSprites/Special/X"), nullptr);
    EXPECT_EQ(Resources::LoadSprite("SkillSprites/Nope"), nullptr);
    EXPECT_EQ(Resources::LoadSprite("SkillSprites/Nope"), nullptr);
    // Skill_3 and Nope were each loaded twice but asked for once, so failures are remembered like
    // successes. For Special/X both prefixes match, and only the longer one was asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"Skill_3", "special X", "Nope"}));
    EXPECT_EQ(LogLinesWith("SkillSprites/Nope"), 1);

    // A sprite registered one by one takes precedence over its family.
    SpritePtr custom = Dot("custom");
    // Skill_4 is a name the family could make as well, so getting custom back shows which source
    // is tried first.
    Resources::RegisterSprite("SkillSprites/Skill_4", custom);
    EXPECT_EQ(Resources::LoadSprite("SkillSprites/Skill_4"), custom);

    // A throwing family counts as a missing sprite.
    Resources::RegisterSpriteFamily("Bad/", [](std::string_view) -> SpritePtr {
        throw std::runtime_error("generator failed");
    });
    // The exception stops inside LoadSprite; the caller sees null and the log keeps the message.
    EXPECT_EQ(Resources::LoadSprite("Bad/1"), nullptr);
    EXPECT_EQ(LogLinesWith("generator failed"), 1);
}

TEST_F(ResourcesTest, AudioClipsAndClear) {
    AudioClipPtr coin = SoundSynth::Coin();
    Resources::RegisterAudioClip("Sounds/Coin", coin);
    Resources::RegisterPrefab("Gold", [] { return GameObject::Create("Gold"); });
    EXPECT_EQ(Resources::LoadAudioClip("Sounds/Coin"), coin);
    EXPECT_EQ(Resources::LoadAudioClip("Sounds/None"), nullptr);
    EXPECT_EQ(Resources::LoadAudioClip("Sounds/None"), nullptr);
    EXPECT_EQ(LogLinesWith("Sounds/None"), 1);

    Resources::Clear();
    // The test still holds the clip itself, so what is gone is the registration, not the sound.
    EXPECT_EQ(Resources::LoadAudioClip("Sounds/Coin"), nullptr);
    EXPECT_FALSE(Resources::HasPrefab("Gold"));
}

}  // namespace
}  // namespace spire::testing
