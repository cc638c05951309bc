/*
 * Parses small scripts and plays them against a running engine, checking the effect on input,
 * scenes, log and screenshots and the exit code at the end. The parser tests need no fixture. In
 * the others ParseScript hands its commands to a ScriptDriver, and Run repeats driver step, engine
 * frame and drawing; the frame counts and screenshot contents expected below depend on that order.
 * Components defined inside the tests change the world at fixed frame counts, and failure messages
 * are read from captured stderr.
 */
#include "engine/automation/script_driver.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/render/render_pass.h"
#include "script_parse_support.h"
#include "ui_fixture.h"

namespace spire::testing {
namespace {

TEST(ScriptParse, CommandsCommentsAndQuotes) {
    auto commands = ParseScript(
        "# a demo\n"
        "\n"
        "type LoginController.Username \"deniz # not a comment\"  # but this is\n"
        "expect-text Label \"say \\\"hi\\\"\\nagain \\\\n\" 3\n"
        "  tap 10 20\n"
        "quit\n");
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].line, 3);
    EXPECT_EQ(commands[0].args,
              (std::vector<std::string>{"LoginController.Username", "deniz # not a comment"}));
    // The script text ends in two backslashes and an n. The pair is taken first and gives one
    // backslash, so the n stays a letter instead of becoming a line break.
    EXPECT_EQ(commands[1].args[1], "say \"hi\"\nagain \\n");
    EXPECT_EQ(commands[1].args[2], "3");
    EXPECT_EQ(commands[2].verb, "tap");
    EXPECT_EQ(commands[3].line, 6);
}

TEST(ScriptParse, ErrorsNameTheLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"wait 1\njump 3\n", "script line 2: unknown command \"jump\""},
        {"click\n", "script line 1: click takes 1 arguments, got 0"},
        {"expect-scene Lobby soon\n", "script line 1: expect-scene: \"soon\" is not a number"},
        {"tap 1\n", "script line 1: tap takes 2 arguments, got 1"},
        {"type A \"open\n", "script line 1: unclosed quote"},
        {"expect-log \"([a-z\"\n", "script line 1: bad regular expression"},
        {"expect-gone Drop.Gold soon\n", "script line 1: expect-gone: \"soon\" is not a number"},
        {"expect-gone\n", "script line 1: expect-gone takes 1 to 2 arguments, got 0"},
        {"slide Music.Volume loud\n", "script line 1: slide: \"loud\" is not a number"},
        {"slide Music.Volume\n", "script line 1: slide takes 2 arguments, got 1"},
    };
    for (const Case& c : cases) ExpectScriptRefused(c.script, c.message);
}

// Keeps the last drawn frame like the client does; a shot records the texts it shows.
class RecordingHost : public ScriptHost {
  public:
    // Run refills this after a frame, so a shot taken during a step sees the frame drawn before
    // that step.
    RenderList last;
    std::vector<std::string> saved;
    std::vector<std::vector<std::string>> shownTexts;
    // Reports success without writing a file. It adds one entry to saved and one to shownTexts per
    // call, so the same index in both belongs to the same shot.
    bool SaveScreenshot(const std::string& path) override {
        saved.push_back(path);
        std::vector<std::string> texts;
        for (const DrawCommand& command : last.commands)
            if (const auto* text = std::get_if<DrawText>(&command)) texts.push_back(text->text);
        shownTexts.push_back(std::move(texts));
        return true;
    }
};

class ScriptDriverTest : public UiTest {
  protected:
    RecordingHost host;

    // Runs the script like the client's loop does (step, frame, draw); returns the frames it took.
    int Run(ScriptDriver& driver, int maxFrames = 10000) {
        int frames = 0;
        // The frame limit keeps a script that does not finish from hanging the test.
        while (!driver.Finished() && frames < maxFrames) {
            driver.Step();
            // The step that finishes the script gets no frame, so the result counts just the
            // frames the script waited for.
            if (driver.Finished()) break;
            Frame(0.1f);
            BuildRenderList(host.last);
            ++frames;
        }
        return frames;
    }
};

