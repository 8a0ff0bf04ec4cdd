// Runs the nodehost command line in-process on the built module, with the
// streams a test gives it; a fixture for the files a test makes.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Paths in the temporary folder, removed after the test. Named apart from any
// other run's files: suites of other builds may run at the same time in the same
// temporary folder.
class TempFiles : public ::testing::Test {
 protected:
  std::filesystem::path Temp(const std::string& name) {
    static const std::string run = std::to_string(std::random_device()());
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto path = std::filesystem::temp_directory_path() /
                      (std::string(test->test_suite_name()) + "_" + run + "_" + test->name() + "_" + name);
    made_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& path : made_) std::filesystem::remove_all(path);
  }

 private:
  std::vector<std::filesystem::path> made_;
};

}  // namespace testing_nodehost
