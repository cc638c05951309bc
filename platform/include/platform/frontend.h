#pragma once
// The frontend the client's main loop drives: a window (SDL2) or headless. Once a frame the loop
// calls PumpEvents (which feeds spire::Input), runs the engine frame, then Present. Either kind
// saves PNG screenshots through the same software renderer, so a headless run writes exactly the
// picture a window shows. One frontend at a time; main thread only.
#include <memory>
#include <string>

#include "engine/render/render_list.h"

namespace spire::platform {

class Frontend {
  public:
    virtual ~Frontend() = default;

    // Handles pending window, pointer and keyboard events, feeding spire::Input. False when the
    // user closed the window or asked to quit (Ctrl-C included).
    virtual bool PumpEvents() = 0;

    // Shows `list` (not retained). Headless: does nothing.
    virtual void Present(const RenderList& list) = 0;

    // Draws `list` with the software renderer at the configured screenshot size and writes it to
    // `pngPath` (missing folders are created). False when it could not; the reason is logged.
    virtual bool SaveScreenshot(const RenderList& list, const std::string& pngPath) = 0;

    // Measures text with the fonts that draw it. Owned by the frontend.
    virtual TextMeasurer& Measurer() = 0;

    // Seconds of a monotonic real clock since the frontend started.
    virtual double NowSeconds() = 0;

    // The logical canvas size pointer positions are converted to until the next Present (which
    // takes the list's size). Called by the screen backend on a resolution request.
    virtual void SetCanvasSize(int width, int height) = 0;

    // Desktop full screen or a window, switched at once; FullScreen tells what the window is now.
    // Headless: keeps the state it is given.
    virtual void SetFullScreen(bool on) = 0;
    virtual bool FullScreen() const = 0;
    // Presenting in step with the display's refresh, switched at once; Vsync tells what the
    // renderer does now (it may refuse). Headless: keeps the state it is given.
    virtual void SetVsync(bool on) = 0;
    virtual bool Vsync() const = 0;
    // False while the window is in the background: it lost the keyboard focus or is minimised.
    // A window starts in the foreground. Headless: always true.
    virtual bool HasFocus() const = 0;
};

struct ScreenshotOptions {
    int width = 1480;
    int height = 720;
};

struct WindowOptions {
    std::string title = "Spire";
    int width = 1480;  // window size in screen points (high-DPI screens have more pixels)
    int height = 720;
    bool fullScreen = false;  // desktop full screen
    bool vsync = true;
    int canvasWidth = 2960;  // logical canvas until the first Present
    int canvasHeight = 1440;
    ScreenshotOptions screenshot;
    std::string fontDir;  // empty: the build's DejaVu folder
};

struct HeadlessOptions {
    int canvasWidth = 2960;
    int canvasHeight = 1440;
    ScreenshotOptions screenshot;
    std::string fontDir;
};

// Null when the frontend could not start; `error` then says why.
std::unique_ptr<Frontend> CreateWindowFrontend(const WindowOptions& options, std::string& error);
std::unique_ptr<Frontend> CreateHeadlessFrontend(const HeadlessOptions& options,
                                                 std::string& error);

}  // namespace spire::platform
