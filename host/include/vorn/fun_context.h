// The evaluation context that the host hands to every evaluation.
#pragma once

#include <cstdint>

#include "vornutil/value_types.h"

struct FunContext {
  // Nonzero while the host evaluates without a planet core; core-reading nodes
  // then answer 0 without asking it.
  std::int32_t coreBypass = 0;
  // The smallest smoothing area the host wants the core to be asked for.
  double minimumArea = 0.0;
  // The point being evaluated. The host's own position source reads it; the
  // plug-in's nodes take positions from their parameters.
  Vec3d position;
};
