// Nodes that share one table: every constructor sets it up and every destructor
// clears it, where only the last node alive should. A node evaluated after
// another of its type was destroyed, before a new one is made, reads the cleared
// table. Only the node life check destroys nodes between making and evaluating.
#include <atomic>

#include "broken.h"

namespace {

// Atomic, as nodes are evaluated from several threads at once.
std::atomic<double> sharedScale{0.0};

class FShared final : public broken::ValueNode<FShared, nodes::ScalarNode<FShared>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff06;
  static constexpr const char* kName = "Shared";

  FShared() : ValueNode(1.0) { sharedScale = 2.0; }
  ~FShared() override { sharedScale = 0.0; }  // the fault

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = sharedScale * param(0).GetDouble(context); }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 5, .makeBroken = broken::New<broken::Plug<FShared>>};
