// The command line: `nodehost [--plugin PATH] COMMAND ...`.
#pragma once

#include "nodehost/commands.h"

namespace nodehost {

// Parses the command line and runs the command: 0 on success, 2 on bad usage,
// 1 on failure. Errors are one line on `io.err`.
int Main(int argc, const char* const* argv, Streams& io);

}  // namespace nodehost
