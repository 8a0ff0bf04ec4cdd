// User text inside the host's one-line messages: quoted with its control bytes
// escaped, and cut at a readable length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nodehost {

// A text in double quotes for messages: quotes and backslashes escaped, bytes
// outside printable ASCII as \xNN, and cut after 48 characters with its length.
std::string Quoted(std::string_view text);

// User text in messages is cut at a readable length: at most `most` bytes, on a
// UTF-8 boundary, with "..." where it was cut (Quoted cuts a quoted name).
inline constexpr std::size_t kQuotedLength = 100;
// Paths are cut too, but longer.
inline constexpr std::size_t kPathLength = 260;
std::string Shortened(std::string_view text, std::size_t most = kQuotedLength);

// A module's text as a terminal may show it: every control byte but the line
// end and the tab (an escape sequence's ESC, a carriage return, a bell) and
// DEL written as \xNN, so that a module cannot move the cursor, retitle the
// window or hide what came before.
std::string Printable(std::string_view text);

}  // namespace nodehost
