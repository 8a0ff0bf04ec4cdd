#include "nodes/smooth_ocean_depth.h"

#include "vorn/core.h"

FSmoothOceanDepth::FSmoothOceanDepth() {
  instanceName = FSmoothOceanDepth::GetName();
  MakeParams(nodes::kSmoothedQueryParams);
  nodeCode = nodes::kNodeCode;
}

FSmoothOceanDepth::~FSmoothOceanDepth() = default;

void FSmoothOceanDepth::Eval(double* out, FunContext* context) {
  if (nodes::CoreBypassed(*context)) {
    *out = 0.0;
    return;
  }
  // Position before area; radius and sea level are asked anew at every
  // evaluation, before the height.
  const Vec3d position = param(kPosition).GetVec3d(context);
  const double area = nodes::SmoothingArea(param(kSmoothingArea), context);
  const double radius = globalCore->PlanetRadius();
  const double seaLevel = globalCore->SeaLevel();
  const double height = globalCore->PlanetHeight(position, area);
  *out = (radius + seaLevel) - height;
}
