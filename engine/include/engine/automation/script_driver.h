#pragma once
// The scripted driver: plays the client from a text script, one command a line, `#` comments.
//
//   wait SECONDS · frames N · click TARGET · type TARGET TEXT · tap X Y · tap-world X Y ·
//   tap-object TARGET [TARGET…] · locate TARGET · slide TARGET VALUE ·
//   expect-scene NAME [TIMEOUT] · expect-text TARGET TEXT [TIMEOUT] · expect-log REGEX [TIMEOUT] ·
//   expect-field FIELD VALUE [TIMEOUT] · expect-gone TARGET [TIMEOUT] · dump [FILE] · shot NAME ·
//   quit [CODE]
//
// A FIELD is "Binding.field", a field of a bound component (see fields.h); VALUE is a number, a
// text or true/false, compared by the field's kind. A VALUE the field's kind cannot take fails at
// once. The dump lists the object tree and then the fields of bound components. A TARGET is a
// binding name (see bindings.h) or an object path ("Canvas/Panel/Ok"); tap-object presses the
// screen where TARGET stands in the world (on its collider's centre when it has a collider), as
// tap-world would, and waits for it as click does; given several TARGETs it presses the first
// that is there (an item, or the player's own feet when the item was taken on the way).
// locate logs "locate TARGET X Y of W H": the screen point (canvas pixels, y down) where TARGET is
// pressed, on a screen of W × H, for a program that drives the real window from outside.
// expect-gone holds once nothing active answers to TARGET (an object taken away, a binding whose
// object went or is hidden). slide sets TARGET's slider to VALUE (kept in its range) as dragging
// its handle there would; a toggle is flipped with click.
// TEXT and REGEX are one word or a double-quoted string (\" and \\ escape). Times are game
// seconds. An expectation that does not hold within its time-out prints what it expected and what
// it found, and ends the run with exit code 1; the end of the script ends it with 0. Main thread
// only; Step runs between frames.
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace spire {

class GameObject;

struct ScriptCommand {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses and checks a whole script (verbs, argument counts, numbers, regular expressions).
// Throws ScriptError naming the line.
std::vector<ScriptCommand> ParseScript(std::string_view text);

// What the driver needs from the program around it.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    // Saves the last drawn frame as a PNG; false with a reason in the log when it could not.
    // The driver asks only after a frame has been drawn since the commands before the shot.
    virtual bool SaveScreenshot(const std::string& path) = 0;
};

// The object tree of every loaded scene, one object a line: indentation by depth, name, tag,
// active flag, world position, component types and label texts.
std::string DumpObjectTree();

class ScriptDriver {
  public:
    static constexpr double kDefaultTimeout = 10;

    // `host` must outlive the driver.
    ScriptDriver(std::vector<ScriptCommand> commands, ScriptHost& host, std::string screenshotDir);

    // Runs commands until one has to wait for later frames. Call once before every frame.
    void Step();
    bool Finished() const { return m_finished; }
    int ExitCode() const { return m_exitCode; }

  private:
    enum class Outcome { Done, Wait, Fail };
    Outcome Execute(const ScriptCommand& command);
    Outcome Fail(const ScriptCommand& command, const std::string& message);
    Outcome WaitOrFail(const ScriptCommand& command, double timeout, const std::string& expected,
                       const std::string& found);
    void Finish(int exitCode);

    std::vector<ScriptCommand> m_commands;
    ScriptHost& m_host;
    std::string m_screenshotDir;
    size_t m_next = 0;
    // State of the command in progress.
    bool m_commandStarted = false;
    double m_commandStart = 0;
    uint64_t m_commandStartFrame = 0;
    bool m_pointerDown = false;
    Vector2 m_tapPoint;
    uint64_t m_logStart = 0;
    bool m_finished = false;
    int m_exitCode = 0;
};

// How the driver acts on targets; kept apart so the widget types stay out of the parser.
namespace script_targets {
// Presses a button or flips a toggle; false with a reason when the target cannot be clicked.
bool Click(GameObject* target, std::string& reason);
// Replaces the text of an input field (listeners fire as if typed).
bool Type(GameObject* target, const std::string& text, std::string& reason);
// Sets a slider's value (kept in its range; listeners fire when it changes).
bool Slide(GameObject* target, double value, std::string& reason);
// The visible text of a label, input field or a button's caption; nullopt when it has none.
std::optional<std::string> ReadText(GameObject* target);
}  // namespace script_targets

}  // namespace spire
