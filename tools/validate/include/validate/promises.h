// What a module promises about the outputs of its nodes, read from a small
// rules file that the module ships (`validate --rules FILE`, or MODULE.rules
// beside the module), which the promise checks and the fuzz target hold the
// nodes to. A line is `NODE | OUTPUT | RULE`, `#` starts a comment:
//
//   Slope Ratio    | double | range Floor Cieling
//   Color Blends   | Color  | range 0 1 where the inputs are finite
//   Compass Vector | Vec3d  | unit length or zero
//
// A rule is `range LOW HIGH` (each end a number or the name of a double
// parameter of the node; a range whose low end is not below the high one
// holds nothing), `finite`, or `unit length` with `or zero` where (0, 0, 0) is
// allowed; `where the inputs are finite` holds it only where every number the
// node's parameters give is finite, below 1e30 in size and 0 or above 1e-30.
#pragma once

#include <string>
#include <vector>

#include "hostkit/outputs.h"
#include "vorn/function.h"

namespace nodehost::validate {

struct Promise {
  enum class Kind { Range, Finite, UnitLength };
  std::string node;
  OutputType output = OutputType::Double;
  Kind kind = Kind::Finite;
  std::string low, high;  // a range's ends: numbers or parameter names
  bool orZero = false;
  bool whereInputsFinite = false;
  // "double in [Floor, Cieling]", for the check's name.
  std::string what;

  // Empty where the promise holds for `value`, else what breaks it. Reads the
  // node's parameters for the same context.
  std::string Broken(Function& function, FunContext* context, const Value& value) const;
};
using Promises = std::vector<Promise>;

// The promises of a rules file. Throws UsageError "PATH line N: WHY" for a line
// it cannot read, and Failure for a file it cannot read.
Promises ReadPromises(const std::string& path);

// The rules file the module at `plugin` ships beside itself (its name with
// .rules for the suffix), or "" where there is none.
std::string RulesBeside(const std::string& plugin);

std::vector<const Promise*> PromisesOf(const Promises& promises, const std::string& node);

}  // namespace nodehost::validate
