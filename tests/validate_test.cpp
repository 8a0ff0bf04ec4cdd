// The validator: it passes our plug-in, reports each deliberately broken module
// with the check that failed and the values that made it fail while passing the
// sound node beside the fault, leaves a clear last line when a plug-in crashes,
// and repeats itself for the same seed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hostkit/errors.h"
#include "validate/validate.h"

namespace {

struct Outcome {
  int status;
  std::string report;
};

Outcome Validate(const char* plugin, int strictness, std::uint64_t seed = 1) {
  nodehost::ValidateOptions options;
  options.plugin = plugin;
  options.strictness = strictness;
  options.seed = seed;
  options.threads = 3;
  std::ostringstream out;
  const int status = nodehost::RunValidate(options, out);
  return {status, out.str()};
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(Validate, PassesOurPluginWithEveryCheckOfEveryNode) {
  const Outcome run = Validate(VN_PLUGIN_PATH, 3);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(Count(run.report, "[ FAILED ]"), 0) << run.report;
  for (const char* check : {"[     OK ] hostile values: ", "[     OK ] random values: ", "[     OK ] state: "})
    EXPECT_EQ(Count(run.report, check), 7) << check;
  for (const char* promise : {"Color in [0, 1]", "between floor and ceiling", "length 1, or (0, 0, 0)"})
    EXPECT_EQ(Count(run.report, promise), 1) << promise;
  EXPECT_NE(run.report.find("PASSED: "), std::string::npos);
}

struct BrokenModule {
  const char* path;
  // The check that must fail, lines of its report, and a check of the sound
  // node beside the fault that must pass.
  const char* failed;
  std::vector<const char*> details;
  const char* passed;
};

const BrokenModule kBrokenModules[] = {
    {VN_BROKEN_WRONG_ID,
     "[ FAILED ] registry: nodes match their factories (1 failure)",
     {"factory 1 \"Real Power\": factory type identifier 0x80000612, node type identifier 0x80000602"},
     "[     OK ] hostile values: \"Planet Slope\""},
    {VN_BROKEN_STATEFUL,
     "[ FAILED ] hostile values: \"Scale\"",
     {"\"Scale\" int output: 0 on a new node, 3 on a node evaluated before; Value = 1\n"},
     "[     OK ] hostile values: \"Slope Ratio\""},
};

TEST(Validate, ReportsEachBrokenModuleAndPassesTheSoundNodeBesideIt) {
  for (const BrokenModule& module : kBrokenModules) {
    SCOPED_TRACE(module.path);
    const Outcome run = Validate(module.path, 2);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.report.find(module.failed), std::string::npos) << run.report;
    for (const char* detail : module.details) EXPECT_NE(run.report.find(detail), std::string::npos) << run.report;
    EXPECT_NE(run.report.find(module.passed), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("FAILED: "), std::string::npos);
  }
}

TEST(ValidateDeathTest, ACrashEndsWithTheCheckAndTheValues) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Validate(VN_BROKEN_NAN_CRASH, 1),
               "validate: crashed in hostile values: \"Half\" with Value = nan, evaluating the \\w+ output\n");
}

TEST(Validate, TheSameSeedRepeatsTheRun) {
  const Outcome first = Validate(VN_BROKEN_STATEFUL, 2, 7);
  const Outcome again = Validate(VN_BROKEN_STATEFUL, 2, 7);
  const Outcome other = Validate(VN_BROKEN_STATEFUL, 2, 8);
  EXPECT_EQ(first.report, again.report);
  // Random cases differ with the seed, and so does what they find.
  EXPECT_NE(first.report.substr(first.report.find('\n')), other.report.substr(other.report.find('\n')));
}

TEST(Validate, RejectsOptionsOutOfRange) {
  EXPECT_THROW(Validate(VN_PLUGIN_PATH, 0), nodehost::UsageError);
  EXPECT_THROW(Validate(VN_PLUGIN_PATH, 11), nodehost::UsageError);
  nodehost::ValidateOptions options;
  options.plugin = VN_PLUGIN_PATH;
  options.threads = 0;
  std::ostringstream out;
  EXPECT_THROW(nodehost::RunValidate(options, out), nodehost::UsageError);
}

}  // namespace
