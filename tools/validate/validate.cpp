#include "validate/validate.h"

#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "check_table.h"
#include "hostkit/errors.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"
#include "standin/core.h"
#include "validate/child_process.h"
#include "validate/validate_crash.h"
#include "validate/validate_report.h"
#include "validator.h"

namespace nodehost {

namespace {

using namespace validate;

// The smoothing area at which the planet object samples the ground.
constexpr double kObjectArea = 1.0;

void Header(const ValidateOptions& options, std::ostream& out) {
  out << "Validating " << options.plugin << ": strictness " << options.strictness << ", seed " << options.seed << ", "
      << options.threads << (options.threads == 1 ? " thread" : " threads")
      << (options.inProcess ? ", in this process" : ", each check in a process of its own") << "\n";
}

int Finish(const ValidateOptions& options, Report& report) {
  const int status = report.Summary();
  if (!options.report.empty()) WriteJsonReport(options.report, options, report.Records());
  if (!options.junit.empty()) WriteJunitReport(options.junit, report.Records());
  return status;
}

int InProcess(const ValidateOptions& options, std::ostream& out) {
  const NoisePlanet planet(options.planet);
  PlanetField field(planet, kObjectArea);
  const standin::PlanetScope scope(&planet, &field);
  Report report(out, options.childLines);
  Validator validator(options, report);
  validator.Setup();
  const std::vector<std::string> plan = Plan(&validator.module.types);
  const std::vector<std::string> chosen = Select(plan, options);
  if (options.list) {
    for (const std::string& id : plan) out << id << "\n";
    return 0;
  }
  if (!options.childLines) Header(options, out);
  RunChecks(validator, chosen);
  return options.childLines ? 0 : Finish(options, report);
}

// The arguments of a child that runs in-process what `options` ask.
std::vector<std::string> ChildArguments(const ValidateOptions& options) {
  return {"--plugin",      options.plugin,     "--seed",       std::to_string(options.seed),
          "--radius",      NumberText(options.planet.radius), "--sea-level", NumberText(options.planet.seaLevel),
          "validate",      "--strictness",     std::to_string(options.strictness),
          "--threads",     std::to_string(options.threads), "--in-process"};
}

// The crash note the child left on standard error, if any.
std::string CrashNote(const std::string& err) {
  static constexpr std::string_view kMark = "validate: crashed in ";
  const std::size_t at = err.rfind(kMark);
  if (at == std::string::npos) return {};
  const std::size_t from = at + kMark.size();
  std::string note = err.substr(from, err.find('\n', from) - from);
  if (!note.empty() && note.back() == '\r') note.pop_back();
  return note;
}

// The last line nodehost wrote as an error, or else the last line.
std::string LastError(std::string err) {
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
  const std::size_t error = err.rfind("nodehost: ");
  std::string line = err.substr(error != std::string::npos ? error : err.rfind('\n') + 1);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

ChildResult Start(const ValidateOptions& options, std::vector<std::string> arguments, std::ostream& err) {
  ChildResult child = RunChild(options.program, arguments, options.timeout);
  if (!child.started) throw Failure(child.startError);
  err << child.err;
  err.flush();
  return child;
}

std::string Seconds(double seconds) {
  std::ostringstream text;
  text << seconds << (seconds == 1.0 ? " second" : " seconds");
  return text.str();
}

int InChildren(const ValidateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.program.empty()) throw Failure("validate: no program to run the checks in");
  // The checks of the nodes are known once the module is loaded: a child lists
  // them. Where it fails, the checks of the module alone run, and report why.
  std::vector<std::string> arguments = ChildArguments(options);
  arguments.push_back("--list");
  const ChildResult listed = Start(options, arguments, err);
  std::vector<std::string> plan;
  const bool listOk = !listed.crashed && !listed.timedOut && listed.code == 0;
  if (listOk) {
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
      // Standard output on Windows ends its lines with CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) plan.push_back(line);
    }
  } else {
    plan = Plan(nullptr);
  }
  const std::vector<std::string> chosen = Select(plan, options);
  if (options.list) {
    for (const std::string& id : plan) out << id << "\n";
    if (listOk) return 0;
    err << "nodehost: the checks of the nodes are not known: listing them ended with " << DescribeEnd(listed) << "\n";
    return 1;
  }
  Header(options, out);
  Report report(out, false);
  for (const std::string& id : chosen) {
    arguments = ChildArguments(options);
    arguments.insert(arguments.end(), {"--only", id, "--child-lines"});
    const ChildResult child = Start(options, arguments, err);
    std::ostringstream ignored;
    Report events(ignored, false);
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) ReadEvent(line, events);
    std::vector<CheckRecord>& records = events.Records();
    const bool open = events.Open() || records.empty();
    if (records.empty()) {
      CheckRecord record;
      record.id = record.name = id;
      records.push_back(std::move(record));
    }
    CheckRecord& last = records.back();
    const std::string note = CrashNote(child.err);
    const std::string in = note.empty() ? "" : " in " + note;
    if (child.timedOut) {
      last.ending = "timed out";
      last.end = "after " + Seconds(options.timeout) + in;
    } else if (child.crashed || (open && !note.empty())) {
      // Under a sanitizer a crash is a report and an exit status, with the note.
      last.ending = "crashed";
      last.end = DescribeEnd(child) + in;
    } else if (open) {
      // The child gave up on the check, and said why on standard error.
      last.ending = "ended early";
      last.end = DescribeEnd(child) + (child.err.empty() ? "" : ": " + LastError(child.err));
    } else if (child.code != 0) {
      // Such as a sanitizer that reports at exit what it found.
      last.ending = "ended badly";
      last.end = DescribeEnd(child) + " once the check was done";
    }
    if (!last.ending.empty()) last.seconds = child.seconds;
    bool exportsFailed = false;
    for (CheckRecord& record : records) {
      exportsFailed = exportsFailed || (record.id == "exports" && !record.Passed());
      report.Add(std::move(record));
    }
    if (exportsFailed) break;
  }
  return Finish(options, report);
}

}  // namespace

int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.strictness < 1 || options.strictness > kMaxStrictness)
    throw UsageError("--strictness must lie between 1 and " + std::to_string(kMaxStrictness));
  if (options.threads < 1 || options.threads > kMaxValidateThreads)
    throw UsageError("--threads must lie between 1 and " + std::to_string(kMaxValidateThreads));
  if (!(options.timeout >= 0.0 && options.timeout <= kMaxCheckTimeout))
    throw UsageError("--timeout must lie between 0 and " + std::to_string(static_cast<int>(kMaxCheckTimeout)));
  InstallCrashReport();
  return options.inProcess ? InProcess(options, out) : InChildren(options, out, err);
}

int RunValidate(const ValidateOptions& options, std::ostream& out) { return RunValidate(options, out, std::cerr); }

}  // namespace nodehost
