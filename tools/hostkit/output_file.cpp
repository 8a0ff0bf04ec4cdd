#include "hostkit/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/platform.h"
#include "hostkit/messages.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#  include <sys/stat.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace nodehost {

namespace {

// A long target name is cut in the temporary one, which adds some 20 bytes.
constexpr std::size_t kNameBytesInTemporary = 64;

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// Opens a file for writing: a new one, failing if the name is taken, or an
// existing one as it is; sets errno.
std::FILE* Open(const std::string& path, bool create) {
#if defined(_WIN32)
  const int flags = _O_WRONLY | _O_BINARY | (create ? _O_CREAT | _O_EXCL : 0);
  const int fd = _wopen(PathFromUtf8(path).c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
#else
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
#endif
  return file;
}

// Puts `from` in the place of `to`, replacing it; an error code on failure.
std::error_code Replace(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  if (MoveFileExW(PathFromUtf8(from).c_str(), PathFromUtf8(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
  if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
#endif
  return {};
}

bool SyncToDisk(std::FILE* file) {
#if defined(_WIN32)
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

#if !defined(_WIN32)
// The temporary file of the write in progress, removed when a signal ends the
// program (Ctrl-C, a hang-up, kill's default signal, a closed pipe, an alarm,
// a fault) before the signal ends it. Only signals that would end the program
// and were not ignored or handled on entry are watched: `nohup` and a shell's
// background jobs keep what they ignore. A killed program cannot clean up: its
// temporary file stays, and the target is untouched either way.
std::atomic<const char*> interruptedWrite{nullptr};
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM,
                                  SIGPROF, SIGSYS,
#  if defined(SIGPOLL)
                                  SIGPOLL,
#  endif
#  if defined(SIGPWR)
                                  SIGPWR,
#  endif
#  if defined(SIGSTKFLT)
                                  SIGSTKFLT,
#  endif
};
// What each signal did before, by number; `watched` marks the ones changed.
struct sigaction previousActions[NSIG];
bool watched[NSIG];

extern "C" void RemoveAndRaise(int signal) {
  if (const char* path = interruptedWrite.exchange(nullptr)) unlink(path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Watch(int signal, void (*handler)(int)) {
  struct sigaction before = {};
  if (signal <= 0 || signal >= NSIG || sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL ||
      (before.sa_flags & SA_SIGINFO) != 0)
    return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, &previousActions[signal]) == 0) watched[signal] = true;
}

void WatchInterrupts(const char* temporary) {
  const char* none = nullptr;
  if (!interruptedWrite.compare_exchange_strong(none, temporary)) return;  // one at a time
  for (int signal : kEndingSignals) Watch(signal, &RemoveAndRaise);
#  if defined(SIGRTMIN)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Watch(signal, &RemoveAndRaise);
#  endif
  // A file grown past `ulimit -f` fails its write with EFBIG, "File too large",
  // instead of ending the program without a word.
  Watch(SIGXFSZ, SIG_IGN);
}

void StopWatching(const char* temporary) {
  const char* mine = temporary;
  if (!interruptedWrite.compare_exchange_strong(mine, nullptr)) return;
  for (int signal = 1; signal < NSIG; ++signal)
    if (watched[signal]) {
      sigaction(signal, &previousActions[signal], nullptr);
      watched[signal] = false;
    }
}

// The target's protections, so that the new file keeps them: the mode, and
// the owner where the user may give it.
void KeepProtections(std::FILE* file, const struct stat& old) {
  const int fd = fileno(file);
  fchmod(fd, old.st_mode & 07777);
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // The user's own file then; the mode still holds.
  }
  // Set after the owner: a change of owner clears the set-id bits.
  fchmod(fd, old.st_mode & 07777);
}
#else
// Windows ends a program on Ctrl-C without a chance to remove an open file.
void WatchInterrupts(const char*) {}
void StopWatching(const char*) {}
#endif

// Where a symbolic link leads, link after link, though the last may not exist
// yet; the path itself when it is none.
std::filesystem::path Followed(std::filesystem::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40; ++hops) {
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    const std::filesystem::path to = std::filesystem::read_symlink(path, error);
    if (error) return path;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return path;  // a loop: opening it gives the system's reason
}

}  // namespace

std::string QuotedPath(const std::string& path) {
  std::string quoted(1, '"');
  return quoted.append(Shortened(path, kPathLength)).append(1, '"');
}

std::string CannotWrite(const std::string& path, const std::string& reason) {
  return "cannot write " + QuotedPath(path) + ": " + reason;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == kStandardOutput) {
    // A copy of the descriptor, so that closing the file leaves the program's own
    // standard output open; written as it comes, with nothing to put in place.
    errno = 0;
#if defined(_WIN32)
    const int fd = _dup(1);
    if (fd >= 0) {
      _setmode(fd, _O_BINARY);
      file_ = _fdopen(fd, "wb");
      if (file_ == nullptr) _close(fd);
    }
#else
    const int fd = dup(1);
    if (fd >= 0) {
      file_ = fdopen(fd, "wb");
      if (file_ == nullptr) close(fd);
    }
#endif
    if (file_ == nullptr) Fail(errno);
    return;
  }
  std::error_code error;
  // A link, dangling or not, is written where it points.
  std::filesystem::path target = Followed(PathFromUtf8(path));
  const std::filesystem::file_status status = std::filesystem::status(target, error);
  if (std::filesystem::is_directory(status)) throw Failure(CannotWrite(path, SystemReason(EISDIR)));
  // "" or "folder/": no file name to write under.
  if (!target.has_filename()) throw Failure(CannotWrite(path, SystemReason(ENOENT)));
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    errno = 0;
    file_ = Open(path, false);
    if (file_ == nullptr) Fail(errno);
    return;
  }
  target_ = Utf8(target);
  const bool replacing = std::filesystem::exists(status);
  const std::filesystem::path folder = target.parent_path();

  // Every check of the target before any work: the file as the user may
  // write it, its links, and a name the folder can hold.
#if defined(_WIN32)
  if (replacing && _waccess(target.c_str(), 2) != 0) throw Failure(CannotWrite(path, SystemReason(errno)));
  // NTFS and FAT hold names of up to 255 UTF-16 units.
  if (target.filename().native().size() > 255) throw Failure(CannotWrite(path, SystemReason(ENAMETOOLONG)));
#else
  struct stat old = {};
  if (replacing) {
    if (access(target_.c_str(), W_OK) != 0) throw Failure(CannotWrite(path, SystemReason(errno)));
    if (stat(target_.c_str(), &old) != 0) throw Failure(CannotWrite(path, SystemReason(errno)));
    if (old.st_nlink > 1)
      throw Failure(CannotWrite(path, "it has " + std::to_string(old.st_nlink) +
                                          " hard links, which a new file in its place would part; write another name"));
  }
  const long nameMax = pathconf(folder.empty() ? "." : Utf8(folder).c_str(), _PC_NAME_MAX);
  if (nameMax > 0 && target.filename().native().size() > static_cast<std::size_t>(nameMax))
    throw Failure(CannotWrite(path, SystemReason(ENAMETOOLONG)));
#endif

  const std::string name = Shortened(Utf8(target.filename()), kNameBytesInTemporary);
  for (int attempt = 0; file_ == nullptr; ++attempt) {
    const std::string leaf = "." + name + "." + std::to_string(ProcessId()) + "-" + std::to_string(attempt) + ".tmp";
    temporary_ = Utf8(folder.empty() ? std::filesystem::path(PathFromUtf8(leaf)) : folder / PathFromUtf8(leaf));
    errno = 0;
    file_ = Open(temporary_, true);
    if (file_ == nullptr && (errno != EEXIST || attempt >= 100))
      throw Failure(CannotWrite(path, SystemReason(errno != 0 ? errno : EIO)));
  }
#if !defined(_WIN32)
  if (replacing) KeepProtections(file_, old);
#endif
  WatchInterrupts(temporary_.c_str());
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!committed_ && !temporary_.empty()) {
    std::error_code error;
    std::filesystem::remove(PathFromUtf8(temporary_), error);
  }
  StopWatching(temporary_.c_str());
}

void OutputFile::Fail(int error) const { throw Failure(CannotWrite(path_, SystemReason(error != 0 ? error : EIO))); }

void OutputFile::Commit() {
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) Fail(errno);
  if (!temporary_.empty() && !SyncToDisk(file_)) Fail(errno);
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail(errno);
  if (temporary_.empty()) return;
  if (const std::error_code error = Replace(temporary_, target_)) throw Failure(CannotWrite(path_, error.message()));
  committed_ = true;
  StopWatching(temporary_.c_str());
}

}  // namespace nodehost
