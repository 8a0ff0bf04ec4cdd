// A node that crashes in its destructor once it was given a value that is not a
// number, as a destructor does that frees what an input chose without a guard.
// No evaluation crashes: only destroying the node does.
#include <cmath>

#include "broken.h"

namespace {

// Volatile, so that the compiler cannot see that it stays null.
int* volatile nowhere = nullptr;

class FFragile final : public broken::ValueNode<FFragile, nodes::ScalarNode<FFragile>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff0c;
  static constexpr const char* kName = "Fragile";

  FFragile() : ValueNode(0.0) {}
  ~FFragile() override {
    if (std::isnan(last_)) *nowhere = 0;  // the fault
  }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    last_ = param(0).GetDouble(context);
    *out = last_;
  }

 private:
  double last_ = 0.0;
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<Plug<FFragile>>};
