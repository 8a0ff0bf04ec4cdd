// The validator's record of each check and its three forms: the text report as
// checks run (or, in a child process, one JSON line per event for the parent to
// read back), a JSON file and a JUnit XML file.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

#include "validate/validate.h"

namespace nodehost::validate {

struct CheckRecord {
  std::string id;
  std::string name;
  int failures = 0;  // every failure found; `details` holds those shown
  std::vector<std::string> details;
  std::vector<std::string> notes;  // what the check tells besides failures
  // Empty where the check ran to its end; otherwise "crashed", "timed out",
  // "ended early", "ended badly" or "interrupted", with what the child process
  // left in `end`.
  std::string ending;
  std::string end;
  // What the module wrote to standard output and error while the check ran in
  // a child process, bounded, and how many bytes that was in all.
  std::string output;
  std::size_t outputBytes = 0;
  std::string errors;
  // The report of a sanitizer that ended the check's process: its SUMMARY line,
  // also at the end of `end`, and the report, bounded; empty where none did.
  std::string sanitizer;
  std::string sanitizerReport;
  // The exports check: the module's VersionString.
  std::string version;
  double seconds = 0.0;
  bool Passed() const { return failures == 0 && ending.empty(); }
};

// Failures shown per check; the rest are counted.
inline constexpr int kShownFailures = 5;

class Report {
 public:
  // `lines`: one JSON line per event instead of text, for a parent process.
  Report(std::ostream& out, bool lines) : out_(out), lines_(lines) {}

  void Begin(const std::string& id, const std::string& name);
  void Note(const std::string& text);
  // The module's VersionString, for the reports (not shown in the text).
  void Version(const std::string& text);
  void Fail(const std::string& text);
  // Failures counted but not shown.
  void Count(int more);
  void End(double seconds);
  // A whole record at once: a check that ran in a child process.
  void Add(CheckRecord record);
  // PASSED or FAILED with the counts (text only); the exit status.
  int Summary();

  bool Open() const { return open_; }
  std::vector<CheckRecord>& Records() { return records_; }

 private:
  // The text that closes a check: the failures not shown, and OK or FAILED
  // with the count of failures or how the check ended.
  void Verdict(const CheckRecord& record);

  std::ostream& out_;
  const bool lines_;
  bool open_ = false;
  std::vector<CheckRecord> records_;
};

// Reads one line a child wrote through a Report with `lines` into `report`.
// False where the line is no such event.
bool ReadEvent(const std::string& line, Report& report);

// A module's text made safe for a terminal: control characters as \xNN.
std::string Printable(const std::string& text);

// The JSON file: the run's options, every check with its failures and time, and
// the counts. The JUnit file: one test case per check. Throw Failure
// where a file cannot be written. `interrupted`: the signal that interrupted
// the run ("SIGTERM"), which fails it; empty: none.
void WriteJsonReport(const std::string& path, const ValidateOptions& options, const std::vector<CheckRecord>& records,
                     const std::string& interrupted = {});
// The JUnit file has one suite, named after the module, with the run's
// properties, its start and the host's name; a crash, a timeout or an
// interruption is an error,
// other failures are failures, and what the module wrote goes to system-out and
// system-err.
void WriteJunitReport(const std::string& path, const ValidateOptions& options, const std::vector<CheckRecord>& records,
                      std::time_t started, const std::string& interrupted = {});

}  // namespace nodehost::validate
