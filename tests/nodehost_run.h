// Runs the nodehost command line in-process on the built module, with the
// streams a test gives it.
#pragma once

#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "nodehost/cli.h"

namespace testing_nodehost {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// `out` is left empty: the test reads what it gave as standard output.
inline Outcome NodehostOn(std::vector<std::string> args, std::istream& in, std::ostream& out, bool withPlugin = true) {
  std::vector<std::string> all{"nodehost"};
  if (withPlugin) all.insert(all.end(), {"--plugin", VN_PLUGIN_PATH});
  all.insert(all.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const std::string& arg : all) argv.push_back(arg.c_str());
  std::ostringstream err;
  nodehost::Streams io{in, out, err, false};
  const int status = nodehost::Main(static_cast<int>(argv.size()), argv.data(), io);
  return {status, {}, err.str()};
}

inline Outcome Nodehost(std::vector<std::string> args, const std::string& input = "", bool withPlugin = true) {
  std::istringstream in(input);
  std::ostringstream out;
  Outcome outcome = NodehostOn(std::move(args), in, out, withPlugin);
  outcome.out = out.str();
  return outcome;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testing_nodehost
