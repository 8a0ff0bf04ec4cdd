/*
 * Turns arbitrary bytes into text fit for a message by escaping, cutting or both; each function
 * works only on its arguments and returns a new string.
 */
#include "hostkit/messages.h"

namespace nodehost {

namespace {

// A byte written as \xNN.
void AppendHexEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 48;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      AppendHexEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  // Both numbers count input bytes, not escaped output: 50 letters show 48, then "... (50
  // characters)".
  if (text.size() > kShown) out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

std::string Shortened(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  // text[end] is the first byte dropped, in range because the text is longer than `most`. With
  // `most` 2, the bytes 61 C3 A9 back off from A9 to C3 and give "a...".
  std::size_t end = most;
  // Never inside a character: back off over continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 stays readable, where Quoted escapes them.
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
      AppendHexEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace nodehost
