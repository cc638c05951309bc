#pragma once
// Reading a game-service reply without an XML parser: the reply is cut into row texts at each
// "</Table", and each column is picked out of a row by plain text search. Row texts are views
// into the reply, so the reply must outlive them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spire::service_reply {

// The row texts in reply order. The first also holds whatever precedes the first row; each ends
// with "</Ta" and the next begins with "able>".
std::vector<std::string_view> CutTables(std::string_view reply);
// How many rows CutTables would give.
size_t CountTables(std::string_view reply);

// The raw text between "<column>" and "</column>" in `row`: empty when the row holds
// "<column />" or "<column xml…" anywhere, or when either tag is missing or out of order.
std::string_view InnerXML(std::string_view row, std::string_view column);

// A text column with "&amp;#39;" turned into a single quote; other text is taken literally.
std::string ReadText(std::string_view row, std::string_view column);
// Number and flag columns; an empty or malformed value throws ParseError naming the column.
int32_t ReadInt(std::string_view row, std::string_view column);
int64_t ReadLong(std::string_view row, std::string_view column);
bool ReadBool(std::string_view row, std::string_view column);

}  // namespace spire::service_reply
