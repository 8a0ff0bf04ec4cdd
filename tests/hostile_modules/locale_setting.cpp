// A module that sets the process's locale from the environment, as a careless
// module may: its NumPlugs and each node it makes call setlocale(LC_ALL, "").
// Its one node, "Sum", gives Value + the components of Offset, so that a test
// sees a double and a typed value read and written under that locale.
#include <clocale>
#include <cstdint>
#include <new>
#include <string>

#include "nodes/node_base.h"
#include "plugin/factories.h"

namespace {

class FSum final : public nodes::ScalarNode<FSum> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000fe02;
  static constexpr const char* kName = "Sum";

  FSum() {
    std::setlocale(LC_ALL, "");
    instanceName = kName;
    const nodes::ParamSpec table[] = {{.index = 0, .type = nodes::ValueType::kDouble, .name = "Value"},
                                      {.index = 1, .type = nodes::ValueType::kVec3d, .name = "Offset"}};
    MakeParams(table);
    nodeCode = nodes::kNodeCode;
  }
  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return "Math Nodes"; }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const Vec3d offset = param(1).GetVec3d(context);
    *out = param(0).GetDouble(context) + offset.x + offset.y + offset.z;
  }
};

class Factory final : public plugin::NodePlug<FSum> {};

}  // namespace

#include "plugin/exports.h"

extern "C" {

const char* PLUGIN_CALL AboutString() { return "A module that sets the locale from the environment.\nFor nodehost's tests."; }
const char* PLUGIN_CALL VersionString() { return "v1.0.0"; }
float PLUGIN_CALL Version() { return 1.0f; }
int PLUGIN_CALL NumPlugs() {
  std::setlocale(LC_ALL, "");
  return 1;
}
class Plugin* PLUGIN_CALL Plugin(int index) { return index == 0 ? new (std::nothrow) Factory() : nullptr; }

}
