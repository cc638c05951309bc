// The client in a real window: an X server of the test's own (Xvfb), the SDL2 window rather than
// the headless front end, mouse clicks and keys sent to the window by xdotool, and the window's
// picture read back from the X server (xwd) and compared with the client's own screenshot of the
// same moment. Then the window is resized, shows the canvas letterboxed, and a click through the
// letterbox still lands on its button. Run at the normal UI scale and at a high-density one, where
// every screen panel is drawn larger and the pointer must follow.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "stack.h"

namespace spire::e2e {
namespace {

constexpr double kWaitSeconds = 120;  // far above a normal run; only a hang reaches it
constexpr int kWindowWidth = 1480, kWindowHeight = 720;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top to bottom
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

std::string Tool(const std::string& name) {
    const std::string path = "/usr/bin/" + name;
    return std::ifstream(path).good() ? path : "";
}

// An xwd dump (the X Window Dump format: a header of big-endian 32-bit fields, the window's name,
// a colour map, then the pixels) of a TrueColor window.
Picture ReadXwd(const std::string& bytes, std::string& error) {
    auto field = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    Picture picture;
    if (bytes.size() < 100) {
        error = "an xwd dump shorter than its header";
        return picture;
    }
    const uint32_t headerSize = field(0), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const uint32_t colours = field(19);
    const size_t start = headerSize + 12 * static_cast<size_t>(colours);
    if (bitsPerPixel != 32 || bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) {
        error = "an xwd dump of " + std::to_string(bitsPerPixel) + " bits a pixel, or cut short";
        return picture;
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start +
                            static_cast<size_t>(y) * bytesPerLine + 4 * x;
            const uint32_t value =
                byteOrder == 0
                    ? uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]
                    : uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
            uint32_t rgb = 0;
            for (uint32_t mask : masks) {
                const int shift = mask ? __builtin_ctz(mask) : 0;
                rgb = rgb << 8 | (((value & mask) >> shift) & 0xff);
            }
            picture.rgb[static_cast<size_t>(y) * width + x] = rgb;
        }
    }
    return picture;
}

Picture ReadPng(const std::string& path, std::string& error) {
    Picture picture;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        error = "cannot read " + path + ": " + IMG_GetError();
        return picture;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    picture.width = rgba->w;
    picture.height = rgba->h;
    picture.rgb.resize(static_cast<size_t>(rgba->w) * rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const unsigned char*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x)
            picture.rgb[static_cast<size_t>(y) * rgba->w + x] =
                uint32_t{row[4 * x]} << 16 | uint32_t{row[4 * x + 1]} << 8 | row[4 * x + 2];
    }
    SDL_FreeSurface(rgba);
    return picture;
}

// How two pictures of one size differ. A pixel of `a` counts as far from `b` when no pixel of `b`
// within one pixel of it has every channel within `near`: the window's scaler and the screenshot's
// may round an edge to neighbouring pixels. Also the mean channel difference, pixel for pixel.
struct Difference {
    double farShare = 1;
    double meanChannel = 255;
};

int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                         static_cast<int>((b >> shift) & 0xff)));
    return worst;
}

// Over the columns from `left` on.
Difference Compare(const Picture& a, const Picture& b, int near, int left = 0) {
    Difference d;
    if (a.width != b.width || a.height != b.height || a.rgb.empty() || left >= a.width) return d;
    size_t far = 0;
    double sum = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = left; x < a.width; ++x) {
            const uint32_t pixel = a.At(x, y);
            for (int shift : {16, 8, 0})
                sum += std::abs(static_cast<int>((pixel >> shift) & 0xff) -
                                static_cast<int>((b.At(x, y) >> shift) & 0xff));
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const int bx = x + dx, by = y + dy;
                    matched = bx >= 0 && by >= 0 && bx < b.width && by < b.height &&
                              ChannelDistance(pixel, b.At(bx, by)) <= near;
                }
            if (!matched) ++far;
        }
    }
    const double pixels = static_cast<double>(a.height) * (a.width - left);
    d.farShare = static_cast<double>(far) / pixels;
    d.meanChannel = sum / (3.0 * pixels);
    return d;
}

bool RowIsBlack(const Picture& p, int y) {
    for (int x = 0; x < p.width; ++x)
        if ((p.At(x, y) & 0xf0f0f0) != 0) return false;
    return true;
}

