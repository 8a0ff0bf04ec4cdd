// A Compass Vector that forgets to normalise: it gives its heading in every
// component of the direction. It breaks the length promise of that node and
// nothing else.
#include "broken.h"

namespace {

class FUnnormalised final : public broken::ValueNode<FUnnormalised, nodes::ScalarNode<FUnnormalised>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff09;
  static constexpr const char* kName = "Compass Vector";

  FUnnormalised() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = param(0).GetDouble(context); }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 4,
                                        .makeBroken = broken::New<broken::Plug<FUnnormalised>>};
