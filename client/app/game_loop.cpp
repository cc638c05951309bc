/*
 * Starts the client and runs it to its exit code. RunClient reads the script, opens the log and
 * installs the crash report; RunGame then sets up the engine, front end and services and turns the
 * frame loop. A frame pumps events, steps the script, ticks the engine, builds the render list and
 * presents it. The backends are locals of RunGame that the engine reaches through global pointers,
 * so these are set before the first scene and cleared before the function returns. A failed
 * script, log file, scene name or front end gives 2, while missing preferences or crash reports
 * only cost a warning.
 */
#include "app/game_loop.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/crash_report.h"
#include "app/flow_settings.h"
#include "app/log_file.h"
#include "app/scenes.h"
#include "app/window_settings.h"
#include "engine/assets/resources.h"
#include "engine/automation/script_driver.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/render/render_pass.h"
#include "platform/frontend.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_services.h"
#include "player/player_controller.h"
#include "rooms/client/room_client.h"
#include "service/service_worker.h"

namespace spire::app {
namespace {

constexpr double kHeadlessDefaultDt = 1.0 / 60;
constexpr double kLongestFrame = 0.1;  // a stalled frame does not make the game jump further

// Per-frame CPU time of the main thread (input, script, game step, render list, present; not the
// headless pacing sleep), kept in memory and written at exit for the client benchmark.
class FrameStats {
  public:
    explicit FrameStats(std::string path) : m_path(std::move(path)) {
        // Room for 65,536 frames, about 18 minutes at 60 a second, so the vector does not
        // reallocate in the middle of a measured run of that length.
        if (!m_path.empty()) m_frames.reserve(1 << 16);
    }
    void Begin(double wallSeconds) {
        m_wall = wallSeconds;
        m_cpu = ThreadCpuSeconds();
    }
    // A frame that the loop leaves by a break after Begin never gets here and is not recorded.
    void End() {
        if (!m_path.empty()) m_frames.push_back({m_wall, ThreadCpuSeconds() - m_cpu});
    }
    // Writes one line per frame: wall seconds, then CPU time in whole microseconds with the
    // fraction cut off, so 0.0021537 s becomes 2153. The stream is tested once after the loop,
    // which also reports a file that did not open.
    void Write() const {
        if (m_path.empty()) return;
        std::ofstream out(m_path);
        for (const auto& [wall, cpu] : m_frames)
            out << wall << ' ' << static_cast<long long>(cpu * 1e6) << '\n';
        if (!out) std::fprintf(stderr, "spire: --frame-stats: cannot write %s\n", m_path.c_str());
    }

  private:
    // Counts only the calling thread's time on a processor, so sleeping adds nothing. Begin and
    // End must run on the same thread for their difference to mean anything.
    static double ThreadCpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    std::string m_path;
    std::vector<std::pair<double, double>> m_frames;  // (wall seconds, CPU seconds)
    double m_wall = 0, m_cpu = 0;
};

// Lets the driver save the last drawn frame.
class FrameShots final : public ScriptHost {
  public:
    explicit FrameShots(platform::Frontend& frontend) : m_frontend(frontend) {}
    // The loop refills this list in place after the script's step, so a screenshot taken during
    // that step shows the previous frame.
    RenderList& Last() { return m_last; }
    bool SaveScreenshot(const std::string& path) override {
        return m_frontend.SaveScreenshot(m_last, path);
    }

  private:
    platform::Frontend& m_frontend;
    RenderList m_last;
};

// Gives nullopt, with the reason already printed, both for an unreadable file and for a script
// that does not parse; the caller only has to stop.
std::optional<std::vector<ScriptCommand>> ReadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "spire: cannot read script %s\n", path.c_str());
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return ParseScript(text.str());
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "spire: %s: %s\n", path.c_str(), e.what());
        return std::nullopt;
    }
}

