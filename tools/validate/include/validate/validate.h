// `nodehost validate`: tests a plug-in module the way a host would like every
// plug-in tested before a user loads it. It loads the module through its five
// exports and runs checks on the registry, on the life of many nodes, on every
// output over hostile parameter values, on saved and restored state and on
// evaluation from several threads, reporting each check as passed or failed with
// the values that made it fail.
//
// The checks run in this process. Should the plug-in crash, the last line on
// standard error names the check and the values it was evaluating.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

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
};

inline constexpr int kMaxStrictness = 10;
inline constexpr int kMaxValidateThreads = 64;

// Runs every check and writes the report to `out`. Returns 0 when every check
// passed and 1 when one failed. Throws UsageError for options out of range.
int RunValidate(const ValidateOptions& options, std::ostream& out);

}  // namespace nodehost
