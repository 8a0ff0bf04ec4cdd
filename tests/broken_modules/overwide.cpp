// A node whose Vec2d output writes a whole Vec4d, 32 bytes into 16, as code
// does that shares one writer between outputs of different sizes.
#include <cstring>

#include "broken.h"

namespace {

// Built on NodeBase, not ScalarNode, and overrides each output itself: Vec2d and double read the
// parameter directly, the other seven go through Derive.
class FWide final : public broken::ValueNode<FWide, nodes::NodeBase> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff25;
  static constexpr const char* kName = "Wide";

  FWide() : ValueNode(1.0) {}

  void Eval(std::string* out, FunContext* context) override { Derive(out, context); }
  void Eval(ColorA* out, FunContext* context) override { Derive(out, context); }
  void Eval(Color* out, FunContext* context) override { Derive(out, context); }
  void Eval(Quaternion* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec4d* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec3d* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec2d* out, FunContext* context) override {
    const double value = param(0).GetDouble(context);
    const Vec4d all{value, value, value, value};
    std::memcpy(static_cast<void*>(out), &all, sizeof all);  // the fault
  }
  // The base case for Derive: it must read the parameter itself, as a call to Derive from here
  // would recurse without end.
  void Eval(double* out, FunContext* context) override { *out = param(0).GetDouble(context); }
  void Eval(int* out, FunContext* context) override { Derive(out, context); }

 private:
  template <class T>
  void Derive(T* out, FunContext* context) {
    // The type of &d selects the double overload of Eval, whatever T is, so a derived output
    // follows the double one.
    double d = 0.0;
    Eval(&d, context);
    nodes::FromDouble(d, out);
  }
};

}  // namespace

// Row 0 is the sound factory, row 1 makes FWide, so NumPlugs answers 2.
const broken::Module broken::kModule = {.soundRow = 2, .makeBroken = broken::New<broken::Plug<FWide>>};
