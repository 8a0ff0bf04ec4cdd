// A list of choice names with one selected entry, and its text form.
#pragma once

#include <string>
#include <vector>

#include "vornutil/export.h"

namespace standin {
class Access;
}

// GetEnumString gives one text that carries the choices and the selection, and
// SetSelection(GetEnumString()) restores the same selection; so does the text that
// the host writes when a user picks an entry. The form of the text, and what a
// text that names no entry does, are the library's.
class VORNUTIL_API EnumStringParser {
 public:
  EnumStringParser();
  EnumStringParser(const EnumStringParser&) = delete;
  EnumStringParser& operator=(const EnumStringParser&) = delete;

  // Adds a choice at the end.
  void Append(std::string choice);
  void SetSelection(int index);
  int GetSelection() const;
  std::string GetEnumString() const;
  bool SetSelection(std::string text);
  // Empties the list.
  void Clear();
  ~EnumStringParser();

 private:
  // The stand-in's own state and helper (standin/enum_string_parser.h).
  friend class standin::Access;
  int Find(const std::string& name) const;

  std::vector<std::string> choices_;
  int selection_;
};
