// The evaluation context that the host hands to every evaluation.
#pragma once

#include <cstdint>

#include "vornutil/value_types.h"

namespace standin {
class Access;
}

struct FunContext {
  // Nonzero while the host evaluates without a planet core; core-reading nodes
  // then answer 0 without asking it.
  std::int32_t coreBypass = 0;
  // The smallest smoothing area the host wants the core to be asked for.
  double minimumArea = 0.0;

 private:
  friend class standin::Access;
  // The point being evaluated, which only the stand-in's own host reads
  // (standin/fun_context.h).
  Vec3d position_;
};
