/*
 * Holds a list of choices and the index of the selected one. GetEnumString writes the index and
 * then the choices, separated by '|', with a backslash before each '|' or backslash inside a
 * choice. Selecting by text accepts a bare choice or that form; it never alters the list, and a
 * text that fits neither leaves the selection as it was.
 */
#include "vornutil/enum_string_parser.h"

#include <charconv>
#include <utility>

#include "recording.h"

namespace {

constexpr char kSeparator = '|';
constexpr char kEscape = '\\';

void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == kSeparator || c == kEscape) out += kEscape;
    out += c;
  }
}

// Splits the text form into its fields, undoing the escapes. A trailing lone
// escape is kept as a plain character.
std::vector<std::string> SplitFields(const std::string& text) {
  // Starting with one field means that n unescaped separators give n + 1 fields, empty ones
  // included.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kEscape && i + 1 < text.size()) {
      fields.back() += text[++i];
    } else if (c == kSeparator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

EnumStringParser::EnumStringParser() : selection_(0) {}
EnumStringParser::~EnumStringParser() = default;

void EnumStringParser::Append(std::string choice) { choices_.push_back(std::move(choice)); }

void EnumStringParser::SetSelection(int index) { selection_ = index; }

int EnumStringParser::GetSelection() const {
  const auto selection = [this] { return selection_; };
  if (standin::internal::Recording()) [[unlikely]] return standin::internal::RecordThen("GetSelection", {}, selection);
  return selection();
}

bool EnumStringParser::SetSelection(std::string text) {
  if (const int bare = Find(text); bare >= 0) {
    selection_ = bare;
    return true;
  }
  const std::vector<std::string> fields = SplitFields(text);
  if (fields.size() < 2) return false;
  const std::string& head = fields.front();
  int index = -1;
  const auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), index);
  // from_chars stops at the first character that is no digit, so a head such as 1x is refused by
  // the test of end.
  if (error != std::errc() || end != head.data() + head.size()) return false;
  if (index < 0 || static_cast<std::size_t>(index) + 1 >= fields.size()) return false;
  // The index counts in the text's own list, and the name found there is looked up in this one.
  // With the choices Red and Blue, the text 1|Blue|Red names Red and selects index 0.
  const int found = Find(fields[static_cast<std::size_t>(index) + 1]);
  if (found < 0) return false;
  selection_ = found;
  return true;
}

std::string EnumStringParser::GetEnumString() const {
  std::string text = std::to_string(selection_);
  for (const std::string& choice : choices_) {
    text += kSeparator;
    AppendEscaped(text, choice);
  }
  return text;
}

void EnumStringParser::Clear() {
  choices_.clear();
  selection_ = 0;
}

// Where two choices are equal, the first one is found.
int EnumStringParser::Find(const std::string& name) const {
  for (std::size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i] == name) return static_cast<int>(i);
  return -1;
}
