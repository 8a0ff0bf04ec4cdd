// A Compass Vector whose direction is a little too long, 4e-9 past a length of
// 1, as a normalisation in float does: just outside the promise's tolerance of
// 1e-9.
#include "broken.h"

namespace {

class FAlmostUnit final : public broken::ValueNode<FAlmostUnit, nodes::NodeBase> {
 public:
  static constexpr std::uint32_t kTypeId = 0x8000ff29;
  static constexpr const char* kName = "Compass Vector";

  FAlmostUnit() : ValueNode(1.0) {}

  void Eval(std::string* out, FunContext* context) override { Derive(out, context); }
  void Eval(ColorA* out, FunContext* context) override { Derive(out, context); }
  void Eval(Color* out, FunContext* context) override { Derive(out, context); }
  void Eval(Quaternion* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec4d* out, FunContext* context) override { Derive(out, context); }
  void Eval(Vec3d* out, FunContext*) override { *out = {1.0 + 4e-9, 0.0, 0.0}; }  // the fault
  void Eval(Vec2d* out, FunContext* context) override { Derive(out, context); }
  void Eval(double* out, FunContext* context) override { *out = param(0).GetDouble(context); }
  void Eval(int* out, FunContext* context) override { Derive(out, context); }

 private:
  template <class T>
  void Derive(T* out, FunContext* context) {
    double d = 0.0;
    Eval(&d, context);
    nodes::FromDouble(d, out);
  }
};

}  // namespace

const broken::Module broken::kModule = {.soundRow = 4, .makeBroken = broken::New<broken::Plug<FAlmostUnit>>};
