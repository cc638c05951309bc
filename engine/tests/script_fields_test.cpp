// The driver's field expectations: how a script's value is compared with a field of each kind,
// how the command is checked, and the wait, failure and dump against a bound component.
#include <gtest/gtest.h>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/automation/script_driver.h"
#include "engine/core/time.h"
#include "engine_fixture.h"
#include "script_parse_support.h"

namespace spire::testing {
namespace {

// Each row pairs a typed value with the text a script would hold. Two kinds of no are kept apart:
// text that reads as the field's kind but differs gives false and an empty mismatch, as 5 against
// "5.5", while text of another kind gives false and says so, as 5 against "five".
TEST(FieldMatch, ByTheFieldsKind) {
    // Some rows guard the number comparison. 9007199254740993 is 2^53 + 1, which a double rounds
    // to 9007199254740992, so comparing integers as doubles would wrongly match. 0.1f widened to a
    // double is not 0.1, so floats need a comparison that allows for it. Strings compare exactly:
    // "322.50" is not "322.5" there.
    struct Case {
        FieldValue value;
        const char* expected;
        bool matches;
        const char* mismatch;  // "" when the value is of the field's kind
    } cases[] = {
        {FieldValue{true}, "true", true, ""},
        {FieldValue{false}, "true", false, ""},
        {FieldValue{false}, "false", true, ""},
        {FieldValue{true}, "True", false, "is not true or false"},
        {FieldValue{true}, "1", false, "is not true or false"},
        {FieldValue{int64_t{5}}, "5", true, ""},
        {FieldValue{int64_t{5}}, "5.0", true, ""},
        {FieldValue{int64_t{5}}, "5.5", false, ""},
        {FieldValue{int64_t{-3}}, "-3", true, ""},
        {FieldValue{int64_t{9007199254740993}}, "9007199254740992", false, ""},
        {FieldValue{int64_t{5}}, "five", false, "is not one"},
        {FieldValue{int64_t{5}}, "", false, "is not one"},
        {FieldValue{int64_t{5}}, "5 ", false, "is not one"},
        {FieldValue{322.5}, "322.50", true, ""},
        {FieldValue{322.5}, "322.5", true, ""},
        {FieldValue{322.5}, "322.51", false, ""},
        {FieldValue{0.1f}, "0.1", true, ""},
        {FieldValue{0.1}, "0.1", true, ""},
        {FieldValue{400.0f}, "4e2", true, ""},
        {FieldValue{std::string("Melee")}, "Melee", true, ""},
        {FieldValue{std::string("Melee")}, "melee", false, ""},
        {FieldValue{std::string("322.50")}, "322.5", false, ""},
        {FieldValue{std::string("")}, "", true, ""},
        {FieldValue{std::string("Deniz Kaya")}, "Deniz Kaya", true, ""},
    };
    for (const Case& c : cases) {
        // A new string for each row, so the check for an empty mismatch can't see words left by
        // the row before.
        std::string mismatch;
        EXPECT_EQ(FieldMatches(c.value, c.expected, mismatch), c.matches)
            << FormatFieldValue(c.value) << " vs \"" << c.expected << "\"";
        // Tests the first character: an empty expected text goes to the else branch, which insists
        // that nothing was written.
        if (*c.mismatch)
            EXPECT_NE(mismatch.find(c.mismatch), std::string::npos) << mismatch;
        else
            EXPECT_EQ(mismatch, "") << FormatFieldValue(c.value) << " vs " << c.expected;
    }
}

// Strings come out bare here; the quotes around them in failures and dumps are added elsewhere.
// 0.1f must print as 0.1, without the extra digits its double form has.
TEST(FieldMatch, FormatsInScriptForm) {
    EXPECT_EQ(FormatFieldValue(FieldValue{true}), "true");
    EXPECT_EQ(FormatFieldValue(FieldValue{int64_t{-12}}), "-12");
    EXPECT_EQ(FormatFieldValue(FieldValue{322.5}), "322.5");
    EXPECT_EQ(FormatFieldValue(FieldValue{0.1f}), "0.1");
    EXPECT_EQ(FormatFieldValue(FieldValue{std::string("Magic")}), "Magic");
}

// The third argument is optional and is the wait in seconds.
TEST(FieldParse, CommandForms) {
    auto commands = ParseScript(
        "expect-field PlayerController.BaseLevel 5\n"
        "expect-field PlayerController.Username \"Deniz Kaya\" 2.5\n");
    // An ASSERT, since the lines below index into the list and would read past its end if a
    // command were lost.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].args, (std::vector<std::string>{"PlayerController.BaseLevel", "5"}));
    EXPECT_EQ(commands[1].args[1], "Deniz Kaya");
    // Arguments stay text after parsing, even the wait, although "soon" in its place is refused
    // below.
    EXPECT_EQ(commands[1].args[2], "2.5");

    // The count in the message leaves out the command's own name, so "A.b 1 2 3" is four
    // arguments. A field name needs text on both sides of its dot.
    struct Case {
        const char* script;
        const char* message;
    } errors[] = {
        {"expect-field PlayerController.BaseLevel\n", "expect-field takes 2 to 3 arguments, got 1"},
        {"expect-field A.b 1 2 3\n", "expect-field takes 2 to 3 arguments, got 4"},
        {"expect-field A.b 1 soon\n", "expect-field: \"soon\" is not a number"},
        {"expect-field BaseLevel 5\n",
         "\"BaseLevel\" is not a field name of the form Binding.field"},
        {"expect-field .BaseLevel 5\n", "is not a field name"},
        {"expect-field PlayerController. 5\n", "is not a field name"},
    };
    for (const Case& c : errors) ExpectScriptRefused(c.script, c.message);
}

// A component with one field of each kind; its level rises at frame 5.
struct Walker : Component {
    SPIRE_COMPONENT(Walker)
    int64_t level = 1;
    // 322.5 has an exact binary form, so it reads the same as a float and as a double.
    float speed = 322.5f;
    bool safe = true;
    std::string name = "Deniz";
    void Update() override {
        // Only this frame changes the level, so a script that starts earlier sees 1 first and 2
        // from then on.
        if (Time::FrameCount() == 5) level = 2;
    }
};

// Gives each test one Walker with four readable fields, bound under its type's name, and a way to
// run a script against it to the end.
class FieldDriverTest : public EngineTest {
  protected:
    // The driver needs a host to be built; the scripts here take no screenshots, so refusing them
    // costs nothing.
    struct NoShots : ScriptHost {
        bool SaveScreenshot(const std::string&) override { return false; }
    } host;
    Walker* walker = nullptr;

