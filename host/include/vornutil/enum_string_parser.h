// A list of choice names with one selected entry, and its text form.
#pragma once

#include <string>
#include <vector>

#include "vornutil/export.h"

namespace standin {
class Access;
}

// Text form written by GetEnumString: the selected index, then each choice, all
// separated by '|', e.g. "1|Normal|Screen|OverLay". A '|' or '\' inside a choice is
// escaped with '\'.
//
// SetSelection(std::string) accepts that form or a bare choice name (what a host
// writes when a user picks an entry). In the full form the selected entry is found
// by its name, so a text written by a parser with other choices still selects the
// entry of the same name. A text that names no entry changes nothing and returns
// false.
//
// So SetSelection(GetEnumString()) restores the selection only for a list without
// duplicate names and a selection inside the list: with two entries of one name,
// the text selects the first of them, whichever was selected; a selection outside
// the list (SetSelection(int) stores any index) writes a text that names no entry,
// and reading it back leaves the reader's selection as it was.
class VORNUTIL_API EnumStringParser {
 public:
  EnumStringParser();
  ~EnumStringParser();
  EnumStringParser(const EnumStringParser&) = default;
  EnumStringParser& operator=(const EnumStringParser&) = default;

  void Append(std::string choice);
  // An index outside the list is stored as given: readers treat it as no entry.
  void SetSelection(int index);
  bool SetSelection(std::string text);
  int GetSelection() const;
  std::string GetEnumString() const;
  void Clear();

 private:
  friend class standin::Access;
  int Find(const std::string& name) const;

  std::vector<std::string> choices_;
  int selection_ = 0;
};
