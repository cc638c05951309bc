/*
 * Checks how a reply is taken apart without a real XML parser. CutTables first cuts the body into
 * one piece of text per row, then the Read functions search such a piece for a column and convert
 * what they find. The cases feed strings straight in, so neither a server nor an engine is needed.
 * Many of them fix what happens to input that an XML parser would treat differently, and the
 * records built from replies depend on those results.
 */
#include "service/service_reply.h"

#include <gtest/gtest.h>

#include "engine/core/numbers.h"
#include "service/service_worker.h"

namespace spire {
namespace {

using namespace service_reply;

// The schema names a "Stack" column too, and the preamble stays in the first row, so reading Stack
// from that row must not be misled by it.
constexpr std::string_view kPreamble =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><DataSet xmlns=\"http://tempuri.org/\">"
    "<xs:schema id=\"NewDataSet\"><xs:element name=\"Stack\" type=\"xs:int\" minOccurs=\"0\" />"
    "</xs:schema><diffgr:diffgram><NewDataSet>";

// The cut falls inside the closing tag, and its letter "a" belongs to both neighbours: one row
// ends in "</Ta" and the next starts with "able>". What follows the last closing tag is not a row.
TEST(ReplyCut, CutsAtEachTableEndAndKeepsThePreambleInTheFirstRow) {
    const std::string reply = std::string(kPreamble) +
                              "<Table><Stack>1</Stack></Table>"
                              "<Table><Stack>2</Stack></Table>"
                              "<Table><Stack>3</Stack></Table></NewDataSet></DataSet>";
    const std::vector<std::string_view> rows = CutTables(reply);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(CountTables(reply), 3u);
    EXPECT_TRUE(rows[0].starts_with("<?xml"));
    EXPECT_TRUE(rows[0].ends_with("<Stack>1</Stack></Ta"));
    EXPECT_EQ(rows[1], "able><Table><Stack>2</Stack></Ta");
    EXPECT_EQ(rows[2], "able><Table><Stack>3</Stack></Ta");
    EXPECT_EQ(ReadInt(rows[0], "Stack"), 1);
    EXPECT_EQ(ReadInt(rows[2], "Stack"), 3);
}

// Rows are recognised by their complete closing tag, so an opening tag alone or a truncated
// "</Tabl" counts for nothing.
TEST(ReplyCut, ABodyWithoutTablesHasNoRows) {
    for (std::string_view body : {"", "<html>502 Bad Gateway</html>", "</Tabl", "<Table>"}) {
        EXPECT_TRUE(CutTables(body).empty()) << body;
        EXPECT_EQ(CountTables(body), 0u) << body;
    }
}

// Surrounding spaces are kept here, and a column that is missing cannot be told from an empty one,
// since both give an empty text.
TEST(GetInnerXML, PicksTheColumnByPlainSearch) {
    struct Case {
        std::string row, column, value;
    } cases[] = {
        {"<Table><Name>deniz</Name></Table", "Name", "deniz"},
        {"<Name>  5 </Name>", "Name", "  5 "},
        {"<Name></Name>", "Name", ""},
        {"<Name />", "Name", ""},
        // An empty element or an "xml…" attribute list wins over a filled element of that name.
        {"<Name /><Name>late</Name>", "Name", ""},
        {"<Name>early</Name><Name />", "Name", ""},
        {"<Name xml:space=\"preserve\">  a  </Name>", "Name", ""},
        {"<Name>a</Name><Name xmlns=\"x\">b</Name>", "Name", ""},
        // Prefix names are told apart by the closing ">".
        {"<Stackable>true</Stackable><Stack>7</Stack>", "Stack", "7"},
        {"<Stackable>true</Stackable><Stack>7</Stack>", "Stackable", "true"},
        {"<BaseLevelExp>900</BaseLevelExp><BaseLevel>12</BaseLevel>", "BaseLevel", "12"},
        // Missing or broken columns are empty.
        {"<Other>1</Other>", "Name", ""},
        {"<Name>no end", "Name", ""},
        {"no start</Name>and more text", "Name", ""},
        {"</Name><Name>x", "Name", ""},
        {"", "Name", ""},
        // Character references stay as they are.
        {"<Name>a&amp;b&lt;</Name>", "Name", "a&amp;b&lt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ServiceWorker::GetInnerXML(c.row, c.column), c.value);
    }
}

TEST(ReadText, TurnsTheDoubleEscapedQuoteIntoAQuoteOnly) {
    EXPECT_EQ(ReadText("<N>O&amp;#39;Neil&amp;#39;s</N>", "N"), "O'Neil's");
    EXPECT_EQ(ReadText("<N>Tom &amp; Jerry &#39;</N>", "N"), "Tom &amp; Jerry &#39;");
    EXPECT_EQ(ReadText("<M>x</M>", "N"), "");
}

// For numbers and flags an empty or missing column is an error, whereas ReadText returns an empty
// text. 9000000000 is valid for ReadLong but above the 32-bit maximum of 2147483647, so ReadInt
// rejects it.
TEST(ReadNumbers, AcceptSpaceAndSignAndRejectTheRest) {
    EXPECT_EQ(ReadInt("<N> -42 </N>", "N"), -42);
    EXPECT_EQ(ReadInt("<N>+7</N>", "N"), 7);
    EXPECT_EQ(ReadLong("<N>9000000000</N>", "N"), 9000000000);
    EXPECT_TRUE(ReadBool("<N> TRUE </N>", "N"));
    EXPECT_FALSE(ReadBool("<N>false</N>", "N"));

    const char* bad[] = {"<N></N>",    "<N />",      "<Other>1</Other>",
                         "<N>1.5</N>", "<N>12x</N>", "<N>9000000000</N>"};
    for (const char* row : bad) EXPECT_THROW(ReadInt(row, "N"), ParseError) << row;
    EXPECT_THROW(ReadBool("<N>1</N>", "N"), ParseError);
    EXPECT_THROW(ReadBool("<N>yes</N>", "N"), ParseError);
    // The error has to carry both the column name and the text that failed. EXPECT_THROW alone
    // would check just the type, and FAIL is reached only if nothing was thrown.
    try {
        ReadInt("<ItemTypeCode>sword</ItemTypeCode>", "ItemTypeCode");
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("ItemTypeCode"), std::string::npos) << e.what();
        EXPECT_EQ(e.Text(), "sword");
    }
}

}  // namespace
}  // namespace spire
