// Compass Vector's two turns as the node must take them, in double with the
// host's Matrix, constants included: pi as 3.141592653589793 and 1/180 as
// 0.005555555555555556, multiplied; a step of at most 1e-4. Shared by the tests,
// which hold the node to it bit for bit, and the benchmark's bare formula.
#pragma once

#include <numbers>

#include "vornutil/value_types.h"

namespace compass_steps {

// The chord from `p`, at distance `radius` from the centre, to where the step and
// the turn by `heading` (degrees) take it; its direction is the node's answer.
inline Vec3d Chord(const Vec3d& p, double radius, double heading) {
  const double q = 1.0 / radius;
  const double step = q > 0.0001 ? 0.0001 : q;
  const double turn = heading * std::numbers::pi * 0.005555555555555556;
  Matrix m;
  m.SetAxisAngle(step, Vec3d{p.y, p.x, 0.0});
  const Vec3d stepped = m * p;
  m.SetAxisAngle(turn, p);
  const Vec3d turned = m * stepped;
  return {turned.x - p.x, turned.y - p.y, turned.z - p.z};
}

}  // namespace compass_steps
