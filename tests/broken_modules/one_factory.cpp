// Exports that hand out one static factory for every call of Plugin(1), where a
// host expects a new one from each call. The nodes are sound.
#include "broken.h"

namespace {

class FSingle final : public broken::ValueNode<FSingle, nodes::ScalarNode<FSingle>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff05;
  static constexpr const char* kName = "Single";

  FSingle() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = -param(0).GetDouble(context); }
};

Plugin* OneFactory(int index) {
  if (index != 1) return broken::Row(index);
  static broken::Plug<FSingle> factory;  // the fault
  return &factory;
}

}  // namespace

const broken::Module broken::kModule = {
    .soundRow = 1, .makeBroken = broken::New<broken::Plug<FSingle>>, .plugin = &OneFactory};
