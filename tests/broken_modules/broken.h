// Deliberately broken plug-in modules, each with one fault that the validator
// must report. A module has two rows: a sound node of the real registry, then
// the broken one, so that the validator is seen to single out the fault. The
// exports (exports.cpp) are shared; each module's source describes itself in
// kModule: its sound row, its broken node and, where the fault lies in the
// exports, how they answer.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "nodes/node_base.h"
#include "plugin/factories.h"
#include "vorn/plugin.h"

namespace broken {

using FactoryMaker = Plugin* (*)();

struct Module {
  // The index in the real registry of the sound row.
  int soundRow;
  // A new factory of the broken node, or null when memory runs out; null for a
  // module without a broken row.
  FactoryMaker makeBroken;
  const char* about = "A deliberately broken plug-in.\nFor the validator's tests.";
  // What Plugin(index) answers; null for Row.
  Plugin* (*plugin)(int index) = nullptr;
};
extern const Module kModule;

// The rows as a sound module hands them out: a new factory for 0 and 1, null
// elsewhere.
Plugin* Row(int index);
int RowCount();

// What the broken nodes share: their identity and one double parameter, "Value".
template <class Node, class Base>
class ValueNode : public Base {
 public:
  std::uint32_t GetTypeID() override { return Node::kTypeId; }
  std::string GetName() override { return Node::kName; }
  std::string GetCategory() override { return "Math Nodes"; }

 protected:
  explicit ValueNode(double initial, double minimum = 0.0, double maximum = 0.0) {
    this->instanceName = Node::kName;
    const nodes::ParamSpec table[] = {{.index = 0,
                                       .type = nodes::ValueType::kDouble,
                                       .name = "Value",
                                       .value = {initial},
                                       .ranged = minimum < maximum,
                                       .minimum = minimum,
                                       .maximum = maximum}};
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
