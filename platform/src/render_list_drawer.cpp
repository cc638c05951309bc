/*
 * Draws a RenderList with an SDL renderer, scaling the canvas to the output with bars where the
 * shapes differ. Draw sets the scale, clears, then sends the commands in order to the Run overload
 * for their type. Push and pop commands maintain a clip stack that the drawing overloads obey
 * through SDL's clip rectangle and the clippedOut flag. Images and rendered lines of text are
 * cached as textures stamped with the frame they were last drawn in, and Evict frees stale ones
 * once the commands are done. The renderer and the font library are borrowed and must outlive the
 * drawer's use of them.
 */
#include "platform/render_list_drawer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "draw_geometry.h"

namespace spire::platform {

namespace {

// An image texture not drawn for this many frames is freed even while its image lives.
constexpr uint64_t kImageIdleFrames = 600;
// A text texture not drawn for this many frames is freed (texts change often: timers, chat).
constexpr uint64_t kTextIdleFrames = 60;

// Clamping comes first so that out-of-range colours saturate instead of wrapping: 1.2 gives 255,
// and 0.5 gives 127.5, rounded to 128.
Uint8 ToByte(float component) {
    return static_cast<Uint8>(std::lround(std::clamp(component, 0.f, 1.f) * 255.f));
}

SDL_Color ToSdl(const Color& c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

SDL_FRect ToSdl(const Rect& r) {
    return {r.x, r.y, r.w, r.h};
}

// Modulation stays on the texture after a draw, and cached textures are shared between commands,
// so it has to be set again before a copy.
void SetModulation(SDL_Texture* texture, const Color& c) {
    SDL_Color s = ToSdl(c);
    SDL_SetTextureColorMod(texture, s.r, s.g, s.b);
    SDL_SetTextureAlphaMod(texture, s.a);
}

}  // namespace

struct RenderListDrawer::Impl {
    struct ImageEntry {
        SDL_Texture* texture = nullptr;
        // Weak, so the cache does not keep an image alive; once its owners let go, Evict frees the
        // texture.
        std::weak_ptr<const Image> image;
        uint64_t lastFrame = 0;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        // Size in output pixels, not canvas units; the text drawing divides by scale.
        int w = 0, h = 0;
        uint64_t lastFrame = 0;
    };

    SDL_Renderer* renderer;
    FontLibrary& fonts;
    std::unordered_map<uint64_t, ImageEntry> images;
    std::unordered_map<std::string, TextEntry> texts;
    // The entries are already intersected with the ones beneath, so the last alone is the clip in
    // force.
    std::vector<Rect> clips;
    bool clippedOut = false;
    float scale = 1;  // output pixels per canvas pixel
    uint64_t frame = 0;

    Impl(SDL_Renderer* r, FontLibrary& f) : renderer(r), fonts(f) {}

    // Calls into SDL for the cached textures, so the renderer must still exist here unless
    // ForgetTextures has emptied the caches.
    ~Impl() { DestroyTextures(); }

    void DestroyTextures() {
        for (auto& [id, e] : images) SDL_DestroyTexture(e.texture);
        for (auto& [key, e] : texts) SDL_DestroyTexture(e.texture);
        images.clear();
        texts.clear();
    }

    // --- frame ---

    void Draw(const RenderList& list) {
        // Advanced before anything is drawn, so textures used now carry the current number and
        // have an age of 0 in Evict.
        ++frame;
        if (list.canvasWidth > 0 && list.canvasHeight > 0) {
            // SDL fits the canvas into the output with one factor for both axes, which is why
            // reading sx alone is enough below. A 1280x720 canvas on a 1920x1080 output gives a
            // scale of 1.5.
            SDL_RenderSetLogicalSize(renderer, list.canvasWidth, list.canvasHeight);
        }
        float sx = 1, sy = 1;
        SDL_RenderGetScale(renderer, &sx, &sy);
        scale = sx > 0 ? sx : 1;

        // Clear: the whole output black (the bars), then the canvas in its colour.
        SDL_RenderSetClipRect(renderer, nullptr);
        // Clearing must replace what is there; blending is turned back on afterwards for the
        // translucent rectangles.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Color clear = ToSdl(list.clearColor);
        SDL_SetRenderDrawColor(renderer, clear.r, clear.g, clear.b, 255);
        SDL_FRect canvas{0, 0, static_cast<float>(list.canvasWidth),
                         static_cast<float>(list.canvasHeight)};
        SDL_RenderFillRectF(renderer, &canvas);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

        // A push left unpopped in the previous list must not cut this one.
        clips.clear();
        clippedOut = false;
        for (const DrawCommand& command : list.commands) {
            // The overload is picked at compile time, so a new command type needs its own Run
            // before this builds.
            std::visit([this](const auto& c) { Run(c); }, command);
        }
        SDL_RenderSetClipRect(renderer, nullptr);
        Evict();
    }

