// What the stand-in adds to the node framework for its own host and tests.
//
// How the stand-in's framework answers where the host promises nothing more:
// ParamObj::PostLoad has nothing to resolve and returns 1; SetSubPlug connects the
// output of the plug (a Function) to the parameter at the index, a null plug
// disconnects it, and returns 1, or 0 for an index outside the table or a plug
// that is no Function; SIMDEval evaluates points first .. first + count - 1,
// out[i] for contexts[i], each through the Eval of its type; Function::Save
// writes the node's type identifier and every parameter's own value (SaveValue,
// standin/param.h), and Load reads what Save wrote for a node of the same type and
// table, returning 1, or 0 with every value unchanged and the stream back where the
// record starts when it is of another node or parameter count, or damaged; Clone makes no copy and returns null; Update does nothing.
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
