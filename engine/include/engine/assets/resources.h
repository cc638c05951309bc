#pragma once
// Assets by path, the way the game asks for them: prefabs ("Player4D", "Gold"), sprites
// ("SkillSprites/Skill_3") and audio clips. Prefabs are C++ builders; sprites and clips are
// registered one by one or produced on demand by a family for a path prefix (generated art).
//
// The registry is process-wide and outlives engines and scenes; registering a path again
// replaces it. Main thread only.
#include <functional>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/math.h"
#include "engine/render/image.h"

namespace spire {

class GameObject;

class Resources {
  public:
    // Builds a new object in the active scene and returns it (nullptr on failure).
    using PrefabBuilder = std::function<GameObject*()>;
    // Produces the sprite for `name`, the part of the path after the family's prefix, or
    // nullptr when the family has no such sprite. Called once per path; the result is kept.
    using SpriteFamily = std::function<SpritePtr(std::string_view name)>;

    static void RegisterPrefab(std::string path, PrefabBuilder builder);
    static bool HasPrefab(std::string_view path);
    // A new object from the prefab at `path`. Unknown path, or a builder that throws or returns
    // nothing: an error in the log and nullptr.
    static GameObject* Instantiate(std::string_view path);
    static GameObject* Instantiate(std::string_view path, Vector3 position, float rotation = 0);

    static void RegisterSprite(std::string path, SpritePtr sprite);
    // Sprites under "prefix" come from `family` unless registered one by one. With several
    // families the longest matching prefix wins.
    static void RegisterSpriteFamily(std::string prefix, SpriteFamily family);
    // nullptr for an unknown path, with one warning per path.
    static SpritePtr LoadSprite(std::string_view path);

    static void RegisterAudioClip(std::string path, AudioClipPtr clip);
    // nullptr for an unknown path, with one warning per path.
    static AudioClipPtr LoadAudioClip(std::string_view path);

    // Forgets everything registered (tests, a restart of the client).
    static void Clear();
};

}  // namespace spire
