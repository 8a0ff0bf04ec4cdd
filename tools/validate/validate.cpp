#include "validate/validate.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "check_table.h"
#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/output_file.h"
#include "hostkit/outputs.h"
#include "hostkit/platform.h"
#include "standin/core.h"
#include "validate/child_process.h"
#include "validate/sanitizer_report.h"
#include "validate/validate_crash.h"
#include "validate/validate_report.h"
#include "validator.h"

namespace nodehost {

namespace {

using namespace validate;

// The smoothing area at which the planet object samples the ground.
constexpr double kObjectArea = 1.0;

void Header(const ValidateOptions& options, std::ostream& out) {
  out << "Validating " << Printable(options.plugin) << ": strictness " << options.strictness << ", seed "
      << options.seed << ", " << options.threads << (options.threads == 1 ? " thread" : " threads")
      << (options.inProcess ? ", in this process" : ", each check in a process of its own") << "\n";
}

// When the run started, for the JUnit report.
std::time_t runStarted = 0;

// The summary and the report files; 2 where no check ran, 128 + the signal
// where one interrupted the run (of `planned` checks).
int Finish(const ValidateOptions& options, Report& report, std::ostream& out, std::size_t planned = 0) {
  int status = 2;
  const int interrupted = Interrupted();
  const std::string interruption = interrupted != 0 ? SignalText(interrupted) : std::string();
  if (interrupted != 0) {
    int failed = 0;
    for (const CheckRecord& record : report.Records()) failed += record.Passed() ? 0 : 1;
    const std::size_t ran = report.Records().size();
    out << "INTERRUPTED by " << interruption << ": " << ran - static_cast<std::size_t>(failed) << " of " << ran
        << " checks that ran passed, " << failed << " failed, " << (planned > ran ? planned - ran : 0)
        << " not run\n";
    out.flush();
    status = 128 + interrupted;
  } else if (report.Records().empty()) {
    out << "FAILED: no check ran\n";
    out.flush();
  } else {
    status = report.Summary();
  }
  if (!options.report.empty()) WriteJsonReport(options.report, options, report.Records(), interruption);
  if (!options.junit.empty()) WriteJunitReport(options.junit, options, report.Records(), runStarted, interruption);
  return status;
}

// What an exit during an in-process check leaves: the summary with that check
// failed, and the report files.
struct ExitWords {
  const ValidateOptions* options = nullptr;
  Report* report = nullptr;
  std::ostream* out = nullptr;
};
ExitWords exitWords;

void SayExitWords() {
  Report& report = *exitWords.report;
  if (report.Open()) {
    report.Fail("the module ended the process during this check (see the last line of standard error)");
    report.End(0.0);
  }
  try {
    Finish(*exitWords.options, report, *exitWords.out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nodehost: %s\n", e.what());
  }
  exitWords.out->flush();
}

// The channel a child reports on, as a stream.
class Channel {
 public:
  explicit Channel(long long channel) {
#if defined(_WIN32)
    fd_ = _open_osfhandle(static_cast<std::intptr_t>(channel), _O_WRONLY | _O_BINARY);
#else
    fd_ = static_cast<int>(channel);
#endif
    if (fd_ < 0) throw Failure("validate: no channel " + std::to_string(channel) + " to report on");
    buffer_ = std::make_unique<WriteBuffer>(fd_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
  }
  std::ostream& Stream() { return *stream_; }

 private:
  int fd_ = -1;
  std::unique_ptr<WriteBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

int InProcess(const ValidateOptions& options, std::ostream& out) {
  const NoisePlanet planet(options.planet);
  PlanetField field(planet, kObjectArea);
  const standin::PlanetScope scope(&planet, &field);
  std::unique_ptr<Channel> channel;
  if (options.channel >= 0) channel = std::make_unique<Channel>(options.channel);
  std::ostream& to = channel != nullptr ? channel->Stream() : out;
  Report report(to, channel != nullptr);
  Validator validator(options, report);
  if (!options.rules.empty()) validator.promises = ReadPromises(options.rules);
  validator.Setup();
  const std::vector<std::string> plan = Plan(&validator.module.types, validator.promises);
  const std::vector<std::string> chosen = Select(plan, options);
  if (options.list) {
    if (channel != nullptr)
      to << nlohmann::json{{"plan", plan}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    else
      for (const std::string& id : plan) out << Printable(id) << "\n";
    return 0;
  }
  if (channel != nullptr) {
    RunChecks(validator, chosen);
    return 0;
  }
  Header(options, out);
  exitWords = {&options, &report, &out};
  SetExitWords(&SayExitWords);
  RunChecks(validator, chosen);
  SetExitWords(nullptr);
  return Finish(options, report, out);
}

// The arguments of a child that runs in-process what `options` ask.
std::vector<std::string> ChildArguments(const ValidateOptions& options) {
  std::vector<std::string> arguments = {"--plugin",      options.plugin,     "--seed",       std::to_string(options.seed),
          "--radius",      NumberText(options.planet.radius), "--sea-level", NumberText(options.planet.seaLevel),
          "validate",      "--strictness",     std::to_string(options.strictness),
          "--threads",     std::to_string(options.threads), "--in-process"};
  if (!options.rules.empty()) arguments.insert(arguments.end(), {"--rules", options.rules});
  return arguments;
}

// The note the child left on standard error where it crashed, exited or was
// stopped during a check: "exited in CHECK with VALUES, ...".
std::string EndNote(const std::string& err) {
  std::size_t at = std::string::npos;
  std::size_t from = 0;
  for (const std::string_view verb : {"crashed", "exited", "stopped"}) {
    const std::string mark = "validate: " + std::string(verb) + " in ";
    const std::size_t found = err.rfind(mark);
    if (found != std::string::npos && (at == std::string::npos || found > at)) {
      at = found;
      from = found + std::string_view("validate: ").size();
    }
  }
  if (at == std::string::npos) return {};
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

// Children write their standard error to the validator's at their end, one at
// a time.
std::mutex errMutex;

// A child that did not start for want of processes, which other children
// ending may give back.
class Busy : public Failure {
 public:
  using Failure::Failure;
};

ChildResult Start(const ValidateOptions& options, std::vector<std::string> arguments, std::ostream& err) {
  ChildResult child = RunChild(options.program, std::move(arguments), options.timeout, true);
  if (!child.started && child.startBusy) throw Busy(child.startError);
  if (!child.started) throw Failure(child.startError);
  const std::lock_guard lock(errMutex);
  err << child.err.Text();
  err.flush();
  return child;
}

std::string Seconds(double seconds) {
  std::ostringstream text;
  text << seconds << (seconds == 1.0 ? " second" : " seconds");
  return text.str();
}

// The lines of a child's channel.
std::vector<std::string> ChannelLines(const ChildResult& child) {
  std::vector<std::string> lines;
  std::istringstream in(child.channel.Text());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The plan a listing child sent, or false where it sent none.
bool ReadPlan(const ChildResult& listed, std::vector<std::string>& plan) {
  for (const std::string& line : ChannelLines(listed)) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_object() || !event.contains("plan") || !event["plan"].is_array()) continue;
    plan.clear();
    for (const auto& id : event["plan"])
      if (id.is_string()) plan.push_back(id.get<std::string>());
    return !plan.empty();
  }
  return false;
}

// " in CHECK with VALUES, evaluating the OUTPUT output" from the child's note,
// or "".
std::string Where(const std::string& note) {
  const std::size_t in = note.find(" in ");
  return in == std::string::npos ? "" : note.substr(in);
}

// How a child ended its check, where it did not end as it should.
void JudgeEnd(const ValidateOptions& options, const ChildResult& child, bool open, CheckRecord& last) {
  const std::string note = EndNote(child.err.Text());
  if (child.interrupted != 0 && open) {
    last.ending = "interrupted";
    last.end = "by " + SignalText(child.interrupted) + " to the validator" + Where(note);
  } else if (child.timedOut) {
    last.ending = "timed out";
    last.end = "after " + Seconds(options.timeout) + Where(note);
  } else if (child.crashed || (open && note.starts_with("crashed"))) {
    // Under a sanitizer a crash is a report and an exit status, with the note.
    last.ending = "crashed";
    last.end = DescribeEnd(child) + Where(note);
  } else if (open) {
    // The module ended the process, or the child gave up and said why.
    last.ending = "ended early";
    last.end = DescribeEnd(child) + (!note.empty()         ? Where(note)
                                     : child.err.Empty()   ? ""
                                                           : ": " + LastError(child.err.Text()));
  } else if (child.code != 0 && child.interrupted == 0) {
    // Such as a sanitizer that reports at exit what it found.
    last.ending = "ended badly";
    last.end = DescribeEnd(child) + " once the check was done";
  }
  // A sanitizer's report that ended the child (one that lets it go on, as
  // UndefinedBehaviorSanitizer's without halt_on_error, fails nothing).
  if (const SanitizerReport sanitizer = FindSanitizerReport(child.err.Text()); sanitizer.Found() && !last.ending.empty()) {
    last.end += "; " + sanitizer.summary;
    last.sanitizer = sanitizer.summary;
    last.sanitizerReport = sanitizer.report;
  }
  if (!last.ending.empty()) last.seconds = child.seconds;
}

// The records of one check's child, read from its channel.
std::vector<CheckRecord> RunInChild(const ValidateOptions& options, const std::string& id,
                                   const std::vector<std::string>& hung, std::ostream& err) {
  std::vector<std::string> arguments = ChildArguments(options);
  arguments.insert(arguments.end(), {"--only", id});
  for (const std::string& node : hung) arguments.insert(arguments.end(), {"--hung", node});
  const ChildResult child = Start(options, arguments, err);
  std::ostringstream ignored;
  Report events(ignored, false);
  for (const std::string& line : ChannelLines(child)) ReadEvent(line, events);
  std::vector<CheckRecord> records = std::move(events.Records());
  const bool open = events.Open() || records.empty();
  if (records.empty()) {
    CheckRecord record;
    record.id = record.name = id;
    records.push_back(std::move(record));
  }
  CheckRecord& last = records.back();
  JudgeEnd(options, child, open, last);
  last.output = child.out.Text();
  last.outputBytes = child.out.Total();
  last.errors = child.err.Text();
  return records;
}

// The checks of a run in child processes, --jobs at once. The exports check
// runs first and alone: nothing else is run once it failed. Then the checks of
// the module, each on its own, and the checks of each node in turn, one lane
// per node, so that a node that hung in one check is not evaluated by the next
// (which fails as skipped); the last checks (threads) run once all those are
// done, leaving out the nodes that hung. The records go to `report` in plan
// order as they come in.
class ParallelRun {
 public:
  ParallelRun(const ValidateOptions& options, const std::vector<std::string>& ids, std::ostream& err)
      : options_(options), ids_(ids), err_(err), slots_(ids.size()) {}

  void Run(Report& report) {
    std::vector<std::vector<std::size_t>> lanes, last;
    std::map<std::string, std::size_t> laneOfNode;
    bool gate = false;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      const CheckPlace place = PlaceOf(ids_[i]);
      if (place.gate && i == 0) {
        gate = true;
      } else if (place.when == When::Last) {
        last.push_back({i});
      } else if (place.node.empty()) {
        lanes.push_back({i});
      } else {
        const auto [at, added] = laneOfNode.emplace(place.node, lanes.size());
        if (added) lanes.emplace_back();
        lanes[at->second].push_back(i);
      }
    }
    std::size_t next = 0;
    const auto deliver = [&] { next = Deliver(report, next); };
    if (gate) {
      RunLane({0}, 0, false);
      deliver();
      if (report.Records().empty() || !report.Records().back().Passed()) return;
    }
    RunLanes(lanes, deliver);
    RunLanes(last, deliver);
  }

 private:
  struct Slot {
    std::vector<CheckRecord> records;
    std::exception_ptr error;
    bool done = false;
  };

  // The ids and the records of every slot before `from` that is done, added in
  // order; gives the first slot not yet added.
  std::size_t Deliver(Report& report, std::size_t from) {
    for (; from < slots_.size() && Done(from); ++from) {
      if (slots_[from].error) std::rethrow_exception(slots_[from].error);
      for (CheckRecord& record : slots_[from].records) report.Add(std::move(record));
    }
    return from;
  }

  bool Done(std::size_t slot) {
    const std::lock_guard lock(mutex_);
    return slots_[slot].done;
  }

  // Runs the lane from its check `from`; gives the lane's size, or where a
  // child could not start for want of processes (`busy`: it may, later).
  std::size_t RunLane(const std::vector<std::size_t>& lane, std::size_t from = 0, bool busy = true) {
    for (std::size_t k = from; k < lane.size(); ++k) {
      const std::size_t i = lane[k];
      Slot& slot = slots_[i];
      const std::string node = PlaceOf(ids_[i]).node;
      if (Interrupted() != 0) {
        // Not run: the run was interrupted.
        const std::lock_guard lock(mutex_);
        slot.done = true;
        continue;
      }
      std::vector<std::string> hung;
      std::string hungIn;
      {
        const std::lock_guard lock(mutex_);
        hung = hung_;
        if (const auto found = hungIn_.find(node); found != hungIn_.end()) hungIn = found->second;
      }
      if (!hungIn.empty()) {
        CheckRecord skipped;
        skipped.id = skipped.name = ids_[i];
        skipped.failures = 1;
        skipped.details.push_back("skipped: " + Quoted(node) + " hung in " + hungIn);
        slot.records.push_back(std::move(skipped));
      } else {
        try {
          slot.records = RunInChild(options_, ids_[i], hung, err_);
        } catch (const Busy&) {
          if (busy) return k;
          slot.error = std::current_exception();
        } catch (...) {
          slot.error = std::current_exception();
        }
        if (!node.empty() && !slot.records.empty() && slot.records.back().ending == "timed out") {
          const std::lock_guard lock(mutex_);
          hung_.push_back(node);
          hungIn_.emplace(node, ids_[i]);
        }
      }
      const std::lock_guard lock(mutex_);
      slot.done = true;
    }
    return lane.size();
  }

  // Runs the lanes on up to --jobs threads at once, this one among them, which
  // calls `deliver` after each lane it ran and once all are done.
  template <class Deliver>
  void RunLanes(const std::vector<std::vector<std::size_t>>& lanes, const Deliver& deliver) {
    std::atomic<std::size_t> taken{0};
    // Lanes given back, with where to go on, by a thread whose child could not
    // start for want of processes: that thread ends, leaving its share of them
    // to the children, and this thread runs what it gave back, waiting while
    // other threads still run.
    std::mutex backMutex;
    std::vector<std::pair<std::size_t, std::size_t>> back;
    std::atomic<int> running{0};
    const auto giveBack = [&](std::size_t lane, std::size_t stop) {
      const std::lock_guard lock(backMutex);
      back.emplace_back(lane, stop);
    };
    const auto worker = [&] {
      for (std::size_t lane = taken++; lane < lanes.size(); lane = taken++) {
        if (const std::size_t stop = RunLane(lanes[lane]); stop < lanes[lane].size()) {
          giveBack(lane, stop);
          break;
        }
      }
      --running;
    };
    const auto main = [&] {
      for (;;) {
        std::pair<std::size_t, std::size_t> next{lanes.size(), 0};
        {
          const std::lock_guard lock(backMutex);
          if (!back.empty()) {
            next = back.back();
            back.pop_back();
          }
        }
        if (next.first == lanes.size()) next.first = taken++;
        if (next.first >= lanes.size()) {
          // Nothing left to take: wait for what the other threads may give back.
          const bool idle = running.load() == 0;
          {
            const std::lock_guard lock(backMutex);
            if (idle && back.empty()) break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          deliver();
          continue;
        }
        const std::size_t stop = RunLane(lanes[next.first], next.second, running.load() > 0);
        if (stop < lanes[next.first].size()) {
          giveBack(next.first, stop);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        deliver();
      }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs = std::min<std::size_t>(lanes.size(), options_.jobs > 0 ? options_.jobs : cores);
    std::vector<std::thread> pool;
    for (std::size_t j = 1; j < jobs; ++j) {
      try {
        ++running;
        pool.emplace_back(worker);
      } catch (const std::system_error&) {
        --running;
        break;  // the threads started share the work
      }
    }
    // What the delivery throws (a child that could not start) waits for the
    // other threads.
    std::exception_ptr error;
    try {
      main();
    } catch (...) {
      error = std::current_exception();
      taken = lanes.size();
    }
    for (std::thread& thread : pool) thread.join();
    if (error) std::rethrow_exception(error);
    deliver();
  }

  const ValidateOptions& options_;
  const std::vector<std::string>& ids_;
  std::ostream& err_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::vector<std::string> hung_;
  std::map<std::string, std::string> hungIn_;
};

void RunInParallel(const ValidateOptions& options, const std::vector<std::string>& ids, Report& report,
                   std::ostream& err) {
  ParallelRun(options, ids, err).Run(report);
}

int InChildren(const ValidateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.program.empty()) throw Failure("validate: no program to run the checks in");
  EndChildrenOnInterrupt();
  // The checks of the nodes are known once the module is loaded: a child lists
  // them. Where it fails, the checks of the module alone run, and the listing
  // fails the run; where it sent its plan whole and only a sanitizer's report
  // at its exit (a leak in loading the module) ended it badly, the plan runs
  // and the listing fails with the report.
  std::vector<std::string> arguments = ChildArguments(options);
  arguments.push_back("--list");
  const ChildResult listed = Start(options, arguments, err);
  const SanitizerReport sanitizer = FindSanitizerReport(listed.err.Text());
  std::vector<std::string> plan;
  const bool planned = !listed.crashed && !listed.timedOut && listed.interrupted == 0 &&
                       (listed.code == 0 || sanitizer.Found()) && ReadPlan(listed, plan);
  const bool listOk = planned && listed.code == 0;
  if (!planned) plan = Plan(nullptr, {});
  CheckRecord listing;
  listing.id = "list";
  listing.name = "list: the checks of the module's nodes are listed";
  listing.ending = listed.interrupted != 0 ? "interrupted" : planned ? "ended badly" : "ended early";
  const std::string note = EndNote(listed.err.Text());
  listing.end = listed.interrupted != 0 ? "by " + SignalText(listed.interrupted) + " to the validator"
                : planned               ? DescribeEnd(listed) + " once the checks were listed"
                                        : DescribeEnd(listed) + (!note.empty()        ? Where(note)
                                                                 : listed.err.Empty() ? ", listing no check"
                                                                                      : ": " + LastError(listed.err.Text()));
  if (sanitizer.Found() && !listOk) {
    listing.end += "; " + sanitizer.summary;
    listing.sanitizer = sanitizer.summary;
    listing.sanitizerReport = sanitizer.report;
  }
  listing.output = listed.out.Text();
  listing.outputBytes = listed.out.Total();
  if (options.list) {
    for (const std::string& id : plan) out << Printable(id) << "\n";
    if (listOk) return 0;
    err << "nodehost: the checks of the nodes are not known: listing them " << Printable(listing.end) << "\n";
    return 1;
  }
  // Interrupted while listing, the run has nothing to choose from: the listing
  // alone is reported. Without the listing, the options may name checks of
  // nodes that are not known.
  const std::vector<std::string> chosen =
      listed.interrupted != 0 ? std::vector<std::string>() : Select(plan, options, planned);
  Header(options, out);
  Report report(out, false);
  if (!listOk) report.Add(std::move(listing));
  RunInParallel(options, chosen, report, err);
  return Finish(options, report, out, chosen.size() + (listOk ? 0 : 1));
}

// Report files that would replace an input or each other are refused, and a
// report file that cannot be written fails, both before any check runs.
void CheckReportPaths(const ValidateOptions& options) {
  namespace fs = std::filesystem;
  const auto same = [](const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::equivalent(PathFromUtf8(a), PathFromUtf8(b), error)) return true;
    // Files that do not exist yet are the same where their names are.
    const fs::path pa = fs::absolute(PathFromUtf8(a), error).lexically_normal();
    const fs::path pb = fs::absolute(PathFromUtf8(b), error).lexically_normal();
    return !error && pa == pb;
  };
  const std::pair<const char*, const std::string*> outputs[] = {{"--report", &options.report},
                                                                {"--junit", &options.junit}};
  const std::pair<const char*, const std::string*> inputs[] = {{"the plug-in module", &options.plugin},
                                                               {"the program that runs the checks", &options.program},
                                                               {"the rules file", &options.rules}};
  for (const auto& [option, path] : outputs) {
    if (path->empty()) continue;
    for (const auto& [what, input] : inputs)
      if (!input->empty() && same(*path, *input))
        throw UsageError(std::string(option) + " " + QuotedPath(*path) + " is " + what + "; the report would replace it");
  }
  if (!options.report.empty() && !options.junit.empty() && same(options.report, options.junit))
    throw UsageError("--report and --junit name the same file, " + QuotedPath(options.report) + "; name two");
  for (const auto& [option, path] : outputs) {
    if (path->empty()) continue;
    // Opened to append, so that nothing of a file there is lost before the run
    // writes it; a file made here is removed again.
    std::error_code error;
    const bool existed = fs::exists(PathFromUtf8(*path), error);
    errno = 0;
    if (!std::ofstream(PathFromUtf8(*path), std::ios::binary | std::ios::app))
      throw UsageError(std::string(option) + ": cannot write " + QuotedPath(*path) + ": " + SystemReason(errno));
    if (!existed) fs::remove(PathFromUtf8(*path), error);
  }
}

}  // namespace

int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.strictness < 1 || options.strictness > kMaxStrictness)
    throw UsageError("--strictness must lie between 1 and " + std::to_string(kMaxStrictness));
  if (options.threads < 1 || options.threads > kMaxValidateThreads)
    throw UsageError("--threads must lie between 1 and " + std::to_string(kMaxValidateThreads));
  if (!(options.timeout >= 0.0 && options.timeout <= kMaxCheckTimeout))
    throw UsageError("--timeout must lie between 0 and " + std::to_string(static_cast<int>(kMaxCheckTimeout)));
  ValidateOptions resolved = options;
  if (resolved.rules.empty()) resolved.rules = RulesBeside(options.plugin);
  // A rules file that cannot be read is refused before any check runs.
  if (!resolved.rules.empty()) ReadPromises(resolved.rules);
  if (!options.list && options.channel < 0) CheckReportPaths(resolved);
  runStarted = std::time(nullptr);
  InstallCrashReport();
  return options.inProcess ? InProcess(resolved, out) : InChildren(resolved, out, err);
}

int RunValidate(const ValidateOptions& options, std::ostream& out) { return RunValidate(options, out, std::cerr); }

}  // namespace nodehost
