// A node that smooths its value over the context's minimum area and keeps its
// last result for the same value and area. It tells a new area by < and >,
// which a NaN area passes as no change, so that a NaN area right after another
// gets the result of that other area. Only the hostile contexts give a node
// that was evaluated before, at the same values, a NaN area.
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "broken.h"

namespace {

class FSmoothed final : public broken::ValueNode<FSmoothed, nodes::ScalarNode<FSmoothed>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff2b;
  static constexpr const char* kName = "Smoothed";

  FSmoothed() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    const double area = context->minimumArea;
    // Locked, as the node is evaluated from several threads at once.
    const std::lock_guard lock(mutex_);
    // The value by its bits; the area by < and >.
    const bool changed = !filled_ || std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(value_) ||
                         area < area_ || area > area_;  // the fault
    if (changed) {
      filled_ = true;
      value_ = value;
      area_ = area;
      result_ = value / (1.0 + std::fabs(area));
    }
    *out = result_;
  }

 private:
  std::mutex mutex_;
  bool filled_ = false;
  double value_ = 0.0;
  double area_ = 0.0;
  double result_ = 0.0;
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FSmoothed>>};
