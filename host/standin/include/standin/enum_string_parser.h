// What the stand-in adds to the enum parser for its tests: reading the list. Its
// text form is the stand-in's (docs/standin.md).
#pragma once

#include <cstddef>
#include <string>

#include "standin/access.h"
#include "vornutil/enum_string_parser.h"

namespace standin {

inline int ChoiceCount(const EnumStringParser& parser) { return static_cast<int>(Access::Choices(parser).size()); }
// The choice at `index`; std::out_of_range outside the list.
inline const std::string& Choice(const EnumStringParser& parser, int index) {
  return Access::Choices(parser).at(static_cast<std::size_t>(index));
}

}  // namespace standin
