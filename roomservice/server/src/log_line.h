#pragma once
// One line on standard error, "TIME NAME: TEXT" (UTC), written at once so that concurrent lines
// never interleave; the text's control characters are escaped, so what a client or Redis sent
// can neither break nor forge a line.
#include <string_view>

namespace spire::rooms {

void WriteLogLine(std::string_view name, std::string_view text);

}  // namespace spire::rooms
