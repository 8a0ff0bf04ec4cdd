// A node with a cache that is filled on first use and never invalidated: it
// keeps the product of its two inputs, and bypasses the cache when either is 1,
// the default, which needs no product. Only the random values change both inputs
// of one node from case to case.
#include <atomic>

#include "broken.h"

namespace {

using nodes::ParamSpec;
using nodes::ValueType;

class FProduct final : public nodes::ScalarNode<FProduct> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff08;
  static constexpr const char* kName = "Product";

  FProduct() {
    instanceName = kName;
    static constexpr ParamSpec kParams[] = {{.index = 0, .type = ValueType::kDouble, .name = "A", .value = {1.0}},
                                            {.index = 1, .type = ValueType::kDouble, .name = "B", .value = {1.0}}};
    MakeParams(kParams);
    nodeCode = nodes::kNodeCode;
  }

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return "Math Nodes"; }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    const double a = param(0).GetDouble(context);
    const double b = param(1).GetDouble(context);
    if (a == 1.0 || b == 1.0) {
      *out = a * b;
      return;
    }
    if (!filled_) {  // the fault: never filled again
      product_ = a * b;
      filled_ = true;
    }
    *out = product_;
  }

 private:
  // Atomic, as the node is evaluated from several threads at once.
  std::atomic<bool> filled_{false};
  std::atomic<double> product_{0.0};
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 0, .makeBroken = broken::New<broken::Plug<FProduct>>};
