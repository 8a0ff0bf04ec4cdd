// A node that crashes on a value that is not a number, as code does that takes
// a table index or a pointer from an input without a guard.
#include <cmath>

#include "broken.h"

namespace {

// Volatile, so that the compiler cannot see that it stays null.
int* volatile nowhere = nullptr;

class FHalf final : public broken::ValueNode<FHalf, nodes::ScalarNode<FHalf>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff01;
  static constexpr const char* kName = "Half";

  FHalf() : ValueNode(0.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    if (std::isnan(value)) *nowhere = 0;  // the fault
    *out = 0.5 * value;
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<Plug<FHalf>>};
