// A sound node that leaves a helper process behind, holding the standard
// streams it shares with its parent, as a module does that starts a server and
// never ends it. The validator waits for its child, not for the helper.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#if !defined(_WIN32)
#  include <unistd.h>
#endif

#include "broken.h"

namespace {

class FHelper final : public broken::ValueNode<FHelper, nodes::ScalarNode<FHelper>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff22;
  static constexpr const char* kName = "Helper";

  FHelper() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
#if !defined(_WIN32)
    static bool started = false;
    if (!started) {
      started = true;
      const pid_t helper = fork();  // the fault
      if (helper == 0) {
        sleep(60);
        std::_Exit(0);
      }
      // Its pid on standard output, for the test to see that it was ended.
      std::printf("helper %ld\n", static_cast<long>(helper));
      std::fflush(stdout);
    }
#endif
    *out = param(0).GetDouble(context);
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FHelper>>};
