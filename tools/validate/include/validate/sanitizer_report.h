// The report a sanitizer (AddressSanitizer, LeakSanitizer,
// UndefinedBehaviorSanitizer, ThreadSanitizer) wrote on a child's standard
// error, found by its closing "SUMMARY: ...Sanitizer: ..." line, so that the
// check the report ended can carry it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nodehost::validate {

struct SanitizerReport {
  std::string summary;  // the SUMMARY line as the sanitizer wrote it; empty: none
  // From the line that opens the report to its summary, kept to a bound.
  std::string report;
  bool Found() const { return !summary.empty(); }
};

// What a report keeps: its first and its last part of this many bytes each.
inline constexpr std::size_t kKeptSanitizerReport = 16 * 1024;

// The last sanitizer report in `err`, or none.
SanitizerReport FindSanitizerReport(std::string_view err);

}  // namespace nodehost::validate
