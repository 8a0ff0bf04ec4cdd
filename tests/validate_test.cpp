// The validator: it passes our plug-in, reports each deliberately broken module
// by the one check that catches it (every check has such a module) and the
// values that made it fail while passing every other check, leaves a clear last
// line when a plug-in crashes, and repeats itself for the same seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_bytes.h"
#include "hostkit/errors.h"
#include "validate/validate.h"

namespace {

using testing_files::FileBytes;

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

// The validator as CI runs it: each check in a child process of nodehost.
struct ChildRun {
  int status;
  std::string report;
  nlohmann::json json;
  std::string junit;
};

ChildRun ValidateInChildren(const std::string& plugin, std::vector<std::string> only = {},
                            std::vector<std::string> skip = {}, double timeout = 60.0) {
  nodehost::ValidateOptions options;
  options.plugin = plugin;
  options.strictness = 1;
  options.threads = 2;
  options.planet.seed = options.seed;
  options.program = VN_NODEHOST_PATH;
  options.only = std::move(only);
  options.skip = std::move(skip);
  options.timeout = timeout;
  const std::string stem = testing::TempDir() + "validate_" + testing::UnitTest::GetInstance()->current_test_info()->name();
  options.report = stem + ".json";
  options.junit = stem + ".xml";
  std::ostringstream out, err;
  const int status = nodehost::RunValidate(options, out, err);
  ChildRun run{status, out.str(), nlohmann::json::parse(FileBytes(options.report)), FileBytes(options.junit)};
  std::remove(options.report.c_str());
  std::remove(options.junit.c_str());
  return run;
}

std::vector<std::string> Ids(const nlohmann::json& report) {
  std::vector<std::string> ids;
  for (const auto& check : report["checks"]) ids.push_back(check["id"]);
  return ids;
}

// Both reports agree with the text: every check, the failed ones with their
// failures, and the counts.
void ExpectReportsMatch(const ChildRun& run) {
  const nlohmann::json& checks = run.json["checks"];
  EXPECT_EQ(Count(run.report, "[ RUN    ] "), static_cast<int>(checks.size()));
  int failed = 0;
  for (const auto& check : checks) {
    const std::string name = check["name"];
    const bool passed = check["passed"];
    failed += passed ? 0 : 1;
    EXPECT_NE(run.report.find((passed ? "[     OK ] " : "[ FAILED ] ") + name), std::string::npos) << name;
    EXPECT_EQ(passed, check["failures"] == 0 && !check.contains("ending")) << name;
    for (const auto& detail : check["details"])
      EXPECT_NE(run.report.find("           " + detail.get<std::string>() + "\n"), std::string::npos) << detail;
    EXPECT_GE(check["seconds"].get<double>(), 0.0);
    EXPECT_NE(run.junit.find("<testcase classname=\"validate\" name=\"" + check["id"].get<std::string>() + "\""),
              std::string::npos)
        << check["id"];
  }
  EXPECT_EQ(run.json["passed"], failed == 0);
  EXPECT_EQ(run.json["counts"]["failed"], failed);
  EXPECT_EQ(run.status, failed == 0 ? 0 : 1);
  EXPECT_EQ(Count(run.junit, "<testcase "), static_cast<int>(checks.size()));
  EXPECT_EQ(Count(run.junit, "<failure "), failed);
  EXPECT_NE(run.junit.find("<testsuite name=\"nodehost validate\" tests=\"" + std::to_string(checks.size()) +
                           "\" failures=\"" + std::to_string(failed) + "\""),
            std::string::npos)
      << run.junit;
  EXPECT_EQ(Count(run.junit, "</testsuite>"), 1);
  EXPECT_NE(run.report.find(failed == 0 ? "PASSED: " : "FAILED: "), std::string::npos);
}

TEST(ValidateInChildren, ReportsOfAPassingAndAFailingModule) {
  const ChildRun ours = ValidateInChildren(VN_PLUGIN_PATH);
  ExpectReportsMatch(ours);
  EXPECT_EQ(ours.status, 0) << ours.report;
  EXPECT_EQ(Ids(ours.json).front(), "exports");
  EXPECT_EQ(Count(ours.report, "[     OK ] hostile values: "), 7);

  const ChildRun broken = ValidateInChildren(Broken("wrong_id"));
  ExpectReportsMatch(broken);
  EXPECT_EQ(broken.json["counts"]["failed"], 1) << broken.report;
  for (const auto& check : broken.json["checks"]) {
    if (check["id"] != "registry:nodes") continue;
    EXPECT_EQ(check["details"][0],
              "factory 1 \"Real Power\": factory type identifier 0x80000612, node type identifier 0x80000602");
  }
  EXPECT_NE(broken.junit.find("<failure message=\"1 failure\">factory 1 &quot;Real Power&quot;: factory type"),
            std::string::npos)
      << broken.junit;
}

// A crash outside evaluation and a hang each fail their check, with what it was
// doing, and the run goes on to its summary.
TEST(ValidateInChildren, ACrashInADestructorAndAHangFailTheirChecksAndTheRunGoesOn) {
  const ChildRun fragile = ValidateInChildren(Broken("fragile"));
  ExpectReportsMatch(fragile);
  EXPECT_NE(fragile.report.find("           crashed: "), std::string::npos) << fragile.report;
  EXPECT_NE(fragile.report.find(" in hostile values: \"Fragile\" with Value = nan, destroying a node\n"),
            std::string::npos)
      << fragile.report;
  EXPECT_NE(fragile.report.find("[ FAILED ] hostile values: \"Fragile\" (crashed)\n"), std::string::npos);
  EXPECT_EQ(Count(fragile.report, "[     OK ] hostile values: "), 1) << fragile.report;  // the sound node
  EXPECT_NE(fragile.report.find("checks passed, "), std::string::npos);

  // Long enough for any other check's process to start and end, under Wine too.
  const ChildRun sleepy = ValidateInChildren(Broken("sleepy"), {}, {}, 3.0);
  ExpectReportsMatch(sleepy);
  EXPECT_EQ(sleepy.json["counts"]["failed"], 1) << sleepy.report;
  EXPECT_NE(sleepy.report.find("[ FAILED ] state: \"Sleepy\" saved, loaded into a new node and PostLoaded evaluates "
                               "the same (timed out)\n"),
            std::string::npos)
      << sleepy.report;
  EXPECT_NE(sleepy.report.find("           timed out: after 3 seconds"), std::string::npos);
  EXPECT_NE(sleepy.report.find("[     OK ] threads: "), std::string::npos);
  for (const auto& check : sleepy.json["checks"])
    if (check["id"] == "state:Sleepy") {
      EXPECT_EQ(check["ending"], "timed out");
    }
}

TEST(ValidateInChildren, OnlyAndSkipChooseChecksByIdOrFamily) {
  struct Row {
    std::vector<std::string> only, skip, ran;
  };
  const Row rows[] = {
      {{"exports"}, {}, {"exports"}},
      {{"registry"}, {"registry:outside"}, {"registry:factories", "registry:independent", "registry:nodes"}},
      {{"state:Real Power", "threads"}, {}, {"state:Real Power", "threads"}},
      {{"promise"}, {}, {"promise:Slope Ratio", "promise:Color Blends", "promise:Compass Vector"}},
  };
  for (const Row& row : rows) {
    const ChildRun run = ValidateInChildren(VN_PLUGIN_PATH, row.only, row.skip);
    EXPECT_EQ(Ids(run.json), row.ran) << run.report;
    EXPECT_EQ(run.status, 0);
  }
  // Everything but the checks of the nodes and the threads.
  const ChildRun rest = ValidateInChildren(VN_PLUGIN_PATH, {}, {"hostile", "random", "promise", "state", "threads"});
  EXPECT_EQ(Ids(rest.json), (std::vector<std::string>{"exports", "registry:factories", "registry:outside",
                                                        "registry:independent", "registry:nodes", "node-life"}));
}

TEST(Validate, ListsTheChecksAndRejectsUnknownOnes) {
  for (const bool inProcess : {true, false}) {
    nodehost::ValidateOptions options;
    options.plugin = VN_PLUGIN_PATH;
    options.program = VN_NODEHOST_PATH;
    options.inProcess = inProcess;
    options.list = true;
    std::ostringstream out, err;
    EXPECT_EQ(nodehost::RunValidate(options, out, err), 0);
    const std::string list = out.str();
    EXPECT_EQ(list.substr(0, list.find("hostile:")),
              "exports\nregistry:factories\nregistry:outside\nregistry:independent\nregistry:nodes\nnode-life\n");
    EXPECT_EQ(Count(list, "\nhostile:"), 7);
    EXPECT_EQ(Count(list, "\npromise:"), 3);
    EXPECT_NE(list.find("\nstate:Planet Slope\n"), std::string::npos) << list;
    EXPECT_TRUE(list.ends_with("\nthreads\n")) << list;
    for (const char* unknown : {"hostile:No Such Node", "hostiles", ""}) {
      options.list = false;
      options.only = {unknown};
      EXPECT_THROW(nodehost::RunValidate(options, out, err), nodehost::UsageError) << unknown;
      options.only = {};
      options.skip = {unknown};
      EXPECT_THROW(nodehost::RunValidate(options, out, err), nodehost::UsageError) << unknown;
      options.skip = {};
    }
  }
}

TEST(Validate, NamesEveryMissingExportAtOnce) {
  const Outcome run = Validate(Broken("only_num_plugs").c_str(), 1);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.report.find(" does not export AboutString, VersionString, Version, Plugin\n"), std::string::npos)
      << run.report;
  EXPECT_NE(run.report.find("FAILED: 0 of 1 checks passed, 1 failed\n"), std::string::npos) << run.report;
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
