// A node whose Load never returns, as a loop does that waits for bytes the
// stream will never have. Only the state check loads a node.
#include <chrono>
#include <thread>

#include "broken.h"

namespace {

class FSleepy final : public broken::ValueNode<FSleepy, nodes::ScalarNode<FSleepy>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff0d;
  static constexpr const char* kName = "Sleepy";

  FSleepy() : ValueNode(1.0) {}

  int Load(VornInputStream&) override {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the fault
  }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = param(0).GetDouble(context); }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FSleepy>>};
