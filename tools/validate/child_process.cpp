#include "validate/child_process.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>

#  include <thread>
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

void Drain(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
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
    case SIGKILL: return " (SIGKILL)";
    default: return "";
  }
}

#endif

}  // namespace

#if defined(_WIN32)

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments, double timeoutSeconds) {
  ChildResult result;
  const Clock::time_point start = Clock::now();
  std::wstring line;
  AppendQuoted(line, Wide(program));
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    result.startError = "cannot make a pipe";
    return result;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const std::wstring wideProgram = Wide(program);
  const BOOL started = CreateProcessW(wideProgram.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    result.startError = "cannot start " + program + " (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  result.started = true;
  std::thread outReader([&] { Drain(outRead, result.out); });
  std::thread errReader([&] { Drain(errRead, result.err); });
  const DWORD wait = timeoutSeconds > 0 ? static_cast<DWORD>(timeoutSeconds * 1000.0) : INFINITE;
  if (WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
    result.timedOut = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  outReader.join();
  errReader.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.code = static_cast<long>(code);
  // Codes of the form 0xCxxxxxxx are the exceptions that end a process.
  result.crashed = !result.timedOut && (code & 0xF0000000u) == 0xC0000000u;
  result.seconds = Since(start);
  return result;
}

#else

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments, double timeoutSeconds) {
  ChildResult result;
  const Clock::time_point start = Clock::now();
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) {
    result.startError = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    result.startError = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (error != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.startError = "cannot start " + program + ": " + std::strerror(error);
    return result;
  }
  result.started = true;

  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = 2;
  bool terminated = false;
  Clock::time_point terminatedAt;
  while (open > 0) {
    int waitMs = -1;
    if (timeoutSeconds > 0) {
      const double left = terminated ? 2.0 - Since(terminatedAt) : timeoutSeconds - Since(start);
      if (left <= 0) {
        if (!terminated) {
          // SIGTERM first: the child's handler writes the note of what it ran.
          result.timedOut = true;
          kill(pid, SIGTERM);
          terminated = true;
          terminatedAt = Clock::now();
          continue;
        }
        kill(pid, SIGKILL);
        break;
      }
      waitMs = static_cast<int>(left * 1000.0) + 1;
    }
    const int ready = poll(fds, 2, waitMs);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    result.code = WTERMSIG(status);
    result.crashed = !result.timedOut;
  } else {
    result.code = WEXITSTATUS(status);
  }
  result.seconds = Since(start);
  return result;
}

#endif

std::string DescribeEnd(const ChildResult& result) {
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
