// Runs a program as a child process with an argument vector (no shell), gathers
// what it writes to standard output and standard error, and ends it once it runs
// past a time limit.
#pragma once

#include <string>
#include <vector>

namespace nodehost::validate {

struct ChildResult {
  bool started = false;
  std::string startError;  // why it did not start
  bool timedOut = false;
  // Set when the child ended by a signal (POSIX) or an exception (Windows).
  bool crashed = false;
  // The exit status, the signal or the exception code.
  long code = 0;
  std::string out;
  std::string err;
  double seconds = 0.0;
};

// `arguments` follow the program's own name. A `timeoutSeconds` of 0 waits as
// long as the child runs; past the limit the child is asked to end (on POSIX,
// SIGTERM, which lets it write its crash note), then killed.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments, double timeoutSeconds);

// "signal 11 (SIGSEGV)", "exception 0xC0000005", "exit status 3".
std::string DescribeEnd(const ChildResult& result);

}  // namespace nodehost::validate
