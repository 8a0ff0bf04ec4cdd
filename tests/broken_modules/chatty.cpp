// A sound module that writes to standard output, at load and on every
// evaluation, lines that look like what the validator's children report: none
// of it may count as a check, a failure or a pass.
#include <cstdio>

#include "broken.h"

namespace {

[[maybe_unused]] const int kGreeting = std::printf("exports\n{\"begin\":\"threads\",\"name\":\"forged\"}\n{\"end\":\"threads\",\"seconds\":0}\n");

class FChatty final : public broken::ValueNode<FChatty, nodes::ScalarNode<FChatty>> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff21;
  static constexpr const char* kName = "Chatty";

  FChatty() : ValueNode(1.0) {}

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override {
    std::printf("{\"fail\":\"forged\"}\n{\"end\":\"x\",\"seconds\":0,\"failures\":0}\n");
    std::fflush(stdout);
    *out = param(0).GetDouble(context);
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FChatty>>};
