// Helpers for tests that make nodes through the registry.
#pragma once

#include <memory>

#include "plugin/registry.h"
#include "vorn/function.h"

namespace testing_nodes {

struct NodeDeleter {
  void operator()(Function* node) const { delete node; }
};
using NodePtr = std::unique_ptr<Function, NodeDeleter>;

// A node of registry row `index`, or null where that row makes no node. The
// factory is kept for the life of the process, as a host keeps it.
inline NodePtr MakeNode(int index) {
  Plugin* factory = plugin::MakeFactory(index);
  if (factory == nullptr) return nullptr;
  return NodePtr(dynamic_cast<Function*>(factory->CreateNode()));
}

}  // namespace testing_nodes
