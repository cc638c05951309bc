/*
 * Runs the command-line program as a separate process against a loopback HTTP server and checks
 * its exit status, its output and the requests it sent. The fixture writes a configuration
 * pointing at that server, and each test sets the replies it needs, makes calls and then reads the
 * server's log. Status 0 means the operation was carried out, 1 that the call failed at the
 * service or in its reply, and 2 that the command was rejected before any request.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testsupport/loopback_http_server.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace spire::testing {
namespace {

struct CallResult {
    int status = -1;
    std::string output;  // standard output and error together
};

// GoogleTest builds a new fixture for each test, so the request log starts empty and tests can
// compare absolute counts.
class SpireCall : public ::testing::Test {
  protected:
    SpireCall() {
        // The space in the password lets tests see how it is encoded in the request, and makes it
        // easy to search for in the output.
        folder.Write("client.toml", "[service]\naddress = \"" + server.Url("gs/gameservice.asmx/") +
                                        "\"\nuser_name = \"app\"\npassword = \"p w\"\n"
                                        "timeout_seconds = 5\n");
    }

    // `arguments` separated by spaces; a watchdog ends a call that hangs. `environment` as
    // ProcessOptions takes it ("NAME=value").
    CallResult Call(const std::string& arguments, std::vector<std::string> environment = {}) {
        std::vector<std::string> argv = {SPIRE_CALL_PATH, "--config", config};
        // Splits at whitespace, so an argument cannot contain a space or be empty; an empty string
        // adds no operation at all.
        std::istringstream words(arguments);
        for (std::string word; words >> word;) argv.push_back(word);
        ProcessOptions options;
        options.environment = std::move(environment);
        const ProcessResult run = RunProcess(argv, 120, options);
        return {run.exitCode, run.output};
    }

    TempDir folder;
    // Initialised from `folder`, so it must stay declared after it.
    std::string config = folder.File("client.toml");
    LoopbackHttpServer server;
};

TEST_F(SpireCall, PrintsTheRecordsOfAnAwaitingListOperation) {
    // The apostrophe is escaped twice: reading the XML turns `&amp;#39;` into `&#39;`, and a
    // second decoding gives the `'` expected in the output.
    server.ReplyWith(
        "<?xml version=\"1.0\"?><DataSet><Table><ItemCode>1</ItemCode><ItemTemplateCode>46"
        "</ItemTemplateCode><Stack>3</Stack><Stackable>true</Stackable><ItemTemplateName>Big "
        "O&amp;#39;Potion</ItemTemplateName><ItemTypeCode>1</ItemTypeCode></Table></DataSet>");
    const CallResult run = Call("GetPlayerInventory deniz");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("ItemTemplateName"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Big O'Potion"), std::string::npos) << run.output;
    // Comparing the whole list also proves that just one request was sent. The password is encoded
    // twice: the space becomes %20, then its percent sign becomes %25, giving p%2520w.
    EXPECT_EQ(server.Targets(), std::vector<std::string>{
                                    "/gs/gameservice.asmx/Service_GET?UserName=app&Password="
                                    "p%2520w&name=sp_PlayerGetInventory&parametreler=%27deniz%27"});
}

TEST_F(SpireCall, SendsAnUnawaitedOperationAndWaitsForIt) {
    const CallResult run = Call("ChangeField deniz Tower_Floor_5");
    EXPECT_EQ(run.status, 0) << run.output;
    const CallResult unawaited = Call("PlayerCollectItem deniz 42 1 -150");
    EXPECT_EQ(unawaited.status, 0) << unawaited.output;
    const auto targets = server.Targets();
    // Stops the test here if a request is absent, since the next checks index both entries.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].find("&name=sp_PlayerChangeField&parametreler="
                              "%27deniz%27%2C%27Tower_Floor_5%27"),
              std::string::npos);
    // The negative number travels as quoted text with its minus sign encoded: '-150' becomes
    // %27%2D150%27.
    EXPECT_NE(targets[1].find("%27%2D150%27"), std::string::npos) << targets[1];
}

TEST_F(SpireCall, AnUnreadableReplyIsAParseErrorWithStatus1) {
    server.ReplyWith("<Table><BaseLevel>x</BaseLevel></Table>");
    // The first operation returns its records directly, while the second has a routine fill the
    // player's lists; a parse error has to reach the exit status by both paths.
    for (const char* operation : {"GetAllExpCaps deniz", "GetPlayerEquips deniz"}) {
        const CallResult run = Call(operation);
        EXPECT_EQ(run.status, 1) << operation << run.output;
        EXPECT_NE(run.output.find("not a whole number"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("p w"), std::string::npos) << run.output;
    }
}

TEST_F(SpireCall, NoRecordIsAFailureOnlyWhereOneIsAlwaysExpected) {
    server.ReplyWith("<?xml version=\"1.0\"?><DataSet></DataSet>");
    // GetGameDefault belongs here because its absent record is read as one with empty fields,
    // which is turned back into no record.
    struct Case {
        const char* arguments;
        int status;
    } cases[] =
        {
            {"LoginToGame deniz wrong", 1},  {"GetGameDefault", 1},
            {"GetAllExpCaps deniz", 1},      {"GetItemFullInfo 7", 1},
            {"GetPlayerInventory deniz", 0},  // an empty bag is an answer
            {"ChangeField deniz Town", 0},
        };
    for (const Case& c : cases) {
        const CallResult run = Call(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        // Compares two truth values, so the message must appear with status 1 and must be missing
        // with status 0.
        EXPECT_EQ(run.output.find("returned no records") != std::string::npos, c.status == 1)
            << c.arguments << "\n"
            << run.output;
    }
}

// --login signs the player in first and sends the operation with the ticket of that login; the
// password comes from the environment and is never printed, nor is the ticket.
TEST_F(SpireCall, ALoginFirstGivesTheOperationItsTicket) {
    std::string loginReply;
    int operationStatus = 200;
    // Captures by reference, so assigning to `loginReply` or `operationStatus` later changes the
    // following replies without a new handler.
    server.SetHandler([&](const std::string& target) {
        CannedReply reply;
        // The closing ampersand makes the whole name match, not just the start of a longer one.
        if (target.find("&name=sp_PlayerLogin&") != std::string::npos)
            reply.body = loginReply;
        else
            reply.status = operationStatus;
        return reply;
    });
    const std::string login =
        "<?xml version=\"1.0\"?><DataSet><Table><LastField>Town</LastField>"
        "<RoomTicket>v1.ZGVuaXo.0.9.abc</RoomTicket></Table></DataSet>";
    loginReply = login;
    const std::vector<std::string> password = {"SPIRE_CALL_PASSWORD=se cret"};
    const CallResult run = Call("--login deniz ChangeField deniz Town", password);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("se cret"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("v1.ZGVuaXo"), std::string::npos) << run.output;
    const auto targets = server.Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].find("&name=sp_PlayerLogin&parametreler=%27deniz%27%2C%27se%2520cret%27"),
              std::string::npos)
        << targets[0];
    EXPECT_NE(targets[1].find("&name=sp_PlayerChangeField&"), std::string::npos);
    // The login itself carries no authorization; the next request carries the RoomTicket from its
    // reply.
    EXPECT_EQ(server.Authorizations(), (std::vector<std::string>{"", "Bearer v1.ZGVuaXo.0.9.abc"}));

    // A refused operation is a failure, not an empty answer.
    operationStatus = 403;
    EXPECT_EQ(Call("--login deniz GetAllExpCaps deniz", password).status, 1);
    // SwitchClass is not among the operations that must answer with a record, so this failure has
    // to come from the 403 itself.
    EXPECT_EQ(Call("--login deniz SwitchClass deniz 2", password).status, 1);

    // A refused login sends nothing more; no password in the environment sends nothing at all.
    loginReply = "<?xml version=\"1.0\"?><DataSet></DataSet>";
    // Earlier calls are already in the count, so the checks below are relative: the refused login
    // adds one request and the call without a password adds none.
    const size_t before = server.RequestCount();
    const CallResult refused = Call("--login deniz ChangeField deniz Town", password);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("refused the login"), std::string::npos) << refused.output;
    EXPECT_EQ(server.RequestCount(), before + 1);
    EXPECT_EQ(Call("--login deniz ChangeField deniz Town", {"SPIRE_CALL_PASSWORD"}).status, 2);
    EXPECT_EQ(server.RequestCount(), before + 1);
}

TEST_F(SpireCall, ABadCommandLineSendsNothing) {
    // The last number fits in 64 bits but exceeds the 32-bit maximum of 2147483647, so it passes
    // the first number check and fails the second.
    for (const char* arguments : {"", "NoSuchOperation", "SwitchClass deniz", "SwitchClass deniz x",
                                  "SwitchClass deniz 99999999999"}) {
        const CallResult run = Call(arguments);
        EXPECT_EQ(run.status, 2) << arguments << run.output;
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace spire::testing