// The test's X server, on a display number it picks itself (-displayfd), gone with the object.
class XServer {
  public:
    explicit XServer(const TempDir& dir) {
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{Tool("Xvfb"), "-displayfd", "1", "-nolisten", "tcp", "-screen",
                                     "0", "1600x1000x24"},
            dir.Path() + "/xvfb.log");
        const std::string number = m_process->WaitForLog("(?:^|\\n)([0-9]+)\\n", 30);
        if (!number.empty()) m_display = ":" + number;
    }
    const std::string& Display() const { return m_display; }
    const std::string& LogPath() const { return m_process->LogPath(); }

  private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"})
            ASSERT_FALSE(Tool(tool).empty()) << tool << " is missing: run scripts/setup";
    }

    ProcessResult X(const XServer& x, std::vector<std::string> argv) {
        return RunProcess(argv, 60, [&] {
            testing::ProcessOptions options;
            options.environment = {"DISPLAY=" + x.Display()};
            return options;
        }());
    }
    ProcessResult Xdotool(const XServer& x, std::vector<std::string> args) {
        args.insert(args.begin(), Tool("xdotool"));
        return X(x, args);
    }
    Picture Capture(const XServer& x, const std::string& window) {
        const ProcessResult dump = RunProcess({Tool("xwd"), "-silent", "-id", window}, 60, [&] {
            testing::ProcessOptions options = testing::OutputOnly();
            options.environment = {"DISPLAY=" + x.Display()};
            return options;
        }());
        std::string error;
        Picture picture = ReadXwd(dump.output, error);
        EXPECT_TRUE(error.empty()) << error;
        return picture;
    }
};

// Where the client said a target is pressed, in canvas pixels, and the canvas size.
struct Located {
    double x = 0, y = 0;
    int canvasWidth = 0, canvasHeight = 0;
};

Located Locate(const ChildProcess& client, const std::string& target) {
    Located at;
    const std::string found =
        client.WaitForLog("locate " + target + " ([0-9.]+ [0-9.]+ of [0-9]+ [0-9]+)", kWaitSeconds);
    std::istringstream words(found);
    std::string of;
    words >> at.x >> at.y >> of >> at.canvasWidth >> at.canvasHeight;
    return at;
}

// The window point of a canvas point, the canvas scaled to fit the window and centred (SDL's
// letterbox of a logical size).
std::pair<int, int> WindowPoint(const Located& at, int windowWidth, int windowHeight) {
    const double scale = std::min(static_cast<double>(windowWidth) / at.canvasWidth,
                                  static_cast<double>(windowHeight) / at.canvasHeight);
    const double left = (windowWidth - at.canvasWidth * scale) / 2;
    const double top = (windowHeight - at.canvasHeight * scale) / 2;
    return {static_cast<int>(std::lround(left + at.x * scale)),
            static_cast<int>(std::lround(top + at.y * scale))};
}

class WindowAtScale : public WindowTest, public ::testing::WithParamInterface<double> {};