    // Runs after the commands of the frame. An image texture last drawn in frame 100 is freed in
    // frame 701 at the latest, a text texture in frame 161.
    void Evict() {
        for (auto it = images.begin(); it != images.end();) {
            if (it->second.image.expired() || frame - it->second.lastFrame > kImageIdleFrames) {
                SDL_DestroyTexture(it->second.texture);
                it = images.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = texts.begin(); it != texts.end();) {
            if (frame - it->second.lastFrame > kTextIdleFrames) {
                SDL_DestroyTexture(it->second.texture);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
    }

    // --- clipping ---

    void Run(const ClipPush& c) {
        // A nested clip can narrow the outer one but not widen it: (50,50,100,100) inside
        // (0,0,100,100) leaves (50,50,50,50). Popping then needs no recalculation.
        clips.push_back(clips.empty() ? c.rect : detail::Intersect(clips.back(), c.rect));
        ApplyClip();
    }

    void Run(const ClipPop&) {
        // A pop without a matching push is ignored.
        if (!clips.empty()) clips.pop_back();
        ApplyClip();
    }

    // Brings SDL and clippedOut in line with the top of the stack. It must follow each change to
    // clips.
    void ApplyClip() {
        clippedOut = false;
        if (clips.empty()) {
            SDL_RenderSetClipRect(renderer, nullptr);
            return;
        }
        const Rect& r = clips.back();
        if (r.w <= 0 || r.h <= 0) {
            clippedOut = true;  // nothing shows until the next pop
            return;
        }
        // Rounded outwards so that partly covered units at the edges still show: x 10.4 with width
        // 20.2 ends at 30.6 and becomes 10 to 31, a width of 21.
        int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
        int x1 = static_cast<int>(std::ceil(r.x + r.w)),
            y1 = static_cast<int>(std::ceil(r.y + r.h));
        SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderSetClipRect(renderer, &rect);
    }

    // --- images ---

    SDL_Texture* TextureFor(const ImagePtr& image) {
        // Looked up by id alone, so pixels changed later under the same id are not uploaded again
        // while the texture is cached.
        auto it = images.find(image->Id());
        if (it != images.end()) {
            it->second.lastFrame = frame;
            return it->second.texture;
        }
        int w = image->Width(), h = image->Height();
        // The upload below reads w * 4 bytes for each row, so a buffer of another size is refused.
        // Widening to size_t first keeps the product from overflowing int. Nothing is cached on
        // failure, so the next draw tries again.
        if (w <= 0 || h <= 0 || image->Pixels().size() != static_cast<size_t>(w) * h * 4) {
            return nullptr;
        }
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!texture) return nullptr;
        SDL_UpdateTexture(texture, nullptr, image->Pixels().data(), w * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // The game's art is pixel art: scaled up it keeps its hard edges.
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        images.emplace(image->Id(), ImageEntry{texture, image, frame});
        return texture;
    }

    void Run(const DrawImage& d) {
        // Skips what cannot be seen before TextureFor, so hidden images cause no upload and their
        // textures are left to age.
        if (clippedOut || !d.image || d.tint.a <= 0 || d.dest.w <= 0 || d.dest.h <= 0) return;
        SDL_Texture* texture = TextureFor(d.image);
        if (!texture) return;
        float iw = static_cast<float>(d.image->Width()), ih = static_cast<float>(d.image->Height());
        // A source width or height of zero or less selects the whole image.
        Rect src = d.srcW > 0 && d.srcH > 0
                       ? Rect{static_cast<float>(d.srcX), static_cast<float>(d.srcY),
                              static_cast<float>(d.srcW), static_cast<float>(d.srcH)}
                       : Rect{0, 0, iw, ih};

        if (d.fillMethod == FillMethod::Radial360) {
            // Geometry takes its colour from the vertices, so the texture stays unmodulated.
            SetModulation(texture, Color::White());
            // Texture coordinates are fractions of the whole image, so the source rectangle is
            // divided by its size: x 32 in an image 128 wide gives 0.25.
            auto points = detail::RadialFillTriangles(
                d.dest, d.rotationDegrees, {src.x / iw, src.y / ih},
                {(src.x + src.w) / iw, (src.y + src.h) / ih}, d.flipX, d.fill);
            SDL_Color color = ToSdl(d.tint);
            std::vector<SDL_Vertex> vertices;
            vertices.reserve(points.size());
            for (const auto& p : points) vertices.push_back({{p.x, p.y}, color, {p.u, p.v}});
            if (!vertices.empty()) {
                SDL_RenderGeometry(renderer, texture, vertices.data(),
                                   static_cast<int>(vertices.size()), nullptr, 0);
            }
            return;
        }

        // A partial fill trims source and destination together, so the image is cut off rather
        // than squeezed.
        detail::FillCut cut = d.fillMethod == FillMethod::None
                                  ? detail::FillCut{src, d.dest}
                                  : detail::CutForFill(src, d.dest, d.fillMethod, d.fill, d.flipX);
        if (cut.dest.w <= 0 || cut.dest.h <= 0) return;
        SetModulation(texture, d.tint);
        // SDL takes whole source pixels here. A sliver 0.3 wide would round to 0, so at least one
        // pixel is kept.
        SDL_Rect s{static_cast<int>(std::lround(cut.src.x)),
                   static_cast<int>(std::lround(cut.src.y)),
                   std::max(1, static_cast<int>(std::lround(cut.src.w))),
                   std::max(1, static_cast<int>(std::lround(cut.src.h)))};
        SDL_FRect dst = ToSdl(cut.dest);
        if (d.rotationDegrees == 0 && !d.flipX) {
            SDL_RenderCopyF(renderer, texture, &s, &dst);
            return;
        }
        // Rotation is about the centre of the whole image, not of the part kept.
        Vector2 centre = d.dest.Center();
        // SDL measures the pivot from the corner of the part drawn. With a destination of
        // (0,0,100,40) cut to its right half (50,0,50,40), the centre (50,20) becomes the pivot
        // (0,20).
        SDL_FPoint pivot{centre.x - dst.x, centre.y - dst.y};
        // SDL turns clockwise for positive angles, so the negated angle makes positive
        // rotationDegrees turn counter-clockwise.
        SDL_RenderCopyExF(renderer, texture, &s, &dst, -d.rotationDegrees, &pivot,
                          d.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }

    // --- rectangles ---

    void FillQuad(const std::array<Vector2, 4>& corners, SDL_Color color) {
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = {{corners[i].x, corners[i].y}, color, {0, 0}};
        const int indices[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer, nullptr, v, 4, indices, 6);
    }

    // The centre is passed separately because an outline's bands turn about the middle of the
    // whole rectangle, not their own. Without rotation the colour argument is not used; SDL fills
    // with the current draw colour, which the caller has to set first.
    void FillRect(const Rect& r, Vector2 centre, float degrees, SDL_Color color) {
        if (r.w <= 0 || r.h <= 0) return;
        if (degrees == 0) {
            SDL_FRect f = ToSdl(r);
            SDL_RenderFillRectF(renderer, &f);
            return;
        }
        std::array<Vector2, 4> corners{
            detail::RotateOnScreen({r.x, r.y}, centre, degrees),
            detail::RotateOnScreen({r.x + r.w, r.y}, centre, degrees),
            detail::RotateOnScreen({r.x + r.w, r.y + r.h}, centre, degrees),
            detail::RotateOnScreen({r.x, r.y + r.h}, centre, degrees)};
        FillQuad(corners, color);
    }

    void Run(const DrawRect& d) {
        if (clippedOut || d.color.a <= 0 || d.dest.w <= 0 || d.dest.h <= 0) return;
        SDL_Color color = ToSdl(d.color);
        // Needed by the unrotated path of FillRect; the rotated one takes the colour from its
        // vertices.
        SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
        const Rect& r = d.dest;
        Vector2 centre = r.Center();
        if (d.filled) {
            FillRect(r, centre, d.rotationDegrees, color);
            return;
        }
        // Outline: four bands inside the rectangle, rotated with it.
        float t = std::clamp(d.outlineWidth, 0.f, std::min(r.w, r.h) / 2);
        if (t <= 0) return;
        FillRect({r.x, r.y, r.w, t}, centre, d.rotationDegrees, color);
        FillRect({r.x, r.y + r.h - t, r.w, t}, centre, d.rotationDegrees, color);
        // The side bands start below the top one and stop above the bottom one, so a translucent
        // colour is not blended twice in the corners.
        FillRect({r.x, r.y + t, t, r.h - 2 * t}, centre, d.rotationDegrees, color);
        FillRect({r.x + r.w - t, r.y + t, t, r.h - 2 * t}, centre, d.rotationDegrees, color);
    }

    // --- text ---

    const TextEntry* TextTexture(_TTF_Font* font, const std::string& line, int pixelSize,
                                 bool bold) {
        // Size and weight are part of the key because they change the glyphs, for example
        // 24b:Hello. The colour is left out.
        std::string key = std::to_string(pixelSize) + (bold ? "b:" : "r:") + line;
        auto it = texts.find(key);
        if (it != texts.end()) {
            it->second.lastFrame = frame;
            return &it->second;
        }
        // Rendered white; the colour is applied as modulation, so one texture serves every colour.
        SDL_Surface* surface = TTF_RenderUTF8_Blended(font, line.c_str(), {255, 255, 255, 255});
        if (!surface) return nullptr;
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        TextEntry entry{texture, surface->w, surface->h, frame};
        SDL_FreeSurface(surface);
        if (!texture) return nullptr;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return &texts.emplace(std::move(key), entry).first->second;
    }

    void Run(const DrawText& d) {
        if (clippedOut || d.text.empty() || d.color.a <= 0 || d.fontSize <= 0) return;
        // Laid out in output pixels with the font at the output size, then placed in canvas units
        // on whole output pixels, so each glyph texel lands on one output pixel.
        int pixelSize = std::max(1, static_cast<int>(std::lround(d.fontSize * scale)));
        _TTF_Font* font = fonts.Font(pixelSize, d.bold);
        if (!font) return;
        Rect out{d.dest.x * scale, d.dest.y * scale, d.dest.w * scale, d.dest.h * scale};
        std::vector<std::string> lines = FontLibrary::LayoutLines(
            font, d.text, static_cast<int>(std::floor(out.w + 0.5f)), d.wrap);
        float lineSkip = static_cast<float>(TTF_FontLineSkip(font));
        // The last line counts with its height rather than its skip, so no gap trails the block.
        // With height 20 and skip 24, three lines take 20 + 2 * 24 = 68.
        float blockHeight = static_cast<float>(TTF_FontHeight(font)) +
                            lineSkip * static_cast<float>(lines.size() - 1);

        // Anchors run row by row from the upper left: 5 gives column 2 and row 1, so right and
        // middle.
        int column = static_cast<int>(d.anchor) % 3;  // 0 left, 1 centre, 2 right
        int row = static_cast<int>(d.anchor) / 3;     // 0 upper, 1 middle, 2 lower
        float top = row == 0   ? out.y
                    : row == 1 ? out.y + (out.h - blockHeight) / 2
                               : out.y + out.h - blockHeight;

        for (size_t i = 0; i < lines.size(); ++i) {
            // A blank line needs no texture but still takes its place, since y is computed from
            // the index.
            if (lines[i].empty()) continue;
            const TextEntry* entry = TextTexture(font, lines[i], pixelSize, d.bold);
            if (!entry) continue;
            float w = static_cast<float>(entry->w);
            float left = column == 0   ? out.x
                         : column == 1 ? out.x + (out.w - w) / 2
                                       : out.x + out.w - w;
            float y = top + lineSkip * static_cast<float>(i);
            // A hair past the pixel so renderers that truncate land on it.
            constexpr float kNudge = 0.01f;
            // Snapped in output pixels, then converted back because SDL multiplies by the scale
            // again. A left edge of 10.5 at scale 1.5 rounds to 11 and is passed as 11.01 / 1.5 =
            // 7.34.
            SDL_FRect dst{(std::round(left) + kNudge) / scale, (std::round(y) + kNudge) / scale,
                          (w + kNudge) / scale, (static_cast<float>(entry->h) + kNudge) / scale};
            SetModulation(entry->texture, d.color);
            SDL_RenderCopyF(renderer, entry->texture, nullptr, &dst);
        }
    }
};

RenderListDrawer::RenderListDrawer(SDL_Renderer* renderer, FontLibrary& fonts)
    : m_impl(std::make_unique<Impl>(renderer, fonts)) {}

RenderListDrawer::~RenderListDrawer() = default;

void RenderListDrawer::Draw(const RenderList& list) {
    m_impl->Draw(list);
}

// Drops the handles without destroying them, which fits when the textures have already gone with
// their renderer. The next Draw uploads again what it needs.
void RenderListDrawer::ForgetTextures() {
    m_impl->images.clear();
    m_impl->texts.clear();
}

// The size is passed on unscaled, while drawing uses fontSize times scale, so measuring does not
// depend on the output's size.
Vector2 RenderListDrawer::Measure(const std::string& text, float fontSize, bool bold) {
    return m_impl->fonts.Measure(text, fontSize, bold);
}

RenderListDrawer::CacheStats RenderListDrawer::Stats() const {
    return {m_impl->images.size(), m_impl->texts.size()};
}

}  // namespace spire::platform
