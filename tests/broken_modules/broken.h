// Deliberately broken plug-in modules, each with one fault that the validator
// must report. A module has two rows: a sound node of the real registry, then
// the broken one, so that the validator is seen to single out the fault. The
// exports (exports.cpp) are shared; each module's source gives its two rows.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "nodes/node_base.h"
#include "plugin/factories.h"
#include "vorn/plugin.h"

namespace broken {

// The index in the real registry of the sound row.
int SoundRow();
// A new factory of the broken node, or null when memory runs out.
Plugin* MakeBrokenFactory();

// What the broken nodes share: their identity and one double parameter, "Value".
template <class Node, class Base>
class ValueNode : public Base {
 public:
  std::uint32_t GetTypeID() override { return Node::kTypeId; }
  std::string GetName() override { return Node::kName; }
  std::string GetCategory() override { return "Math Nodes"; }

 protected:
  explicit ValueNode(double initial) {
    this->instanceName = Node::kName;
    const nodes::ParamSpec table[] = {{.index = 0, .type = nodes::ValueType::kDouble, .name = "Value", .value = {initial}}};
    this->MakeParams(table);
    this->nodeCode = nodes::kNodeCode;
  }
};

template <class Node>
class Plug final : public plugin::NodePlug<Node> {};

template <class Factory>
Plugin* New() {
  return new (std::nothrow) Factory();
}

}  // namespace broken
