#pragma once
// A floating number: a local (never networked) object that shows an amount above a place, rises
// and grows for 0.7 seconds, then falls and shrinks for 0.3 seconds and is destroyed. Made as a
// copy of a template (an inactive object with the label at "Canvas/Text") by Create. Main thread
// only.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire {

class GameObject;
namespace ui {
class Text;
}

class DamagePopUp : public Component {
  public:
    SPIRE_COMPONENT(DamagePopUp)

    ui::Text* textmesh = nullptr;  // "Canvas/Text" of this copy, found when created
    int32_t PointAmountt = 0;
    float lifetime = 1;  // seconds left
    float moveYSpeedY = 0;
    float moveYSpeedX = 0;

    // A copy of `obj` (a template with its label at "Canvas/Text", usually carrying a
    // DamagePopUp; a copy without one gets one) at `position` with no rotation, shown with
    // `PointsAmount`. Null when `obj` is null.
    static DamagePopUp* Create(Vector3 position, int32_t PointsAmount, const GameObject* obj);
    // Stores the amount and writes it to the label as a whole number.
    void Setup(int32_t PointAmount);

    void Start() override;
    void Update() override;

    // Builds an inactive template named `name` with a world-space label of `color`, outlined in
    // dark so it reads on grass, stone and sand alike. The caller keeps it as the template of
    // one kind of number.
    static GameObject* BuildTemplate(const char* name, Color color, GameObject* parent);

  private:
    // Writes the amount to the label and to its dark outline copies.
    void ShowAmount();
};

// Lets the monsters show the damage they take with floating numbers of this kind.
void RegisterMobDamagePopups();

}  // namespace spire
