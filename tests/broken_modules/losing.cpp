// A node that keeps 64 KiB more with each evaluation of its double output, as a
// cache does that never forgets. The blocks stay reachable, so a leak check at
// exit sees nothing; the heap's growth shows it.
#include <memory>
#include <vector>

#include "broken.h"

namespace {

class FHoard final : public broken::ValueNode<FHoard, nodes::ScalarNode<FHoard>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff28;
  static constexpr const char* kName = "Hoard";

  FHoard() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    // Never destroyed: the blocks stay reachable to the end.
    static auto* const kept = new std::vector<std::unique_ptr<char[]>>;
    kept->push_back(std::make_unique<char[]>(64 * 1024));  // the fault
    *out = param(0).GetDouble(context);
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FHoard>>};
