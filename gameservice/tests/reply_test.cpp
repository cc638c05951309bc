/*
 * Checks the XML text that RenderReply and EscapeValue produce, both byte for byte and as the game
 * client would read it. ClientRows cuts a rendered reply into rows and ClientValue takes one
 * column out of a row, so a test can go from Row objects through the text and back to values.
 */
#include "gameservice/reply.h"

#include <gtest/gtest.h>

namespace spire::gameservice {
namespace {

// The client's reading of a reply: cut at "</Table", value between the first "<Name>" and
// "</Name>", empty for "<Name />", then "&amp;#39;" back to a quote.
std::vector<std::string> ClientRows(const std::string& reply) {
    std::vector<std::string> rows;
    std::string rest = reply;
    for (size_t p = rest.find("</Table"); p != std::string::npos; p = rest.find("</Table")) {
        // The row keeps "</Ta" and the rest starts again at "able>", so the tag just found cannot
        // match a second time and the loop moves on.
        rows.push_back(rest.substr(0, p + 4));
        rest = rest.substr(p + 3);
    }
    return rows;
}

std::string ClientValue(const std::string& row, const std::string& name) {
    if (row.find("<" + name + " />") != std::string::npos) return "";
    const size_t a = row.find("<" + name + ">");
    const size_t e = row.find("</" + name + ">");
    if (a == std::string::npos || e == std::string::npos || e < a) return "";
    // The 2 stands for the angle brackets of the opening tag: in "<Count>-5</Count>" the value
    // starts at 0 + 5 + 2 = 7 and is 9 - 0 - 5 - 2 = 2 long.
    std::string value = row.substr(a + name.size() + 2, e - a - name.size() - 2);
    // Only the quote is turned back; other entities stay escaped in the value returned.
    for (size_t at = value.find("&amp;#39;"); at != std::string::npos;
         at = value.find("&amp;#39;")) {
        value.replace(at, 9, "'");
    }
    return value;
}

TEST(ReplyTest, RendersRowsInTheCutForm) {
    Row first;
    first.Add("Result", "Successfully created!").Add("Empty", "").Add("Count", int64_t{-5});
    Row second;
    second.Add("Result", "it's");
    EXPECT_EQ(RenderReply({first, second}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>\n"
              "  <Table>\n    <Result>Successfully created!</Result>\n    <Empty />\n    "
              "<Count>-5</Count>\n  </Table>\n"
              "  <Table>\n    <Result>it&amp;#39;s</Result>\n  </Table>\n</NewDataSet>\n");
    // No rows still gives a complete document with an empty root element.
    EXPECT_EQ(RenderReply({}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>\n</NewDataSet>\n");
}

// Unescaped, the "</Table>" would add a third row and the "<Other />" would make ClientValue
// return an empty Other instead of "kept".
TEST(ReplyTest, ValuesCannotBreakTheClientsCut) {
    // Text that looks like markup stays inside its column: the client finds both rows and
    // every value where it belongs.
    const std::string hostile = "</Table><Result>x</Result><Other />";
    Row a;
    a.Add("Result", hostile).Add("Other", "kept");
    Row b;
    b.Add("Result", "O'Neil & co");
    const auto rows = ClientRows(RenderReply({a, b}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ClientValue(rows[0], "Other"), "kept");
    EXPECT_EQ(ClientValue(rows[0], "Result"),
              "&lt;/Table&gt;&lt;Result&gt;x&lt;/Result&gt;&lt;Other /&gt;");
    EXPECT_EQ(ClientValue(rows[1], "Result"), "O'Neil &amp; co");
}

TEST(ReplyTest, EscapesEveryMarkupCharacter) {
    EXPECT_EQ(EscapeValue("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&amp;#39;&amp;&amp;#39;&lt;/a&gt;");
    // Bytes outside ASCII pass through unchanged, so UTF-8 text is not turned into entities.
    EXPECT_EQ(EscapeValue("plain \xC3\xA7"), "plain \xC3\xA7");
}

}  // namespace
}  // namespace spire::gameservice
