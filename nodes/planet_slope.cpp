#include "nodes/planet_slope.h"

#include "vorn/core.h"

FPlanetSlope::FPlanetSlope() {
  instanceName = FPlanetSlope::GetName();
  MakeParams(nodes::kSmoothedQueryParams);
  nodeCode = nodes::kNodeCode;
}

FPlanetSlope::~FPlanetSlope() = default;

void FPlanetSlope::Eval(double* out, FunContext* context) {
  if (nodes::CoreBypassed(*context)) {
    *out = 0.0;
    return;
  }
  // The area is read before the position; a connected source sees that order.
  const double area = nodes::SmoothingArea(param(kSmoothingArea), context);
  const Vec3d position = param(kPosition).GetVec3d(context);
  *out = globalCore->PlanetSlope(position, area);
}
