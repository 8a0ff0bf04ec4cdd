// The validator: it passes our plug-in, reports each deliberately broken module
// by the one check that catches it (every check has such a module) and the
// values that made it fail while passing every other check, leaves a clear last
// line when a plug-in crashes, and repeats itself for the same seed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_bytes.h"
#include "hostkit/errors.h"
#include "validate/sanitizer_report.h"
#include "validate/validate.h"

#if !defined(_WIN32)
#  include <csignal>
#  include <cstring>
#  include <filesystem>
#  include <fcntl.h>
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>

extern char** environ;
#endif

// Whether nodehost and the modules carry AddressSanitizer: the asan preset
// builds every target with it.
#if defined(__SANITIZE_ADDRESS__)
#  define VN_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define VN_ADDRESS_SANITIZED 1
#  endif
#endif

// The validator measures the heap on glibc, but not under a sanitizer, whose
// allocator stands in for glibc's.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#  define VN_HEAP_MEASURED 1
#endif

namespace {

using testing_files::FileBytes;

// A temporary file of this run: two suites that run at once (a developer's
// native and sanitizer builds) share the folder, not the files.
std::string TempPath(const std::string& name) {
  static const std::string run = std::to_string(std::random_device()());
  return testing::TempDir() + run + "_" + name;
}

struct Outcome {
  int status;
  std::string report;
};

Outcome Validate(const char* plugin, int strictness, std::uint64_t seed = 1) {
  nodehost::ValidateOptions options;
  options.plugin = plugin;
  // The broken modules' nodes named as ours make our promises.
  options.rules = VN_RULES_PATH;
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
  for (const char* promise : {"\"Color Blends\", Color in [0, 1] where the inputs are finite",
                              "\"Slope Ratio\", double in [Floor, Cieling]",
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
#if !(defined(_WIN32) && !defined(_WIN64))
    // (32-bit Windows returns both in the same x87 register, which hides the
    // fault.)
    {"double_version", 2, {"exports: "},
     {"Version gave 4.172325e-08 where VersionString \"v1.2.0\" says 1.2: a double returned where the host reads a "
      "float looks like this\n"}},
#endif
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
    // A fault that only a hostile context shows: a NaN minimum area, which the
    // node takes for the area it saw before.
    {"nan_area", 2, {"hostile values: \"Smoothed\""},
     {"\"Smoothed\" string output: nan on a new node, 1 on a node evaluated before; Value = 1; context bypass 0, "
      "minimum area nan, position (0, 0, 0)\n"}},
    {"stale_cache", 2, {"random values: \"Product\""},
     {"\"Product\" string output: ", " on a node evaluated before; A = "}},
    {"unnormalised", 2, {"promise: \"Compass Vector\""},
     {"Vec3d inf,inf,inf has length inf, neither 1 nor 0; Value = inf\n"}},
    // Just outside the tolerance of the length.
    {"almost_unit", 2, {"promise: \"Compass Vector\""},
     {"Vec3d 1.000000004,0,0 has length 1.000000004, neither 1 nor 0; Value = "}},
    {"empty_load", 2, {"state: \"Reset\""},
     {"\"Reset\" string output: ", " saved, 3 loaded; Value = inf\n",
      "\"Reset\": the loaded node saves other bytes; Value = nan\n"}},
    {"scratch", 2, {"threads: "}, {"\"Scratch\" ", " in a serial run, ", " on a thread; Value = "}},
    // Every evaluation writes into a slot between guard bytes, twice, over two
    // fills: an output written past its end or left unwritten fails each check
    // that evaluates it.
    {"overwide", 2, {"node life: ", "hostile values: \"Wide\"", "random values: \"Wide\"", "state: \"Wide\"", "threads: "},
     {"\"Wide\" writes past its Vec2d output; Value = nan\n", "\"Wide\" writes past its Vec2d output; initial values\n"}},
    {"unwritten", 2, {"hostile values: \"Silent\"", "random values: \"Silent\"", "state: \"Silent\""},
     {"\"Silent\" leaves its double output unwritten; Value = nan\n"}},
#if defined(VN_HEAP_MEASURED)
    // The random check measures the heap around many evaluations of each output.
    {"losing", 2, {"random values: \"Hoard\""},
     {"\"Hoard\" loses about 64 KiB per evaluation of the string output, ", ", 64 KiB per evaluation of the double output, "}},
#endif
#if !defined(_WIN32)
    // What the host calls of a factory and its nodes is checked where it is
    // called, and named. (The Windows build links each module with a static
    // runtime of its own, through which no exception reaches the host.)
    {"throwing_name", 2, {"registry: a factory for every index "}, {"factory 1: GetName threw \"no name table\"\n"}},
    {"throwing_category", 2, {"registry: nodes match their factories"},
     {"factory 1 \"Nameless\": the node's GetCategory threw \"no category table\"\n"}},
#endif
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

// In-process, an exit during a check ends the run as a failure: the note says
// where, and the summary and the report are written.
TEST(ValidateDeathTest, AnExitDuringACheckFailsItWithItsSummary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Not TempPath: the death test runs this body again in a process of its own.
  const std::string report = testing::TempDir() + "validate_exit.json";
  std::remove(report.c_str());
  const auto run = [&] {
    nodehost::ValidateOptions options;
    options.plugin = Broken("exits_in_eval");
    options.strictness = 1;
    options.inProcess = true;
    options.report = report;
    std::ostringstream out;
    nodehost::RunValidate(options, out);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "validate: exited in hostile values: \"Quits\" with Value = nan, evaluating the \\w+ output\n");
  const nlohmann::json written = nlohmann::json::parse(FileBytes(report));
  EXPECT_EQ(written["passed"], false);
  EXPECT_EQ(written["checks"].back()["id"], "hostile:Quits");
  EXPECT_EQ(written["checks"].back()["passed"], false);
  std::remove(report.c_str());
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
                            std::vector<std::string> skip = {}, double timeout = 60.0, int strictness = 1) {
  nodehost::ValidateOptions options;
  options.plugin = plugin;
  options.strictness = strictness;
  options.threads = 2;
  options.planet.seed = options.seed;
  options.program = VN_NODEHOST_PATH;
  options.only = std::move(only);
  options.skip = std::move(skip);
  options.timeout = timeout;
  const std::string stem = TempPath("validate_") + testing::UnitTest::GetInstance()->current_test_info()->name();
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

const nlohmann::json* CheckOf(const ChildRun& run, const std::string& id) {
  for (const auto& check : run.json["checks"])
    if (check["id"] == id) return &check;
  return nullptr;
}

// The module's name, as the JUnit report names its suite.
std::string SuiteName(const std::string& plugin) {
  const std::string file = plugin.substr(plugin.find_last_of("/\\") + 1);
  return file.substr(0, file.rfind('.'));
}

// Both reports agree with the text: every check, the failed ones with their
// failures (crashes and timeouts as JUnit errors), and the counts.
void ExpectReportsMatch(const ChildRun& run) {
  const nlohmann::json& checks = run.json["checks"];
  const std::string suite = SuiteName(run.json["plugin"]);
  EXPECT_EQ(Count(run.report, "[ RUN    ] "), static_cast<int>(checks.size()));
  int failed = 0, errors = 0;
  for (const auto& check : checks) {
    const std::string name = check["name"];
    const bool passed = check["passed"];
    failed += passed ? 0 : 1;
    const std::string ending = check.value("ending", "");
    errors += ending == "crashed" || ending == "timed out" ? 1 : 0;
    EXPECT_NE(run.report.find((passed ? "[     OK ] " : "[ FAILED ] ") + name), std::string::npos) << name;
    EXPECT_EQ(passed, check["failures"] == 0 && !check.contains("ending")) << name;
    for (const auto& detail : check["details"])
      EXPECT_NE(run.report.find("           " + detail.get<std::string>() + "\n"), std::string::npos) << detail;
    EXPECT_GE(check["seconds"].get<double>(), 0.0);
    EXPECT_NE(run.junit.find("<testcase classname=\"" + suite + "\" name=\"" + check["id"].get<std::string>() + "\""),
              std::string::npos)
        << check["id"];
  }
  EXPECT_EQ(run.json["passed"], failed == 0);
  EXPECT_EQ(run.json["counts"]["failed"], failed);
  EXPECT_EQ(run.status, failed == 0 ? 0 : 1);
  EXPECT_EQ(Count(run.junit, "<testcase "), static_cast<int>(checks.size()));
  EXPECT_EQ(Count(run.junit, "<failure "), failed - errors);
  EXPECT_EQ(Count(run.junit, "<error "), errors);
  EXPECT_NE(run.junit.find("<testsuite name=\"" + suite + "\" tests=\"" + std::to_string(checks.size()) +
                           "\" failures=\"" + std::to_string(failed - errors) + "\" errors=\"" +
                           std::to_string(errors) + "\""),
            std::string::npos)
      << run.junit;
  for (const char* property : {"<property name=\"seed\" value=\"1\"/>", "<property name=\"strictness\" value=\"",
                               "<property name=\"nodehost version\" value=\"3.", "<property name=\"module version\" value=\"v"})
    EXPECT_NE(run.junit.find(property), std::string::npos) << property;
  EXPECT_NE(run.junit.find("\" timestamp=\"20"), std::string::npos);
  EXPECT_NE(run.junit.find("\" hostname=\""), std::string::npos);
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
  // (Under a sanitizer, its summary line follows.)
  EXPECT_NE(fragile.report.find(" in hostile values: \"Fragile\" with Value = nan, destroying a node"),
            std::string::npos)
      << fragile.report;
  EXPECT_NE(fragile.report.find("[ FAILED ] hostile values: \"Fragile\" (crashed)\n"), std::string::npos);
  EXPECT_EQ(Count(fragile.report, "[     OK ] hostile values: "), 1) << fragile.report;  // the sound node
  EXPECT_NE(fragile.report.find("checks passed, "), std::string::npos);
  // The crash is an error of the check in JUnit, with the child's note in its
  // standard error.
  EXPECT_NE(fragile.junit.find("<error message=\"crashed"), std::string::npos) << fragile.junit;
  EXPECT_NE(fragile.junit.find("<system-err>"), std::string::npos);
  EXPECT_NE(fragile.junit.find("validate: crashed in hostile values: &quot;Fragile&quot;"), std::string::npos);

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

// A node that hung in one check is not evaluated again: the later checks of it
// fail as skipped at once, and the checks of the whole module leave it out.
TEST(ValidateInChildren, ANodeThatHungIsNotEvaluatedAgain) {
  const ChildRun run = ValidateInChildren(Broken("hangs"), {}, {}, 3.0);
  ExpectReportsMatch(run);
#if defined(_WIN32)
  // Windows ends the child at once: there is no note of where it was.
  EXPECT_NE(run.report.find("           timed out: after 3 seconds\n[ FAILED ] hostile values: \"Hangs\""),
            std::string::npos)
      << run.report;
#else
  EXPECT_NE(run.report.find("           timed out: after 3 seconds in hostile values: \"Hangs\" with Value = nan, "
                            "evaluating the "),
            std::string::npos)
      << run.report;
#endif
  for (const char* id : {"random:Hangs", "state:Hangs"}) {
    const nlohmann::json* check = CheckOf(run, id);
    ASSERT_NE(check, nullptr) << id;
    EXPECT_EQ((*check)["details"][0], "skipped: \"Hangs\" hung in hostile:Hangs") << id;
  }
  EXPECT_EQ(run.json["counts"]["failed"], 3) << run.report;
  EXPECT_EQ((*CheckOf(run, "threads"))["passed"], true);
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

// A module that ends the process, while it loads or in a check, fails with
// where it was; one that writes to the standard output it shares with the
// validator's child, even lines that look like the child's report, changes
// nothing but its output in the reports, kept to a bound.
TEST(ValidateInChildren, AModuleCannotEndTheRunUnseenNorForgeItsReport) {
  const ChildRun load = ValidateInChildren(Broken("exits_on_load"));
  EXPECT_EQ(load.status, 1) << load.report;
  EXPECT_EQ(load.json["passed"], false);
  EXPECT_NE(load.report.find("           ended early: exit status 0 in set-up, loading the module\n[ FAILED ] list: "),
            std::string::npos)
      << load.report;

  const ChildRun eval = ValidateInChildren(Broken("exits_in_eval"));
  ExpectReportsMatch(eval);
  // The state check evaluates not-a-number too.
  EXPECT_EQ(eval.json["counts"]["failed"], 2) << eval.report;
  EXPECT_NE(eval.report.find("           ended early: exit status 0 in hostile values: \"Quits\" with Value = nan, "
                             "evaluating the "),
            std::string::npos)
      << eval.report;

  const ChildRun chatty = ValidateInChildren(Broken("chatty"));
  ExpectReportsMatch(chatty);
  EXPECT_EQ(chatty.status, 0) << chatty.report;
  EXPECT_EQ(Ids(chatty.json), (std::vector<std::string>{"exports", "registry:factories", "registry:outside",
                                                          "registry:independent", "registry:nodes", "node-life",
                                                          "hostile:Real Power", "random:Real Power", "state:Real Power",
                                                          "hostile:Chatty", "random:Chatty", "state:Chatty", "threads"}));
  const nlohmann::json* hostile = CheckOf(chatty, "hostile:Chatty");
  ASSERT_NE(hostile, nullptr);
  EXPECT_GT((*hostile)["outputBytes"].get<std::size_t>(), 0u);
  EXPECT_NE((*hostile)["output"].get<std::string>().find("{\"fail\":\"forged\"}"), std::string::npos);

  const ChildRun flood = ValidateInChildren(Broken("flood"), {"hostile:Flood"});
  EXPECT_EQ(flood.status, 0) << flood.report;
  const nlohmann::json* flooded = CheckOf(flood, "hostile:Flood");
  ASSERT_NE(flooded, nullptr);
  EXPECT_EQ((*flooded)["outputBytes"], 64u << 20);
  EXPECT_LT((*flooded)["output"].get<std::string>().size(), 256u * 1024);
  EXPECT_NE((*flooded)["output"].get<std::string>().find(" bytes left out ...]"), std::string::npos);
}

// A node's name with a newline and a control character stays one id: its checks
// are chosen, run and reported under it, escaped where a terminal shows it.
TEST(ValidateInChildren, ANodeNameWithControlCharactersKeepsItsIds) {
  const std::string name = "Two\nLines\x1b";
  const ChildRun run = ValidateInChildren(Broken("newline_name"), {"hostile:" + name, "state"});
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(Ids(run.json), (std::vector<std::string>{"state:Real Power", "hostile:" + name, "state:" + name}));
  EXPECT_NE(run.report.find("[     OK ] hostile values: \"Two\\x0aLines\\x1b\"\n"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find('\x1b'), std::string::npos);
  EXPECT_NE(run.junit.find("name=\"hostile:Two&#10;Lines?\""), std::string::npos) << run.junit;
}

#if !defined(_WIN32)
// A helper process that a check's child leaves behind neither holds up the run
// nor outlives the check.
TEST(ValidateInChildren, AHelperLeftBehindIsEndedWithItsCheck) {
  const auto started = std::chrono::steady_clock::now();
  const ChildRun run = ValidateInChildren(Broken("helper"), {"hostile:Helper"}, {}, 30.0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(run.status, 0) << run.report;
  const nlohmann::json* check = CheckOf(run, "hostile:Helper");
  ASSERT_NE(check, nullptr);
  const std::string output = (*check)["output"];
  ASSERT_TRUE(output.starts_with("helper ")) << output;
  const pid_t helper = static_cast<pid_t>(std::stol(output.substr(7)));
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = kill(helper, 0) != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended) << "helper " << helper << " still runs";
}
#endif

// A sanitizer's report on a child's standard error is found by its SUMMARY
// line, from the line that opens it, whichever sanitizer wrote it.
TEST(ValidateSanitizerReport, FindsTheLastReportFromItsOpeningLineToItsSummary) {
  const std::string asan =
      "=================================================================\n"
      "==42==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020 at pc 0x7f bp 0x7f sp 0x7f\n"
      "READ of size 8 at 0x6020 thread T0\n"
      "    #0 0x7f in FOverrun::Eval(double*, FunContext*) overrun.cpp:22\n"
      "SUMMARY: AddressSanitizer: heap-buffer-overflow overrun.cpp:22 in FOverrun::Eval(double*, FunContext*)\n"
      "Shadow bytes around the buggy address:\n"
      "==42==ABORTING\n";
  const std::string lsan =
      "==43==ERROR: LeakSanitizer: detected memory leaks\n\n"
      "Direct leak of 32 byte(s) in 1 object(s) allocated from:\n"
      "    #1 0x7f in FOffset::FOffset() leaky.cpp:12\n\n"
      "SUMMARY: AddressSanitizer: 32 byte(s) leaked in 1 allocation(s).\n";
  const std::string ubsan =
      "overrun.cpp:22:9: runtime error: load of value 4, which is not a valid value for type 'bool'\r\n"
      "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior overrun.cpp:22:9 in \r\n";
  struct Row {
    std::string err, summary, report;
  };
  const Row rows[] = {
      {"the module's own line\n" + asan,
       "SUMMARY: AddressSanitizer: heap-buffer-overflow overrun.cpp:22 in FOverrun::Eval(double*, FunContext*)",
       asan.substr(asan.find("==42==ERROR"), asan.find("\nShadow") - asan.find("==42==ERROR"))},
      // Of two reports, the last, which opens after the first one's summary.
      {asan + lsan, "SUMMARY: AddressSanitizer: 32 byte(s) leaked in 1 allocation(s).", lsan.substr(0, lsan.size() - 1)},
      {ubsan, "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior overrun.cpp:22:9 in ", ubsan.substr(0, ubsan.size() - 2)},
      // A summary without an opening line is the whole report.
      {"SUMMARY: ThreadSanitizer: data race a.cpp:3 in f\n", "SUMMARY: ThreadSanitizer: data race a.cpp:3 in f",
       "SUMMARY: ThreadSanitizer: data race a.cpp:3 in f"},
      // A module's own "SUMMARY:" lines are no sanitizer's.
      {"SUMMARY: 3 nodes\n  SUMMARY: AddressSanitizer: quoted\nvalidate: crashed in hostile values\n", "", ""},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.err);
    const nodehost::validate::SanitizerReport found = nodehost::validate::FindSanitizerReport(row.err);
    EXPECT_EQ(found.Found(), !row.summary.empty());
    EXPECT_EQ(found.summary, row.summary);
    EXPECT_EQ(found.report, row.report);
  }
  // A long report keeps its opening and its summary, and says what it left out.
  const std::string stack(200 * 1024, '#');
  const nodehost::validate::SanitizerReport cut = nodehost::validate::FindSanitizerReport(
      "==44==ERROR: AddressSanitizer: stack-overflow\n" + stack + "\nSUMMARY: AddressSanitizer: stack-overflow a.cpp:3\n");
  EXPECT_TRUE(cut.report.starts_with("==44==ERROR: AddressSanitizer: stack-overflow\n")) << cut.report.substr(0, 80);
  EXPECT_TRUE(cut.report.ends_with("\nSUMMARY: AddressSanitizer: stack-overflow a.cpp:3"));
  EXPECT_NE(cut.report.find(" bytes left out ...]"), std::string::npos);
  EXPECT_LT(cut.report.size(), 2 * nodehost::validate::kKeptSanitizerReport + 100);
}

// Under AddressSanitizer (the asan preset builds nodehost and the modules with
// it), a sanitizer report that ends a check's process fails that check in both
// reports: where it was, the summary line and the report.
TEST(ValidateInChildren, ASanitizerReportFailsTheCheckItEndedInBothReports) {
#if !defined(VN_ADDRESS_SANITIZED)
  GTEST_SKIP() << "this build carries no AddressSanitizer (the asan preset's does)";
#else
  struct Row {
    const char* module;
    const char* id;
    const char* ending;
    const char* end;      // a part of the end, after how the process ended
    const char* summary;  // the start of the SUMMARY line
    const char* report;   // parts of the report
    const char* frame;
  };
  const Row rows[] = {
      {"overrun", "hostile:Overrun", "crashed", " in hostile values: \"Overrun\" with Value = 1, evaluating the ",
       "SUMMARY: AddressSanitizer: heap-buffer-overflow ", "ERROR: AddressSanitizer: heap-buffer-overflow", "overrun.cpp:"},
      // A leak is reported as the child exits, once its check is done.
      {"leaky", "hostile:Offset", "ended badly", " once the check was done; SUMMARY: AddressSanitizer: ",
       "SUMMARY: AddressSanitizer: ", "ERROR: LeakSanitizer: detected memory leaks", "leaky.cpp:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.module);
    const ChildRun run = ValidateInChildren(Broken(row.module), {row.id});
    EXPECT_EQ(run.status, 1);
    const nlohmann::json* check = CheckOf(run, row.id);
    ASSERT_NE(check, nullptr) << run.report;
    EXPECT_EQ((*check)["ending"], row.ending);
    const std::string end = (*check)["end"];
    EXPECT_NE(end.find(row.end), std::string::npos) << end;
    ASSERT_TRUE(check->contains("sanitizer")) << check->dump(2);
    const std::string summary = (*check)["sanitizer"]["summary"];
    const std::string report = (*check)["sanitizer"]["report"];
    EXPECT_TRUE(summary.starts_with(row.summary)) << summary;
    EXPECT_TRUE(end.ends_with("; " + summary)) << end;
    for (const char* part : {row.report, row.frame}) EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    EXPECT_TRUE(report.ends_with(summary));
    EXPECT_LE(report.size(), 2 * nodehost::validate::kKeptSanitizerReport + 100);
    const std::string tag = std::string(row.ending) == "crashed" ? "<error" : "<failure";
    EXPECT_NE(run.junit.find(tag + " message=\"" + row.ending + ": " + summary.substr(0, summary.find('('))),
              std::string::npos)
        << run.junit;
    EXPECT_NE(run.junit.find(row.report), std::string::npos);
    EXPECT_NE(run.report.find("           " + std::string(row.ending) + ": "), std::string::npos);
  }
#endif
}

#if defined(__linux__)
// The processes of a group that have not ended (a zombie has), from /proc.
std::vector<pid_t> LiveMembers(pid_t group, pid_t parent = 0) {
  std::vector<pid_t> members;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = FileBytes(entry.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;  // ended while it was read
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (state == 'Z' || state == 'X') continue;
    if (parent != 0 ? ppid == parent && pgrp == pid : pgrp == group) members.push_back(pid);
  }
  return members;
}

// SIGTERM or SIGINT to the validator ends the running child (a check's, or the
// listing's) and the helper it started (its process group), and the validator
// ends with its summary and both reports, the check it ended failed as
// interrupted, and the status 128 + the signal.
TEST(ValidateInChildren, ASignalToTheValidatorEndsTheChildsGroupWithTheSummary) {
  struct Row {
    const char* module;
    int signal;
    const char* where;  // what the child was doing
    const char* check;  // the check it ended
    std::size_t group;  // the processes of its group once it runs
  };
  const Row rows[] = {
      // The check's child, with the helper it started as it began to hang.
      {"hangs_with_helper", SIGTERM, " in hostile values: \"Hangs\" with Value = nan, evaluating the ",
       "hostile values: \"Hangs\"", 2},
      {"hangs_with_helper", SIGINT, " in hostile values: \"Hangs\" with Value = nan, evaluating the ",
       "hostile values: \"Hangs\"", 2},
      // The module hangs while it loads: the listing never ends.
      {"hangs_on_load", SIGTERM, "\n", "list: the checks of the module's nodes are listed", 1},
  };
  for (const Row& row : rows) {
    const int signal = row.signal;
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(std::string(row.module) + " " + name);
    const std::string stem = TempPath("validate_signal");
    const std::string report = stem + ".json", junit = stem + ".xml", out = stem + ".out", errors = stem + ".err";
    for (const std::string& file : {report, junit, out, errors}) std::remove(file.c_str());
    const std::string plugin = Broken(row.module);
    std::vector<std::string> arguments = {VN_NODEHOST_PATH, "--plugin", plugin, "validate", "--only", "hostile:Hangs",
                                          "--timeout", "0", "--report", report, "--junit", junit};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t validator = -1;
    ASSERT_EQ(posix_spawn(&validator, VN_NODEHOST_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The child to end runs once a child of the validator leads a group of the
    // row's size.
    pid_t group = 0;
    for (int i = 0; i < 600 && group == 0; ++i) {
      for (const pid_t child : LiveMembers(0, validator))
        if (LiveMembers(child).size() >= row.group) group = child;
      if (group == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(group, 0) << "no child of the validator with a group of " << row.group << " appeared";
    kill(validator, signal);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 300 && done == 0; ++i) {
      done = waitpid(validator, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0) {
      kill(validator, SIGKILL);
      waitpid(validator, &status, 0);
      ADD_FAILURE() << "the validator did not end within 30 seconds of " << name;
    }
    ASSERT_NE(group, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << FileBytes(errors);
    // The helper may take a moment to be gone once killed.
    std::vector<pid_t> left = LiveMembers(group);
    for (int i = 0; i < 50 && !left.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      left = LiveMembers(group);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the child's group remain";
    for (const pid_t pid : left) kill(pid, SIGKILL);

    const std::string text = FileBytes(out);
    EXPECT_NE(text.find("           interrupted: by " + name + " to the validator" + row.where), std::string::npos) << text;
    EXPECT_NE(text.find("[ FAILED ] " + std::string(row.check) + " (interrupted)\nINTERRUPTED by " + name +
                        ": 0 of 1 checks that ran passed, 1 failed, 0 not run\n"),
              std::string::npos)
        << text;
    const nlohmann::json written = nlohmann::json::parse(FileBytes(report));
    EXPECT_EQ(written["interrupted"], name);
    EXPECT_EQ(written["passed"], false);
    EXPECT_EQ(written["checks"].back()["ending"], "interrupted");
    const std::string xml = FileBytes(junit);
    EXPECT_NE(xml.find("<error message=\"interrupted\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<property name=\"interrupted\" value=\"" + name + "\"/>"), std::string::npos);
    for (const std::string& file : {report, junit, out, errors}) std::remove(file.c_str());
  }
}
#endif

// A listing that times out (a module that hangs while it loads) fails the run as
// the check `list`, also where --only names a check of a node, which is then
// not known.
TEST(ValidateInChildren, AListingThatTimesOutFailsTheRunWhateverOnlyNames) {
  const ChildRun run = ValidateInChildren(Broken("hangs_on_load"), {"hostile:Hangs"}, {}, 2.0);
  EXPECT_EQ(run.status, 1) << run.report;
  EXPECT_EQ(Ids(run.json), std::vector<std::string>{"list"});
  EXPECT_NE(run.report.find("           ended early: timed out"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("[ FAILED ] list: the checks of the module's nodes are listed (ended early)\nFAILED: "),
            std::string::npos)
      << run.report;
}

TEST(ValidateInChildren, CountsEveryFailureAndFailsARunWithoutChecks) {
  const ChildRun children = ValidateInChildren(Broken("stateful"), {"hostile:Scale"}, {}, 60.0, 2);
  const Outcome inProcess = Validate(Broken("stateful").c_str(), 2);
  const nlohmann::json* check = CheckOf(children, "hostile:Scale");
  ASSERT_NE(check, nullptr);
  EXPECT_GT((*check)["failures"].get<int>(), 5);
  EXPECT_NE(inProcess.report.find("... and " + std::to_string((*check)["failures"].get<int>() - 5) +
                                  " more\n[ FAILED ] hostile values: \"Scale\""),
            std::string::npos)
      << inProcess.report;

  const ChildRun none = ValidateInChildren(VN_PLUGIN_PATH, {"threads"}, {"threads"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.json["passed"], false);
  EXPECT_NE(none.report.find("FAILED: no check ran\n"), std::string::npos) << none.report;
}

// Report files that would replace the module, each other, or that cannot be
// written are refused before any check runs, as a usage error (status 2).
TEST(Validate, RefusesReportFilesBeforeTheRun) {
  const std::string module = TempPath("validate_module_copy" VN_MODULE_SUFFIX);
  {
    std::ofstream copy(module, std::ios::binary);
    copy << FileBytes(VN_PLUGIN_PATH);
  }
  struct Row {
    std::string report, junit;
    const char* why;
  };
  const std::string json = TempPath("validate_refused.json");
  const Row rows[] = {
      {{}, module, " is the plug-in module; the report would replace it"},
      {json, json, "--report and --junit name the same file"},
      {"/nonexistent/r.json", {}, "cannot write \"/nonexistent/r.json\": No such file or directory"},
  };
  for (const Row& row : rows) {
    nodehost::ValidateOptions options;
    options.plugin = module;
    options.program = VN_NODEHOST_PATH;
    options.report = row.report;
    options.junit = row.junit;
    std::ostringstream out, err;
    try {
      nodehost::RunValidate(options, out, err);
      ADD_FAILURE() << "not refused: " << row.why;
    } catch (const nodehost::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(row.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(out.str(), "") << "a check ran";
  }
  EXPECT_EQ(FileBytes(module), FileBytes(VN_PLUGIN_PATH));
  std::remove(module.c_str());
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

TEST(Validate, ShowsAModulesControlCharactersEscaped) {
  const Outcome run = Validate(Broken("control_about").c_str(), 1);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_NE(run.report.find("           \\x1B[31mRed\\x07 module v1.0.0"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find('\x1b'), std::string::npos);
}

// A module states its promises in a rules file; the validator knows none of its
// own. A rule it cannot read is refused with its line, before any check runs.
TEST(Validate, HoldsAModuleToTheRulesItShips) {
  const std::string rules = TempPath("validate_rules.rules");
  const auto write = [&](const char* text) { std::ofstream(rules, std::ios::binary) << text; };
  const auto run = [&](const std::string& plugin) {
    nodehost::ValidateOptions options;
    options.plugin = plugin;
    options.strictness = 1;
    options.inProcess = true;
    options.rules = rules;
    std::ostringstream out;
    const int status = nodehost::RunValidate(options, out);
    return Outcome{status, out.str()};
  };
  // Real Power's double is not finite for every input, nor in [0, 1].
  write("# comment\n\nReal Power | double | finite\nReal Power | Vec3d | range 0 1\n");
  const Outcome power = run(VN_PLUGIN_PATH);
  EXPECT_EQ(power.status, 1);
  EXPECT_NE(power.report.find("[ FAILED ] promise: \"Real Power\", double finite; Vec3d in [0, 1], in every "),
            std::string::npos)
      << power.report;
  EXPECT_NE(power.report.find(" is not finite; "), std::string::npos);
  EXPECT_NE(power.report.find(" leaves [0, 1]; "), std::string::npos);
  EXPECT_EQ(Count(power.report, "[ RUN    ] promise: "), 1);
  const struct {
    const char* text;
    const char* why;
  } bad[] = {
      {"Real Power | double\n", "line 1: a rule is NODE | OUTPUT | RULE"},
      {"\nReal Power | Double | finite\n", "line 2: no output type is named \"Double\""},
      {"Real Power | double | below 3\n", "line 1: no rule \"below 3\""},
      {"Real Power | double | unit length or\n", "line 1: no rule "},
  };
  for (const auto& row : bad) {
    write(row.text);
    try {
      run(VN_PLUGIN_PATH);
      ADD_FAILURE() << "not refused: " << row.text;
    } catch (const nodehost::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(row.why), std::string::npos) << e.what();
    }
  }
  std::remove(rules.c_str());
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