TEST_F(ScriptDriverTest, WaitsAndEndsWithZero) {
    ScriptDriver driver(ParseScript("wait 0.5\nframes 3\n"), host, "");
    const int frames = Run(driver);
    // At 0.1 s a frame, 0.5 s takes 5 frames and the second command 3 more. Running out of
    // commands then ends the script with code 0 and asks the application to quit.
    EXPECT_EQ(frames, 8);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(driver.ExitCode(), 0);
    EXPECT_TRUE(Application::QuitRequested());
}

TEST_F(ScriptDriverTest, FailedExpectationEndsWithOneAfterTimeout) {
    SceneManager::Register("LoginScene", [](Scene&) {});
    engine.StartWithScene("LoginScene");
    // The first line holds at once and the second cannot hold. If the failure did not stop the
    // script, quit 0 would set the code to 0 instead of 1.
    ScriptDriver driver(ParseScript("expect-scene LoginScene\nexpect-scene Lobby 1\nquit 0\n"),
                        host, "");
    ::testing::internal::CaptureStderr();
    const int frames = Run(driver);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(driver.ExitCode(), 1);
    // One second is 10 frames of 0.1 s; the sum of floats may fall just short of 1, which costs
    // one frame more.
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 11);
    EXPECT_NE(err.find("script line 2: expect-scene failed: expected scene \"Lobby\""),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("found scene \"LoginScene\""), std::string::npos) << err;
}

TEST_F(ScriptDriverTest, ExpectLogSeesLinesLoggedLater) {
    struct Talker : Component {
        void Update() override {
            if (Time::FrameCount() == 3) Debug::Log("Lobiye bağlanıldı.");
        }
    };
    GameObject::Create("talker")->AddComponent<Talker>();
    ScriptDriver driver(ParseScript("expect-log \"^Lobiye bağ\" 2\nquit 4\n"), host, "");
    Run(driver);
    // A failed expectation would give 1, so 4 shows that the wait ended with a match and quit was
    // reached.
    EXPECT_EQ(driver.ExitCode(), 4);
}

TEST_F(ScriptDriverTest, TapPressesForOneFrameAtTheCanvasPoint) {
    struct Watcher : Component {
        std::vector<Vector2> downs;
        int held = 0;
        void Update() override {
            if (Input::GetMouseButtonDown(0)) downs.push_back(Input::MousePosition());
            if (Input::GetMouseButton(0)) ++held;
        }
    };
    Watcher* watcher = GameObject::Create("w")->AddComponent<Watcher>();
    Frame();
    // The extra frames keep the loop going after the tap, so a button left down would raise held
    // above 1.
    ScriptDriver driver(ParseScript("tap 100 200\nframes 3\n"), host, "");
    Run(driver);
    ASSERT_EQ(watcher->downs.size(), 1u);
    EXPECT_EQ(watcher->downs[0], (Vector2{100, 200}));
    EXPECT_EQ(watcher->held, 1);
}

