#include "validate/child_process.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <csignal>
#  include <fcntl.h>
#  include <poll.h>
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>

extern char** environ;
#endif

namespace nodehost::validate {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

#if defined(_WIN32)

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

#else

std::string SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return " (SIGSEGV)";
    case SIGBUS: return " (SIGBUS)";
    case SIGFPE: return " (SIGFPE)";
    case SIGILL: return " (SIGILL)";
    case SIGABRT: return " (SIGABRT)";
    case SIGTERM: return " (SIGTERM)";
    case SIGINT: return " (SIGINT)";
    case SIGHUP: return " (SIGHUP)";
    case SIGKILL: return " (SIGKILL)";
    default: return "";
  }
}

#endif

}  // namespace

#if defined(_WIN32)

namespace {

// The job of every child: ending it ends what the child started too.
HANDLE NewJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

std::mutex jobsMutex;
std::vector<HANDLE> jobs;

void Track(HANDLE job, bool running) {
  if (job == nullptr) return;
  const std::lock_guard lock(jobsMutex);
  if (running) jobs.push_back(job);
  else std::erase(jobs, job);
}

BOOL WINAPI OnInterrupt(DWORD) {
  const std::lock_guard lock(jobsMutex);
  for (HANDLE job : jobs) TerminateJobObject(job, 1);
  return FALSE;  // the default handler ends the process
}

struct Spawned {
  PROCESS_INFORMATION process{};
  HANDLE job = nullptr;
  HANDLE reads[3] = {nullptr, nullptr, nullptr};  // standard output, standard error, channel
};

void CloseAll(std::initializer_list<HANDLE*> handles) {
  for (HANDLE* handle : handles)
    if (*handle != nullptr) {
      CloseHandle(*handle);
      *handle = nullptr;
    }
}

Spawned Spawn(const std::string& program, std::vector<std::string>& arguments, bool channel, ChildResult& result) {
  Spawned child;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE writes[3] = {nullptr, nullptr, nullptr};
  const int count = channel ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    if (!CreatePipe(&child.reads[i], &writes[i], &inherit, 0)) {
      result.startError = "cannot make a pipe (error " + std::to_string(GetLastError()) + ")";
      for (int k = 0; k < 3; ++k) CloseAll({&child.reads[k], &writes[k]});
      return child;
    }
    SetHandleInformation(child.reads[i], HANDLE_FLAG_INHERIT, 0);
  }
  if (channel)
    arguments.insert(arguments.end(),
                     {"--channel", std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(writes[2])))});
  std::wstring line;
  AppendQuoted(line, Wide(program));
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writes[0];
  startup.hStdError = writes[1];
  const std::wstring wideProgram = Wide(program);
  const BOOL started = CreateProcessW(wideProgram.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                      nullptr, nullptr, &startup, &child.process);
  const DWORD startError = GetLastError();
  for (HANDLE& write : writes) CloseAll({&write});
  if (!started) {
    for (HANDLE& read : child.reads) CloseAll({&read});
    result.startError = "cannot start " + program + " (error " + std::to_string(startError) + ")";
    return child;
  }
  child.job = NewJob();
  if (child.job != nullptr && !AssignProcessToJobObject(child.job, child.process.hProcess)) CloseAll({&child.job});
  Track(child.job, true);
  ResumeThread(child.process.hThread);
  result.started = true;
  return child;
}

void Read(HANDLE pipe, BoundedText& into) {
  char buffer[16384];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into.Append(buffer, n);
}

// Waits for the child's end, or ends it past the time limit.
void Drain(Spawned& child, double timeoutSeconds, ChildResult& result) {
  const DWORD wait = timeoutSeconds > 0 ? static_cast<DWORD>(timeoutSeconds * 1000.0) : INFINITE;
  if (WaitForSingleObject(child.process.hProcess, wait) == WAIT_TIMEOUT) {
    result.timedOut = true;
    TerminateProcess(child.process.hProcess, 1);
    WaitForSingleObject(child.process.hProcess, INFINITE);
  }
}

// Ends the child's job, helpers included, so that the pipes reach their end.
void Reap(Spawned& child, ChildResult& result) {
  if (child.job != nullptr) TerminateJobObject(child.job, 1);
  DWORD code = 0;
  GetExitCodeProcess(child.process.hProcess, &code);
  Track(child.job, false);
  CloseAll({&child.job, &child.process.hThread, &child.process.hProcess});
  result.code = static_cast<long>(code);
  // Codes of the form 0xCxxxxxxx are the exceptions that end a process.
  result.crashed = !result.timedOut && (code & 0xF0000000u) == 0xC0000000u;
}

