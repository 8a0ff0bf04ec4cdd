// Evaluation into a guarded slot: the output lies between guard bytes, and is
// evaluated twice, into slots filled with two different patterns. Guard bytes
// that change show a node that writes past its output (a Vec4d into a Vec2d);
// an output that comes back as the fill both times shows one that leaves it
// unwritten, which a host would read as whatever the memory held.
#pragma once

#include <string>

#include "hostkit/outputs.h"
#include "vorn/function.h"

namespace nodehost::validate {

struct GuardedValue {
  Value value;  // what the first evaluation gave
  // Empty, or "writes past its Vec2d output", "leaves its double output
  // unwritten".
  std::string fault;
};

// Evaluates the node kGuardedRuns times.
inline constexpr int kGuardedRuns = 2;
GuardedValue EvaluateGuarded(Function& node, OutputType type, FunContext* context);

}  // namespace nodehost::validate
