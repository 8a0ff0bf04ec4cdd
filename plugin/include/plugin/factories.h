// The factory of each node type: a data-free Plugin that reports the node's
// identity and makes nodes of it.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "vorn/plugin.h"

namespace plugin {

template <class Node>
class NodePlug : public Plugin {
 public:
  using NodeType = Node;

  std::uint32_t GetTypeID() override { return Node::kTypeId; }
  int PlugQueryA() override { return 0; }
  int PlugQueryB() override { return 0; }
  // Null when memory runs out, in the allocation or in the constructor; any other
  // exception from the constructor passes on with the memory released.
  Plugged* CreateNode() override {
    try {
      return new Node();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  std::string GetName() override { return Node::kName; }
  int PlugQueryC() override { return 0; }

 protected:
  ~NodePlug() = default;
};

}  // namespace plugin
