#pragma once
// Helpers shared by the platform tests: dummy SDL drivers (no display, no sound card), a fresh
// temporary folder per test (libs/testsupport), and reading pixels back from a PNG.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/image.h"
#include "testsupport/temp_dir.h"

namespace spire::platform::test {

// Before any SDL_Init: SDL must never reach for a display or a sound card in tests.
inline void UseDummyDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// A new empty folder, removed when the object goes.
using TempDir = spire::testing::TempDir;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// A PNG read back into RGBA8.
class PngPixels {
  public:
    explicit PngPixels(const std::string& path) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) return;
        m_surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    ~PngPixels() { SDL_FreeSurface(m_surface); }
    PngPixels(const PngPixels&) = delete;
    PngPixels& operator=(const PngPixels&) = delete;

    bool Ok() const { return m_surface != nullptr; }
    int Width() const { return m_surface ? m_surface->w : 0; }
    int Height() const { return m_surface ? m_surface->h : 0; }

    Rgba At(int x, int y) const {
        const auto* row = static_cast<const Uint8*>(m_surface->pixels) + y * m_surface->pitch;
        const Uint8* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Pixels in the rectangle darker than `threshold` in every channel.
    int CountDark(int x0, int y0, int x1, int y1, int threshold) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                Rgba c = At(x, y);
                if (c.r < threshold && c.g < threshold && c.b < threshold) ++n;
            }
        }
        return n;
    }

  private:
    SDL_Surface* m_surface = nullptr;
};

inline bool Near(Rgba c, int r, int g, int b, int tolerance = 6) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance &&
           std::abs(c.b - b) <= tolerance;
}

// Prints a pixel in assertion messages.
inline std::string Describe(Rgba c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// A solid image of one colour.
inline ImagePtr SolidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(w) * h * 4);
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b, a});
    return std::make_shared<const Image>(w, h, std::move(pixels), "solid");
}

}  // namespace spire::platform::test
