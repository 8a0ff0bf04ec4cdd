// Runs a program as a child process with an argument vector (no shell), in a
// process group of its own (on Windows, a job), with a channel of its own to
// report on besides its standard output and error, and ends it once it runs
// past a time limit. The run has three steps, each owning what it opens: Spawn
// makes the pipes and starts the child, Drain reads them until the child ends
// (the child's end, not the end of the pipes: a helper that the child left may
// hold them open), and Reap ends the whole group and collects the status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nodehost::validate {

// What a stream carried, kept to a bound: its first and its last part, and the
// number of bytes it carried in all.
class BoundedText {
 public:
  explicit BoundedText(std::size_t keep) : keep_(keep) {}
  void Append(const char* data, std::size_t size);
  // The text kept: whole, or the first part, a line that says how many bytes
  // were left out, and the last part.
  std::string Text() const;
  std::size_t Total() const { return total_; }
  bool Empty() const { return total_ == 0; }

 private:
  std::size_t keep_;
  std::size_t total_ = 0;
  std::string head_;
  std::string tail_;  // a ring of the last bytes, once the head is full
  std::size_t tailAt_ = 0;
};

// What each stream of a child keeps.
inline constexpr std::size_t kKeptOutput = 64 * 1024;
// The channel carries the child's report, which a module does not shorten.
inline constexpr std::size_t kKeptChannel = 64 * 1024 * 1024;

struct ChildResult {
  bool started = false;
  std::string startError;  // why it did not start
  // It did not start for want of processes or memory, which ending other
  // children may give back.
  bool startBusy = false;
  bool timedOut = false;
  // The signal that interrupted the validator while the child ran, which ended
  // the child as a time limit would; 0: none.
  int interrupted = 0;
  // Set when the child ended by a signal (POSIX) or an exception (Windows).
  bool crashed = false;
  // The exit status, the signal or the exception code.
  long code = 0;
  BoundedText out{kKeptOutput};
  BoundedText err{kKeptOutput};
  BoundedText channel{kKeptChannel};
  double seconds = 0.0;
};

// `arguments` follow the program's own name; with `channel`, the child is given
// the write end of a pipe of its own and "--channel N" is added to the
// arguments, N the descriptor (on Windows, the handle) to write its report to. A
// `timeoutSeconds` of 0 waits as long as the child runs; past the limit the
// child is asked to end (on POSIX, SIGTERM, which lets it write its crash note),
// then its group is killed.
ChildResult RunChild(const std::string& program, std::vector<std::string> arguments, double timeoutSeconds,
                     bool channel);

// Installs, once, the validator's handler of SIGINT, SIGTERM and SIGHUP: the
// first such signal ends every running child and its group (as past its time,
// so that it writes its note) and starts no new one, and Interrupted() gives it
// from then on; a second ends the children's groups and the validator at once,
// as the signal would. On Windows, Ctrl-C ends the children's jobs and the
// validator.
void EndChildrenOnInterrupt();
int Interrupted();

// "SIGTERM", "SIGINT", or "signal N".
std::string SignalText(int signal);

// "signal 11 (SIGSEGV)", "exception 0xC0000005", "exit status 3", "timed out".
std::string DescribeEnd(const ChildResult& result);

}  // namespace nodehost::validate
