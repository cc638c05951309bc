#pragma once
// Replies of the game service: an XML document of result tables in the form the client cuts.
// Every row is one <Table> element whose children are the columns, in order; an empty value is
// written as "<Name />"; values are XML-escaped and a single quote goes out as "&amp;#39;", the
// one reference the client decodes.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spire::gameservice {

// One result row: column name and value, in the order written.
class Row {
  public:
    Row& Add(std::string name, std::string value);
    Row& Add(std::string name, int64_t value);
    const std::vector<std::pair<std::string, std::string>>& Columns() const { return m_columns; }

  private:
    std::vector<std::pair<std::string, std::string>> m_columns;
};

// Escapes a column value for the reply.
std::string EscapeValue(std::string_view value);

// The whole reply body for the given rows (zero rows give a document with no table).
std::string RenderReply(const std::vector<Row>& rows);

}  // namespace spire::gameservice
