#pragma once
// Draws the engine's RenderList on any SDL renderer (a window's or a software one on a surface),
// so a window and a screenshot show the same picture. The canvas is scaled to the output keeping
// its aspect (black bars fill the rest); text is rasterised at the output's pixel size so it stays
// crisp however far the canvas is scaled. Main thread only.
#include <cstddef>
#include <memory>

#include "engine/render/render_list.h"
#include "platform/font_library.h"

struct SDL_Renderer;

namespace spire::platform {

class RenderListDrawer : public TextMeasurer {
  public:
    // Neither `renderer` nor `fonts` is owned; both must outlive the drawer. The drawer's
    // textures belong to `renderer`.
    RenderListDrawer(SDL_Renderer* renderer, FontLibrary& fonts);
    ~RenderListDrawer() override;
    RenderListDrawer(const RenderListDrawer&) = delete;
    RenderListDrawer& operator=(const RenderListDrawer&) = delete;

    // Sets the renderer's logical size to the list's canvas, clears the output (bars black, the
    // canvas the list's clear colour) and runs the commands. Does not present. Textures of images
    // that died, and of texts not drawn for a while, are freed afterwards.
    void Draw(const RenderList& list);

    // Forgets every texture without touching the renderer (after SDL_RENDER_DEVICE_RESET, when
    // the renderer already lost them).
    void ForgetTextures();

    // TextMeasurer with the fonts that draw the text.
    Vector2 Measure(const std::string& text, float fontSize, bool bold) override;

    // Textures held now, for tests and the debug overlay.
    struct CacheStats {
        size_t imageTextures = 0;
        size_t textTextures = 0;
    };
    CacheStats Stats() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace spire::platform
