#pragma once
// Pixel images held by the engine. Backends upload them to textures on first use and cache
// them by `Id()`; an image is immutable once shared, so the cache never goes stale.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spire {

class Image {
  public:
    // RGBA8 pixels, row-major, top row first. `pixels.size()` must be width * height * 4.
    Image(int width, int height, std::vector<uint8_t> pixels, std::string name = {});

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    const std::string& Name() const { return m_name; }
    // Unique for the life of the process.
    uint64_t Id() const { return m_id; }

  private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
    std::string m_name;
    uint64_t m_id;
};

using ImagePtr = std::shared_ptr<const Image>;

// A sprite is a region of an image with the number of image pixels per world unit and a pivot
// (0..1 of the region, (0.5, 0.5) is the centre).
struct Sprite {
    ImagePtr image;
    int srcX = 0, srcY = 0, srcW = 0, srcH = 0;  // region in image pixels, top-left origin
    float pixelsPerUnit = 100;
    float pivotX = 0.5f, pivotY = 0.5f;
    std::string name;

    // A sprite covering the whole image.
    static std::shared_ptr<const Sprite> Whole(ImagePtr image, float pixelsPerUnit = 100,
                                               std::string name = {});
};

using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace spire
