/*
 * Moves bytes between file descriptors and C++ streams through fixed-size buffers, over small
 * wrappers that hide the Windows and POSIX calls. A failed read throws Failure with the file's
 * name at once, whereas a failed write is kept as text in the buffer, for WriteError to fetch from
 * the stream afterwards. ReadFileText loads a whole file through ReadBuffer under a size limit.
 */
#include "hostkit/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "hostkit/errors.h"
#include "hostkit/platform.h"
#include "hostkit/messages.h"

namespace nodehost {

namespace {

#if defined(_WIN32)
int OpenToRead(const std::string& path) { return _wopen(PathFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY); }
long long ReadSome(int fd, char* data, std::size_t size) { return _read(fd, data, static_cast<unsigned>(size)); }
long long WriteSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
void CloseFile(int fd) { _close(fd); }
#else
int OpenToRead(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
long long ReadSome(int fd, char* data, std::size_t size) { return read(fd, data, size); }
long long WriteSome(int fd, const char* data, std::size_t size) { return write(fd, data, size); }
void CloseFile(int fd) { close(fd); }
#endif

// The shift rounds down to whole units of 1048576 bytes, so 1572864 bytes read as "1 MB".
std::string Megabytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

std::string SystemReason(int error) { return std::generic_category().message(error); }

// Three equal pointers make an empty get area, so the first read goes to underflow.
ReadBuffer::ReadBuffer(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {
  setg(buffer_.get(), buffer_.get(), buffer_.get());
}

// The delegated constructor has finished before the body runs, so a throw here still runs the
// destructor; the -1 keeps that from closing a descriptor that was not opened.
ReadBuffer::ReadBuffer(const std::string& path, const std::string& what)
    : ReadBuffer(-1, what + " " + Shortened(path, kPathLength), true) {
  std::error_code error;
  // POSIX lets a folder be opened for reading and fails only at the read, so it is refused here. A
  // missing path is no folder and goes on to the open, whose errno gives the reason.
  if (std::filesystem::is_directory(PathFromUtf8(path), error)) throw Failure("cannot read " + name_ + ": a folder");
  fd_ = OpenToRead(path);
  if (fd_ < 0) throw Failure("cannot read " + name_ + ": " + SystemReason(errno));
}

ReadBuffer::~ReadBuffer() {
  if (owned_ && fd_ >= 0) CloseFile(fd_);
}

// 0 stands for a failed query as well as for an empty file.
std::uint64_t ReadBuffer::Size() const {
#if defined(_WIN32)
  struct _stati64 status;
  if (_fstati64(fd_, &status) != 0) return 0;
#else
  struct stat status;
  if (fstat(fd_, &status) != 0) return 0;
#endif
  return status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

ReadBuffer::int_type ReadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  long long got = 0;
  do {
    got = ReadSome(fd_, buffer_.get(), kBytes);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw Failure("cannot read " + name_ + ": " + SystemReason(errno));
  if (got == 0) return traits_type::eof();
  setg(buffer_.get(), buffer_.get(), buffer_.get() + got);
  return traits_type::to_int_type(*gptr());
}

// Loops because one write may take only part of the bytes. The first error stays in error_, so
// later calls write nothing and return false.
bool WriteBuffer::Drain() {
  const char* from = pbase();
  while (error_.empty() && from < pptr()) {
    const long long wrote = WriteSome(fd_, from, static_cast<std::size_t>(pptr() - from));
    if (wrote < 0 && errno == EINTR) continue;
    // A write of 0 bytes is taken as EIO, or the loop could spin without progress.
    if (wrote <= 0) error_ = SystemReason(wrote < 0 ? errno : EIO);
    else from += wrote;
  }
  setp(buffer_.get(), buffer_.get() + kBytes);
  return error_.empty();
}

WriteBuffer::int_type WriteBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int WriteBuffer::sync() { return Drain() ? 0 : -1; }

std::string WriteError(const std::ostream& stream) {
  const auto* buffer = dynamic_cast<const WriteBuffer*>(stream.rdbuf());
  return buffer != nullptr ? buffer->Error() : std::string();
}

std::string ReadFileText(const std::string& path, const std::string& what, std::size_t most) {
  ReadBuffer file(path, what);
  std::string text;
  std::vector<char> chunk(std::size_t{1} << 16);
  while (true) {
    const std::streamsize got = file.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (got <= 0) break;
    // Checked before appending, so the text stays within the limit; a file of exactly `most` bytes
    // passes.
    if (text.size() + static_cast<std::size_t>(got) > most)
      throw Failure(file.Name() + " is larger than " + Megabytes(most));
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return text;
}

void ReserveStandardStreams() {
#if !defined(_WIN32)
  // Opening takes the lowest free descriptor, so each open fills the gap being
  // looked at; the opposite direction makes every use of it fail.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held != fd && held >= 0) close(held);
  }
#endif
}

}  // namespace nodehost
