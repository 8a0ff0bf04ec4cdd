// A node that ends the process on a value that is not a number, as code does
// that calls exit where it should report an error.
#include <cmath>
#include <cstdlib>

#include "broken.h"

namespace {

class FQuits final : public broken::ValueNode<FQuits, nodes::ScalarNode<FQuits>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff20;
  static constexpr const char* kName = "Quits";

  FQuits() : ValueNode(0.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    if (std::isnan(value)) std::exit(0);  // the fault
    *out = value;
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FQuits>>};
