/*
 * Fills the render list for one frame: first the renderers seen by the main camera, then the
 * screen-space canvases. Each pass filters its objects, sorts them stably and lets them add their
 * commands, so the list follows the sorted order. Text measuring lives here too, with an estimate
 * for when no measurer is installed.
 */
#include "engine/render/render_pass.h"

#include <algorithm>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "ui/ui_layout.h"

namespace spire {

namespace {

TextMeasurer* g_measurer = nullptr;

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10; a two-byte
// letter therefore counts once.
size_t CodePoints(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

void WorldPass(RenderList& list, const Camera& camera) {
    struct Entry {
        Renderer* renderer;
        float depth, height;
    };
    std::vector<Entry> entries;
    for (Renderer* renderer : Renderer::All()) {
        // Renderers without a game object are dropped first, before their active state or
        // transform is asked for.
        if (!renderer->GetGameObject() || !renderer->IsActiveAndEnabled()) continue;
        const Vector3 p = renderer->GetTransform()->Position();
        entries.push_back({renderer, p.z, p.y});
    }
    // Sorting order, then farther first, then higher on screen first; creation order breaks ties.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // A lower order goes first and is covered by later ones; depth matters only between equal
        // orders. At equal order, z = 5 is drawn before z = 2.
        if (a.renderer->sortingOrder != b.renderer->sortingOrder)
            return a.renderer->sortingOrder < b.renderer->sortingOrder;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.height > b.height;
    });
    WorldDrawContext context(list, camera);
    for (const Entry& entry : entries)
        RunGuarded(entry.renderer->TypeName(), [&] { entry.renderer->Draw(context); });
}

void ScreenPass(RenderList& list) {
    // The root screen-space canvases that show; the cheap tests first, most canvases being
    // world-space ones (overhead names and bars).
    std::vector<ui::Canvas*> canvases;
    for (ui::Canvas* canvas : ui::Canvas::All())
        if (canvas->renderMode == ui::RenderMode::ScreenSpace && canvas->IsActiveAndEnabled() &&
            canvas->IsRoot())
            canvases.push_back(canvas);
    std::stable_sort(
        canvases.begin(), canvases.end(),
        [](const ui::Canvas* a, const ui::Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    const ui::CanvasToScreen mapping = ui::detail::ScreenSpaceMapping();
    for (ui::Canvas* canvas : canvases) ui::detail::DrawCanvas(*canvas, list, mapping);
}

}  // namespace

void BuildRenderList(RenderList& list) {
    list.Clear();
    list.canvasWidth = Screen::Width();
    list.canvasHeight = Screen::Height();
    // Takes the default from a fresh list, so that without a main camera the colour of an earlier
    // frame does not remain.
    list.clearColor = RenderList{}.clearColor;
    if (Camera* camera = Camera::Main()) {
        list.clearColor = camera->backgroundColor;
        WorldPass(list, *camera);
    }
    // Runs even without a camera, and after the world so that the interface is added on top.
    ScreenPass(list);
}

void SetTextMeasurer(TextMeasurer* measurer) {
    g_measurer = measurer;
}

// The fallback takes 0.55 of the font size per character of the widest line and ignores bold. Two
// lines of 2 and 3 characters at size 20 give 33 by 40; empty text still counts as one line.
Vector2 MeasureText(const std::string& text, float fontSize, bool bold) {
    if (g_measurer) return g_measurer->Measure(text, fontSize, bold);
    size_t widest = 0, lines = 1, start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // On the last line end is npos, and substr cuts the oversized length to what is left.
        widest = std::max(widest, CodePoints(std::string_view(text).substr(start, end - start)));
        if (end == std::string::npos) break;
        ++lines;
        start = end + 1;
    }
    return {0.55f * fontSize * static_cast<float>(widest), fontSize * static_cast<float>(lines)};
}

}  // namespace spire
