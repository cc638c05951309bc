#pragma once
// The fonts text is drawn and measured with: DejaVu Sans and DejaVu Sans Bold (every glyph the
// game's texts need, Turkish ı İ ğ ş included), opened once from memory and cached per pixel size.
// Also the engine's TextMeasurer, so widgets size themselves with the fonts that draw them.
// Requires SDL_ttf to be initialised for its whole life (a frontend does that). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_list.h"

struct _TTF_Font;  // SDL_ttf's TTF_Font

namespace spire::platform {

struct FontOptions {
    // Folder holding DejaVuSans.ttf and DejaVuSans-Bold.ttf; empty means the build's default.
    std::string fontDir;
    // Open fonts kept (each size and weight is one); the least recently used goes first.
    int maxOpenFonts = 24;
};

class FontLibrary : public TextMeasurer {
  public:
    explicit FontLibrary(const FontOptions& options = {});
    ~FontLibrary() override;
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // False when a font file could not be read; drawing text is then skipped and measuring
    // falls back to the engine's estimate (0.55 em per character). The reason was logged.
    bool Ok() const;

    // The font whose em is `pixelSize` output pixels (clamped to 1..512); nullptr when !Ok().
    // Owned by the library; valid until the library evicts it, i.e. until the next Font() call.
    _TTF_Font* Font(int pixelSize, bool bold);

    // Breaks `text` into lines: at every "\n", and at word boundaries (or inside a word longer
    // than a line) so no line is wider than `maxWidthPixels` when `wrap` is set and it is > 0.
    // Widths are measured with `font`. Empty lines are kept (as empty strings).
    static std::vector<std::string> LayoutLines(_TTF_Font* font, const std::string& text,
                                                int maxWidthPixels, bool wrap);

    // TextMeasurer: width of the widest line and height of all lines, in canvas pixels, at em
    // `fontSize` canvas pixels. Each "\n" adds a line.
    Vector2 Measure(const std::string& text, float fontSize, bool bold) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace spire::platform