TEST_P(WindowAtScale, LoginThroughTheRealWindowLooksLikeTheHeadlessScreenshot) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string config = stack.Dir().Write(
        "client-scaled.toml", ReadFile(stack.ClientConfigPath()) +
                                  "[display]\nui_scale = " + std::to_string(GetParam()) + "\n");
    const ProcessResult signUp = Play(stack, stack.Dir().Path() + "/signup", "signup",
                                      SignUpAndEnterLobby("pencere", "gizli123") + "quit\n");
    ASSERT_EQ(signUp.exitCode, 0) << signUp.output;

    XServer x(stack.Dir());
    ASSERT_FALSE(x.Display().empty()) << ReadFile(x.LogPath());

    // The script waits for what the pointer and keys do to the window from outside.
    const std::string script =
        stack.Dir().Write("window.txt",
                          "expect-scene LoginScene 120\n"
                          "locate LoginController.Username\n"
                          "locate LoginController.Password\n"
                          "locate LoginController.Login\n"
                          "expect-text LoginController.Username pencere 120\n"
                          "expect-text LoginController.Password ******** 120\n"
                          "shot window-login\n"
                          "expect-scene Lobby 120\n"
                          "quit\n");
    const std::string shots = stack.Dir().Path() + "/shots";
    testing::ProcessOptions windowed;
    // The X libraries SDL loads leave a few allocations behind, and are unloaded before the leak
    // check runs, so no suppression can name them: this one process goes without the check (every
    // headless run keeps it for the game's own code).
    windowed.environment = {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11",
                            "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    ChildProcess client(
        {SPIRE_CLIENT_PATH, "--config", config, "--data-dir", stack.Dir().Path() + "/window",
         "--script", script, "--screenshot-dir", shots},
        stack.Dir().Path() + "/window.log", windowed);

    const ProcessResult search =
        Xdotool(x, {"search", "--sync", "--onlyvisible", "--name", "^Spire$"});
    std::istringstream ids(search.output);
    std::string window;
    ids >> window;
    ASSERT_FALSE(window.empty()) << search.output << client.Log();

    const Located username = Locate(client, "LoginController.Username");
    const Located password = Locate(client, "LoginController.Password");
    const Located login = Locate(client, "LoginController.Login");
    ASSERT_GT(login.canvasWidth, 0) << client.Log();
    auto press = [&](const Located& at, int width, int height) {
        const auto [px, py] = WindowPoint(at, width, height);
        const ProcessResult r = Xdotool(x, {"mousemove", "--window", window, std::to_string(px),
                                            std::to_string(py), "click", "1"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    };
    auto type = [&](const std::string& text) {
        const ProcessResult r = Xdotool(x, {"type", "--delay", "30", text});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    };
    press(username, kWindowWidth, kWindowHeight);
    type("pencere");
    press(password, kWindowWidth, kWindowHeight);
    type("gizli123");

    // The client's screenshot of the moment, and the window as the X server shows it.
    ASSERT_FALSE(client.WaitForLog("screenshot (.*window-login\\.png)", kWaitSeconds).empty())
        << client.Log();
    const Picture shown = Capture(x, window);
    std::string error;
    const Picture shot = ReadPng(shots + "/window-login.png", error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(shown.width, shot.width);
    ASSERT_EQ(shown.height, shot.height);
    // The sign-in form fills the right half; the left shows the title and the character, whose
    // idle animation moves on between the two pictures, so it is held to the mean only.
    const int form = shown.width / 2;
    const Difference whole = Compare(shown, shot, 48);
    EXPECT_LT(whole.meanChannel, 4.0) << "mean difference of a channel, whole window";
    const Difference d = Compare(shown, shot, 48, form);
    EXPECT_LT(d.farShare, 0.001) << "pixels of the form far apart in the window and the screenshot";
    EXPECT_LT(d.meanChannel, 2.0) << "mean difference of a channel in the form";
    // The same measure tells another picture apart: the screenshot moved by 40 pixels.
    Picture moved = shot;
    for (int y = 0; y < moved.height; ++y)
        for (int column = 0; column < moved.width; ++column)
            moved.rgb[static_cast<size_t>(y) * moved.width + column] =
                shot.At((column + 40) % shot.width, y);
    EXPECT_GT(Compare(shown, moved, 48, form).farShare, 0.02);

    // Narrower: the canvas keeps its shape, with black bars above and below.
    const int narrow = 1000;
    ASSERT_EQ(Xdotool(x, {"windowsize", "--sync", window, std::to_string(narrow),
                          std::to_string(kWindowHeight)})
                  .exitCode,
              0);
    Picture letterboxed;
    for (int attempt = 0; attempt < 600; ++attempt) {  // until the client has drawn the new size
        letterboxed = Capture(x, window);
        if (letterboxed.width == narrow && RowIsBlack(letterboxed, 2) &&
            !RowIsBlack(letterboxed, kWindowHeight / 2))
            break;
    }
    ASSERT_EQ(letterboxed.width, narrow);
    const auto [loginX, loginY] = WindowPoint(login, narrow, kWindowHeight);
    const int barHeight = (kWindowHeight - narrow * login.canvasHeight / login.canvasWidth) / 2;
    EXPECT_TRUE(RowIsBlack(letterboxed, barHeight / 2)) << "a bar above the canvas";
    EXPECT_TRUE(RowIsBlack(letterboxed, kWindowHeight - barHeight / 2)) << "and one below";
    EXPECT_FALSE(RowIsBlack(letterboxed, kWindowHeight / 2)) << "the canvas between them";
    EXPECT_GT(loginY, barHeight);

    // The click through the letterbox lands on "Log in": the lobby follows.
    press(login, narrow, kWindowHeight);
    EXPECT_EQ(client.Wait(kWaitSeconds), 0) << client.Log();
}

INSTANTIATE_TEST_SUITE_P(UiScale, WindowAtScale, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 1.0 ? std::string("Normal")
                                                      : std::string("HighDensity");
                         });

}  // namespace
}  // namespace spire::e2e
