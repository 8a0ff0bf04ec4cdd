// What Planet Slope and Smooth Ocean Depth share: their two parameters, the guard
// that keeps them from asking a core the host has bypassed, and the floor of the
// smoothing area.
#pragma once

#include "nodes/node_base.h"
#include "vorn/fun_context.h"
#include "vorn/param.h"

namespace nodes {

// Indices of the two shared parameters.
enum SmoothedQueryParam : int { kQueryPosition = 0, kQuerySmoothingArea = 1 };

inline constexpr ParamSpec kSmoothedQueryParams[] = {
    {.index = kQueryPosition, .type = ValueType::kVec3d, .name = "Position", .value = {0.0, 0.0, 0.0}},
    {.index = kQuerySmoothingArea, .type = ValueType::kDouble, .name = "Smoothing Area", .value = {1.0},
     .ranged = true, .minimum = 0.0, .maximum = 1e50},
};

// Nonzero coreBypass: the node answers 0.0 without reading a parameter or asking
// the core.
inline bool CoreBypassed(const FunContext& context) { return context.coreBypass != 0; }

// The area handed to the core: the parameter's value where it is greater than the
// context's minimumArea, otherwise minimumArea. The comparison is the only test, so
// equal, smaller and not-a-number values all give minimumArea; the parameter's
// range is editor metadata and is not applied.
inline double SmoothingArea(Param& area, FunContext* context) {
  const double s = area.GetDouble(context);
  return s > context->minimumArea ? s : context->minimumArea;
}

}  // namespace nodes
