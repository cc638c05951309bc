#pragma once
// Scenes: built by name from a registry of builders. LoadScene takes effect at the end of the
// frame: every object of the old scene is destroyed (OnDestroy runs), the new scene is built and
// its objects start on the next frame. Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace spire {

class GameObject;

class Scene {
  public:
    explicit Scene(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }
    // Root objects of this scene in creation order (inactive ones included).
    std::vector<GameObject*> RootObjects() const;
    GameObject* FindRoot(std::string_view name) const;

  private:
    std::string m_name;
};

class SceneManager {
  public:
    using Builder = std::function<void(Scene&)>;

    // Registering a name again replaces its builder.
    static void Register(std::string name, Builder builder);
    static bool IsRegistered(std::string_view name);
    static std::vector<std::string> RegisteredNames();

    // Deferred to the end of the frame. An unknown name is logged and ignored.
    static void LoadScene(std::string name);
    static Scene& ActiveScene();
    static const std::string& ActiveSceneName();
};

}  // namespace spire
