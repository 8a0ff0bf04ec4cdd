// A factory whose GetName throws (or, built with BROKEN_CATEGORY, a node whose
// GetCategory throws), as a name looked up in a table that is not there does.
#include <stdexcept>

#include "broken.h"

namespace {

class FNameless final : public broken::ValueNode<FNameless, nodes::ScalarNode<FNameless>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff24;
  static constexpr const char* kName = "Nameless";

  FNameless() : ValueNode(1.0) {}

#if defined(BROKEN_CATEGORY)
  std::string GetCategory() override { throw std::runtime_error("no category table"); }  // the fault
#endif

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override { *out = param(0).GetDouble(context); }
};

class NamelessPlug final : public plugin::NodePlug<FNameless> {
#if !defined(BROKEN_CATEGORY)
 public:
  std::string GetName() override { throw std::runtime_error("no name table"); }  // the fault
#endif
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<NamelessPlug>};
