#pragma once
// Pointer and keyboard input as the game reads it. The backend (or the scripted driver) feeds
// events; the frame loop calls EndFrame after the frame so "went down this frame" lasts one frame.
// Positions are canvas pixels: origin top-left, y down, the logical screen size. Main thread only.
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace spire {

enum class Key { Backspace, Delete, Enter, Escape, Tab, Left, Right, Home, End };

class Input {
  public:
    // Button 0 is the one pointer (left mouse button or a touch).
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 MousePosition();

    // Text typed this frame (UTF-8) and editing keys pressed this frame.
    static const std::string& InputString();
    static bool GetKeyDown(Key key);

    // --- fed by the backend or the driver ---
    static void FeedPointerDown(Vector2 canvasPos);
    static void FeedPointerMove(Vector2 canvasPos);
    static void FeedPointerUp(Vector2 canvasPos);
    static void FeedText(const std::string& utf8);
    static void FeedKey(Key key);

    // Clears the per-frame edges; called by the frame loop after a frame.
    static void EndFrame();
    // Forgets everything (scene tests, a new run).
    static void Reset();
};

}  // namespace spire
