#pragma once
// Names under which scene code exposes its widgets and buttons to the scripted driver:
// a widget by the component field that holds it ("LoginController.Username"), a button by the
// operation it is bound to ("LoginController.Login"). One line per binding in the component:
//
//   Bind("LoginController.Username", Username);
//
// A binding refers to its object weakly: once the object is destroyed the name reads as absent.
// Registering a name again points it at the new object. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace spire {

class Bindings {
  public:
    static void Bind(std::string name, GameObject* object);
    template <class T>
    static void Bind(std::string name, T* component) {
        Bind(std::move(name), component ? component->GetGameObject() : nullptr);
    }
    // The bound object, or nullptr when the name is unknown or its object is gone.
    static GameObject* Resolve(std::string_view name);
    // Live bindings, sorted by name (for dumps and error messages).
    static std::vector<std::string> Names();
    static void Clear();
};

// Shorthand for the one-line registrations in components.
template <class T>
void Bind(std::string name, T* target) {
    Bindings::Bind(std::move(name), target);
}

}  // namespace spire
