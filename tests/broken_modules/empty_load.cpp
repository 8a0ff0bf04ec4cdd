// A node whose Load answers success and reads nothing, as an override does that
// was meant to read more than the framework and forgot to call it: a loaded node
// keeps its initial values. Only the state check loads a node.
#include "broken.h"

namespace {

class FReset final : public broken::ValueNode<FReset, nodes::ScalarNode<FReset>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff0a;
  static constexpr const char* kName = "Reset";

  FReset() : ValueNode(1.0) {}

  int Load(VornInputStream&) override { return 1; }  // the fault

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = 3.0 * param(0).GetDouble(context); }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FReset>>};
