/*
 * Keeps a process-wide table of names for game objects, so automation code can find them without
 * knowing the scene.
 */
#include "engine/automation/bindings.h"

#include <map>

namespace spire {
namespace {
std::map<std::string, Ref<GameObject>, std::less<>>& Table() {
    static std::map<std::string, Ref<GameObject>, std::less<>> table;
    return table;
}
}  // namespace

void Bindings::Bind(std::string name, GameObject* object) {
    // Binding a name to null removes it.
    if (!object) {
        Table().erase(name);
        return;
    }
    Table()[std::move(name)] = object->SelfRef();
}

GameObject* Bindings::Resolve(std::string_view name) {
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : it->second.Get();
}

std::vector<std::string> Bindings::Names() {
    std::vector<std::string> names;
    // Sorted by name, as the map is; entries whose reference no longer holds are skipped but stay
    // in the table.
    for (const auto& [name, ref] : Table())
        if (ref) names.push_back(name);
    return names;
}

void Bindings::Clear() {
    Table().clear();
}

}  // namespace spire
