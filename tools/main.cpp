/*
 * Runs nodehost::Main on the standard streams and returns its exit status.
 */
#include <iostream>

#include "cli.h"
#include "platform.h"

int main(int argc, char** argv) {
  nodehost::Streams io{std::cin, std::cout, std::cerr, nodehost::StderrIsTerminal()};
  return nodehost::Main(argc, argv, io);
}
