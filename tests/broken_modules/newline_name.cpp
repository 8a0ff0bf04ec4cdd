// A sound node whose name holds a newline and a control character: the ids,
// the text report and both report files keep it whole, escaped where shown.
#include "broken.h"

namespace {

class FLines final : public broken::ValueNode<FLines, nodes::ScalarNode<FLines>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff2c;
  static constexpr const char* kName = "Two\nLines\x1b";

  FLines() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = param(0).GetDouble(context); }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FLines>>};
