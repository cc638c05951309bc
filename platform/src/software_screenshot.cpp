/*
 * Checks the size, makes the folder, draws the list into a memory surface and saves that surface.
 * A step that fails fills `error`, frees what exists so far and returns false, so the caller has
 * nothing to clean up.
 */
#include "software_screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <system_error>

#include "platform/render_list_drawer.h"

namespace spire::platform::detail {

bool SaveSoftwareScreenshot(const RenderList& list, int width, int height, FontLibrary& fonts,
                            const std::string& pngPath, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "screenshot size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not positive";
        return false;
    }
    std::filesystem::path path(pngPath);
    // A bare name such as "shot.png" has no folder to make. A folder that already exists is not an
    // error.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            error = "cannot create " + path.parent_path().string() + ": " + ec.message();
            return false;
        }
    }

    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = std::string("SDL_CreateRGBSurfaceWithFormat: ") + SDL_GetError();
        return false;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        error = std::string("SDL_CreateSoftwareRenderer: ") + SDL_GetError();
        SDL_FreeSurface(surface);
        return false;
    }
    {
        // The drawer's textures belong to this renderer; it goes before the renderer does.
        RenderListDrawer drawer(renderer, fonts);
        drawer.Draw(list);
        // SDL may queue drawing commands; flushing puts them into the surface before it is saved.
        SDL_RenderFlush(renderer);
    }
    bool ok = IMG_SavePNG(surface, pngPath.c_str()) == 0;
    // Read before the clean-up calls, which could replace the message.
    if (!ok) error = "IMG_SavePNG " + pngPath + ": " + IMG_GetError();
    // The renderer draws into the surface, so it goes first.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace spire::platform::detail