// The press lands on the object where it stands as the press goes down, through the main camera;
// an object that is not there yet is waited for.
TEST_F(ScriptDriverTest, TapObjectPressesWhereTheObjectStandsOnceItIsThere) {
    GameObject* cameraObject = GameObject::Create("MainCamera");
    cameraObject->SetTag("MainCamera");
    Camera* camera = cameraObject->AddComponent<Camera>();
    camera->orthographicSize = 5;
    struct Walker : Component {
        std::vector<Vector2> downs, ups;
        std::vector<Vector3> standing;  // where it stood as the press went down
        void Update() override {
            // The object itself is called Slime, so until this binding is made the script's target
            // name finds nothing and the driver has to wait.
            if (Time::FrameCount() == 4) Bind("Mob.Slime", this);
            if (Input::GetMouseButtonDown(0)) {
                downs.push_back(Input::MousePosition());
                // Noted before the move below, so it is the position the object had when the
                // driver chose the point. A point worked out a frame earlier would be 0.5 units
                // off.
                standing.push_back(GetTransform()->Position());
            }
            if (Input::GetMouseButtonUp(0)) ups.push_back(Input::MousePosition());
            const Vector3 at = GetTransform()->Position();
            GetTransform()->SetPosition({at.x + 0.5f, at.y, 0});  // walks on every frame
        }
    };
    GameObject* mob = GameObject::Create("Slime");
    mob->GetTransform()->SetPosition({1, 2, 0});
    Walker* walker = mob->AddComponent<Walker>();
    ScriptDriver driver(ParseScript("tap-object Mob.Slime\nframes 2\n"), host, "");
    Run(driver);
    ASSERT_EQ(driver.ExitCode(), 0);
    ASSERT_EQ(walker->downs.size(), 1u);
    ASSERT_EQ(walker->ups.size(), 1u);
    EXPECT_GT(walker->standing[0].x, 1) << "it was pressed only once bound, after some walking";
    const Vector2 expected = camera->WorldToScreenPoint(walker->standing[0]);
    EXPECT_EQ(walker->downs[0], expected);
    // The walker has moved on by the time of the release, so following it would give a different
    // point.
    EXPECT_EQ(walker->ups[0], expected) << "the pointer comes up where it went down";

    // A body on its feet is pressed on its collider's centre, not on its edge.
    GameObject* standing = GameObject::Create("Golem");
    standing->GetTransform()->SetPosition({-2, 1, 0});
    standing->AddComponent<BoxCollider2D>()->SetOffset({0, 0.75f});
    ScriptDriver onBody(ParseScript("tap-object Golem\nframes 1\n"), host, "");
    Run(onBody);
    ASSERT_EQ(walker->downs.size(), 2u);
    // The object stands at y 1 and its collider is offset by 0.75, which puts the centre at y
    // 1.75. Golem has no binding and is found by its object name.
    EXPECT_EQ(walker->downs[1], camera->WorldToScreenPoint({-2, 1.75f, 0}));

    // Of several targets the first that is there is pressed.
    ScriptDriver either(ParseScript("tap-object Mob.Nobody Golem Mob.Slime\nframes 1\n"), host, "");
    // Nobody does not exist, while Golem and the bound Slime both do, so the order in the command
    // decides.
    Run(either);
    ASSERT_EQ(walker->downs.size(), 3u);
    EXPECT_EQ(walker->downs[2], camera->WorldToScreenPoint({-2, 1.75f, 0}));

    ScriptDriver missing(ParseScript("tap-object Mob.Nobody\n"), host, "");
    ::testing::internal::CaptureStderr();
    // The command gives no timeout, so the driver's own limit has to end the wait before Run's
    // frame limit does.
    Run(missing);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.ExitCode(), 1);
    EXPECT_NE(err.find("nothing by that name"), std::string::npos) << err;
}

// What locate logs is where a press from outside hits the widget: pressed there, it clicks.
TEST_F(ScriptDriverTest, LocateLogsThePointThatPressesTheTarget) {
    ui::Button* button = MakeButton("Ok", {700, 300}, {240, 120});
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Bind("Form.Ok", button);
    const uint64_t from = Debug::LineCount();
    ScriptDriver driver(ParseScript("locate Form.Ok\n"), host, "");
    Run(driver);
    ASSERT_EQ(driver.ExitCode(), 0);
    float x = 0, y = 0;
    int width = 0, height = 0;
    const std::vector<std::string> lines = Debug::LinesSince(from);
    ASSERT_FALSE(lines.empty());
    // Reads the numbers back from the logged text; 4 is the count of fields converted, so a change
    // in the wording or order of the line fails here.
    ASSERT_EQ(
        std::sscanf(lines.back().c_str(), "locate Form.Ok %f %f of %d %d", &x, &y, &width, &height),
        4)
        << lines.back();
    EXPECT_EQ(width, 2960);
    EXPECT_EQ(height, 1440);
    EXPECT_EQ((Vector2{x, y}), ScreenPoint({700, 300})) << "the centre, y down";
    Input::FeedPointerMove({x, y});
    Input::FeedPointerDown({x, y});
    // A frame between down and up lets the button see the press before the release.
    Frame();
    Input::FeedPointerUp({x, y});
    Frame();
    EXPECT_EQ(clicks, 1);
}

