// A node that loses memory of its own: a buffer made in the constructor that the
// destructor never frees. Only the leak check can see it.
#include "broken.h"

namespace {

class FOffset final : public broken::ValueNode<FOffset, nodes::ScalarNode<FOffset>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff03;
  static constexpr const char* kName = "Offset";

  FOffset() : ValueNode(0.0), offsets_(new double[4]()) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = param(0).GetDouble(context) + offsets_[0]; }

 private:
  double* offsets_;  // the fault: never deleted
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 6, .makeBroken = broken::New<Plug<FOffset>>};
