// The window frontend on SDL's dummy video driver: no display, a software renderer behind a real
// SDL window object, so events go through the same conversion a desktop window has.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/input.h"
#include "platform/frontend.h"
#include "test_support.h"

namespace spire::platform {
namespace {

// Opens a 400x200 window with a 200x200 canvas. The scale is the smaller of 400/200 and 200/200,
// so 1, and (400 - 200) / 2 leaves 100 pixels of bar at each side. Tests push SDL events, pump the
// front end and read the result from Input or from the front end itself.
class WindowFrontendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::UseDummyDrivers();
        // Input is static and outlives the fixture, so it is cleared before and after each test; a
        // button left down would otherwise leak into the next one.
        Input::Reset();
        WindowOptions options;
        options.width = 400;  // a square canvas in a 2:1 window: bars of 100 either side
        options.height = 200;
        options.canvasWidth = 200;
        options.canvasHeight = 200;
        std::string error;
        m_frontend = CreateWindowFrontend(options, error);
        ASSERT_TRUE(m_frontend) << error;
        // The Frontend interface gives no access to its window, so the first live SDL window id is
        // looked up. Ids start at 1 but may have moved on when other tests opened windows earlier
        // in the same process.
        for (Uint32 id = 1; id < 64 && !m_window; ++id) m_window = SDL_GetWindowFromID(id);
        ASSERT_TRUE(m_window);
        RenderList list;
        list.canvasWidth = 200;
        list.canvasHeight = 200;
        m_frontend->Present(list);
    }
    void TearDown() override { Input::Reset(); }

    // Returns void because ASSERT_EQ needs that. A failure here leaves only this helper, and the
    // calling test goes on.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    // x and y are window pixels, bars included. `which` names the mouse; SDL_TOUCH_MOUSEID marks
    // events that SDL makes up from touches.
    void PushMouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(m_window);
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    // Finger positions are fractions of the window from 0 to 1, not pixels as for the mouse.
    void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = SDL_GetWindowID(m_window);
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Push(e);
    }

    std::unique_ptr<Frontend> m_frontend;
    SDL_Window* m_window = nullptr;
};

TEST_F(WindowFrontendTest, MousePositionsAreCanvasPixelsInsideTheLetterbox) {
    // 150 less the 100-pixel bar is 50 across; there is no bar above, so y stays 50.
    PushMouseButton(SDL_MOUSEBUTTONDOWN, 150, 50);
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::MousePosition() == Vector2(50, 50)) << Input::MousePosition().x;
    // Ends the frame in which the button went down, so that the release is seen in a frame of its
    // own.
    Input::EndFrame();
    // The last canvas pixel: 299 - 100 = 199, and y is 199 already.
    PushMouseButton(SDL_MOUSEBUTTONUP, 299, 199);
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::MousePosition() == Vector2(199, 199));
}

TEST_F(WindowFrontendTest, ResizingMovesTheLetterbox) {
    SDL_SetWindowSize(m_window, 200, 400);  // now bars above and below
    // Pumped on its own so that the new size is handled before the click is converted. The scale
    // is still 1 and the bars are (400 - 200) / 2 = 100 high, so a click at y 150 lands on 50.
    ASSERT_TRUE(m_frontend->PumpEvents());
    PushMouseButton(SDL_MOUSEBUTTONDOWN, 100, 150);
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_TRUE(Input::MousePosition() == Vector2(100, 50))
        << Input::MousePosition().x << "," << Input::MousePosition().y;
}

TEST_F(WindowFrontendTest, TouchIsThePointerAndItsSyntheticMouseIsIgnored) {
    // A touch also arrives as a made-up mouse click; taking both would count one tap twice.
    PushMouseButton(SDL_MOUSEBUTTONDOWN, 150, 50, SDL_TOUCH_MOUSEID);
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_FALSE(Input::GetMouseButtonDown(0));

    // Window x 0.375 of 400 = 150, 50 into the canvas; y 0.25 of 200 = 50.
    PushFinger(SDL_FINGERDOWN, 7, 0.375f, 0.25f);
    PushFinger(SDL_FINGERDOWN, 8, 0.9f, 0.9f);  // a second finger is not the pointer
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Vector2 p = Input::MousePosition();
    EXPECT_NEAR(p.x, 50, 0.5);
    EXPECT_NEAR(p.y, 50, 0.5);

    Input::EndFrame();
    // Lifting the second finger must not release the pointer, which belongs to finger 7 until that
    // one is lifted.
    PushFinger(SDL_FINGERUP, 8, 0.9f, 0.9f);
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    // 0.5 of 400 is 200, less the bar 100: the release also moves the pointer.
    PushFinger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_NEAR(Input::MousePosition().x, 100, 0.5);
}

