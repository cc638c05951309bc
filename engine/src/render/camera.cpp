/*
 * Converts between world units and canvas pixels for the camera, and keeps the registry of live
 * renderers. Both conversions use the camera's position and one scale, and both flip y, since
 * world y grows upwards and canvas y downwards.
 */
#include "engine/render/camera.h"

#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/render/renderer.h"

namespace spire {

Camera* Camera::Main() {
    GameObject* object = GameObject::FindWithTag("MainCamera");
    return object ? object->GetComponent<Camera>() : nullptr;
}

// orthographicSize is half the visible height in units: 1440 pixels at size 5 give 144 pixels per
// unit. The fallback of 1 keeps ScreenToWorldPoint from dividing by zero.
float Camera::PixelsPerUnit() const {
    return orthographicSize > 0 ? static_cast<float>(Screen::Height()) / (2 * orthographicSize) : 1;
}

Vector3 Camera::ScreenToWorldPoint(Vector2 canvas) const {
    const Vector3 centre = GetTransform()->Position();
    const float ppu = PixelsPerUnit();
    return {centre.x + (canvas.x - Screen::Width() / 2.f) / ppu,
            centre.y - (canvas.y - Screen::Height() / 2.f) / ppu, 0};
}

Vector2 Camera::WorldToScreenPoint(Vector3 world) const {
    const Vector3 centre = GetTransform()->Position();
    const float ppu = PixelsPerUnit();
    return {Screen::Width() / 2.f + (world.x - centre.x) * ppu,
            Screen::Height() / 2.f - (world.y - centre.y) * ppu};
}

Vector2 WorldDrawContext::WorldToCanvas(Vector3 world) const {
    return m_camera.WorldToScreenPoint(world);
}

float WorldDrawContext::PixelsPerUnit() const {
    return m_camera.PixelsPerUnit();
}

namespace {
std::vector<Renderer*>& Registry() {
    static std::vector<Renderer*> all;
    return all;
}
}  // namespace

Renderer::Renderer() {
    Registry().push_back(this);
}
// A copy is a separate object and has to register itself too, or it would never be drawn.
Renderer::Renderer(const Renderer& other) : Component(other), sortingOrder(other.sortingOrder) {
    Registry().push_back(this);
}
Renderer::~Renderer() {
    std::erase(Registry(), this);
}
// This is the live vector, so creating or destroying a renderer while looping over it invalidates
// the loop.
const std::vector<Renderer*>& Renderer::All() {
    return Registry();
}

}  // namespace spire
