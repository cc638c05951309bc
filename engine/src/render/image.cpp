/*
 * Holds pixel buffers as images with their own ids, and wraps a whole image as a sprite.
 */
#include "engine/render/image.h"

#include <atomic>
#include <stdexcept>

namespace spire {
namespace {
uint64_t NextImageId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}
}  // namespace

Image::Image(int width, int height, std::vector<uint8_t> pixels, std::string name)
    : m_width(width),
      m_height(height),
      m_pixels(std::move(pixels)),
      m_name(std::move(name)),
      m_id(NextImageId()) {
    // Checks the members because the arguments have been moved from. Four bytes per pixel are
    // required, so a 2 by 3 image needs 24; widening to size_t first avoids int overflow.
    if (width <= 0 || height <= 0 ||
        m_pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw std::invalid_argument("image " + m_name + ": pixel buffer does not match its size");
}

std::shared_ptr<const Sprite> Sprite::Whole(ImagePtr image, float pixelsPerUnit, std::string name) {
    auto sprite = std::make_shared<Sprite>();
    // The size is read before the pointer is moved away; image must not be null.
    sprite->srcW = image->Width();
    sprite->srcH = image->Height();
    sprite->image = std::move(image);
    sprite->pixelsPerUnit = pixelsPerUnit;
    sprite->name = std::move(name);
    return sprite;
}

}  // namespace spire
