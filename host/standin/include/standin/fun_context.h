// What the stand-in adds to the evaluation context: the point being evaluated,
// which the reference host's own position source reads. The plug-in's nodes take
// positions from their parameters and never see it.
#pragma once

#include "standin/access.h"
#include "vorn/fun_context.h"
#include "vornutil/value_types.h"

namespace standin {

inline const Vec3d& Position(const FunContext& context) { return Access::Position(context); }
inline void SetPosition(FunContext& context, const Vec3d& position) { Access::Position(context) = position; }

}  // namespace standin
