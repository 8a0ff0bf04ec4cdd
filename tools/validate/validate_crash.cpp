#include "validate/validate_crash.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define VN_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define VN_SANITIZED 1
#  endif
#endif

#if defined(VN_SANITIZED)
#  include <sanitizer/common_interface_defs.h>
#endif

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <io.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace nodehost::validate {

namespace {

constexpr std::size_t kNoteSize = 1024;

thread_local char note[kNoteSize];
thread_local const char* noteOutput = nullptr;
thread_local const char* notePhase = nullptr;

void Write(const char* text) {
  const std::size_t length = std::strlen(text);
#if defined(_WIN32)
  _write(2, text, static_cast<unsigned>(length));
#else
  // Nothing can be done about a failed write while crashing.
  if (write(2, text, length) < 0) return;
#endif
}

// Only calls that are safe in a signal handler. `how`: "crashed", "exited", or
// "stopped" for the SIGTERM the validator ends a check that runs too long with.
void WriteNote(const char* how) {
  if (note[0] == '\0') return;
  Write("\nvalidate: ");
  Write(how);
  Write(" in ");
  Write(note);
  if (noteOutput != nullptr) {
    Write(", evaluating the ");
    Write(noteOutput);
    Write(" output");
  } else if (notePhase != nullptr) {
    Write(", ");
    Write(notePhase);
  }
  Write("\n");
}

[[maybe_unused]] void WriteCrashNote() { WriteNote("crashed"); }

void (*exitWords)() = nullptr;

// An exit while a check runs (a module that calls exit) ends that check: the
// note says where, and in-process the run's last words are said.
void OnExit() {
  if (note[0] == '\0') return;
  WriteNote("exited");
  if (exitWords == nullptr) return;
  exitWords();
  std::_Exit(1);
}

#if defined(VN_SANITIZED)
void OnStop(int signal) {
  WriteNote("stopped");
  std::raise(signal);  // reset on entry: ends the process as SIGTERM would
}
void Install() {
  __sanitizer_set_death_callback(&WriteCrashNote);
  // The sanitizer reports crashes; the SIGTERM that ends a check past its time
  // is the validator's own.
  struct sigaction action {};
  action.sa_handler = &OnStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}
#elif defined(_WIN32)
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS*) {
  WriteCrashNote();
  return EXCEPTION_EXECUTE_HANDLER;  // ends the process with the exception's code
}
void OnAbort(int) { WriteCrashNote(); }
void Install() {
  SetUnhandledExceptionFilter(&OnUnhandled);
  std::signal(SIGABRT, &OnAbort);
}
#else
void OnSignal(int signal) {
  WriteNote(signal == SIGTERM ? "stopped" : "crashed");
  // The handler was reset on entry: raising again ends the process as the
  // signal would have.
  std::raise(signal);
}
void Install() {
  // A stack of its own, so that a plug-in that overflows the stack is reported.
  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // SIGTERM too: the validator ends a child that runs past its time with it.
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM}) sigaction(signal, &action, nullptr);
}
#endif

void Append(char*& at, const char* end, std::string_view text) {
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(end - at));
  std::memcpy(at, text.data(), n);
  at += n;
}

}  // namespace

void InstallCrashReport() {
  static std::once_flag once;
  std::call_once(once, [] {
    Install();
    std::atexit(&OnExit);
  });
}

void SetExitWords(void (*words)()) { exitWords = words; }

void NoteCase(std::string_view check, std::string_view node, std::string_view values) {
  char* at = note;
  const char* end = note + kNoteSize - 1;
  Append(at, end, check);
  if (!node.empty()) {
    Append(at, end, ": \"");
    Append(at, end, node);
    Append(at, end, "\"");
  }
  if (!values.empty()) {
    Append(at, end, " with ");
    Append(at, end, values);
  }
  *at = '\0';
  noteOutput = nullptr;
  notePhase = nullptr;
}

void NoteOutput(const char* output) { noteOutput = output; }

void NotePhase(const char* phase) { notePhase = phase; }

void ClearNote() {
  note[0] = '\0';
  noteOutput = nullptr;
  notePhase = nullptr;
}

}  // namespace nodehost::validate

#if defined(VN_SANITIZED)
// With g++, UndefinedBehaviorSanitizer halts through a runtime of its own that
// does not call the death callback; it calls this hook on each report instead.
extern "C" void __ubsan_on_report() { nodehost::validate::WriteCrashNote(); }
#endif