// Reads the child's pipes until it ends, then ends its job. Each pipe is read on
// a thread of its own, so that none fills and stops the child; the threads end
// with the pipes, once Reap has ended the job.
void Await(Spawned& child, double timeoutSeconds, Clock::time_point, ChildResult& result) {
  std::thread readers[3];
  BoundedText* into[3] = {&result.out, &result.err, &result.channel};
  for (int i = 0; i < 3; ++i)
    if (child.reads[i] != nullptr) readers[i] = std::thread([&, i] { Read(child.reads[i], *into[i]); });
  Drain(child, timeoutSeconds, result);
  Reap(child, result);
  for (std::thread& reader : readers)
    if (reader.joinable()) reader.join();
  for (HANDLE& read : child.reads) CloseAll({&read});
}

}  // namespace

void EndChildrenOnInterrupt() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(&OnInterrupt, TRUE); });
}

// Ctrl-C ends the validator with its children's jobs (OnInterrupt): nothing is
// left to note.
int Interrupted() { return 0; }

std::string SignalText(int signal) { return "signal " + std::to_string(signal); }

#else

namespace {

// The groups of the children running now, for the handler of SIGINT and SIGTERM.
constexpr int kMaxGroups = 256;
std::atomic<pid_t> groups[kMaxGroups];

void Track(pid_t group, bool running) {
  for (std::atomic<pid_t>& slot : groups) {
    pid_t expected = running ? 0 : group;
    if (slot.compare_exchange_strong(expected, running ? group : 0)) return;
  }
}

// The signal that interrupted the validator, or 0.
std::atomic<int> interruption{0};

// The first signal is noted: each Drain then ends its child as past its time,
// and no new check starts. A second one ends the children's groups and the
// validator at once, as the signal would.
void OnInterrupt(int signal) {
  int none = 0;
  if (interruption.compare_exchange_strong(none, signal)) return;
  for (std::atomic<pid_t>& slot : groups)
    if (const pid_t group = slot.load(); group > 0) kill(-group, SIGKILL);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A child started, with the parent's ends of its pipes: -1 where closed.
struct Spawned {
  pid_t pid = -1;
  int fds[3] = {-1, -1, -1};  // standard output, standard error, channel
};

void CloseAll(std::initializer_list<int*> fds) {
  for (int* fd : fds)
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

// The descriptor the child reports on: above the standard three, where a
// module's own files are unlikely to be put.
constexpr int kChildChannel = 100;

Spawned Spawn(const std::string& program, std::vector<std::string>& arguments, bool channel, ChildResult& result) {
  Spawned child;
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  const int count = channel ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    if (pipe(pipes[i]) != 0) {
      result.startError = std::string("cannot make a pipe: ") + std::strerror(errno);
      result.startBusy = errno == EMFILE || errno == ENFILE;
      for (auto& p : pipes) CloseAll({&p[0], &p[1]});
      return child;
    }
    fcntl(pipes[i][0], F_SETFD, FD_CLOEXEC);
    fcntl(pipes[i][0], F_SETFL, O_NONBLOCK);
  }
  if (channel) arguments.insert(arguments.end(), {"--channel", std::to_string(kChildChannel)});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[0][1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 2);
  if (channel) posix_spawn_file_actions_adddup2(&actions, pipes[2][1], kChildChannel);
  for (int i = 0; i < count; ++i) posix_spawn_file_actions_addclose(&actions, pipes[i][1]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that ending it ends what the child started too.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int error = posix_spawn(&child.pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (auto& p : pipes) CloseAll({&p[1]});
  if (error != 0) {
    for (auto& p : pipes) CloseAll({&p[0]});
    child.pid = -1;
    result.startError = "cannot start " + program + ": " + std::strerror(error);
    result.startBusy = error == EAGAIN || error == ENOMEM;
    return child;
  }
  Track(child.pid, true);
  for (int i = 0; i < 3; ++i) child.fds[i] = pipes[i][0];
  result.started = true;
  return child;
}

// Reads what is there on each open pipe without waiting; closes a pipe at its
// end.
void ReadReady(Spawned& child, ChildResult& result) {
  BoundedText* into[3] = {&result.out, &result.err, &result.channel};
  for (int i = 0; i < 3; ++i) {
    while (child.fds[i] >= 0) {
      char buffer[16384];
      const ssize_t n = read(child.fds[i], buffer, sizeof buffer);
      if (n > 0) {
        into[i]->Append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) CloseAll({&child.fds[i]});
      break;
    }
  }
}

// Reads the pipes until the child ends, asking it to end past the time limit or
// once the validator is interrupted, and killing its group once it has had two
// seconds to write its note. Gives the child's wait status.
int Drain(Spawned& child, double timeoutSeconds, Clock::time_point start, ChildResult& result) {
  bool terminated = false;
  Clock::time_point terminatedAt;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child.pid, &status, WNOHANG);
    while (done < 0 && errno == EINTR) done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid || done < 0) {
      // What the child wrote before it ended is in the pipes still.
      ReadReady(child, result);
      return status;
    }
    const int interrupted = interruption.load();
    if (!terminated && (interrupted != 0 || (timeoutSeconds > 0 && Since(start) >= timeoutSeconds))) {
      // SIGTERM first: the child's handler writes the note of what it ran.
      result.interrupted = interrupted;
      result.timedOut = interrupted == 0;
      kill(child.pid, SIGTERM);
      terminated = true;
      terminatedAt = Clock::now();
    } else if (terminated && Since(terminatedAt) >= 2.0) {
      kill(-child.pid, SIGKILL);
    }
    pollfd fds[3];
    nfds_t n = 0;
    for (int fd : child.fds)
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    // Short waits: the child's end is seen within them, however the pipes fare;
    // with the pipes at their end, only that is awaited.
    if (n == 0 || (poll(fds, n, 50) < 0 && errno != EINTR))
      std::this_thread::sleep_for(std::chrono::milliseconds(n == 0 ? 1 : 50));
    ReadReady(child, result);
  }
}

// Ends the child's group, helpers included, and closes the pipes.
void Reap(Spawned& child, int status, ChildResult& result) {
  kill(-child.pid, SIGKILL);
  Track(child.pid, false);
  CloseAll({&child.fds[0], &child.fds[1], &child.fds[2]});
  if (WIFSIGNALED(status)) {
    result.code = WTERMSIG(status);
    result.crashed = !result.timedOut && result.interrupted == 0;
  } else {
    result.code = WEXITSTATUS(status);
  }
}

// Reads the child's pipes until it ends, then ends its group.
void Await(Spawned& child, double timeoutSeconds, Clock::time_point start, ChildResult& result) {
  Reap(child, Drain(child, timeoutSeconds, start, result), result);
}

}  // namespace

