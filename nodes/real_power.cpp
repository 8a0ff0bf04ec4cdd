#include "nodes/real_power.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

using nodes::ParamSpec;
using nodes::ValueType;

constexpr ParamSpec kParams[] = {
    {.index = FRealPower::kBase, .type = ValueType::kDouble, .name = "Base", .value = {0.0}},
    {.index = FRealPower::kExponent, .type = ValueType::kDouble, .name = "Exponent", .value = {1.0},
     .ranged = true, .minimum = -1e50, .maximum = 1e50},
};

// pow never sees a negative base; -0.0 counts as not negative. Overflow, 0 to a
// negative power and not-a-number come out as pow gives them.
// The sign is computed, not chosen by a branch: bases of either sign in turn
// would mispredict one, which costs more than the pow's own work varies.
double SignedPow(double base, double exponent) {
  const std::uint64_t negative = base < 0.0 ? 1 : 0;
  const double sign = std::bit_cast<double>(std::bit_cast<std::uint64_t>(1.0) | negative << 63);
  return sign * std::pow(std::fabs(base), exponent);
}

// Raises each double component of a value type to the same component of `exponent`.
template <class T>
T RaiseComponents(const T& base, const T& exponent) {
  constexpr std::size_t kCount = sizeof(T) / sizeof(double);
  auto b = std::bit_cast<std::array<double, kCount>>(base);
  const auto e = std::bit_cast<std::array<double, kCount>>(exponent);
  for (std::size_t k = 0; k < kCount; ++k) b[k] = SignedPow(b[k], e[k]);
  return std::bit_cast<T>(b);
}

}  // namespace

FRealPower::FRealPower() {
  instanceName = FRealPower::GetName();
  MakeParams(kParams);
  nodeCode = nodes::kNodeCode;
}

FRealPower::~FRealPower() = default;

template <class T>
void FRealPower::Raise(T* out, FunContext* context) {
  const T base = nodes::Read<T>(param(kBase), context);
  const T exponent = nodes::Read<T>(param(kExponent), context);
  *out = RaiseComponents(base, exponent);
}

void FRealPower::Eval(std::string* out, FunContext* context) {
  double d = 0.0;
  Function& self = *this;
  self.Eval(&d, context);
  nodes::FromDouble(d, out);
}

void FRealPower::Eval(ColorA* out, FunContext* context) { Raise(out, context); }
void FRealPower::Eval(Color* out, FunContext* context) { Raise(out, context); }
void FRealPower::Eval(Quaternion* out, FunContext* context) { Raise(out, context); }
void FRealPower::Eval(Vec4d* out, FunContext* context) { Raise(out, context); }
void FRealPower::Eval(Vec3d* out, FunContext* context) { Raise(out, context); }
void FRealPower::Eval(Vec2d* out, FunContext* context) { Raise(out, context); }
void FRealPower::Eval(double* out, FunContext* context) { Raise(out, context); }

void FRealPower::Eval(int* out, FunContext* context) {
  const int base = param(kBase).GetInt(context);
  const int exponent = param(kExponent).GetInt(context);
  *out = nodes::TruncateToInt(SignedPow(base, exponent));
}