// Returns null once the reason is printed. The canvas takes Screen's size and the window its own
// from the configuration, so the two may differ.
std::unique_ptr<platform::Frontend> OpenFrontend(const RunOptions& options) {
    const DisplayConfig& d = options.config.display;
    platform::ScreenshotOptions shots{d.screenshotWidth, d.screenshotHeight};
    std::string error;
    std::unique_ptr<platform::Frontend> frontend;
    if (options.headless) {
        platform::HeadlessOptions h;
        h.canvasWidth = Screen::Width();
        h.canvasHeight = Screen::Height();
        h.screenshot = shots;
        frontend = platform::CreateHeadlessFrontend(h, error);
    } else {
        platform::WindowOptions w;
        w.width = d.windowWidth;
        w.height = d.windowHeight;
        w.fullScreen = d.fullScreen;
        w.vsync = d.vsync;
        w.canvasWidth = Screen::Width();
        w.canvasHeight = Screen::Height();
        w.screenshot = shots;
        frontend = platform::CreateWindowFrontend(w, error);
    }
    if (!frontend)
        std::fprintf(stderr, "spire: cannot start the %s: %s\n",
                     options.headless ? "headless frontend" : "window", error.c_str());
    return frontend;
}

// The game service, the preference store, the room service and what the flow scenes read.
void ConnectServices(Engine& engine, const RunOptions& options) {
    ServiceWorker::Configure(options.config.service);
    std::string error;
    if (!options.dataDir.empty() && !ServiceWorker::OpenPreferences(options.dataDir, error))
        Debug::LogWarning("preferences stay in memory for this run: " + error);

    rooms::NetworkSettings network;
    network.roomsAddress = options.config.network.roomsAddress;
    network.chatAddress = options.config.network.chatAddress;
    network.chatAppId = options.config.network.chatAppId;
    network.maxHeldEvents = options.config.network.maxHeldEvents;
    network.maxHeldBytes = options.config.network.maxHeldBytes;
    network.heldRejoinSpacingSeconds = options.config.network.heldRejoinSpacingSeconds;
    network.connectTimeoutMs = options.config.network.connectTimeoutMs;
    // Ownership goes to the engine here; `rooms` is only borrowed to set the factory.
    auto* rooms = engine.InstallSystem(std::make_unique<rooms::RoomClient>(network));
    rooms->SetPrefabFactory([](const std::string& resource, Vector3 position, float rotation) {
        return Resources::Instantiate(resource, position, rotation);
    });

    // Filled before RunGame starts the first scene, so even a gate scene shown at once finds its
    // links.
    FlowSettings& flow = CurrentFlowSettings();
    flow.clientVersion = SPIRE_VERSION_TEXT;
    flow.links = options.config.links;
    const LinksConfig& links = options.config.links;
    PlayerController::menuLinks = {links.youtube, links.facebook, links.twitter, links.instagram,
                                   links.discord};
}

