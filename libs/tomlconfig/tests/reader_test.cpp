/*
 * Checks the reader from the outside, through File, Table and the text of the errors. Read
 * declares a sample configuration with the different kinds of key and ends with Finish; the first
 * two tests feed it good and bad TOML texts and compare the values or the messages. The others
 * cover Required files, a path that cannot be opened and the formatting of numbers. Since messages
 * are compared word for word, a change of wording in the reader must be repeated here.
 */
#include "tomlconfig/reader.h"

#include <gtest/gtest.h>

namespace spire::tomlconfig {
namespace {

// A small configuration with one key of every kind, read the way the programs read theirs.
struct Settings {
    // The defaults from here to `version` differ from the values in the first test's file, so a
    // read that silently did nothing would fail its assertion.
    std::string address = "http://127.0.0.1/";
    double timeoutSeconds = 10;
    int count = 4;
    size_t bytes = 4096;
    // The target is narrower than the range Read declares for it, 0 to 1000. Whole cuts the upper
    // limit to 255, so 256 is refused instead of wrapping to 0.
    uint8_t small = 7;
    bool on = true;
    std::vector<std::string> names{"a"};
    int64_t version = 1;
    std::array<int64_t, 3> position{};
    std::vector<std::array<int64_t, 2>> spans;
    std::vector<std::string> rolls;
    std::vector<std::pair<std::string, std::vector<int64_t>>> classes;
};

// A bad text leaves this function as an Error, either from a read or from Finish. The Settings
// hold copies, so they outlive the local File, whereas the Tables here must not.
Settings Read(const std::string& text) {
    Settings s;
    const File file = File::Parse(text, "c.toml");
    file.Root().Whole("version", s.version, 1, 3);
    const Table service = file.Section("service");
    service.Text("address", s.address);
    service.Number("timeout_seconds", s.timeoutSeconds, 0.1, 600);
    service.Whole("count", s.count, 1, 64);
    // 1 << 30 is 1073741824 and both limits are inclusive: that value is accepted and 1073741825
    // refused.
    service.Whole("bytes", s.bytes, 1024, 1 << 30);
    service.Whole("small", s.small, 0, 1000);
    service.Flag("on", s.on);
    service.Texts("names", s.names);
    const Table limits = file.Section("limits");
    limits.Wholes("position", s.position, -100, 100);
    limits.Ranges("spans", s.spans, 1, 1000);
    // The Tables in the list point into the File's State, not to the temporary from Root(), so
    // they stay valid throughout the loop.
    for (const Table& roll : file.Root().List("rolls")) {
        std::string name;
        roll.Text("name", name);
        s.rolls.push_back(name);
    }
    const Table classes = file.Section("classes");
    // The class names are data, so any key is allowed here. Keys() marks none of them; it is the
    // Wholes call on each that keeps Finish from refusing them.
    for (const std::string& key : classes.Keys()) {
        std::vector<int64_t> types;
        classes.Wholes(key, types, 0, 20);
        s.classes.push_back({key, types});
    }
    // Has to come last: a key read after this point would already have been refused as unknown.
    file.Finish();
    return s;
}

TEST(TomlConfig, ReadsEveryKindAndKeepsTheDefaultsOfAbsentKeys) {
    // Several values sit exactly on a limit: count 64, bytes 1073741824, small 255, position -100
    // and 100. The span [1, 1] shows that first may equal last, and `Melee = []` that a list of
    // whole numbers may be empty.
    const Settings s = Read(R"(
version = 2
[service]
address = "https://play.example.org/"
timeout_seconds = 2.5
count = 64
bytes = 1073741824
small = 255
on = false
names = ["x", "y"]
[limits]
position = [-100, 0, 100]
spans = [[1, 1], [3, 9]]
[[rolls]]
name = "first"
[[rolls]]
name = "second"
[classes]
Magic = [4, 8]
Melee = []
)");
    EXPECT_EQ(s.version, 2);
    EXPECT_EQ(s.address, "https://play.example.org/");
    EXPECT_EQ(s.timeoutSeconds, 2.5);
    EXPECT_EQ(s.count, 64);
    EXPECT_EQ(s.bytes, 1073741824u);
    EXPECT_EQ(s.small, 255);
    EXPECT_FALSE(s.on);
    EXPECT_EQ(s.names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(s.position, (std::array<int64_t, 3>{-100, 0, 100}));
    ASSERT_EQ(s.spans.size(), 2u);
    EXPECT_EQ(s.spans[1], (std::array<int64_t, 2>{3, 9}));
    EXPECT_EQ(s.rolls, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(s.classes.size(), 2u);
    // Classes arrive in toml++'s sorted key order, which puts Magic before Melee, whatever their
    // order in the file.
    EXPECT_EQ(s.classes[0].first, "Magic");
    EXPECT_EQ(s.classes[0].second, (std::vector<int64_t>{4, 8}));

    // An empty text is valid TOML with no tables. Each section then reads as an empty table, and
    // the targets keep their initial values.
    const Settings defaults = Read("");
    EXPECT_EQ(defaults.address, "http://127.0.0.1/");
    EXPECT_EQ(defaults.timeoutSeconds, 10);
    EXPECT_EQ(defaults.count, 4);
    EXPECT_TRUE(defaults.on);
    EXPECT_EQ(defaults.names, std::vector<std::string>{"a"});
    EXPECT_EQ(Read("[service]\ntimeout_seconds = 3").timeoutSeconds, 3) << "a whole number";
}

// Each bad file and the exact line it must be refused with.
TEST(TomlConfig, RefusesBadFilesWithOneLineNamingTheFileSectionAndKey) {
    // `error` is the complete message, except where it ends in ": "; then only the start is
    // compared. Each text carries a single mistake, since the reader stops at the first one it
    // meets. Range mistakes are mostly one step outside the limit, such as 0 for a count of 1 to
    // 64, and `nan` checks that a value which compares false with everything is refused as well.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        // Nothing undeclared is ignored.
        {"[service]\nadress = \"x\"", "c.toml: [service] adress: unknown key"},
        {"[servce]\naddress = \"x\"", "c.toml: [servce]: unknown table"},
        {"[service.extra]\na = 1", "c.toml: [service.extra]: unknown table"},
        {"verison = 2", "c.toml: verison: unknown key"},
        {"[[rols]]\nname = \"a\"", "c.toml: [rols]: unknown table"},
        {"[[rolls]]\nname = \"a\"\n[[rolls]]\nname = \"b\"\nmin = 1",
         "c.toml: [rolls[1]] min: unknown key"},
        // Wrong types.
        {"[service]\naddress = 5", "c.toml: [service] address: must be a text"},
        {"[service]\ncount = 2.5", "c.toml: [service] count: must be a whole number"},
        {"[service]\non = \"yes\"", "c.toml: [service] on: must be true or false"},
        {"[service]\ntimeout_seconds = \"10\"",
         "c.toml: [service] timeout_seconds: must be a number"},
        {"[service]\nnames = [\"a\", 1]", "c.toml: [service] names: must be a list of texts"},
        {"service = 1", "c.toml: [service]: must be a table"},
        {"rolls = 1", "c.toml: rolls: must be a list of tables"},
        {"[[rolls]]\nname = 3", "c.toml: [rolls[0]] name: must be a text"},
        {"[limits]\nposition = [1, 2]",
         "c.toml: [limits] position: must be a list of 3 whole numbers"},
        {"[classes]\nMelee = [1]\nMagic = [\"x\"]",
         "c.toml: [classes] Magic[0]: must be a whole number"},
        // Out of range, with the numbers as they are written.
        {"[service]\ntimeout_seconds = 0",
         "c.toml: [service] timeout_seconds: must be between 0.1 and 600"},
        {"[service]\ntimeout_seconds = 600.5",
         "c.toml: [service] timeout_seconds: must be between 0.1 and 600"},
        {"[service]\ntimeout_seconds = nan",
         "c.toml: [service] timeout_seconds: must be between 0.1 and 600"},
        {"[service]\ncount = 0", "c.toml: [service] count: must be between 1 and 64"},
        {"[service]\nbytes = 1073741825",
         "c.toml: [service] bytes: must be between 1024 and 1073741824"},
        {"[service]\nbytes = -1", "c.toml: [service] bytes: must be between 1024 and 1073741824"},
        {"[service]\nsmall = 256", "c.toml: [service] small: must be between 0 and 255"},
        {"version = 4", "c.toml: version: must be between 1 and 3"},
        {"[limits]\nposition = [1, 200, 3]",
         "c.toml: [limits] position[1]: must be between -100 and 100"},
        {"[limits]\nspans = [[5, 1]]", "c.toml: [limits] spans[0]: must be [first, last]"},
        {"[limits]\nspans = [[1, 2, 3]]", "c.toml: [limits] spans[0]: must be [first, last]"},
        {"[limits]\nspans = [[0, 2]]", "c.toml: [limits] spans[0][0]: must be between 1 and 1000"},
        // Not TOML: the line is named.
        {"[service]\naddress = \"x", "c.toml:2: "},
    };
    for (const Case& c : cases) {
        try {
            // Expected to throw, so the next line runs only when a bad text was accepted.
            // ADD_FAILURE records that and the loop goes on with the other cases.
            Read(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            const std::string got = e.what();
            // A complete message has its reason after the last colon and so never ends this way.
            // For a syntax error that reason is toml++'s own wording, which may change with the
            // library; only the file and line come from the reader.
            if (std::string(c.error).ends_with(": "))  // a syntax error: the line, then toml++'s
                EXPECT_TRUE(got.starts_with(c.error)) << c.text << "\n  got " << got;
            else
                EXPECT_EQ(got, c.error) << c.text;
        }
    }
}

TEST(TomlConfig, RequiredFilesNameEveryMissingKeyAndTable) {
    // Presence::Required is given once to Parse and passes through Root and Section to each Table,
    // so `heartbeat_seconds` and `gold` must be in the file.
    const auto read = [](const std::string& text) {
        const File file = File::Parse(text, "rules.toml", Presence::Required);
        int64_t heartbeat = 0, gold = 0;
        std::string kind = "Add";
        file.Root().Whole("heartbeat_seconds", heartbeat, 1, 60);
        const Table start = file.Section("start");
        start.Whole("gold", gold, 0, 10);
        // With loosens the rule for this one read: without `kind` in the file the text stays
        // "Add", while `start` itself goes on requiring its keys.
        start.With(Presence::Optional).Text("kind", kind);
        file.Finish();
        return kind;
    };
    EXPECT_EQ(read("heartbeat_seconds = 1\n[start]\ngold = 0"), "Add");
    EXPECT_EQ(read("heartbeat_seconds = 1\n[start]\ngold = 0\nkind = \"x\""), "x");
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[start]\ngold = 0", "rules.toml: heartbeat_seconds: must be set"},
        {"heartbeat_seconds = 1", "rules.toml: [start] gold: must be set"},
        {"heartbeat_seconds = 1\n[strat]\ngold = 0", "rules.toml: [start] gold: must be set"},
        {"heartbeat_seconds = 1\n[start]\ngold = 0\n[strat]", "rules.toml: [strat]: unknown table"},
    };
    // The order of checks shows in the last two cases. With [strat] in place of [start], the read
    // of `gold` fails before Finish can see the misspelt table; once [start] is complete, Finish
    // runs and names [strat].
    for (const Case& c : cases) {
        try {
            read(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
        }
    }
}

TEST(TomlConfig, LoadNamesAFileThatCannotBeRead) {
    try {
        // The folder does not exist, so opening fails and nothing is parsed. The path as given
        // serves as the file's name in the message.
        File::Load("/nonexistent/c.toml");
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "/nonexistent/c.toml: cannot be read");
    }
}

// These texts end up in the "must be between" messages: 600 has no trailing ".0", 1000000 has no
// exponent, and 0.1 is not spelled out to the digits of its binary value.
TEST(TomlConfig, NumbersReadAsWritten) {
    EXPECT_EQ(NumberText(0.1), "0.1");
    EXPECT_EQ(NumberText(600), "600");
    EXPECT_EQ(NumberText(2.5), "2.5");
    EXPECT_EQ(NumberText(1000000), "1000000");
    EXPECT_EQ(NumberText(-0.25), "-0.25");
}

}  // namespace
}  // namespace spire::tomlconfig
