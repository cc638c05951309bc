/*
 * Holds one process-wide snapshot of pointer and keyboard input. The Feed calls write to it as
 * events arrive, and the getters read it during the frame. EndFrame must run after the frame's
 * readers, or presses, text and keys would be reported again in the next frame.
 */
#include "engine/core/input.h"

#include <algorithm>

namespace spire {
namespace {

struct InputState {
    bool down = false;  // went down this frame
    bool held = false;
    bool up = false;  // went up this frame
    Vector2 position;
    std::string text;
    std::vector<Key> keys;
};

InputState& State() {
    static InputState state;
    return state;
}

}  // namespace

// There is a single pointer, reported as button 0; other buttons read as not pressed.
bool Input::GetMouseButtonDown(int button) {
    return button == 0 && State().down;
}
bool Input::GetMouseButton(int button) {
    return button == 0 && State().held;
}
bool Input::GetMouseButtonUp(int button) {
    return button == 0 && State().up;
}
Vector2 Input::MousePosition() {
    return State().position;
}
const std::string& Input::InputString() {
    return State().text;
}

bool Input::GetKeyDown(Key key) {
    const auto& keys = State().keys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void Input::FeedPointerDown(Vector2 canvasPos) {
    State().position = canvasPos;
    State().down = true;
    State().held = true;
}

void Input::FeedPointerMove(Vector2 canvasPos) {
    State().position = canvasPos;
}

void Input::FeedPointerUp(Vector2 canvasPos) {
    State().position = canvasPos;
    // The down flag stays set, so a press and release within one frame reports both edges while
    // held is already false.
    State().held = false;
    State().up = true;
}

void Input::FeedText(const std::string& utf8) {
    State().text += utf8;
}
void Input::FeedKey(Key key) {
    State().keys.push_back(key);
}

void Input::EndFrame() {
    // Held and position carry over, since they describe a lasting state rather than an event.
    InputState& s = State();
    s.down = false;
    s.up = false;
    s.text.clear();
    s.keys.clear();
}

void Input::Reset() {
    State() = InputState{};
}

}  // namespace spire
