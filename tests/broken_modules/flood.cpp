// A sound node that writes 64 MiB to standard output on its first evaluation in
// a process, as a debugging print left in a loop does: the validator keeps a
// bounded part of it, and says how much there was.
#include <cstdio>
#include <vector>

#include "broken.h"

namespace {

class FFlood final : public broken::ValueNode<FFlood, nodes::ScalarNode<FFlood>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff23;
  static constexpr const char* kName = "Flood";
  static constexpr std::size_t kBytes = 64u << 20;

  FFlood() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    static bool flooded = false;
    if (!flooded) {
      flooded = true;
      const std::vector<char> line(1 << 16, 'x');
      for (std::size_t written = 0; written < kBytes; written += line.size())
        std::fwrite(line.data(), 1, line.size(), stdout);  // the fault
      std::fflush(stdout);
    }
    *out = param(0).GetDouble(context);
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FFlood>>};