    // A field is readable by scripts only once a reader is added under its component and field
    // names. "mood" gets none, which the failure test relies on.
    void SetUp() override {
        FieldReaders::Add<Walker>("Walker", "level", [](const Walker& w) { return w.level; });
        FieldReaders::Add<Walker>("Walker", "speed", [](const Walker& w) { return w.speed; });
        FieldReaders::Add<Walker>("Walker", "safe", [](const Walker& w) { return w.safe; });
        FieldReaders::Add<Walker>("Walker", "name", [](const Walker& w) { return w.name; });
        walker = GameObject::Create("Player4D")->AddComponent<Walker>();
        Bind("Walker", walker);
    }
    // Readers and bindings are reached through static calls, not through the fixture, so they must
    // be emptied here or the next test would start with this one's entries.
    void TearDown() override {
        FieldReaders::Clear();
        Bindings::Clear();
    }

    // Runs the script a frame at a time; returns the exit code and the error output.
    std::pair<int, std::string> Run(const std::string& script) {
        // Parsing comes before the capture starts, so a script that throws can't leave a capture
        // open.
        ScriptDriver driver(ParseScript(script), host, "");
        ::testing::internal::CaptureStderr();
        // The cap ends a script that never finishes: 1000 frames of 0.1 s are 100 s of game time.
        for (int frames = 0; !driver.Finished() && frames < 1000; ++frames) {
            driver.Step();
            if (!driver.Finished()) Frame(0.1f);
        }
        // Reading the captured text also ends the capture, so it must happen once for each run
        // before another can start.
        return {driver.ExitCode(), ::testing::internal::GetCapturedStderr()};
    }
};

// Failures exit with 1 and a script that simply ends gives 0, so a 7 can only come from the quit
// line, reached after all four expectations have held. The first one has to wait for frame 5, well
// within its 5 s at 0.1 s a frame.
TEST_F(FieldDriverTest, WaitsForTheValue) {
    auto [code, err] =
        Run("expect-field Walker.level 2 5\n"
            "expect-field Walker.speed 322.50\n"
            "expect-field Walker.safe true\n"
            "expect-field Walker.name \"Deniz\"\n"
            "quit 7\n");
    EXPECT_EQ(code, 7) << err;
}

TEST_F(FieldDriverTest, FailuresSayWhatWasFound) {
    // The scripts run in turn on the same Walker. The first one's 1 s wait spans about ten frames,
    // enough to pass frame 5, hence "found 2" and not 1. Text of the wrong kind is reported as
    // such, since no amount of waiting could make it match.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"expect-field Walker.level 3 1\n",
         "script line 1: expect-field failed: expected Walker.level = 3 within 1 s, found 2"},
        {"expect-field Walker.name Ayşe 0.5\n",
         "expected Walker.name = Ayşe within 0.5 s, found \"Deniz\""},
        {"expect-field Walker.safe yes 100\n",
         "Walker.safe: the field is a flag; \"yes\" is not true or false"},
        {"expect-field Walker.level high 100\n",
         "Walker.level: the field is a number; \"high\" is not one"},
        {"expect-field Walker.mood 1 0.5\n",
         "found \"Player4D\", bound as Walker, has no component with a field \"mood\""},
        {"expect-field Monster.level 1 0.5\n", "found nothing is bound as Monster"},
    };
    for (const Case& c : cases) {
        auto [code, err] = Run(c.script);
        EXPECT_EQ(code, 1) << c.script;
        EXPECT_NE(err.find(c.message), std::string::npos) << err << " should contain " << c.message;
    }
}

