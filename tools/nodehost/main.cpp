#include <iostream>

#include "hostkit/files.h"
#include "hostkit/platform.h"
#include "nodehost/cli.h"

int main(int argc, char** argv) {
  nodehost::ReserveStandardStreams();
  // Standard input and output through buffers that report the system's reason
  // when a read or write fails.
  nodehost::ReadBuffer input = nodehost::ReadBuffer::StandardInput();
  nodehost::WriteBuffer output(1);
  std::istream in(&input);
  std::ostream out(&output);
  nodehost::Streams io{in, out, std::cerr, nodehost::StderrIsTerminal()};
  // Children start from this very file, however it was named or started.
  return nodehost::Main(argc, argv, io, nodehost::Utf8(nodehost::ProgramPath(argc > 0 ? argv[0] : nullptr)));
}
