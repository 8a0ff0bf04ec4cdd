// Loaded with LD_PRELOAD into nodehost, makes one call on its output fail as a
// full or broken disk would: VN_FAIL_CALL names fwrite, fflush, fsync, fclose
// or rename, and only calls on the temporary file of an output (a name ending
// in ".tmp") fail, with errno EIO ("Input/output error"). Every other call
// goes through.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Failing(const char* call) {
  const char* named = std::getenv("VN_FAIL_CALL");
  return named != nullptr && std::strcmp(named, call) == 0;
}

bool IsTemporary(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0; }

bool OnTemporary(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  return length > 0 && IsTemporary(std::string(path, static_cast<std::size_t>(length)));
}

bool OnTemporary(std::FILE* file) { return file != nullptr && OnTemporary(fileno(file)); }

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
  static const auto next = Next<std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*)>("fwrite");
  if (Failing("fwrite") && OnTemporary(file)) {
    errno = EIO;
    return 0;
  }
  return next(data, size, count, file);
}

int fflush(std::FILE* file) {
  static const auto next = Next<int (*)(std::FILE*)>("fflush");
  const int result = next(file);
  if (Failing("fflush") && OnTemporary(file)) {
    errno = EIO;
    return EOF;
  }
  return result;
}

int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  if (Failing("fsync") && OnTemporary(fd)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

int fclose(std::FILE* file) {
  static const auto next = Next<int (*)(std::FILE*)>("fclose");
  const bool fail = Failing("fclose") && OnTemporary(file);
  const int result = next(file);
  if (fail) {
    errno = EIO;
    return EOF;
  }
  return result;
}

int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (Failing("rename") && IsTemporary(from)) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

}