TEST_F(WindowFrontendTest, EditingKeysAndText) {
    struct Case {
        SDL_Keycode sym;
        Key key;
    } cases[] = {
        {SDLK_BACKSPACE, Key::Backspace}, {SDLK_DELETE, Key::Delete},
        {SDLK_RETURN, Key::Enter},        {SDLK_KP_ENTER, Key::Enter},
        {SDLK_ESCAPE, Key::Escape},       {SDLK_TAB, Key::Tab},
        {SDLK_LEFT, Key::Left},           {SDLK_RIGHT, Key::Right},
        {SDLK_HOME, Key::Home},           {SDLK_END, Key::End},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        // Clears the previous key. Return and keypad Enter both give Key::Enter, so without this
        // the second could pass on the first one's press.
        Input::EndFrame();
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(m_window);
        e.key.keysym.sym = c.sym;
        Push(e);
        ASSERT_TRUE(m_frontend->PumpEvents());
        EXPECT_TRUE(Input::GetKeyDown(c.key));
    }
    Input::EndFrame();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(m_window);
    // Two letters of two UTF-8 bytes each, so the text must come through whole and not byte by
    // byte.
    SDL_strlcpy(text.text.text, "ğı", sizeof(text.text.text));
    Push(text);
    ASSERT_TRUE(m_frontend->PumpEvents());
    EXPECT_EQ(Input::InputString(), "ğı");
}

// Settings switch the window while it runs; the front end reports what the window now does.
TEST_F(WindowFrontendTest, FullScreenAndVsyncSwitchWhileRunning) {
    EXPECT_FALSE(m_frontend->FullScreen());
    // On, off and on again, so that leaving full screen and entering it a second time are both
    // covered.
    for (bool on : {true, false, true}) {
        m_frontend->SetFullScreen(on);
        EXPECT_EQ(m_frontend->FullScreen(), on) << "full screen " << on;
        // Asks SDL as well, so that a front end which merely remembered the request would fail.
        EXPECT_EQ((SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0, on);
    }
    // The starting state is not checked, so the first step sets it to off.
    for (bool on : {false, true, false}) {
        m_frontend->SetVsync(on);
        EXPECT_EQ(m_frontend->Vsync(), on) << "vsync " << on;
    }
    RenderList list;
    list.canvasWidth = 200;
    list.canvasHeight = 200;
    m_frontend->Present(list);  // still draws after the switches
}

TEST_F(WindowFrontendTest, FocusAndMinimisingTellTheBackground) {
    EXPECT_TRUE(m_frontend->HasFocus()) << "a window starts in the foreground";
    // Every step flips the state left by the one before, so an ignored event shows up at once.
    // Minimising counts as losing focus, and none of these events may end the loop.
    struct Step {
        Uint8 event;
        bool focused;
    } steps[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, false},
        {SDL_WINDOWEVENT_FOCUS_GAINED, true},
        {SDL_WINDOWEVENT_MINIMIZED, false},
        {SDL_WINDOWEVENT_RESTORED, true},
    };
    for (const Step& step : steps) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(m_window);
        e.window.event = step.event;
        Push(e);
        EXPECT_TRUE(m_frontend->PumpEvents());
        EXPECT_EQ(m_frontend->HasFocus(), step.focused) << "after window event " << int(step.event);
    }
}

TEST_F(WindowFrontendTest, ClosingTheWindowEndsTheLoop) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(m_window);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // Only the window's close event is pushed, with no SDL_QUIT, so the front end must act on this
    // one by itself.
    Push(e);
    EXPECT_FALSE(m_frontend->PumpEvents());
}

TEST_F(WindowFrontendTest, ScreenshotIsTheSoftwarePicture) {
    test::TempDir dir;
    RenderList list;
    list.canvasWidth = 200;
    list.canvasHeight = 100;
    list.commands.push_back(DrawRect{{0, 0, 100, 100}, Color(1, 0, 0)});
    m_frontend->Present(list);
    ASSERT_TRUE(m_frontend->SaveScreenshot(list, dir.File("window.png")));
    test::PngPixels png(dir.File("window.png"));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.Width(), 1480);
    // The picture is 1480 wide although the window is 400, so it is drawn apart from the window.
    // The canvas is centred, which puts the edge of its red left half at 740: x 300 is red and x
    // 1000 shows the clear colour.
    EXPECT_TRUE(test::Near(png.At(300, 300), 255, 0, 0));
    EXPECT_TRUE(test::Near(png.At(1000, 300), 0x20, 0x30, 0x40));
}

}  // namespace
}  // namespace spire::platform
