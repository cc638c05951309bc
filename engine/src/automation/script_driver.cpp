/*
 * Runs a text script against the running engine: it presses, types, waits, checks state and writes
 * dumps or screenshots. ParseScript turns the text into commands and rejects malformed ones before
 * anything runs. ScriptDriver::Step then executes them in order, and a command that isn't finished
 * returns Wait and is executed again from its top on the next Step. What must survive between
 * those tries is kept in members: the start time and frame, the pointer state and the tap point.
 * The first failure, a quit or the end of the script finishes the run through Finish, which sets
 * the exit code.
 */
#include "engine/automation/script_driver.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/numbers.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"

namespace spire {
namespace {

// Counts exclude the verb itself, and both ends are allowed.
struct VerbRule {
    size_t minArgs, maxArgs;
};

// The one list of known verbs: ParseScript refuses a verb that isn't here, so a new branch in
// Execute also needs an entry, and one in NumericArgs if it takes numbers.
const std::map<std::string, VerbRule, std::less<>>& Verbs() {
    static const std::map<std::string, VerbRule, std::less<>> verbs = {
        {"wait", {1, 1}},         {"frames", {1, 1}},      {"click", {1, 1}},
        {"type", {2, 2}},         {"tap", {2, 2}},         {"tap-world", {2, 2}},
        {"expect-scene", {1, 2}}, {"expect-text", {2, 3}}, {"expect-log", {1, 2}},
        {"dump", {0, 1}},         {"shot", {1, 1}},        {"quit", {0, 1}},
        {"expect-field", {2, 3}}, {"tap-object", {1, 4}},  {"locate", {1, 1}},
        {"expect-gone", {1, 2}},  {"slide", {2, 2}},
    };
    return verbs;
}

std::string LinePrefix(int line) {
    return "script line " + std::to_string(line) + ": ";
}

// Splits a line into words; a double-quoted string is one word, in which a backslash takes the
// next character as it is, except that "\n" is a line break (for texts of several lines).
std::vector<std::string> Tokenize(std::string_view line, int lineNumber) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string word;
        // Quotes count only at the start of a word; in the middle of a bare word they are ordinary
        // characters. An empty pair gives an empty word, which still counts as an argument.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                // A backslash that is the line's last character has nothing to escape and is kept
                // as it is.
                if (c == '\\' && i < line.size()) {
                    const char next = line[i++];
                    word += next == 'n' ? '\n' : next;
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) throw ScriptError(LinePrefix(lineNumber) + "unclosed quote");
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<double> ToNumber(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters make it fail, so "2s" is not taken as 2.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Dereferences without a check, relying on ParseScript having tested the arguments listed in
// NumericArgs. For an optional argument the caller must look at the argument count first.
double NumberArg(const ScriptCommand& c, size_t index) {
    return *ToNumber(c.args[index]);
}

// Which arguments of each verb must be numbers.
std::vector<size_t> NumericArgs(const ScriptCommand& c) {
    // An index may point at an optional argument that was left out; ParseScript skips those past
    // the end.
    if (c.verb == "wait" || c.verb == "frames" || c.verb == "quit") return {0};
    if (c.verb == "tap" || c.verb == "tap-world") return {0, 1};
    if (c.verb == "expect-scene" || c.verb == "expect-log" || c.verb == "expect-gone" ||
        c.verb == "slide")
        return {1};
    if (c.verb == "expect-text" || c.verb == "expect-field") return {2};
    return {};
}

// A binding wins over a scene object of the same name.
GameObject* ResolveTarget(const std::string& name) {
    if (GameObject* bound = Bindings::Resolve(name)) return bound;
    return GameObject::Find(name);
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// Binding names by the object they point at, so a dump tells a script writer what to target.
using BindingIndex = std::unordered_multimap<const GameObject*, std::string>;

// A multimap, because several names may be bound to one object.
BindingIndex IndexBindings() {
    BindingIndex index;
    for (const std::string& name : Bindings::Names()) index.emplace(Bindings::Resolve(name), name);
    return index;
}

void DumpObject(std::ostringstream& out, GameObject* object, int depth,
                const BindingIndex& bindings) {
    out << std::string(depth * 2, ' ') << object->Name();
    if (object->Tag() != "Untagged") out << " tag=" << object->Tag();
    if (!object->ActiveSelf()) out << " inactive";
    const Vector3 p = object->GetTransform()->Position();
    char position[96];
    std::snprintf(position, sizeof position, " pos=(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
    out << position;
    std::string types;
    for (const auto& component : object->Components()) {
        if (!types.empty()) types += ", ";
        types += component->TypeName();
    }
    if (!types.empty()) out << " [" << types << "]";
    if (auto text = script_targets::ReadText(object)) out << " text=" << Quote(*text);
    auto [first, last] = bindings.equal_range(object);
    std::vector<std::string> names;
    for (auto it = first; it != last; ++it) names.push_back(it->second);
    // The hash map promises no order among equal keys; sorting keeps dumps of the same state
    // alike.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out << " bound=" << name;
    out << "\n";
    // Children follow their parent, two spaces deeper for each level.
    for (Transform* child : object->GetTransform()->Children())
        DumpObject(out, child->GetGameObject(), depth + 1, bindings);
}

}  // namespace

std::vector<ScriptCommand> ParseScript(std::string_view text) {
    std::vector<ScriptCommand> commands;
    int lineNumber = 0;
    size_t start = 0;
    // Start may equal the size, so an empty text or one ending in a line break still gets a last,
    // empty line; the breaks below end the loop there.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // A `#` starts a comment unless it is inside quotes.
        bool quoted = false;
        // Follows the quoting rules of Tokenize, including the skipped character after a
        // backslash, so that an escaped quote doesn't end the string. In: click "a\"#b" # note,
        // the first # stays and the second begins the comment.
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && quoted)
                ++i;
            else if (line[i] == '"')
                quoted = !quoted;
            else if (line[i] == '#' && !quoted) {
                line = line.substr(0, i);
                break;
            }
        }
        std::vector<std::string> words = Tokenize(line, lineNumber);
        if (words.empty()) {
            if (end == text.size()) break;
            continue;
        }
        ScriptCommand command{lineNumber, words[0], {words.begin() + 1, words.end()}};
        auto verb = Verbs().find(command.verb);
        if (verb == Verbs().end())
            throw ScriptError(LinePrefix(lineNumber) + "unknown command \"" + command.verb + "\"");
        if (command.args.size() < verb->second.minArgs ||
            command.args.size() > verb->second.maxArgs)
            throw ScriptError(LinePrefix(lineNumber) + command.verb + " takes " +
                              std::to_string(verb->second.minArgs) +
                              (verb->second.maxArgs != verb->second.minArgs
                                   ? " to " + std::to_string(verb->second.maxArgs)
                                   : "") +
                              " arguments, got " + std::to_string(command.args.size()));
        // Numbers are checked here so that a typo stops the script before its first command, not
        // halfway through a run.
        for (size_t index : NumericArgs(command))
            if (index < command.args.size() && !ToNumber(command.args[index]))
                throw ScriptError(LinePrefix(lineNumber) + command.verb + ": \"" +
                                  command.args[index] + "\" is not a number");
        if (command.verb == "expect-field") {
            const std::string& target = command.args[0];
            // Needs text on both sides of the last dot: "Hero.hp" passes, ".hp" and "Hero." don't.
            const size_t dot = target.rfind('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == target.size())
                throw ScriptError(LinePrefix(lineNumber) + "expect-field: \"" + target +
                                  "\" is not a field name of the form Binding.field");
        }
        if (command.verb == "expect-log") {
            // Compiled only to find errors early, with the line number; Execute builds its own
            // regex from the same text.
            try {
                std::regex check(command.args[0]);
            } catch (const std::regex_error& e) {
                throw ScriptError(LinePrefix(lineNumber) + "bad regular expression \"" +
                                  command.args[0] + "\": " + e.what());
            }
        }
        commands.push_back(std::move(command));
        if (end == text.size()) break;
    }
    return commands;
}

std::string DumpObjectTree() {
    std::ostringstream out;
    out << "scene " << SceneManager::ActiveSceneName() << "\n";
    const BindingIndex bindings = IndexBindings();
    // Only roots are started here, since DumpObject reaches the others through their parents.
    for (GameObject* object : Engine::Current().AllObjects())
        if (!object->GetTransform()->Parent()) DumpObject(out, object, 0, bindings);
    const auto fields = FieldReaders::ReadAll();
    if (!fields.empty()) out << "fields\n";
    for (const auto& [name, value] : fields) {
        // Quotes set a text "5" apart from the number 5 in the dump.
        const bool text = std::holds_alternative<std::string>(value);
        out << "  " << name << " = "
            << (text ? Quote(FormatFieldValue(value)) : FormatFieldValue(value)) << "\n";
    }
    return out.str();
}

// The log position is taken at construction, so expect-log doesn't see lines written before the
// driver existed.
ScriptDriver::ScriptDriver(std::vector<ScriptCommand> commands, ScriptHost& host,
                           std::string screenshotDir)
    : m_commands(std::move(commands)),
      m_host(host),
      m_screenshotDir(std::move(screenshotDir)),
      m_logStart(Debug::LineCount()) {}

// Runs as many commands as can finish in one call and returns at the first that has to wait. Two
// clicks in a row can therefore both happen in the same step, with no frame drawn between them.
void ScriptDriver::Step() {
    while (!m_finished) {
        if (m_next >= m_commands.size()) {
            Finish(0);
            return;
        }
        const ScriptCommand& command = m_commands[m_next];
        // Set on the first try only; if later tries reset it, a timeout would never run out.
        if (!m_commandStarted) {
            m_commandStarted = true;
            m_commandStart = Time::TimeSinceStart();
            m_commandStartFrame = Time::FrameCount();
        }
        // RunGuarded returning false is treated as a command that threw, and Fail then ends the
        // script with the command's line number.
        Outcome outcome = Outcome::Fail;
        if (!RunGuarded(LinePrefix(command.line) + command.verb,
                        [&] { outcome = Execute(command); }))
            outcome = Fail(command, "the command threw (see the line above)");
        if (outcome == Outcome::Wait) return;
        if (outcome == Outcome::Fail) return;
        // Both flags are cleared for the next command. A pointer flag left set would make a second
        // tap release without ever pressing. After quit the loop ends at its condition, so the
        // commands behind it don't run.
        m_commandStarted = false;
        m_pointerDown = false;
        ++m_next;
    }
}

ScriptDriver::Outcome ScriptDriver::Execute(const ScriptCommand& c) {
    const double elapsed = Time::TimeSinceStart() - m_commandStart;
    const std::string& verb = c.verb;

    // The small allowance absorbs rounding in summed frame times: ten steps of 0.1 add up to
    // slightly less than 1, and "wait 1" would otherwise take one more frame.
    if (verb == "wait") return elapsed >= NumberArg(c, 0) - 1e-9 ? Outcome::Done : Outcome::Wait;
    // Counted from the frame of the first try: begun at frame 100, "frames 3" is done at frame
    // 103, and "frames 0" at once.
    if (verb == "frames")
        return Time::FrameCount() - m_commandStartFrame >= static_cast<uint64_t>(NumberArg(c, 0))
                   ? Outcome::Done
                   : Outcome::Wait;
    if (verb == "quit") {
        Finish(c.args.empty() ? 0 : static_cast<int>(NumberArg(c, 0)));
        return Outcome::Done;
    }
    if (verb == "tap" || verb == "tap-world") {
        Vector2 point{static_cast<float>(NumberArg(c, 0)), static_cast<float>(NumberArg(c, 1))};
        if (verb == "tap-world") {
            Camera* camera = Camera::Main();
            if (!camera)
                return Fail(c, "tap-world needs a camera tagged MainCamera; there is none");
            // Computed on both tries, so the release follows the camera if it moved since the
            // press; tap-object keeps its first point instead.
            point = camera->WorldToScreenPoint(Vector3{point.x, point.y, 0});
        }
        // Down for one frame, up before the next.
        if (!m_pointerDown) {
            m_pointerDown = true;
            Input::FeedPointerMove(point);
            Input::FeedPointerDown(point);
            return Outcome::Wait;
        }
        Input::FeedPointerUp(point);
        return Outcome::Done;
    }
    if (verb == "tap-object") {
        // The press lands where the object stands when it goes down, so a walking target is
        // still under the pointer when it comes up.
        if (!m_pointerDown) {
            // The first of the targets that is there.
            GameObject* target = nullptr;
            // The arguments are alternatives, tried in order. If none is active, target is left at
            // the result for the last name, and the failure message describes that one.
            for (const std::string& name : c.args) {
                target = ResolveTarget(name);
                if (target && target->ActiveInHierarchy()) break;
            }
            if (!target || !target->ActiveInHierarchy()) {
                std::string names;
                for (const std::string& name : c.args)
                    names += (names.empty() ? "" : " or ") + Quote(name);
                return WaitOrFail(c, kDefaultTimeout, "an active object or binding " + names,
                                  target ? "it is inactive" : "nothing by that name");
            }
            Camera* camera = Camera::Main();
            if (!camera)
                return Fail(c, "tap-object needs a camera tagged MainCamera; there is none");
            // On its collider's centre when it has one: a body standing on its feet is
            // clicked there, not on the edge at its position.
            Vector3 at = target->GetTransform()->Position();
            // Only the offset is added to the position; the object's rotation and scale play no
            // part.
            if (const auto* collider = target->GetComponent<Collider2D>())
                at = {at.x + collider->Offset().x, at.y + collider->Offset().y, 0};
            // Kept in a member because the release comes in a later step, where the target is not
            // looked up again and may even be gone.
            m_tapPoint = camera->WorldToScreenPoint(Vector3{at.x, at.y, 0});
            m_pointerDown = true;
            Input::FeedPointerMove(m_tapPoint);
            Input::FeedPointerDown(m_tapPoint);
            return Outcome::Wait;
        }
        Input::FeedPointerUp(m_tapPoint);
        return Outcome::Done;
    }
    if (verb == "click" || verb == "type" || verb == "slide") {
        GameObject* target = ResolveTarget(c.args[0]);
        // Only a missing or inactive target is waited for. Once it is there, a refused click, type
        // or slide fails at once with the reason given.
        if (!target || !target->ActiveInHierarchy())
            return WaitOrFail(c, kDefaultTimeout, "an active object or binding " + Quote(c.args[0]),
                              target ? "it is inactive" : "nothing by that name");
        std::string reason;
        const bool ok = verb == "click"  ? script_targets::Click(target, reason)
                        : verb == "type" ? script_targets::Type(target, c.args[1], reason)
                                         : script_targets::Slide(target, NumberArg(c, 1), reason);
        return ok ? Outcome::Done : Fail(c, reason);
    }
    if (verb == "expect-scene") {
        const double timeout = c.args.size() > 1 ? NumberArg(c, 1) : kDefaultTimeout;
        const std::string& found = SceneManager::ActiveSceneName();
        // Compared before the timeout is looked at, so a timeout of 0 still gets one try.
        if (found == c.args[0]) return Outcome::Done;
        return WaitOrFail(c, timeout, "scene " + Quote(c.args[0]), "scene " + Quote(found));
    }
    if (verb == "expect-text") {
        const double timeout = c.args.size() > 2 ? NumberArg(c, 2) : kDefaultTimeout;
        GameObject* target = ResolveTarget(c.args[0]);
        // Empty both for a missing target and for an object without text; the message below tells
        // the two apart.
        std::optional<std::string> text = target ? script_targets::ReadText(target) : std::nullopt;
        if (text && *text == c.args[1]) return Outcome::Done;
        return WaitOrFail(c, timeout, "text " + Quote(c.args[1]) + " on " + c.args[0],
                          !target ? "no object or binding by that name"
                          : text  ? "text " + Quote(*text)
                                  : "an object without text");
    }
    if (verb == "expect-field") {
        const double timeout = c.args.size() > 2 ? NumberArg(c, 2) : kDefaultTimeout;
        std::string reason;
        const std::optional<FieldValue> value = FieldReaders::Read(c.args[0], reason);
        if (value) {
            std::string mismatch;
            if (FieldMatches(*value, c.args[1], mismatch)) return Outcome::Done;
            // Waiting can't cure an expected text of the wrong kind, such as "yes" for a flag, so
            // this skips the timeout.
            if (!mismatch.empty()) return Fail(c, c.args[0] + ": " + mismatch);
            const bool text = std::holds_alternative<std::string>(*value);
            // From here reason holds the value found; when nothing could be read it still holds
            // the cause given by Read. Either way it ends the failure message.
            reason = text ? Quote(FormatFieldValue(*value)) : FormatFieldValue(*value);
        }
        return WaitOrFail(c, timeout, c.args[0] + " = " + c.args[1], reason);
    }
    if (verb == "expect-gone") {
        const double timeout = c.args.size() > 1 ? NumberArg(c, 1) : kDefaultTimeout;
        GameObject* target = ResolveTarget(c.args[0]);
        // Inactive counts as gone, and so does a name that never existed, so a misspelt name
        // passes.
        if (!target || !target->ActiveInHierarchy()) return Outcome::Done;
        return WaitOrFail(c, timeout, "no active object or binding " + Quote(c.args[0]),
                          "it is still there");
    }
    if (verb == "expect-log") {
        const double timeout = c.args.size() > 1 ? NumberArg(c, 1) : kDefaultTimeout;
        const std::regex pattern(c.args[0]);
        // Searches all lines since the driver was built on each try, so a line logged by an
        // earlier command also satisfies it. A partial match is enough unless the pattern is
        // anchored.
        for (const std::string& line : Debug::LinesSince(m_logStart))
            if (std::regex_search(line, pattern)) return Outcome::Done;
        return WaitOrFail(c, timeout, "a log line matching " + Quote(c.args[0]),
                          "no such line since the script started");
    }
    if (verb == "dump") {
        const std::string tree = DumpObjectTree();
        if (c.args.empty()) {
            std::fputs(tree.c_str(), stdout);
            // Flushed so the dump reaches a pipe or file now rather than when the buffer fills.
            std::fflush(stdout);
            return Outcome::Done;
        }
        std::ofstream out(c.args[0]);
        out << tree;
        return out ? Outcome::Done : Fail(c, "cannot write " + c.args[0]);
    }
    if (verb == "locate") {
        // For a program that drives the real window from outside: where to press the target.
        GameObject* target = ResolveTarget(c.args[0]);
        if (!target || !target->ActiveInHierarchy())
            return WaitOrFail(c, kDefaultTimeout, "an active object or binding " + Quote(c.args[0]),
                              target ? "it is inactive" : "nothing by that name");
        Vector2 at;
        // An object with a screen rectangle is located by the centre of it; the camera is used
        // only for those without one.
        if (const std::optional<Rect> rect = ui::RectTransform::ScreenRect(target)) {
            at = rect->Center();
        } else if (Camera* camera = Camera::Main()) {
            const Vector3 p = target->GetTransform()->Position();
            at = camera->WorldToScreenPoint(Vector3{p.x, p.y, 0});
        } else {
            return Fail(c, Quote(c.args[0]) + " is neither on a canvas nor seen by a camera");
        }
        char line[160];
        // The screen size goes with the point, so the reader knows the space the coordinates are
        // measured in.
        std::snprintf(line, sizeof line, "locate %s %.1f %.1f of %d %d", c.args[0].c_str(), at.x,
                      at.y, Screen::Width(), Screen::Height());
        Debug::Log(line);
        return Outcome::Done;
    }
    if (verb == "shot") {
        // The last drawn frame predates the commands run in this step: draw one more first.
        if (Time::FrameCount() == m_commandStartFrame) return Outcome::Wait;
        std::filesystem::path path = m_screenshotDir.empty() ? "." : m_screenshotDir;
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        std::string name = c.args[0];
        // Keeps the file inside the screenshot directory: "a/b" and "../a" are refused, while
        // "title" becomes title.png there.
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            return Fail(c, "a screenshot name is a plain file name, got " + Quote(name));
        if (!name.ends_with(".png")) name += ".png";
        path /= name;
        if (!m_host.SaveScreenshot(path.string())) return Fail(c, "cannot save " + path.string());
        Debug::Log("screenshot " + path.string());
        return Outcome::Done;
    }
    // Not reached by commands from ParseScript as long as each verb in the table has a branch
    // above.
    return Fail(c, "unknown command");
}

// The time runs from the command's first try: begun at 10 s with a timeout of 2, it returns Wait
// until 12 s and fails from then on. The condition is tested by the caller before this call, so
// success on a late try still counts.
ScriptDriver::Outcome ScriptDriver::WaitOrFail(const ScriptCommand& c, double timeout,
                                               const std::string& expected,
                                               const std::string& found) {
    if (Time::TimeSinceStart() - m_commandStart < timeout) return Outcome::Wait;
    return Fail(c,
                "expected " + expected + " within " + FormatNumber(timeout) + " s, found " + found);
}

// Ends the whole script with exit code 1, not just this command. It returns Fail so that a caller
// can report and leave in a single statement.
ScriptDriver::Outcome ScriptDriver::Fail(const ScriptCommand& c, const std::string& message) {
    std::fprintf(stderr, "%s%s failed: %s\n", LinePrefix(c.line).c_str(), c.verb.c_str(),
                 message.c_str());
    std::fflush(stderr);
    Finish(1);
    return Outcome::Fail;
}

void ScriptDriver::Finish(int exitCode) {
    // The first result stands: a later call changes neither the exit code nor asks the application
    // to quit again.
    if (m_finished) return;
    m_finished = true;
    m_exitCode = exitCode;
    Application::Quit(exitCode);
}

}  // namespace spire
