/*
 * Reports a validation run while it goes on, as readable text or as one JSON object per line, and
 * afterwards as a JSON or a JUnit file. Begin puts a new record at the back of records_, and Note,
 * Version, Fail, Count and End work on that last record, so a Begin has to come first. ReadEvent
 * reads the JSON lines back and replays them on a Report, while Add takes a finished record whole.
 * Summary and both file writers judge a check by CheckRecord::Passed, so their counts agree.
 */
#include "validate/validate_report.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <ostream>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <unistd.h>
#endif

#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/numbers.h"

namespace nodehost::validate {

namespace {

using nlohmann::json;

// An indent of -1 keeps the object on one line and JSON escapes newlines inside texts, so one
// event is one line whatever it holds. std::endl flushes, so the events before a crash have
// already left the process.
void Line(std::ostream& out, const json& event) {
  // Replaces what is not UTF-8, as a module's texts may be anything.
  out << event.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

// The sum of the checks' own times, which is more than the elapsed time where checks overlap.
double Total(const std::vector<CheckRecord>& records) {
  double seconds = 0.0;
  for (const CheckRecord& record : records) seconds += record.seconds;
  return seconds;
}

int FailedCount(const std::vector<CheckRecord>& records) {
  int failed = 0;
  for (const CheckRecord& record : records) failed += record.Passed() ? 0 : 1;
  return failed;
}

// errno is cleared first so that the message cannot give the reason of some earlier call. Binary
// mode keeps Windows from turning each newline into two characters; a file already there is
// overwritten.
std::ofstream OpenForWriting(const std::string& path) {
  errno = 0;
  std::ofstream file(path, std::ios::binary);
  if (!file) throw Failure("cannot write " + path + ": " + SystemReason(errno));
  return file;
}

// The writers do not test the stream after each output. A failed write leaves the stream's error
// state set and close() flushes what is still buffered, so the test here catches both; leaving it
// to the destructor would lose the error silently.
void Close(std::ofstream& file, const std::string& path) {
  errno = 0;
  file.close();
  if (!file) throw Failure("cannot write " + path + ": " + SystemReason(errno));
}

// Serves attribute values and element text alike, so quotes are escaped as well. Bytes from 0x80
// up pass unchanged, which keeps UTF-8 sequences whole.
std::string Xml(const std::string& text) {
  std::string escaped;
  // Unsigned, as a plain char may be negative from 0x80 up and would then count as a control
  // character below.
  for (unsigned char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      // A parser turns a raw newline in an attribute into a space; the character reference
      // survives.
      case '\n': escaped += "&#10;"; break;
      default:
        // XML 1.0 allows no other control characters.
        if (c < 0x20 && c != '\t') escaped += '?';
        else escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

// Three decimals, with a point whatever locale a module set.
std::string Seconds(double seconds) {
  char text[400];  // the largest double has 309 digits
  // A sign, 309 digits, the point and three decimals are 314 characters at most, so the call
  // cannot run out of room. It writes no terminating zero, hence the string made from two
  // pointers. 1.5 gives 1.500.
  const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
  return {text, end};
}

}  // namespace

void Report::Begin(const std::string& id, const std::string& name) {
  CheckRecord record;
  record.id = id;
  record.name = name;
  // This may move the records in memory, so a reference to an earlier element does not outlive a
  // Begin.
  records_.push_back(std::move(record));
  open_ = true;
  // ReadEvent accepts this event only with both keys present as strings.
  if (lines_) Line(out_, {{"begin", id}, {"name", name}});
  else out_ << "[ RUN    ] " << Printable(name) << std::endl;
}

void Report::Note(const std::string& text) {
  records_.back().notes.push_back(text);
  if (lines_) Line(out_, {{"note", text}});
  else out_ << "           " << Printable(text) << std::endl;
}

// Text mode prints nothing here; the version is kept in the record, where the JUnit writer picks
// it up for the check with the id "exports".
void Report::Version(const std::string& text) {
  records_.back().version = text;
  if (lines_) Line(out_, {{"version", text}});
}

void Report::Fail(const std::string& text) {
  CheckRecord& record = records_.back();
  // The count goes up before the limit is tested: failures holds the true total, while details and
  // the output stop at kShownFailures. End and Verdict account for the rest.
  if (++record.failures > kShownFailures) return;
  record.details.push_back(text);
  if (lines_) Line(out_, {{"fail", text}});
  else out_ << "           " << Printable(text) << std::endl;
}

// Adds failures that have no text. Zero and negative numbers are ignored, so a count can never
// take back failures already recorded.
void Report::Count(int more) {
  if (more <= 0) return;
  records_.back().failures += more;
  if (lines_) Line(out_, {{"count", more}});
}

void Report::End(double seconds) {
  CheckRecord& record = records_.back();
  record.seconds = seconds;
  open_ = false;
  if (lines_) {
    // Every failure counted, those not shown too.
    Line(out_, {{"end", record.id}, {"seconds", seconds}, {"failures", record.failures}});
    // No verdict among the JSON lines: it is left to the Report on which ReadEvent replays this
    // event.
    return;
  }
  Verdict(record);
}

// Prints what Begin, Note, Fail and End would have printed along the way, as text whatever lines_
// says. Nothing is flushed until Verdict does it at the end.
void Report::Add(CheckRecord record) {
  out_ << "[ RUN    ] " << Printable(record.name) << "\n";
  for (const std::string& note : record.notes) out_ << "           " << Printable(note) << "\n";
  for (const std::string& detail : record.details) out_ << "           " << Printable(detail) << "\n";
  if (record.outputBytes > 0)
    out_ << "           the module wrote " << record.outputBytes << " bytes to standard output (in the reports)\n";
  Verdict(record);
  // Has to stay last, as the move empties the record that the lines above print.
  records_.push_back(std::move(record));
}

void Report::Verdict(const CheckRecord& record) {
  // If the limit were 10 and 13 failures were counted, this would say "... and 3 more".
  if (record.failures > kShownFailures) out_ << "           ... and " << record.failures - kShownFailures << " more\n";
  // An ending is looked at before the failures, so a check that was cut short is shown as failed
  // even with a count of zero.
  if (!record.ending.empty()) {
    out_ << "           " << record.ending << ": " << Printable(record.end) << "\n";
    out_ << "[ FAILED ] " << Printable(record.name) << " (" << record.ending << ")\n";
  } else if (record.failures == 0) {
    out_ << "[     OK ] " << Printable(record.name) << "\n";
  } else {
    out_ << "[ FAILED ] " << Printable(record.name) << " (" << record.failures << (record.failures == 1 ? " failure" : " failures")
         << ")\n";
  }
  out_.flush();
}

// Gives 0 where no check failed and 1 otherwise, in both modes; only text mode prints the totals,
// which keeps the JSON lines free of anything else.
int Report::Summary() {
  const int failed = FailedCount(records_);
  const int passed = static_cast<int>(records_.size()) - failed;
  if (!lines_) {
    out_ << (failed == 0 ? "PASSED" : "FAILED") << ": " << passed << " of " << records_.size() << " checks passed";
    if (failed > 0) out_ << ", " << failed << " failed";
    out_ << "\n";
    out_.flush();
  }
  return failed == 0 ? 0 : 1;
}

// For display only: control characters and DEL become \xNN, so a module's text can neither steer
// the terminal nor start a line of its own. A newline shows as \x0A. Backslashes are not escaped,
// so the result cannot be turned back.
std::string Printable(const std::string& text) {
  std::string printable;
  printable.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) {
      printable += static_cast<char>(c);
      continue;
    }
    // The escape takes four characters and the terminating zero.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    printable += escaped;
  }
  return printable;
}

bool ReadEvent(const std::string& line, Report& report) {
  // With exceptions turned off, a line that is no JSON gives a discarded value, which is no
  // object, so other output mixed into the stream just yields false.
  const json event = json::parse(line, nullptr, false);
  if (!event.is_object()) return false;
  // Begin is tried first since the other events need a record to work on; the test for empty
  // records then keeps them from calling back() on an empty vector. A missing key is replaced by a
  // JSON null, which fails the type test.
  if (event.contains("begin") && event["begin"].is_string() && event.value("name", json()).is_string())
    report.Begin(event["begin"], event["name"]);
  else if (report.Records().empty())
    return false;
  else if (event.contains("note") && event["note"].is_string())
    report.Note(event["note"]);
  else if (event.contains("version") && event["version"].is_string())
    report.Version(event["version"]);
  else if (event.contains("fail") && event["fail"].is_string())
    report.Fail(event["fail"]);
  else if (event.contains("count") && event["count"].is_number_integer())
    report.Count(event["count"]);
  else if (event.contains("end") && event.value("seconds", json()).is_number()) {
    // The event carries the full total, and what the replay has not yet counted is added. With ten
    // fail events and a count of 3, the record stands at 13; a total of 15 adds 2. This must
    // precede End, whose verdict prints the number.
    if (const json failures = event.value("failures", json()); failures.is_number_integer())
      report.Count(failures.get<int>() - report.Records().back().failures);
    report.End(event["seconds"]);
  }
  else
    return false;
  return true;
}

void WriteJsonReport(const std::string& path, const ValidateOptions& options, const std::vector<CheckRecord>& records,
                     const std::string& interrupted) {
  json checks = json::array();
  for (const CheckRecord& record : records) {
    json check = {{"id", record.id},
                  {"name", record.name},
                  {"passed", record.Passed()},
                  {"failures", record.failures},
                  {"details", record.details},
                  {"seconds", record.seconds}};
    // This key and those below are written only where there is something to tell, so a reader has
    // to take a missing one as empty.
    if (!record.notes.empty()) check["notes"] = record.notes;
    if (!record.ending.empty()) {
      check["ending"] = record.ending;
      check["end"] = record.end;
    }
    if (record.outputBytes > 0) {
      check["output"] = record.output;
      check["outputBytes"] = record.outputBytes;
    }
    if (!record.errors.empty()) check["errors"] = record.errors;
    if (!record.sanitizer.empty()) check["sanitizer"] = {{"summary", record.sanitizer}, {"report", record.sanitizerReport}};
    checks.push_back(std::move(check));
  }
  const int failed = FailedCount(records);
  json report = {{"plugin", options.plugin},
                       {"strictness", options.strictness},
                       {"seed", options.seed},
                       {"threads", options.threads},
                       {"inProcess", options.inProcess},
                       {"timeout", options.timeout},
                       {"jobs", options.jobs},
                       {"only", options.only},
                       {"skip", options.skip},
                       // A run in which no check ran passes nothing.
                       {"passed", failed == 0 && !records.empty()},
                       {"checks", std::move(checks)},
                       {"counts", {{"checks", records.size()}, {"passed", records.size() - failed}, {"failed", failed}}},
                       {"seconds", Total(records)}};
  // An interrupted run does not pass, even if every check that finished did, so this overrides the
  // value set above.
  if (!interrupted.empty()) {
    report["interrupted"] = interrupted;
    report["passed"] = false;
  }
  std::ofstream file = OpenForWriting(path);
  // By default dump throws on text that is not UTF-8; replacing the bad bytes lets the report be
  // written anyway.
  file << report.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  Close(file, path);
}

namespace {

// A crash or a timeout is an error of the check; failures are what it found.
bool IsError(const CheckRecord& record) {
  // These words must match the endings exactly: a check with another ending counts as a failure in
  // the JUnit report.
  return record.ending == "crashed" || record.ending == "timed out" || record.ending == "interrupted";
}

std::string HostName() {
  char name[256] = {};
#if defined(_WIN32)
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return "localhost";
#else
  // A name that is cut short may come without a terminating zero; the last byte, zeroed above, is
  // held back to provide one.
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
#endif
  return name;
}

std::string Timestamp(std::time_t at) {
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &at);
#else
  gmtime_r(&at, &utc);
#endif
  // Twenty characters and the terminating zero: time 0 gives 1970-01-01T00:00:00Z.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The module's name: its file name without the folders and the suffix.
std::string ModuleName(const std::string& plugin) {
  // Without a separator the search gives npos, and adding 1 wraps to 0, which keeps the whole
  // name. "plugins/blur.v2.so" becomes "blur.v2", as only the last suffix goes.
  std::string name = plugin.substr(plugin.find_last_of("/\\") + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace

void WriteJunitReport(const std::string& path, const ValidateOptions& options, const std::vector<CheckRecord>& records,
                      std::time_t started, const std::string& interrupted) {
  int errors = 0, failures = 0;
  for (const CheckRecord& record : records) {
    if (record.Passed()) continue;
    // Counts checks and not single failures: each failed check adds one to one of the two,
    // matching the one element it gets below.
    ++(IsError(record) ? errors : failures);
  }
  const std::string suite = Xml(ModuleName(options.plugin));
  // Used for the outer and the inner element alike, as there is just one suite.
  const std::string counts = " tests=\"" + std::to_string(records.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" +
                             Seconds(Total(records)) + "\"";
  std::ofstream file = OpenForWriting(path);
  file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<testsuites name=\"nodehost validate\"" << counts << ">\n"
       << "  <testsuite name=\"" << suite << "\"" << counts << " timestamp=\"" << Timestamp(started)
       << "\" hostname=\"" << Xml(HostName()) << "\">\n"
       << "    <properties>\n";
  std::vector<std::pair<std::string, std::string>> properties = {
      {"module", options.plugin},
      {"seed", std::to_string(options.seed)},
      {"strictness", std::to_string(options.strictness)},
      {"threads", std::to_string(options.threads)},
      {"timeout", NumberText(options.timeout)},
      {"nodehost version", VN_PROGRAM_VERSION}};
  for (const CheckRecord& record : records)
    if (record.id == "exports" && !record.version.empty()) properties.emplace_back("module version", record.version);
  if (!interrupted.empty()) properties.emplace_back("interrupted", interrupted);
  for (const auto& [name, value] : properties)
    file << "      <property name=\"" << Xml(name) << "\" value=\"" << Xml(value) << "\"/>\n";
  file << "    </properties>\n";
  for (const CheckRecord& record : records) {
    file << "    <testcase classname=\"" << suite << "\" name=\"" << Xml(record.id) << "\" time=\""
         << Seconds(record.seconds) << "\">\n";
    if (!record.Passed()) {
      // The ending takes the place of the count: three failures give "3 failures", but a crash
      // after them gives "crashed", followed by the sanitizer's summary if there is one.
      std::string message = record.ending.empty() ? std::to_string(record.failures) +
                                                        (record.failures == 1 ? " failure" : " failures")
                                                  : record.ending;
      if (!record.sanitizer.empty()) message += ": " + record.sanitizer;
      std::string text;
      for (const std::string& detail : record.details) text += detail + "\n";
      if (record.failures > kShownFailures)
        text += "... and " + std::to_string(record.failures - kShownFailures) + " more\n";
      if (!record.ending.empty()) text += record.ending + ": " + record.end + "\n";
      if (!record.sanitizerReport.empty()) text += record.sanitizerReport + "\n";
      // Chosen by the same test as the counters above, so the totals in the header match the
      // elements.
      const char* tag = IsError(record) ? "error" : "failure";
      file << "      <" << tag << " message=\"" << Xml(message) << "\">" << Xml(text) << "</" << tag << ">\n";
    }
    // Written piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) of "\n" + a text.
    file << "      <system-out>" << Xml(record.name);
    if (!record.output.empty()) file << '\n' << Xml(record.output);
    file << "</system-out>\n";
    if (!record.errors.empty()) file << "      <system-err>" << Xml(record.errors) << "</system-err>\n";
    file << "    </testcase>\n";
  }
  file << "  </testsuite>\n</testsuites>\n";
  Close(file, path);
}

}  // namespace nodehost::validate
