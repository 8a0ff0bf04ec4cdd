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
// The temporary file of the write in progress, removed when the program is
// interrupted (Ctrl-C, a hang-up, kill's default signal) before the signal ends
// it. A killed program cannot clean up: its temporary file stays, and the
// target is untouched either way.
std::atomic<const char*> interruptedWrite{nullptr};
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(kCleanupSignals)];

extern "C" void RemoveAndRaise(int signal) {
  if (const char* path = interruptedWrite.exchange(nullptr)) unlink(path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void WatchInterrupts(const char* temporary) {
  const char* none = nullptr;
  if (!interruptedWrite.compare_exchange_strong(none, temporary)) return;  // one at a time
  struct sigaction action = {};
  action.sa_handler = &RemoveAndRaise;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) sigaction(kCleanupSignals[i], &action, &previousActions[i]);
}

void StopWatching(const char* temporary) {
  const char* mine = temporary;
  if (!interruptedWrite.compare_exchange_strong(mine, nullptr)) return;
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) sigaction(kCleanupSignals[i], &previousActions[i], nullptr);
}
#else
// Windows ends a program on Ctrl-C without a chance to remove an open file.
void WatchInterrupts(const char*) {}
void StopWatching(const char*) {}
#endif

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
  std::filesystem::path target = PathFromUtf8(path);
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
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
    const std::filesystem::path real = std::filesystem::canonical(target, error);
    if (!error) target = real;
  }
  target_ = Utf8(target);

  const std::string name = Shortened(Utf8(target.filename()), kNameBytesInTemporary);
  const std::filesystem::path folder = target.parent_path();
  for (int attempt = 0; file_ == nullptr; ++attempt) {
    const std::string leaf = "." + name + "." + std::to_string(ProcessId()) + "-" + std::to_string(attempt) + ".tmp";
    temporary_ = Utf8(folder.empty() ? std::filesystem::path(PathFromUtf8(leaf)) : folder / PathFromUtf8(leaf));
    errno = 0;
    file_ = Open(temporary_, true);
    if (file_ == nullptr && (errno != EEXIST || attempt >= 100))
      throw Failure(CannotWrite(path, SystemReason(errno != 0 ? errno : EIO)));
  }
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
