// Helpers for tests that make nodes through the registry.
#pragma once

#include <memory>

#include "plugin/registry.h"
#include "vorn/function.h"

namespace testing_nodes {

// A node from `factory`, or null where it makes none or makes something that is
// no function node. Deleted through its virtual destructor.
inline std::unique_ptr<Function> MakeNode(Plugin& factory) {
  return std::unique_ptr<Function>(dynamic_cast<Function*>(factory.CreateNode()));
}

// A node of registry row `index`, or null where that row makes no node. The
// factory is kept for the life of the process, as a host keeps it.
inline std::unique_ptr<Function> MakeNode(int index) {
  Plugin* factory = plugin::MakeFactory(index);
  if (factory == nullptr) return nullptr;
  return MakeNode(*factory);
}

}  // namespace testing_nodes
