#pragma once
// The sample scene: the engine at work until the login scene takes its place. A meadow with a
// few trees and stones, a greeting panel (label, name field, button) and the character rig,
// which walks to wherever the player taps.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace spire::ui {
class Text;
class InputField;
}  // namespace spire::ui

namespace spire::app {

inline constexpr const char* kSampleSceneName = "Sample";

void BuildSampleScene(Scene& scene);

// The greeting panel's behaviour: each press of the button counts and greets by the typed name.
class SampleGreeter : public Component {
  public:
    SPIRE_COMPONENT(SampleGreeter)

    ui::Text* Counter = nullptr;
    ui::InputField* Name = nullptr;

    void Start() override;
    void Greet();
    // "Greeted 1 time", "Greeted 2 times, Ada".
    static std::string GreetingText(int count, const std::string& name);

  private:
    int m_count = 0;
};

// Walks its object to the world point under each tap that is not on the UI, facing the way it
// goes, and stands idle on arrival.
class SampleWalker : public Component {
  public:
    SPIRE_COMPONENT(SampleWalker)

    float speed = 3;  // world units per second

    void Start() override;
    void Update() override;

  private:
    Vector2 m_target;
    bool m_walking = false;
};

}  // namespace spire::app
