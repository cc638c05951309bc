/*
 * Keeps one process-wide table of prefab builders, sprites, sprite families and audio clips,
 * looked up by path. Code registers entries first and asks for them later. A sprite that is not
 * registered can be generated by the family with the longest matching prefix, and the result is
 * then stored as if it had been registered. Missing sprites and clips are warned about once per
 * path, and registering under that path makes the warning possible again.
 */
#include "engine/assets/resources.h"

#include <map>
#include <set>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace spire {
namespace {

// The transparent comparator std::less<> lets a string_view be looked up without building a string
// first.
struct Registry {
    std::map<std::string, Resources::PrefabBuilder, std::less<>> prefabs;
    std::map<std::string, SpritePtr, std::less<>> sprites;
    std::map<std::string, Resources::SpriteFamily, std::less<>> families;
    std::map<std::string, AudioClipPtr, std::less<>> clips;
    std::set<std::string, std::less<>> warned;  // paths already reported missing
};

Registry& State() {
    // Built on first use, so registration from static initialisers elsewhere works whatever their
    // order.
    static Registry registry;
    return registry;
}

void WarnOnce(std::string_view kind, std::string_view path) {
    // emplace reports true only for a new key. The kind is part of it, so "sprite:hero" and
    // "clip:hero" warn separately.
    if (State().warned.emplace(std::string(kind) + ":" + std::string(path)).second)
        Debug::LogWarning("Resources: no " + std::string(kind) + " at \"" + std::string(path) +
                          "\"");
}

}  // namespace

void Resources::RegisterPrefab(std::string path, PrefabBuilder builder) {
    if (!builder) throw std::invalid_argument("Resources: empty prefab builder for " + path);
    State().prefabs[std::move(path)] = std::move(builder);
}

bool Resources::HasPrefab(std::string_view path) {
    return State().prefabs.find(path) != State().prefabs.end();
}

GameObject* Resources::Instantiate(std::string_view path) {
    auto it = State().prefabs.find(path);
    if (it == State().prefabs.end()) {
        Debug::LogError("Resources: no prefab at \"" + std::string(path) + "\"");
        return nullptr;
    }
    // Copy: a builder may register prefabs itself.
    PrefabBuilder builder = it->second;
    GameObject* object = nullptr;
    // A builder that throws leaves ran false and object null, so the message below is kept for one
    // that returned null.
    const bool ran =
        RunGuarded("Resources.Instantiate " + std::string(path), [&] { object = builder(); });
    if (ran && !object)
        Debug::LogError("Resources: prefab \"" + std::string(path) + "\" built nothing");
    return object;
}

GameObject* Resources::Instantiate(std::string_view path, Vector3 position, float rotation) {
    GameObject* object = Instantiate(path);
    if (object) {
        // Set after the builder has run, so these replace any placement it chose.
        object->GetTransform()->SetPosition(position);
        object->GetTransform()->SetRotation(rotation);
    }
    return object;
}

void Resources::RegisterSprite(std::string path, SpritePtr sprite) {
    State().warned.erase("sprite:" + path);
    State().sprites[std::move(path)] = std::move(sprite);
}

void Resources::RegisterSpriteFamily(std::string prefix, SpriteFamily family) {
    if (!family) throw std::invalid_argument("Resources: empty sprite family for " + prefix);
    // Paths reported missing before may exist now.
    std::erase_if(State().warned,
                  [&](const std::string& key) { return key.starts_with("sprite:" + prefix); });
    State().families[std::move(prefix)] = std::move(family);
}

SpritePtr Resources::LoadSprite(std::string_view path) {
    Registry& r = State();
    // An entry holding null counts as absent and falls through to the families.
    if (auto it = r.sprites.find(path); it != r.sprites.end() && it->second) return it->second;

    // Longest family prefix first; the map is ordered, so scan it whole (there are few).
    const SpriteFamily* family = nullptr;
    size_t best = 0;
    // With "ui/" and "ui/icons/" registered, "ui/icons/sword" picks the second and its generator
    // receives "sword". The !family test lets an empty prefix match too.
    for (const auto& [prefix, f] : r.families)
        if (path.starts_with(prefix) && (!family || prefix.size() > best)) {
            family = &f;
            best = prefix.size();
        }
    // A path already reported missing does not run its generator again.
    if (family && !r.warned.contains("sprite:" + std::string(path))) {
        // A copy, so the generator may replace its own family entry while running.
        SpriteFamily generate = *family;
        SpritePtr made;
        RunGuarded("Resources.LoadSprite " + std::string(path),
                   [&] { made = generate(path.substr(best)); });
        if (made) {
            r.sprites[std::string(path)] = made;
            return made;
        }
    }
    WarnOnce("sprite", path);
    return nullptr;
}

void Resources::RegisterAudioClip(std::string path, AudioClipPtr clip) {
    State().warned.erase("clip:" + path);
    State().clips[std::move(path)] = std::move(clip);
}

AudioClipPtr Resources::LoadAudioClip(std::string_view path) {
    if (auto it = State().clips.find(path); it != State().clips.end() && it->second)
        return it->second;
    WarnOnce("clip", path);
    return nullptr;
}

void Resources::Clear() {
    Registry& r = State();
    r.prefabs.clear();
    r.sprites.clear();
    r.families.clear();
    r.clips.clear();
    r.warned.clear();
}

}  // namespace spire
