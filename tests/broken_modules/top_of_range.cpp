// A node that looks its value up in four stops over its range [0, 2] by the
// index value * 2, truncated: at the top of the range the index is one past the
// last stop and reads the slot beside them, where the node keeps its last
// result. Only the hostile values give a parameter the exact top of its range.
#include <array>
#include <atomic>

#include "broken.h"

namespace {

class FStops final : public broken::ValueNode<FStops, nodes::ScalarNode<FStops>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff07;
  static constexpr const char* kName = "Stops";

  FStops() : ValueNode(0.5, 0.0, 2.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    *out = value >= 0.0 && value <= 2.0 ? slots_[static_cast<std::size_t>(value * 2.0)].load() : 0.0;  // the fault
    slots_[kStops] = *out;
  }

 private:
  static constexpr std::size_t kStops = 4;
  // The stops, then the last result. Atomic, as the node is evaluated from
  // several threads at once.
  std::array<std::atomic<double>, kStops + 1> slots_{1.0, 2.0, 3.0, 4.0, 0.0};
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 6, .makeBroken = broken::New<broken::Plug<FStops>>};
