// A module whose node throws what is not a std::exception: Eval throws the int
// 42 for a positive "Value", and answers 1 otherwise. Built with
// THROW_FROM_NUM_PLUGS, its NumPlugs throws 42 as well. Its texts hold a
// terminal's escape sequences, which set the window's title and the colour.
#include <cstdint>
#include <new>
#include <string>

#include "nodes/node_base.h"
#include "plugin/factories.h"

namespace {

class FThrower final : public nodes::ScalarNode<FThrower> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000fe01;
  static constexpr const char* kName = "Thrower";

  FThrower() {
    instanceName = kName;
    const nodes::ParamSpec table[] = {{.index = 0, .type = nodes::ValueType::kDouble, .name = "Value"}};
    MakeParams(table);
    nodeCode = nodes::kNodeCode;
  }
  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return "Math \x1b[31mNodes"; }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    if (param(0).GetDouble(context) > 0.0) throw 42;
    *out = 1.0;
  }
};

class Factory final : public plugin::NodePlug<FThrower> {};

}  // namespace

#include "plugin/exports.h"

extern "C" {

const char* PLUGIN_CALL AboutString() { return "\x1b]0;owned\x07" "A module that throws an int.\nFor nodehost's tests."; }
const char* PLUGIN_CALL VersionString() { return "v0.0.0"; }
float PLUGIN_CALL Version() { return 0.0f; }
int PLUGIN_CALL NumPlugs() {
#if defined(THROW_FROM_NUM_PLUGS)
  throw 42;
#else
  return 1;
#endif
}
class Plugin* PLUGIN_CALL Plugin(int index) { return index == 0 ? new (std::nothrow) Factory() : nullptr; }

}
