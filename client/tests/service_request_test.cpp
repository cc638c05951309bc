/*
 * Checks how the text of a service request is built, from single arguments up to the whole URL.
 * ParameterList quotes and joins the arguments, URLFixer escapes the result, and RequestURL puts
 * both into the frame that the service reads. The URLFixer tests compare it first with fixed
 * examples and then with a slow reference model built from ReplaceAll.
 */
#include "service/service_request.h"

#include <gtest/gtest.h>

#include "engine/core/numbers.h"
#include "service/service_worker.h"

namespace spire {
namespace {

using service_request::ParameterList;

TEST(URLFixer, EscapesAsTheServiceExpects) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b", "a%2520b"},
        {"%", "%25"},
        {"50%", "50%25"},
        {"'", "%27"},
        {"x&y", "x%26y"},
        {"''", "%27%27"},
        {"!\"#$", "%2521%2522%2523%2524"},
        {"()*+,-./:;<=>?@", "%28%29%2A%2B%2C%2D%2E%2F%3A%3B%3C%3D%3E%3F%40"},
        {"Az09_~[]{}^|\\`", "Az09_~[]{}^|\\`"},
        {"\xc4\xb1", "\xc4\xb1"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ServiceWorker::URLFixer(c.in), c.out) << c.in;
}

// The encoding is defined as 23 replacements over the whole text, one after another; every byte
// must come out as that sequence gives it.
TEST(URLFixer, MatchesTheStepByStepReplacementForEveryByte) {
    // The order is the rule under test. The five characters ahead of "%" have their own percent
    // sign escaped again, so a space becomes "%20" and then "%2520", while "&" comes later and
    // stays "%26".
    const std::pair<const char*, const char*> steps[] = {
        {" ", "%20"}, {"!", "%21"}, {"\"", "%22"}, {"#", "%23"}, {"$", "%24"}, {"%", "%25"},
        {"&", "%26"}, {"'", "%27"}, {"(", "%28"},  {")", "%29"}, {"*", "%2A"}, {"+", "%2B"},
        {",", "%2C"}, {"-", "%2D"}, {".", "%2E"},  {"/", "%2F"}, {":", "%3A"}, {";", "%3B"},
        {"<", "%3C"}, {"=", "%3D"}, {">", "%3E"},  {"?", "%3F"}, {"@", "%40"},
    };
    std::string all;
    // Holds bytes 1 to 255 once each; byte 0 is left out.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    std::string expected = all;
    for (const auto& [from, to] : steps) expected = ReplaceAll(expected, from, to);
    EXPECT_EQ(ServiceWorker::URLFixer(all), expected);
}

TEST(ParameterList, QuotesEveryArgumentAndDoublesInnerQuotes) {
    EXPECT_EQ(ParameterList({}), "''");
    EXPECT_EQ(ParameterList({"O'Neil"}), "'O''Neil'");
    EXPECT_EQ(ServiceWorker::URLFixer(ParameterList({"O'Neil"})), "%27O%27%27Neil%27");
    EXPECT_EQ(ParameterList({"deniz", "Tower_Floor_5"}), "'deniz','Tower_Floor_5'");
    // Numbers are quoted like text, and the last one needs more than 32 bits.
    EXPECT_EQ(ParameterList({"deniz", -250, 0, int64_t{9000000000}}),
              "'deniz','-250','0','9000000000'");
    // The empty argument gives two quotes; the argument of two quotes gives six, its own pair
    // doubled inside an enclosing pair.
    EXPECT_EQ(ParameterList({"", "''"}),
              "'"
              "','"
              "''''"
              "'");
}

TEST(RequestURL, FollowsTheFrameInOrder) {
    EXPECT_EQ(service_request::RequestURL("http://host/gameservice.asmx/", "app", "p w",
                                          "sp_PlayerChangeField",
                                          ParameterList({"deniz", "Tower_Floor_5"})),
              "http://host/gameservice.asmx/Service_GET?UserName=app&Password=p%2520w"
              "&name=sp_PlayerChangeField&parametreler=%27deniz%27%2C%27Tower_Floor_5%27");
}

TEST(RequestURL, BytesTheFixerLeavesAloneGetAPlainEscape) {
    // Brackets, braces, the bar, the tab and non-ASCII bytes pass through URLFixer unchanged, so
    // they end up escaped once: "[" is "%5B", not "%255B".
    const std::string url = service_request::RequestURL("http://h/", "app", "[k]", "sp_X",
                                                        ParameterList({"\xc4\xb1\t{}|"}));
    EXPECT_EQ(url,
              "http://h/Service_GET?UserName=app&Password=%5Bk%5D&name=sp_X"
              "&parametreler=%27%C4%B1%09%7B%7D%7C%27");
}

}  // namespace
}  // namespace spire
