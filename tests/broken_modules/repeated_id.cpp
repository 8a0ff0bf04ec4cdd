// A second node type that kept the type identifier of the first, as when a row
// is copied and its identifier not changed. Each factory agrees with its nodes.
#include "broken.h"
#include "nodes/real_power.h"

namespace {

class FTwin final : public broken::ValueNode<FTwin, nodes::ScalarNode<FTwin>> {
 public:
  static constexpr std::uint32_t kTypeId = FRealPower::kTypeId;  // the fault
  static constexpr const char* kName = "Twin";

  FTwin() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = 2.0 * param(0).GetDouble(context); }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FTwin>>};
