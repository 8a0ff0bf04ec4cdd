// A node that never returns from its double output for a value that is not a
// number, as a loop does that waits for a value to converge. Once it hung in
// one check, no later check evaluates it again. Built with BROKEN_HELPER, it
// first starts a helper process that sleeps in its group, as a module does that
// starts a server; with BROKEN_LOAD, it hangs while it loads. (A helper
// started while the loader runs would hang AddressSanitizer's fork.)
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#if defined(BROKEN_HELPER) && !defined(_WIN32)
#  include <unistd.h>
#endif

#include "broken.h"

namespace {

#if defined(BROKEN_LOAD)
int HangWhileLoading() {
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
const int loading = HangWhileLoading();
#endif

class FHangs final : public broken::ValueNode<FHangs, nodes::ScalarNode<FHangs>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff27;
  static constexpr const char* kName = "Hangs";

  FHangs() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
#if defined(BROKEN_HELPER) && !defined(_WIN32)
    static std::atomic<bool> started{false};
    if (std::isnan(value) && !started.exchange(true) && fork() == 0) {
      sleep(60);
      _exit(0);
    }
#endif
    while (std::isnan(value)) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the fault
    *out = value;
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FHangs>>};