// A bound object that is hidden and then destroyed (a drop someone picked up) is gone as soon as
// it is hidden; one that stays fails the wait saying so.
TEST_F(ScriptDriverTest, ExpectGoneWaitsUntilNothingActiveAnswersToTheName) {
    struct Pile : Component {
        void Update() override {
            // Bound on frame 2 and hidden on frame 6. The object is hidden but not destroyed here,
            // so the name must stop counting as soon as its object is inactive.
            if (Time::FrameCount() == 2) Bind("Drop.Gold", this);
            if (Time::FrameCount() == 6) GetGameObject()->SetActive(false);
        }
    };
    GameObject* pile = GameObject::Create("Gold");
    pile->AddComponent<Pile>();
    GameObject::Create("Ruby");
    // Nothing has the first name, so even a timeout of 0 passes. The 3 frames let the pile bind
    // itself; without them the next command would find no such name and pass too early.
    ScriptDriver driver(ParseScript("expect-gone Nothing.Here 0\n"
                                    "frames 3\n"
                                    "expect-gone Drop.Gold 2\n"
                                    "quit 7\n"),
                        host, "");
    const int frames = Run(driver);
    EXPECT_EQ(driver.ExitCode(), 7);
    EXPECT_GE(frames, 5) << "it waited for the pile to be hidden";
    // The 3 frames plus the full timeout of 2 s would come to about 23, so staying under 20 shows
    // that hiding the pile ended the wait.
    EXPECT_LT(frames, 20);

    ScriptDriver stays(ParseScript("expect-gone Ruby 1\n"), host, "");
    ::testing::internal::CaptureStderr();
    Run(stays);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stays.ExitCode(), 1);
    EXPECT_NE(err.find("expected no active object or binding \"Ruby\" within 1 s, found it is "
                       "still there"),
              std::string::npos)
        << err;
}

TEST_F(ScriptDriverTest, ShotAndDump) {
    GameObject* root = GameObject::Create("Player4D");
    GameObject* child = GameObject::Create("MainCamera", root->GetTransform());
    child->SetTag("MainCamera");
    child->SetActive(false);
    root->GetTransform()->SetPosition({61, 35, 0});
    const std::string tree = DumpObjectTree();
    EXPECT_NE(tree.find("Player4D pos=(61.00, 35.00, 0.00)"), std::string::npos) << tree;
    // The leading line break and two spaces check that the child has its own line, indented below
    // its parent.
    EXPECT_NE(tree.find("\n  MainCamera tag=MainCamera inactive"), std::string::npos) << tree;

    ScriptDriver driver(ParseScript("shot town\nshot ../escape\n"), host, "/tmp/shots");
    ::testing::internal::CaptureStderr();
    Run(driver);
    ::testing::internal::GetCapturedStderr();
    // The name is joined to the shot directory and given the ending .png. The refused second name
    // must not reach the host, so there is one entry.
    EXPECT_EQ(host.saved, (std::vector<std::string>{"/tmp/shots/town.png"}));
    EXPECT_EQ(driver.ExitCode(), 1) << "a path in a shot name is refused";
}

TEST_F(ScriptDriverTest, ShotShowsWhatTheCommandsBeforeItDid) {
    auto* field =
        Place("Username", root, {0, 0}, {100, 100}, {600, 80})->AddComponent<ui::InputField>();
    field->placeholder = "User name";
    // The field is addressed by its path in the object tree, without a binding. Run draws after
    // the step, so the driver must let a frame pass between typing and the second shot, or the
    // picture would still show the placeholder.
    ScriptDriver driver(ParseScript("shot first\ntype Canvas/Username deniz\nshot typed\n"), host,
                        "");
    Run(driver);
    ASSERT_EQ(host.shownTexts.size(), 2u);
    EXPECT_EQ(host.shownTexts[0], (std::vector<std::string>{"User name"}))
        << "a shot at the start shows the first drawn frame, not an empty one";
    EXPECT_EQ(host.shownTexts[1], (std::vector<std::string>{"deniz"}))
        << "a shot right after a type shows the typed text";
}

}  // namespace
}  // namespace spire::testing
