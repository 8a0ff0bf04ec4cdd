// A node whose int output depends on the evaluation before it: it reuses the
// double that the last double evaluation computed instead of evaluating again.
// The validator evaluates a new node's outputs in reverse order, so that its int
// output comes first and reads the member's initial value. The member is atomic, so the fault
// is in the results, not a data race.
#include <atomic>

#include "broken.h"

namespace {

class FScale final : public broken::ValueNode<FScale, nodes::NodeBase> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff02;
  static constexpr const char* kName = "Scale";

  FScale() : ValueNode(1.0) {}

  void Eval(std::string* out, FunContext* context) override { Derive(out, context); }
  void Eval(ColorA* out, FunContext* context) override { Derive(out, context); }
  void Eval(Color* out, FunContext* context) override { Derive(out, context); }
  void Eval(Quaternion* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec4d* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec3d* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec2d* out, FunContext* context) override { Derive(out, context); }
  void Eval(double* out, FunContext* context) override {
    *out = 3.0 * param(0).GetDouble(context);
    last_ = *out;
  }
  // The fault.
  void Eval(int* out, FunContext*) override { nodes::FromDouble(last_, out); }

 private:
  template <class T>
  void Derive(T* out, FunContext* context) {
    double d = 0.0;
    Eval(&d, context);
    nodes::FromDouble(d, out);
  }

  std::atomic<double> last_{0.0};
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 4, .makeBroken = broken::New<Plug<FScale>>};
