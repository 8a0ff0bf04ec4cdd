// The host's own nodes, which a graph names as {"source": NAME}: the position of
// the point being evaluated, and the few nodes a picture needs besides the
// plug-in's (a colour ramp, a linear remap, a point moved along a direction, and
// the planet's and the map's lengths: relief, radius, pixel).
// They are Function nodes like the plug-in's, with parameters in the
// framework's table, so that they connect to plug-in nodes either way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vorn/function.h"

namespace nodehost {

// A new host node of that name, owned by the caller, or null for an unknown name.
Function* MakeHostNode(std::string_view name);
// Their names, in the order of the table: "position", "ramp", ...
std::vector<std::string> HostNodeNameList();
// "position, ramp, remap, offset, ...", for messages.
std::string HostNodeNames();

}  // namespace nodehost
