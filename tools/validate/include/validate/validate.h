// `nodehost validate`: tests a plug-in module the way a host would like every
// plug-in tested before a user loads it. It loads the module through its five
// exports and runs checks on the registry, on the life of many nodes, on every
// output over hostile parameter values, on saved and restored state and on
// evaluation from several threads, reporting each check as passed or failed with
// the values that made it fail.
//
// Each check (one per node for the checks of a node) runs in a child process, a
// run of the same program with --only and --in-process, which reports to the
// parent in JSON lines on a channel of its own: a crash, or a check that runs past its time, fails that
// check with what it was doing, and the run goes on. In-process, should the
// plug-in crash, the last line on standard error names the check and the values.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "hostkit/planet.h"

namespace nodehost {

struct ValidateOptions {
  std::string plugin;
  // 1 to 10: more cases, instances and rounds at each step.
  int strictness = 5;
  // Seeds every random choice: the same seed repeats the same run.
  std::uint64_t seed = 1;
  // Threads that evaluate the same nodes at once in the threads check (1 to 64).
  int threads = 4;
  PlanetSettings planet;
  // Check ids, or families such as "hostile": `only` runs those alone (all
  // where empty), `skip` leaves those out. Unknown names are a UsageError.
  std::vector<std::string> only;
  std::vector<std::string> skip;
  bool list = false;  // print the ids of the checks and run none
  bool inProcess = false;
  // Seconds each check's child process may run; 0: no limit.
  double timeout = 120.0;
  // The nodehost program to run the checks in (not in-process). In the child the
  // planet's seed is the seed.
  std::string program;
  // Checks that run at once, each in a child process; 0: one per core.
  int jobs = 0;
  // Node types that hung in an earlier check: the set-up leaves them out, so
  // that no later check evaluates them again.
  std::vector<std::string> hung;
  // The module's rules file (validate/promises.h); empty: MODULE.rules beside
  // the module where there is one, else no promises.
  std::string rules;
  // Files for the JSON and the JUnit reports; empty: none.
  std::string report;
  std::string junit;
  // In-process: the descriptor (on Windows, the handle) of the channel a child
  // reports to its parent on, one JSON line per event; -1: none. The module
  // never writes its own output there, as it may on standard output.
  long long channel = -1;
};

inline constexpr int kMaxStrictness = 10;
inline constexpr int kMaxValidateThreads = 64;
inline constexpr int kMaxValidateJobs = 256;
inline constexpr double kMaxCheckTimeout = 86400.0;

// Runs the checks and writes the report to `out`; what the children write to
// standard error goes to `err`. Returns 0 when every check passed, 1 when one
// failed and 2 when no check ran, 128 + the signal where SIGINT, SIGTERM or
// SIGHUP interrupted a run in child processes. Throws UsageError, before any
// check runs, for options out of range, unknown checks, and report files that
// would replace an input or each other or cannot be written.
int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err);
int RunValidate(const ValidateOptions& options, std::ostream& out);

}  // namespace nodehost
