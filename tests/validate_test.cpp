// The validator: it passes our plug-in, reports each deliberately broken module
// by the one check that catches it (every check has such a module) and the
// values that made it fail while passing every other check, leaves a clear last
// line when a plug-in crashes, and repeats itself for the same seed.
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
  options.inProcess = true;
  std::ostringstream out;
  const int status = nodehost::RunValidate(options, out);
  return {status, out.str()};
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string Broken(const char* module) { return std::string(VN_BROKEN_DIR "/broken_") + module + VN_MODULE_SUFFIX; }

TEST(Validate, PassesOurPluginWithEveryCheckOfEveryNode) {
  const Outcome run = Validate(VN_PLUGIN_PATH, 3);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(Count(run.report, "[ FAILED ]"), 0) << run.report;
  for (const char* check : {"[     OK ] hostile values: ", "[     OK ] random values: ", "[     OK ] state: "})
    EXPECT_EQ(Count(run.report, check), 7) << check;
  for (const char* promise : {"\"Color Blends\", Color in [0, 1]", "\"Slope Ratio\", double between floor and ceiling",
                              "\"Compass Vector\", Vec3d of length 1, or (0, 0, 0)"})
    EXPECT_EQ(Count(run.report, "[     OK ] promise: " + std::string(promise)), 1) << promise;
  EXPECT_NE(run.report.find("PASSED: "), std::string::npos);
}

struct BrokenModule {
  const char* module;  // tests/broken_modules/MODULE.cpp
  int strictness;
  // The checks that fail, each by the start of its name: every other check
  // passes, the sound node's beside the fault among them.
  std::vector<const char*> failed;
  // Lines, or parts of lines, of their report.
  std::vector<const char*> details;
};

// A row for every check, with a module that only that check catches; then a
// fault that several catch.
const BrokenModule kBrokenModules[] = {
    {"null_about", 2, {"exports: "}, {"AboutString gave null\n"}},
    {"repeated_id", 2, {"registry: a factory for every index "},
     {"factory 1 \"Twin\" repeats the type identifier 0x80000602\n"}},
    {"past_end", 2, {"registry: Plugin gives null outside "},
     {"Plugin(2) gave a factory, \"Double\"\n", "Plugin(2147483647) gave a factory, \"Double\"\n"}},
    {"one_factory", 2, {"registry: two calls of Plugin "}, {"factory 1 \"Single\": both calls gave the same object\n"}},
    {"wrong_id", 2, {"registry: nodes match their factories"},
     {"factory 1 \"Real Power\": factory type identifier 0x80000612, node type identifier 0x80000602\n"}},
    {"shared_table", 2, {"node life: "}, {"\"Shared\" ", " output at the initial values: 0", " on one node, 2"}},
    {"top_of_range", 2, {"hostile values: \"Stops\""},
     {"\"Stops\" string output: 0 on a new node, 1 on a node evaluated before; Value = 2\n"}},
    {"stale_cache", 2, {"random values: \"Product\""},
     {"\"Product\" string output: ", " on a node evaluated before; A = "}},
    {"unnormalised", 2, {"promise: \"Compass Vector\""},
     {"Vec3d inf,inf,inf has length inf, neither 1 nor 0; Value = inf\n"}},
    {"empty_load", 2, {"state: \"Reset\""},
     {"\"Reset\" string output: ", " saved, 3 loaded; Value = inf\n",
      "\"Reset\": the loaded node saves other bytes; Value = nan\n"}},
    {"scratch", 2, {"threads: "}, {"\"Scratch\" ", " in a serial run, ", " on a thread; Value = "}},
    // A new node evaluates its outputs in reverse order: an output that reuses
    // what another computed differs there.
    {"stateful", 2, {"node life: ", "hostile values: \"Scale\"", "random values: \"Scale\"", "state: \"Scale\""},
     {"\"Scale\" int output: 0 on a new node, 3 on a node evaluated before; Value = 1\n"}},
};

TEST(Validate, ReportsEachBrokenModuleByTheChecksThatCatchIt) {
  for (const BrokenModule& row : kBrokenModules) {
    SCOPED_TRACE(row.module);
    const Outcome run = Validate(Broken(row.module).c_str(), row.strictness);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Count(run.report, "[ FAILED ] "), static_cast<int>(row.failed.size())) << run.report;
    for (const char* check : row.failed)
      EXPECT_EQ(Count(run.report, "[ FAILED ] " + std::string(check)), 1) << check << "\n" << run.report;
    for (const char* detail : row.details) EXPECT_NE(run.report.find(detail), std::string::npos) << detail << "\n" << run.report;
    EXPECT_NE(run.report.find("FAILED: "), std::string::npos);
  }
}

TEST(ValidateDeathTest, ACrashEndsWithTheCheckAndTheValues) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Validate(Broken("nan_crash").c_str(), 1),
               "validate: crashed in hostile values: \"Half\" with Value = nan, evaluating the \\w+ output\n");
}

TEST(Validate, TheSameSeedRepeatsTheRun) {
  const std::string module = Broken("stale_cache");
  const Outcome first = Validate(module.c_str(), 2, 7);
  const Outcome again = Validate(module.c_str(), 2, 7);
  const Outcome other = Validate(module.c_str(), 2, 8);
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
  options.inProcess = true;
  std::ostringstream out;
  EXPECT_THROW(nodehost::RunValidate(options, out), nodehost::UsageError);
}

}  // namespace
