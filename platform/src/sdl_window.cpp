// The window frontend: a resizable, high-DPI SDL window with an accelerated, vsynced renderer
// (software when no accelerated one opens). Mouse and touch are the one pointer. Full screen and
// vsync switch while it runs; focus and minimising tell whether it is in the background.
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "platform/font_library.h"
#include "platform/frontend.h"
#include "platform/render_list_drawer.h"
#include "sdl_context.h"
#include "software_screenshot.h"

namespace spire::platform {

namespace {

// Maps the keys that edit or navigate rather than type; characters arrive separately as
// SDL_TEXTINPUT. Codes with the same meaning fold together, such as the keypad's Enter into Enter
// and the Android back button into Escape. With nullopt, Handle drops the key.
std::optional<Key> EditingKey(SDL_Keycode code) {
    switch (code) {
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        default:
            return std::nullopt;
    }
}

// Open must have succeeded before frames are presented or full screen and vsync are switched,
// because those methods use the window, renderer and drawer without checking them. PumpEvents
// turns SDL events into Input calls and focus state, and Present shows one RenderList.
class WindowFrontend final : public Frontend {
  public:
    // A failed SDL start is not reported here; Open checks m_sdl and passes its error on.
    explicit WindowFrontend(const WindowOptions& options)
        : m_options(options),
          m_sdl(SDL_INIT_VIDEO | SDL_INIT_EVENTS),
          m_fonts(FontOptions{options.fontDir}),
          m_start(SDL_GetPerformanceCounter()) {}

    // Each step copes with a null pointer, so this also cleans up after an Open that stopped
    // halfway. The members go after this body, so SDL is still running while the renderer and
    // window are destroyed.
    ~WindowFrontend() override {
        if (m_window) SDL_StopTextInput();
        m_drawer.reset();  // its textures belong to the renderer
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        if (m_window) SDL_DestroyWindow(m_window);
    }