// The engine, the front end and the frame loop, until the game or its script ends.
int RunGame(const RunOptions& options, std::optional<std::vector<ScriptCommand>> script) {
    Engine engine;
    RegisterScenes();
    // Needs RegisterScenes first, and comes before the front end so that a mistyped scene name
    // opens no window.
    if (!SceneManager::IsRegistered(options.firstScene)) {
        std::string names;
        for (const std::string& name : SceneManager::RegisteredNames())
            names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "spire: --scene: no scene named \"%s\"; the scenes are %s\n",
                     options.firstScene.c_str(), names.c_str());
        return 2;
    }
    // Declared before the backends and helpers that refer to it, so it is destroyed after them.
    std::unique_ptr<platform::Frontend> frontend = OpenFrontend(options);
    if (!frontend) return 2;
    platform::SdlScreenBackend screen(*frontend);
    platform::SdlApplicationBackend application;
    platform::AudioOptions audioOptions;
    audioOptions.silent = options.headless;
    platform::SdlAudioDevice audio(audioOptions);
    Screen::SetBackend(&screen);
    Application::SetBackend(&application);
    Audio::SetDevice(&audio);
    SetTextMeasurer(&frontend->Measurer());

    ConnectServices(engine, options);
    // The player's settings over the configuration's, applied before the first scene builds.
    Settings::Load(SettingsDefaults(options.config));
    WindowSettings windowSettings(*frontend);
    engine.StartWithScene(options.firstScene);
    if (options.headless && !script)
        std::fprintf(stderr,
                     "spire: running headless without a script; stop it with Ctrl-C "
                     "(or SIGTERM)\n");

    FrameShots shots(*frontend);
    std::optional<ScriptDriver> driver;
    if (script) driver.emplace(std::move(*script), shots, options.screenshotDir);

    // Headless runs always use a constant step, 1/60 s unless fixedDt gives another; a window does
    // so only when fixedDt is set.
    const bool fixedStep = options.headless || options.fixedDt;
    const double step = options.fixedDt.value_or(kHeadlessDefaultDt);
    double last = frontend->NowSeconds();
    int exitCode = 0;
    FrameStats stats(options.frameStatsPath);
    FramePacer pacer;
    while (!Application::QuitRequested()) {
        stats.Begin(frontend->NowSeconds());
        if (!frontend->PumpEvents()) break;
        if (driver) driver->Step();
        // The script's step may have asked to quit; leaving here spares the game one more tick and
        // drawing.
        if (Application::QuitRequested()) break;

        const double now = frontend->NowSeconds();
        // Without a fixed step, a stall of 2.5 s advances the game by 0.1 s. Because `last` moves
        // to `now` regardless, the other 2.4 s are dropped and not caught up in later frames.
        double dt = fixedStep ? step : std::min(now - last, kLongestFrame);
        last = now;
        engine.Tick(static_cast<float>(dt));

        BuildRenderList(shots.Last());
        frontend->Present(shots.Last());
        stats.End();
        // Headless frames keep pace with the real clock so services see real time pass; a
        // window keeps the settings' cap, a lower one in the background.
        if (options.headless) {
            // With a step of 16.7 ms and 5 ms used since `now`, the thread sleeps 11.7 ms. A frame
            // that overran does not sleep, and the next one does not make up for it.
            const double spare = step - (frontend->NowSeconds() - now);
            if (spare > 0) std::this_thread::sleep_for(std::chrono::duration<double>(spare));
        } else {
            // Worked out anew each frame, so a changed setting or a lost focus takes effect at
            // once.
            const int cap = FrameCapFor(Settings::Current(), !frontend->HasFocus());
            const double spare = pacer.SleepFor(frontend->NowSeconds(), cap);
            if (spare > 0) std::this_thread::sleep_for(std::chrono::duration<double>(spare));
        }
    }
    // A closed window leaves the code at 0; a quit request brings its own.
    if (Application::QuitRequested()) exitCode = Application::ExitCode();
    stats.Write();

    // The engine was declared first and is destroyed last, after the audio device, backends and
    // front end. Clearing the global pointers now means that its destructor finds none of them
    // still pointing at a dead object.
    SetTextMeasurer(nullptr);
    Settings::Reset();
    Audio::SetDevice(nullptr);
    Application::SetBackend(nullptr);
    Screen::SetBackend(nullptr);
    return exitCode;
}

}  // namespace

int RunClient(const RunOptions& options) {
    std::optional<std::vector<ScriptCommand>> script;
    // The script is read only when a path is given, and before anything is opened, so a bad script
    // stops the run early.
    if (!options.scriptPath.empty() && !(script = ReadScript(options.scriptPath))) return 2;
    LogFile logFile;
    std::string error;
    if (!options.logFilePath.empty()) {
        if (!logFile.Open(options.logFilePath, error)) {
            std::fprintf(stderr, "spire: --log-file: %s\n", error.c_str());
            return 2;
        }
        // Added before the crash report is installed, so a warning from that step reaches the file
        // too.
        Debug::AddSink(&logFile);
    }
    if (!options.dataDir.empty() &&
        !InstallCrashReport(options.dataDir + "/crash-reports", SPIRE_VERSION_TEXT, error))
        Debug::LogWarning("no crash reports in this run: " + error);
    const int exitCode = RunGame(options, std::move(script));
    // The sink is a local; Debug must let go of its address before this function returns.
    if (!options.logFilePath.empty()) Debug::RemoveSink(&logFile);
    return exitCode;
}

}  // namespace spire::app
