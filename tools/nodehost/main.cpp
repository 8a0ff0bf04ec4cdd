#include <iostream>

#include "hostkit/platform.h"
#include "nodehost/cli.h"

int main(int argc, char** argv) {
  nodehost::Streams io{std::cin, std::cout, std::cerr, nodehost::StderrIsTerminal()};
  return nodehost::Main(argc, argv, io);
}
