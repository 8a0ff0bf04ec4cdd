// A node that never returns from its double output for a value that is not a
// number, as a loop does that waits for a value to converge. Once it hung in
// one check, no later check evaluates it again.
#include <chrono>
#include <cmath>
#include <thread>

#include "broken.h"

namespace {

class FHangs final : public broken::ValueNode<FHangs, nodes::ScalarNode<FHangs>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff27;
  static constexpr const char* kName = "Hangs";

  FHangs() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    while (std::isnan(value)) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the fault
    *out = value;
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FHangs>>};
