#include "nodes/compass_vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
// The rounding of the two rotations, in units in the last place of R: at most
// about 4, measured on the positions where the step vanishes. A step shorter
// than 16 of them would give a direction that is more rounding than step.
constexpr double kRoundingUlps = 16.0;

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
  // The chord is the step's only where it is longer than the rounding of the two
  // products, a few units in the last place of R: the cut-off measures the chord
  // the step should give, the step angle times the distance of P from the step
  // axis (the turn by the heading keeps that length), against the rounding. That
  // expected chord is 0 exactly where the step vanishes: at the origin and on the
  // z axis, where the step axis is zero (0 / 0 here), and where z = 0 and
  // |x| = |y|, where it lies along P. A cut-off of the computed chord against R
  // would reject the real steps of every position once a whole step spans no more
  // than it (from R = 1e12 for 1e-12 R).
  const double across = (p.x - p.y) * (p.x + p.y);  // x² - y², exactly 0 where |x| = |y|
  const double expected2 = step * step * (p.z * p.z + across * (across / (p.x * p.x + p.y * p.y)));
  const double rounding = kRoundingUlps * std::numeric_limits<double>::epsilon() * radius;
  // Also false for values that are not numbers.
  if (!(expected2 > rounding * rounding)) {
    *out = Vec3d{};
    return;
  }
  const double length2 = chord.x * chord.x + chord.y * chord.y + chord.z * chord.z;
  if (!(length2 >= std::numeric_limits<double>::min())) {
    // The squares of a chord this short (positions below about 1e-150) lose bits
    // as subnormals or vanish: measure it relative to its largest component. A
    // chord of 0, or one that is not a number, has no direction.
    const double largest = std::max({std::fabs(chord.x), std::fabs(chord.y), std::fabs(chord.z)});
    if (!(largest > 0.0)) {
      *out = Vec3d{};
      return;
    }
    const Vec3d unit{chord.x / largest, chord.y / largest, chord.z / largest};
    const double length = Length(unit);
    *out = {unit.x / length, unit.y / length, unit.z / length};
    return;
  }
  const double length = std::sqrt(length2);
  *out = {chord.x / length, chord.y / length, chord.z / length};
}
