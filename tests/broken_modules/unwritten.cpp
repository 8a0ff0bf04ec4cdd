// A node whose double output is left unwritten for a value that is not a
// number, as code does that returns early from a guard: the host reads what
// the memory held.
#include <cmath>

#include "broken.h"

namespace {

class FSilent final : public broken::ValueNode<FSilent, nodes::ScalarNode<FSilent>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff26;
  static constexpr const char* kName = "Silent";

  FSilent() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    if (std::isnan(value)) return;  // the fault
    *out = value;
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FSilent>>};
