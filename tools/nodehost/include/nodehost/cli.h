// The command line: `nodehost [--plugin PATH] COMMAND ...`.
#pragma once

#include <string>

#include "nodehost/commands.h"

namespace nodehost {

// Parses the command line and runs the command: 0 on success, 2 on bad usage,
// 1 on failure. Errors are one line on `io.err`.
// `program` is the program's own file, which validate starts its children
// from; empty where nodehost runs inside another program (the tests), whose
// children are then the nodehost beside it.
int Main(int argc, const char* const* argv, Streams& io, const std::string& program = {});

}  // namespace nodehost