void EndChildrenOnInterrupt() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, &OnInterrupt);
  });
}

int Interrupted() { return interruption.load(); }

std::string SignalText(int signal) {
  const std::string name = SignalName(signal);
  return name.empty() ? "signal " + std::to_string(signal) : name.substr(2, name.size() - 3);
}

#endif

ChildResult RunChild(const std::string& program, std::vector<std::string> arguments, double timeoutSeconds,
                     bool channel) {
  ChildResult result;
  const Clock::time_point start = Clock::now();
  Spawned child = Spawn(program, arguments, channel, result);
  if (!result.started) return result;
  Await(child, timeoutSeconds, start, result);
  result.seconds = Since(start);
  return result;
}

void BoundedText::Append(const char* data, std::size_t size) {
  total_ += size;
  const std::size_t toHead = std::min(size, keep_ - head_.size());
  head_.append(data, toHead);
  data += toHead;
  size -= toHead;
  if (size == 0) return;
  if (size >= keep_) {
    tail_.assign(data + size - keep_, keep_);
    tailAt_ = 0;
    return;
  }
  if (tail_.size() < keep_) {
    const std::size_t grow = std::min(size, keep_ - tail_.size());
    tail_.append(data, grow);
    data += grow;
    size -= grow;
  }
  for (; size > 0; --size, ++data) {
    tail_[tailAt_] = *data;
    tailAt_ = (tailAt_ + 1) % keep_;
  }
}

std::string BoundedText::Text() const {
  if (total_ == head_.size() + tail_.size()) {
    // Nothing was left out: the head, then the tail in order.
    return head_ + tail_.substr(tailAt_) + tail_.substr(0, tailAt_);
  }
  return head_ + "\n[... " + std::to_string(total_ - head_.size() - tail_.size()) + " bytes left out ...]\n" +
         tail_.substr(tailAt_) + tail_.substr(0, tailAt_);
}

std::string DescribeEnd(const ChildResult& result) {
  if (result.timedOut) return "timed out";
#if defined(_WIN32)
  if (result.crashed) {
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(result.code));
    return text;
  }
#else
  if (result.crashed) return "signal " + std::to_string(result.code) + SignalName(static_cast<int>(result.code));
#endif
  return "exit status " + std::to_string(result.code);
}

}  // namespace nodehost::validate
