#pragma once
// Encodes RGBA8 pictures as PNG (for the Tiled editor; the game paints its own).
#include <string>

#include "engine/render/pixel_art.h"

namespace spire::assets {

// The PNG file's bytes (8-bit RGBA, no filtering, deflate level 9: the same bytes every time).
std::string EncodePng(const PixelCanvas& canvas);

}  // namespace spire::assets