    // Builds window, renderer, logical size and drawer in that order, each needing the one before.
    // On failure it fills `error` and leaves what already exists to the destructor.
    bool Open(std::string& error) {
        if (!m_sdl.Ok()) {
            error = m_sdl.Error();
            return false;
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        // The desktop variant covers the screen at its current resolution instead of changing the
        // display mode.
        if (m_options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        m_window =
            SDL_CreateWindow(m_options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, m_options.width, m_options.height, flags);
        if (!m_window) {
            error = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return false;
        }
        Uint32 rendererFlags = SDL_RENDERER_ACCELERATED;
        if (m_options.vsync) rendererFlags |= SDL_RENDERER_PRESENTVSYNC;
        // -1 takes the first render driver that supports the requested flags.
        m_renderer = SDL_CreateRenderer(m_window, -1, rendererFlags);
        if (!m_renderer) {
            Debug::LogWarning(std::string("no accelerated renderer (") + SDL_GetError() +
                              "); drawing in software");
            // The fallback does not ask for vsync, so Vsync() may be false although the options
            // wanted it.
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!m_renderer) {
            error = std::string("SDL_CreateRenderer: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(m_renderer, &info) == 0) {
            Debug::Log(std::string("renderer: ") + info.name);
        }
        // The logical size makes SDL scale and letterbox the canvas, and also converts mouse and
        // touch positions of this renderer's window to canvas coordinates before we see them.
        SetCanvasSize(m_options.canvasWidth, m_options.canvasHeight);
        // Made only once the renderer is final, because the drawer's textures cannot move from one
        // renderer to another.
        m_drawer = std::make_unique<RenderListDrawer>(m_renderer, m_fonts);
        // Typed characters come as SDL_TEXTINPUT events only while this is on; it stays on until
        // the destructor.
        SDL_StartTextInput();
        return true;
    }

    // A request to quit does not break the loop: the queue is still drained, so releases and focus
    // changes behind it reach Input and the flags before false is returned.
    bool PumpEvents() override {
        bool running = true;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (!Handle(event)) running = false;
        }
        return running;
    }

    void Present(const RenderList& list) override {
        // Finger positions are scaled by these two, so touches follow the canvas size of the list
        // last shown.
        m_canvasWidth = list.canvasWidth;
        m_canvasHeight = list.canvasHeight;
        m_drawer->Draw(list);
        // With vsync on, this can wait for the display's next refresh and so paces the caller's
        // loop.
        SDL_RenderPresent(m_renderer);
    }

    // Draws the list afresh at the screenshot size from the options instead of reading the window
    // back, so the window's size and letterbox bars have no effect on the picture.
    bool SaveScreenshot(const RenderList& list, const std::string& pngPath) override {
        std::string error;
        bool ok = detail::SaveSoftwareScreenshot(
            list, m_options.screenshot.width, m_options.screenshot.height, m_fonts, pngPath, error);
        if (!ok) Debug::LogError("screenshot failed: " + error);
        return ok;
    }

    TextMeasurer& Measurer() override { return m_fonts; }

    // Seconds since construction. The ticks are subtracted as integers first, so a large counter
    // value costs no precision: 3,000,000 ticks at 1,000,000 per second give 3.0.
    double NowSeconds() override {
        return static_cast<double>(SDL_GetPerformanceCounter() - m_start) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

    // A size that is not positive is ignored and the previous one stays. For a 1920x1080 canvas in
    // a 2560x1600 output SDL scales by 2560/1920 = 1.33, giving 2560x1440 with bars of 80 pixels
    // above and below.
    void SetCanvasSize(int width, int height) override {
        if (width <= 0 || height <= 0) return;
        m_canvasWidth = width;
        m_canvasHeight = height;
        if (m_renderer) SDL_RenderSetLogicalSize(m_renderer, width, height);
    }

    // Compares with SDL's own window flags, as no copy is kept here; after a failed switch
    // FullScreen still reports what SDL holds.
    void SetFullScreen(bool on) override {
        if (on == FullScreen()) return;
        if (SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            Debug::LogWarning(std::string("cannot switch full screen: ") + SDL_GetError());
    }
    bool FullScreen() const override {
        // This constant contains the bit of plain SDL_WINDOW_FULLSCREEN, so either kind of full
        // screen counts.
        return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }
    void SetVsync(bool on) override {
        if (SDL_RenderSetVSync(m_renderer, on ? 1 : 0) != 0)
            Debug::LogWarning(std::string("cannot switch vsync: ") + SDL_GetError());
    }
    // Asks the renderer, not the options, because the software fallback or a later SetVsync may
    // differ from them.
    bool Vsync() const override {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(m_renderer, &info) != 0) return false;
        return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    // Focus and minimising arrive as separate events in no order relied on here, so each has its
    // own flag and both must be right.
    bool HasFocus() const override { return m_focused && !m_minimised; }

  private:
    // False when the event asks the program to end.
    bool Handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                // Resizes need nothing here: SDL recomputes the letterbox of the logical size.
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        m_focused = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        m_focused = false;
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        m_minimised = true;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        m_minimised = false;
                        break;
                    default:
                        break;
                }
                // Closing the window ends the program on its own, without waiting for SDL_QUIT.
                return event.window.event != SDL_WINDOWEVENT_CLOSE;
            case SDL_RENDER_DEVICE_RESET:
                m_drawer->ForgetTextures();  // the device took them with it
                return true;

            // Mouse: positions arrive already in canvas pixels (see SetCanvasSize). Touches also
            // arrive as synthetic mouse events; the finger events below handle them instead.
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (event.button.which == SDL_TOUCH_MOUSEID ||
                    event.button.button != SDL_BUTTON_LEFT) {
                    return true;
                }
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    Input::FeedPointerDown(MousePoint(event.button.x, event.button.y));
                } else {
                    Input::FeedPointerUp(MousePoint(event.button.x, event.button.y));
                }
                return true;
            case SDL_MOUSEMOTION:
                // Moves are fed whether or not a button is held, so hovering is seen too.
                if (event.motion.which != SDL_TOUCH_MOUSEID) {
                    Input::FeedPointerMove(MousePoint(event.motion.x, event.motion.y));
                }
                return true;

            // Touch: the first finger down is the pointer until it lifts; others are ignored.
            case SDL_FINGERDOWN:
                // If finger B lands while A is held, B's events are dropped. Once A lifts, B still
                // does not take over; it has to go down again.
                if (!m_finger) {
                    m_finger = event.tfinger.fingerId;
                    Input::FeedPointerDown(FingerPoint(event.tfinger));
                }
                return true;
            case SDL_FINGERMOTION:
                if (m_finger && *m_finger == event.tfinger.fingerId) {
                    Input::FeedPointerMove(FingerPoint(event.tfinger));
                }
                return true;
            case SDL_FINGERUP:
                if (m_finger && *m_finger == event.tfinger.fingerId) {
                    // The release is fed before the id is cleared; after that the next finger down
                    // becomes the pointer.
                    Input::FeedPointerUp(FingerPoint(event.tfinger));
                    m_finger.reset();
                }
                return true;

            case SDL_TEXTINPUT:
                // The text is UTF-8 and may hold several characters, for example when an input
                // method commits a word.
                Input::FeedText(event.text.text);
                return true;
            case SDL_KEYDOWN:
                // Repeats of a held key also come as SDL_KEYDOWN and are not filtered, so holding
                // Backspace keeps deleting.
                if (auto key = EditingKey(event.key.keysym.sym)) Input::FeedKey(*key);
                return true;
            default:
                return true;
        }
    }

    static Vector2 MousePoint(int x, int y) {
        return {static_cast<float>(x), static_cast<float>(y)};
    }

    // Finger positions arrive normalised to the canvas (0..1 across the letterboxed viewport).
    Vector2 FingerPoint(const SDL_TouchFingerEvent& finger) const {
        // On a 1920x1080 canvas a finger at (0.25, 0.5) becomes (480, 540), the same units as
        // MousePoint.
        return {finger.x * static_cast<float>(m_canvasWidth),
                finger.y * static_cast<float>(m_canvasHeight)};
    }

    WindowOptions m_options;
    // Declared before m_fonts so that it is built first and destroyed last: SDL_ttf has to be
    // running for as long as fonts are open.
    detail::SdlContext m_sdl;
    FontLibrary m_fonts;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    std::unique_ptr<RenderListDrawer> m_drawer;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    // Empty while no finger acts as the pointer.
    std::optional<SDL_FingerID> m_finger;
    bool m_focused = true;  // until the window is told it lost the focus
    bool m_minimised = false;
    Uint64 m_start;
};

}  // namespace

// Returns null with `error` filled when Open fails; the half-built frontend is destroyed on the
// way out. The hints are set on each call, because the last SdlContext clears them when it shuts
// SDL down.
std::unique_ptr<Frontend> CreateWindowFrontend(const WindowOptions& options, std::string& error) {
    // SDL reads this when a texture is created, so it has to be set before the drawer makes one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is not also a finger
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");  // synthetic mice are told apart and skipped
    auto frontend = std::make_unique<WindowFrontend>(options);
    if (!frontend->Open(error)) return nullptr;
    return frontend;
}

}  // namespace spire::platform
