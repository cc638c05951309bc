#pragma once
// The one screenshot path of both frontends: the RenderList drawn by a software renderer onto an
// RGBA surface and written as PNG. Needs no display and no video subsystem.
#include <string>

#include "engine/render/render_list.h"
#include "platform/font_library.h"

namespace spire::platform::detail {

// False when it could not draw or write; `error` then says why.
bool SaveSoftwareScreenshot(const RenderList& list, int width, int height, FontLibrary& fonts,
                            const std::string& pngPath, std::string& error);

}  // namespace spire::platform::detail
