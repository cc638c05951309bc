#pragma once
// Screen and application services the game calls, filled by the platform backend.
// On a desktop a resolution request sets the logical canvas size (the window scales it,
// keeping the aspect); full screen stays the user's choice. Main thread only.
#include <string>

namespace spire {

class ScreenBackend {
  public:
    virtual ~ScreenBackend() = default;
    virtual void SetCanvasSize(int width, int height) = 0;
    virtual void SetSleepTimeout(int seconds) = 0;
};

class Screen {
  public:
    static constexpr int kNeverSleep = -1;

    // The logical canvas size that widgets and cameras lay out in.
    static int Width();
    static int Height();
    static void SetResolution(int width, int height, bool fullScreen);
    static void SetSleepTimeout(int seconds);
    static int SleepTimeout();

    static void SetBackend(ScreenBackend* backend);  // must outlive its installation
};

class ApplicationBackend {
  public:
    virtual ~ApplicationBackend() = default;
    // Opens the address in the user's browser; false when the platform could not.
    virtual bool OpenURL(const std::string& url) = 0;
};

class Application {
  public:
    static bool OpenURL(const std::string& url);
    // Asks the frame loop to stop after this frame with `exitCode`.
    static void Quit(int exitCode = 0);
    static bool QuitRequested();
    static int ExitCode();
    static void ResetQuit();

    static void SetBackend(ApplicationBackend* backend);  // must outlive its installation
};

}  // namespace spire
