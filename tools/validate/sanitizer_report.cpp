#include "validate/sanitizer_report.h"

#include <array>

#include "validate/child_process.h"

namespace nodehost::validate {

namespace {

// The line of `text` that holds `at`: where it starts and where it ends (before
// its newline).
struct Line {
  std::size_t begin;
  std::size_t end;
};

Line LineAt(std::string_view text, std::size_t at) {
  const std::size_t newline = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
  const std::size_t end = text.find('\n', at);
  return {begin, end == std::string_view::npos ? text.size() : end};
}

// Lines that open a report: "==PID==ERROR: AddressSanitizer: ...", "WARNING:
// ThreadSanitizer: ...", and UndefinedBehaviorSanitizer's "FILE:LINE:COL:
// runtime error: ...".
bool OpensReport(std::string_view line) {
  constexpr std::array<std::string_view, 3> kMarks = {"ERROR: ", "WARNING: ThreadSanitizer: ", ": runtime error: "};
  for (const std::string_view mark : kMarks)
    if (line.find(mark) != std::string_view::npos) return true;
  return false;
}

}  // namespace

SanitizerReport FindSanitizerReport(std::string_view err) {
  SanitizerReport found;
  std::size_t at = err.size();
  Line summary{};
  for (;;) {
    at = at == 0 ? std::string_view::npos : err.rfind("SUMMARY: ", at - 1);
    if (at == std::string_view::npos) return found;
    summary = LineAt(err, at);
    const std::string_view line = err.substr(summary.begin, summary.end - summary.begin);
    if (summary.begin == at && line.find("Sanitizer: ") != std::string_view::npos) break;
    at = summary.begin;
  }
  if (summary.end > summary.begin && err[summary.end - 1] == '\r') --summary.end;
  found.summary = err.substr(summary.begin, summary.end - summary.begin);
  // The report opens at the last opening line before its summary and after the
  // summary of any report before it; without one, the summary is all of it.
  const std::size_t previous = summary.begin == 0 ? std::string_view::npos : err.rfind("SUMMARY: ", summary.begin - 1);
  const std::size_t floor = previous == std::string_view::npos ? 0 : LineAt(err, previous).end;
  std::size_t begin = summary.begin;
  for (std::size_t end = summary.begin; end > floor && begin == summary.begin;) {
    const Line line = LineAt(err, end - 1);
    if (line.begin < floor) break;
    if (OpensReport(err.substr(line.begin, line.end - line.begin))) begin = line.begin;
    end = line.begin;
  }
  BoundedText kept(kKeptSanitizerReport);
  const std::string_view report = err.substr(begin, summary.end - begin);
  kept.Append(report.data(), report.size());
  found.report = kept.Text();
  return found;
}

}  // namespace nodehost::validate