TEST_F(FieldDriverTest, AnyBindingOfTheObjectReadsItsFields) {
    // A second copy bound under a name of its own; its fields read through that name.
    Walker* other = GameObject::Create("Player4D")->AddComponent<Walker>();
    other->name = "Ayşe";
    // The binding's name holds a dot itself, so in Player4D.Ayşe.name the field is what follows
    // the last dot.
    Bind("Player4D.Ayşe", other);
    Bind("Canvas", GameObject::Create("Canvas"));  // bound, but nothing on it has fields
    auto [code, err] =
        Run("expect-field Player4D.Ayşe.name Ayşe 1\n"
            "expect-field Walker.name Deniz 1\n");
    EXPECT_EQ(code, 0) << err;
    std::tie(code, err) = Run("expect-field Canvas.level 1 0.5\n");
    EXPECT_NE(err.find("\"Canvas\", bound as Canvas, has no component with a field \"level\""),
              std::string::npos)
        << err;

    // The frame lets the destruction take effect. After it the name must count as unbound, and the
    // walker pointer must not be used again.
    GameObject::Destroy(walker->GetGameObject());
    Frame();
    std::tie(code, err) = Run("expect-field Walker.level 1 0.5\n");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("found nothing is bound as Walker"), std::string::npos) << err;
}

// The fields are listed by name, not in the order SetUp added their readers, and strings are
// quoted. No frame runs here, so the level is still 1.
TEST_F(FieldDriverTest, DumpListsTheBoundFields) {
    const std::string tree = DumpObjectTree();
    EXPECT_NE(tree.find("Player4D pos=(0.00, 0.00, 0.00) [Walker] bound=Walker\n"),
              std::string::npos)
        << tree;
    EXPECT_NE(tree.find("fields\n"
                        "  Walker.level = 1\n"
                        "  Walker.name = \"Deniz\"\n"
                        "  Walker.safe = true\n"
                        "  Walker.speed = 322.5\n"),
              std::string::npos)
        << tree;
}

}  // namespace
}  // namespace spire::testing
