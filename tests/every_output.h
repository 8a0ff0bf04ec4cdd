// Evaluates a node at each of its nine output types, so that a test compares the
// conversions of one evaluation field by field.
#pragma once

#include <string>

#include "vorn/function.h"

namespace terrain_testing {

struct Outputs {
  std::string text;
  ColorA colorA;
  Color color;
  Quaternion quaternion;
  Vec4d v4;
  Vec3d v3;
  Vec2d v2;
  double d = 0.0;
  int i = 0;
};

// Every field of `x`, the text "unset": what a node that writes nothing leaves.
inline Outputs Filled(double x) {
  return {"unset", {x, x, x, x}, {x, x, x}, {x, x, x, x}, {x, x, x, x}, {x, x, x}, {x, x}, x, static_cast<int>(x)};
}

// Each output evaluated once through the node interface, in the order above, each
// into its field of `start`.
inline Outputs EveryOutput(Function& node, FunContext* context, Outputs start = {}) {
  node.Eval(&start.text, context);
  node.Eval(&start.colorA, context);
  node.Eval(&start.color, context);
  node.Eval(&start.quaternion, context);
  node.Eval(&start.v4, context);
  node.Eval(&start.v3, context);
  node.Eval(&start.v2, context);
  node.Eval(&start.d, context);
  node.Eval(&start.i, context);
  return start;
}

}  // namespace terrain_testing
