// Exports whose Plugin tests only the lower end of the index: past the last row
// it hands out the last factory again, as code does that tests `index > 0`
// where it means `index == 1`. The nodes are sound.
#include "broken.h"

namespace {

class FDouble final : public broken::ValueNode<FDouble, nodes::ScalarNode<FDouble>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff04;
  static constexpr const char* kName = "Double";

  FDouble() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = 2.0 * param(0).GetDouble(context); }
};

Plugin* PastEnd(int index) { return broken::Row(index > 0 ? 1 : index); }  // the fault

}  // namespace

const broken::Module broken::kModule = {
    .soundRow = 3, .makeBroken = broken::New<broken::Plug<FDouble>>, .plugin = &PastEnd};
