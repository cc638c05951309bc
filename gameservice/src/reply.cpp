/*
 * Builds the XML text of a reply: a Row collects name and value pairs in the order they are added,
 * and RenderReply writes each row as one Table element with a child element per column. Values
 * pass through EscapeValue, while column names are written as they are and so must already be
 * valid element names.
 */
#include "gameservice/reply.h"

namespace spire::gameservice {

// Returns the row itself so that calls can be chained; the numeric overload ends here too, after
// turning its value into decimal text.
Row& Row::Add(std::string name, std::string value) {
    m_columns.emplace_back(std::move(name), std::move(value));
    return *this;
}

Row& Row::Add(std::string name, int64_t value) {
    return Add(std::move(name), std::to_string(value));
}

std::string EscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&amp;#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string RenderReply(const std::vector<Row>& rows) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>\n";
    for (const Row& row : rows) {
        out += "  <Table>\n";
        for (const auto& [name, value] : row.Columns()) {
            out += "    <";
            out += name;
            // An empty value becomes a self-closing element, so the column is still present in the
            // reply.
            if (value.empty()) {
                out += " />\n";
                continue;
            }
            out += '>';
            out += EscapeValue(value);
            out += "</";
            out += name;
            out += ">\n";
        }
        out += "  </Table>\n";
    }
    out += "</NewDataSet>\n";
    return out;
}

}  // namespace spire::gameservice
