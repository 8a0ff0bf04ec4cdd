// The registry: the node types this plug-in offers, in index order.
#pragma once

#include "vorn/plugin.h"

namespace plugin {

inline constexpr int kNodeCount = 7;
inline constexpr unsigned kFirstTypeId = 0x80000600u;

// A new factory for the row `index`, or null for an index outside the registry or
// when memory runs out.
Plugin* MakeFactory(int index);

}  // namespace plugin
