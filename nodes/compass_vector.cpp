#include "nodes/compass_vector.h"

#include <cmath>

namespace {

using nodes::ParamSpec;
using nodes::ValueType;

constexpr ParamSpec kParams[] = {
    {.index = FCompassVector::kPosition, .type = ValueType::kVec3d, .name = "Position", .value = {0.0, 0.0, 0.0}},
    {.index = FCompassVector::kCompassHeading, .type = ValueType::kDouble, .name = "Compass Heading", .value = {1.0},
     .ranged = true, .minimum = 0.0, .maximum = 360.0},
};

// The step never turns by more than this many radians.
constexpr double kMaxStep = 0.0001;
// Degrees to radians as a multiplication by the reciprocal of 180, as stored
// planets were computed.
constexpr double kPi = 3.141592653589793;
constexpr double kOneOver180 = 0.005555555555555556;
// Where the step vanishes the chord is rounding error, a few units in the last
// place of R (about 1e-16 R); every other position gives at least about 1e-8 R.
constexpr double kVanishingChord = 1e-12;

double Length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

FCompassVector::FCompassVector() {
  instanceName = FCompassVector::GetName();
  MakeParams(kParams);
  nodeCode = nodes::kNodeCode;
}

FCompassVector::~FCompassVector() = default;

void FCompassVector::Eval(Vec3d* out, FunContext* context) {
  const Vec3d p = param(kPosition).GetVec3d(context);
  const double radius = Length(p);
  const double heading = param(kCompassHeading).GetDouble(context);

  // One unit of arc at distance R, at most kMaxStep; R = 0 gives +infinity here
  // and so kMaxStep.
  const double q = 1.0 / radius;
  const double step = q > kMaxStep ? kMaxStep : q;
  const double turn = heading * kPi * kOneOver180;

  // The step axis is (P.y, P.x, 0), not the perpendicular (-P.y, P.x, 0): the
  // directions that existing planets were built with rest on it.
  const Vec3d axis{p.y, p.x, 0.0};
  Matrix m;
  m.SetAxisAngle(step, axis);
  const Vec3d stepped = m * p;
  m.SetAxisAngle(turn, p);
  const Vec3d turned = m * stepped;

  const Vec3d chord{turned.x - p.x, turned.y - p.y, turned.z - p.z};
  const double length = Length(chord);
  // Also catches a chord or radius that is not a number.
  if (!(length > kVanishingChord * radius)) {
    *out = Vec3d{};
    return;
  }
  *out = {chord.x / length, chord.y / length, chord.z / length};
}
