/*
 * Lays out and draws trees of UI objects. RootPlacement gives the root canvas its box,
 * ChildPlacement derives each child's box from its parent's, and a CanvasToScreen mapping turns
 * the result into screen pixels. PlacementOf follows this chain for one object, VisitCanvas and
 * DrawCanvas for a whole active tree, so all three agree on where an object lies. Canvases enter a
 * shared registry when constructed and leave it when destroyed; Roots picks the outermost ones
 * from it.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "ui/ui_layout.h"

namespace spire::ui {

namespace {

// Accepts the corners in either order, since a negative scale or a flipped axis swaps them: (10,
// 50) and (4, 20) give x 4, y 20, width 6, height 30.
Rect Normalized(float x0, float y0, float x1, float y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

// The canvases among the renderers, kept apart so finding the roots walks canvases only.
std::vector<Canvas*>& CanvasRegistry() {
    static std::vector<Canvas*> all;
    return all;
}

}  // namespace

// --- RectTransform ---

RectTransform* RectTransform::Of(GameObject* object) {
    if (!object) return nullptr;
    if (auto* existing = object->GetComponent<RectTransform>()) return existing;
    return object->AddComponent<RectTransform>();
}

void RectTransform::SetPoint(Vector2 anchor, Vector2 position, Vector2 newSize) {
    // With both anchors on one point the stretched part is zero, so sizeDelta is the full size.
    // Anchor (1, 1), position (-10, -10) and size 100×20 in an 800×600 parent cover x 690 to 790
    // and y 570 to 590.
    anchorMin = anchorMax = pivot = anchor;
    anchoredPosition = position;
    sizeDelta = newSize;
}

void RectTransform::SetStretch(Vector2 offsetMin, Vector2 offsetMax) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // Edges at offsetMin (inwards from lower-left) and offsetMax (outwards from upper-right).
    sizeDelta = {offsetMax.x - offsetMin.x, offsetMax.y - offsetMin.y};
    // The centre pivot moves by the average of the offsets. In a parent 800 wide, offsets 10 and
    // -30 give width 760 and centre 390, so the edges are 10 and 770.
    anchoredPosition = {(offsetMin.x + offsetMax.x) / 2, (offsetMin.y + offsetMax.y) / 2};
}

std::optional<Rect> RectTransform::CanvasRect(const GameObject* object) {
    auto placement = detail::PlacementOf(object);
    if (!placement) return std::nullopt;
    return placement->InCanvas();
}

std::optional<Rect> RectTransform::ScreenRect(const GameObject* object) {
    auto placement = detail::PlacementOf(object);
    if (!placement) return std::nullopt;
    // RootOf cannot be null here, because PlacementOf has already found a root. The mapping can
    // still be empty: a world-space canvas needs a main camera.
    auto mapping = Canvas::RootOf(object)->ScreenMapping();
    if (!mapping) return std::nullopt;
    return mapping->Apply(placement->InCanvas());
}

Rect CanvasToScreen::Apply(const Rect& r) const {
    const Vector2 a = Point({r.x, r.y});
    const Vector2 b = Point({r.x + r.w, r.y + r.h});
    return Normalized(a.x, a.y, b.x, b.y);
}

// --- Canvas ---

Canvas::Canvas() {
    EventSystem::Current();
    CanvasRegistry().push_back(this);
}
Canvas::Canvas(const Canvas& other)
    : Renderer(other),
      renderMode(other.renderMode),
      size(other.size),
      worldScale(other.worldScale) {
    EventSystem::Current();
    // A copy has its own address and must register itself; the destructor removes exactly that
    // pointer, so the registry never keeps a dead canvas.
    CanvasRegistry().push_back(this);
}
Canvas::~Canvas() {
    std::erase(CanvasRegistry(), this);
}

Canvas* Canvas::RootOf(const GameObject* object) {
    Canvas* root = nullptr;
    // The walk goes on past the first canvas it meets, so the outermost one wins. It starts at the
    // object itself.
    for (const Transform* t = object ? object->GetTransform() : nullptr; t; t = t->Parent())
        if (auto* canvas = t->GetGameObject()->GetComponent<Canvas>()) root = canvas;
    return root;
}

bool Canvas::IsRoot() const {
    return GetGameObject() && RootOf(GetGameObject()) == this;
}

namespace {
float g_screenScale = 1;
}  // namespace

void Canvas::SetScreenScale(float scale) {
    // NaN is caught first because std::clamp would pass it through. The scale thus never drops
    // below 0.25, and LocalRect can divide by it.
    g_screenScale = std::isnan(scale) ? 1 : std::clamp(scale, 0.25f, 4.0f);
}

float Canvas::ScreenScale() {
    return g_screenScale;
}

Rect Canvas::LocalRect() const {
    // ScreenSpaceMapping multiplies by the same scale, so the canvas fills the screen exactly:
    // 1920 pixels at scale 2 are 960 units here.
    if (renderMode == RenderMode::ScreenSpace)
        return {0, 0, static_cast<float>(Screen::Width()) / g_screenScale,
                static_cast<float>(Screen::Height()) / g_screenScale};
    return {0, 0, size.x, size.y};
}

std::optional<CanvasToScreen> Canvas::ScreenMapping() const {
    if (renderMode == RenderMode::ScreenSpace) return detail::ScreenSpaceMapping();
    Camera* camera = Camera::Main();
    if (!camera) return std::nullopt;
    return detail::WorldMapping(*this, *camera);
}

void Canvas::Draw(WorldDrawContext& context) {
    // A nested canvas draws nothing itself, because its root's DrawCanvas already walks the whole
    // tree.
    if (renderMode != RenderMode::WorldSpace || !IsRoot()) return;
    detail::DrawCanvas(*this, context.List(), detail::WorldMapping(*this, context.GetCamera()));
}

std::vector<Canvas*> Canvas::Roots() {
    std::vector<Canvas*> roots;
    for (Canvas* canvas : CanvasRegistry())
        if (canvas->IsRoot()) roots.push_back(canvas);
    return roots;
}

const std::vector<Canvas*>& Canvas::All() {
    // This is the live registry: creating or destroying a canvas while looping over it invalidates
    // the iterators.
    return CanvasRegistry();
}

// --- layout ---

namespace detail {

Rect Placement::InCanvas() const {
    return Normalized(offset.x + scale.x * local.x, offset.y + scale.y * local.y,
                      offset.x + scale.x * (local.x + local.w),
                      offset.y + scale.y * (local.y + local.h));
}

Placement RootPlacement(const Canvas& canvas) {
    Placement p;
    p.local = canvas.LocalRect();
    return p;
}

Placement ChildPlacement(const Placement& parent, const GameObject& child) {
    // Without a RectTransform an object fills its parent.
    static const RectTransform* const kFill = [] {
        static RectTransform fill;
        fill.SetStretch();
        return &fill;
    }();
    const RectTransform* rt = child.GetComponent<RectTransform>();
    if (!rt) rt = kFill;

    const Rect& box = parent.local;
    // Anchors are fractions of the parent's unscaled box; where both coincide, only sizeDelta
    // gives the size.
    const Vector2 aMin{box.x + rt->anchorMin.x * box.w, box.y + rt->anchorMin.y * box.h};
    const Vector2 aMax{box.x + rt->anchorMax.x * box.w, box.y + rt->anchorMax.y * box.h};
    const Vector2 size{aMax.x - aMin.x + rt->sizeDelta.x, aMax.y - aMin.y + rt->sizeDelta.y};
    const Vector2 pivotAt{aMin.x + (aMax.x - aMin.x) * rt->pivot.x + rt->anchoredPosition.x,
                          aMin.y + (aMax.y - aMin.y) * rt->pivot.y + rt->anchoredPosition.y};
    const Vector3 s = child.GetTransform()->LocalScale();

    Placement p;
    p.offset = {parent.offset.x + parent.scale.x * pivotAt.x,
                parent.offset.y + parent.scale.y * pivotAt.y};
    p.scale = {parent.scale.x * s.x, parent.scale.y * s.y};
    // The box is stored relative to the pivot, so scaling leaves the pivot in place. A 40×20 child
    // with a centre pivot at (100, 50) and scale 2 covers x 60 to 140 and y 30 to 70.
    p.local = {-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
    return p;
}

std::optional<Placement> PlacementOf(const GameObject* object) {
    Canvas* root = Canvas::RootOf(object);
    if (!root) return std::nullopt;
    std::vector<const GameObject*> path;  // object up to, not including, the root
    for (const GameObject* o = object; o != root->GetGameObject();
         o = o->GetTransform()->Parent()->GetGameObject())
        path.push_back(o);
    Placement p = RootPlacement(*root);
    // Applied from the root downwards, as each placement needs its parent's. For the root itself
    // the path is empty and its own box is returned.
    for (auto it = path.rbegin(); it != path.rend(); ++it) p = ChildPlacement(p, **it);
    return p;
}

CanvasToScreen ScreenSpaceMapping() {
    const float k = Canvas::ScreenScale();
    return {{0, static_cast<float>(Screen::Height())}, {k, k}};
}

CanvasToScreen WorldMapping(const Canvas& canvas, const Camera& camera) {
    const Transform* t = canvas.GetTransform();
    const Vector3 lossy = t->LossyScale();
    const float ppu = camera.PixelsPerUnit();
    const Vector2 centre = camera.WorldToScreenPoint(t->Position());
    // Pixels per canvas unit on each axis. The canvas is centred on its transform: with k = 1 and
    // size 200×100 the origin lies 100 pixels left of the centre and 50 below it, where screen y
    // is larger.
    const Vector2 k{canvas.worldScale * lossy.x * ppu, canvas.worldScale * lossy.y * ppu};
    return {{centre.x - canvas.size.x / 2 * k.x, centre.y + canvas.size.y / 2 * k.y}, k};
}

namespace {

void Visit(GameObject& object, const Placement& placement, const CanvasToScreen& mapping,
           const std::function<void(GameObject&, const Rect&)>& visit) {
    // An inactive object hides its whole subtree. Parents are visited before their children.
    if (!object.ActiveInHierarchy()) return;
    visit(object, mapping.Apply(placement.InCanvas()));
    for (Transform* child : object.GetTransform()->Children()) {
        GameObject& c = *child->GetGameObject();
        Visit(c, ChildPlacement(placement, c), mapping, visit);
    }
}

}  // namespace

void VisitCanvas(const Canvas& canvas, const CanvasToScreen& mapping,
                 const std::function<void(GameObject&, const Rect&)>& visit) {
    if (!canvas.GetGameObject()) return;
    Visit(*canvas.GetGameObject(), RootPlacement(canvas), mapping, visit);
}

namespace {

// The first enabled Selectable of the object itself, if any.
const Selectable* OwnHandler(const GameObject& object) {
    const Selectable* found = nullptr;
    object.ForEachComponent<Selectable>([&](Selectable* selectable) {
        // A disabled Selectable does not count, so the object then takes the handler inherited
        // from its parent.
        if (!found && selectable->Enabled()) found = selectable;
    });
    return found;
}

// Draws the tree as Visit walks it, handing each object's button down to its children:
// EventSystem::HandlerFor of a child is its own button, else its parent's.
void DrawTree(GameObject& object, const Placement& placement, const CanvasToScreen& mapping,
              UiDrawContext& context, const Selectable* inherited) {
    if (!object.ActiveInHierarchy()) return;
    const Rect screenRect = mapping.Apply(placement.InCanvas());
    const Selectable* own = OwnHandler(object);
    const Selectable* handler = own ? own : inherited;
    // A button's state shows on its whole face: its graphics and those of its children.
    context.tint = handler ? handler->Tint() : Color::White();
    object.ForEachComponent<UiBehaviour>([&](UiBehaviour* widget) {
        if (widget->Enabled())
            RunGuarded(widget->TypeName(), [&] { widget->DrawUi(context, screenRect); });
    });
    for (Transform* child : object.GetTransform()->Children()) {
        GameObject& c = *child->GetGameObject();
        DrawTree(c, ChildPlacement(placement, c), mapping, context, handler);
    }
}

}  // namespace

void DrawCanvas(const Canvas& canvas, RenderList& list, const CanvasToScreen& mapping) {
    GameObject* object = canvas.GetGameObject();
    if (!object) return;
    UiDrawContext context(list, mapping);
    // Starting from HandlerFor lets the root canvas, too, show the state of a button above it.
    DrawTree(*object, RootPlacement(canvas), mapping, context, EventSystem::HandlerFor(object));
}

}  // namespace detail

}  // namespace spire::ui
