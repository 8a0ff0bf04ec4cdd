// What the stand-in adds to the node framework for its own host and tests.
#pragma once

#include <string>

#include "vorn/export.h"
#include "vorn/function.h"

namespace standin {

// The framework's answer to the hooks that a node does not answer. It differs
// from every answer a node of the plug-in gives, so that a test can tell which of
// the two answered.
inline constexpr int kUnanswered = -2;

// The parameter at `index` of `node`, or null outside its table.
VORN_API Param* ParamAt(const ParamObj& node, int index);
// The index of the parameter of `node` named `name`, or -1.
VORN_API int FindParam(const ParamObj& node, const std::string& name);

}  // namespace standin
