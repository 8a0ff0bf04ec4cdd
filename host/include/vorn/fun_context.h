// The evaluation context that the host hands to every evaluation.
#pragma once

#include <cstdint>

#include "vorn/export.h"
#include "vornutil/value_types.h"

namespace standin {
class Access;
}

struct FunContext {
  // Made by the host; what a new context holds is the host's.
  VORN_API FunContext();

  // Nonzero while the host evaluates without a planet core.
  std::int32_t coreBypass;
  // The smoothing area for the core's queries.
  double minimumArea;

 private:
  // The stand-in's own: the point being evaluated, which only its host reads
  // (standin/fun_context.h).
  friend class standin::Access;
  Vec3d position_;
};
