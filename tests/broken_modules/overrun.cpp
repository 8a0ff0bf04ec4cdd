// A node that looks its value up in a table of four on the heap by the index
// value * 4, truncated: at the top of its range [0, 1] it reads one past the
// table's end. Natively that reads whatever lies beside the table; under
// AddressSanitizer it is a heap-buffer-overflow that ends the process.
#include <memory>

#include "broken.h"

namespace {

class FOverrun final : public broken::ValueNode<FOverrun, nodes::ScalarNode<FOverrun>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff2a;
  static constexpr const char* kName = "Overrun";

  FOverrun() : ValueNode(0.5, 0.0, 1.0), table_(new double[kSize]{1.0, 2.0, 3.0, 4.0}) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    // The guard keeps NaN and values out of range from the cast; 1 gets past it.
    *out = value >= 0.0 && value <= 1.0 ? table_[static_cast<std::size_t>(value * kSize)] : 0.0;  // the fault
  }

 private:
  static constexpr std::size_t kSize = 4;
  std::unique_ptr<double[]> table_;
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FOverrun>>};
