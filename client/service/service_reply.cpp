/*
 * Finds rows and column values in a reply by searching its text, without building a tree.
 * CutTables gives views of the rows, InnerXML narrows a row to one column's raw text, and the Read
 * functions turn that into an owned string, a number or a flag. Numbers and flags share
 * ReadNumber, which adds the column's name to a parse error.
 */
#include "service/service_reply.h"

#include <string.h>

#include "engine/core/numbers.h"

namespace spire::service_reply {
namespace {

constexpr std::string_view kRowEnd = "</Table";
// An apostrophe escaped twice: the reference &#39; with its own ampersand written as &amp;.
constexpr std::string_view kQuoteReference = "&amp;#39;";

// First occurrence of `pattern` in `text` at or after `from` (glibc's memmem is far quicker than
// a character-by-character search on tag-dense text).
size_t Find(std::string_view text, std::string_view pattern, size_t from) {
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (from > text.size() || text.size() - from < pattern.size()) return std::string_view::npos;
    const void* at = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data())
              : std::string_view::npos;
}

template <class Parse>
auto ReadNumber(std::string_view row, std::string_view column, const char* kind, Parse parse) {
    const std::string_view value = InnerXML(row, column);
    try {
        return parse(value);
    } catch (const ParseError&) {
        throw ParseError("reply column \"" + std::string(column) + "\" is not " + kind + ": \"" +
                             std::string(value) + "\"",
                         value);
    }
}

}  // namespace

std::vector<std::string_view> CutTables(std::string_view reply) {
    std::vector<std::string_view> rows;
    std::string_view rest = reply;
    for (size_t p = Find(rest, kRowEnd, 0); p != std::string_view::npos;
         p = Find(rest, kRowEnd, 0)) {
        // In "<Table>x</Table>" the match is at 8: the row is the first 12 characters,
        // "<Table>x</Ta", and the search goes on at 11 with "able>". Dropping the "<" keeps the
        // same row end from matching again; text after the last row end is in no row.
        rows.push_back(rest.substr(0, p + 4));
        rest.remove_prefix(p + 3);
    }
    return rows;
}

size_t CountTables(std::string_view reply) {
    size_t count = 0;
    // Steps by the same 3 characters as CutTables, so both see the same row ends.
    for (size_t p = Find(reply, kRowEnd, 0); p != std::string_view::npos;
         p = Find(reply, kRowEnd, p + 3))
        ++count;
    return count;
}

std::string_view InnerXML(std::string_view row, std::string_view column) {
    // One pass over the tags: the first "<column>", the first "</column>", and any "<column />"
    // or "<column xml…", which makes the value empty wherever it is.
    constexpr size_t npos = std::string_view::npos;
    size_t open = npos, close = npos;
    for (size_t at = row.find('<'); at != npos; at = row.find('<', at + 1)) {
        std::string_view rest = row.substr(at + 1);
        const bool closing = rest.starts_with('/');
        if (closing) rest.remove_prefix(1);
        // A prefix match only; the next character decides. Column "MeleeExp" also matches the
        // start of "<MeleeExpCap>", where the "C" rules it out.
        if (!rest.starts_with(column)) continue;
        rest.remove_prefix(column.size());
        if (closing) {
            if (close == npos && rest.starts_with('>')) close = at;
        } else if (rest.starts_with(" />") || rest.starts_with(" xml")) {
            return {};
        } else if (open == npos && rest.starts_with('>')) {
            open = at;
        }
    }
    if (open == npos || close == npos) return {};
    // Skips the name and its two brackets: "<Gold>15</Gold>" has open 0, start 6 and close 8,
    // giving "15".
    const size_t start = open + column.size() + 2;
    // A closing tag ahead of the opening one would make the unsigned length below wrap.
    if (close < start) return {};
    return row.substr(start, close - start);
}

// Returns a copy on both paths, so the result may outlive the reply.
std::string ReadText(std::string_view row, std::string_view column) {
    const std::string_view value = InnerXML(row, column);
    if (value.find(kQuoteReference) == std::string_view::npos) return std::string(value);
    return ReplaceAll(value, kQuoteReference, "'");
}

int32_t ReadInt(std::string_view row, std::string_view column) {
    return ReadNumber(row, column, "a whole number",
                      [](std::string_view v) { return ParseInt(v); });
}

int64_t ReadLong(std::string_view row, std::string_view column) {
    return ReadNumber(row, column, "a whole number",
                      [](std::string_view v) { return ParseLong(v); });
}

bool ReadBool(std::string_view row, std::string_view column) {
    return ReadNumber(row, column, "true or false",
                      [](std::string_view v) { return ParseBool(v); });
}

}  // namespace spire::service_reply
