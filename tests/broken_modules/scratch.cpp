// A node that keeps an intermediate result in a member between two steps of one
// evaluation: another thread evaluating the same node overwrites it in between.
// The member is atomic, so the fault is in the results, not a data race; built
// with BROKEN_RACY it is a plain double, a data race for ThreadSanitizer to see.
#include <atomic>
#include <chrono>
#include <thread>

#include "broken.h"

namespace {

class FScratch final : public broken::ValueNode<FScratch, nodes::ScalarNode<FScratch>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff0b;
  static constexpr const char* kName = "Scratch";

  FScratch() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    scratch_ = param(0).GetDouble(context) + context->minimumArea;  // the fault
    // The second step takes a while: time enough for another thread to run, on
    // another core or on this one.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    *out = 2.0 * scratch_;
  }

 private:
#if defined(BROKEN_RACY)
  double scratch_ = 0.0;
#else
  std::atomic<double> scratch_{0.0};
#endif
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 1, .makeBroken = broken::New<broken::Plug<FScratch>>};
