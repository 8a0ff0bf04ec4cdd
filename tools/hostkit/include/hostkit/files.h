// Files and standard streams as the host uses them: every failure carries the
// system's reason ("No such file or directory", "Input/output error"), reads
// never wait for more than the system has ready, and nothing is read without a
// bound on its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>

namespace nodehost {

// The system's text for an errno value.
std::string SystemReason(int error);

// Reads a file descriptor. A failed read throws Failure "cannot read NAME:
// REASON" out of the stream buffer's calls (sgetc, sbumpc, sgetn), so a reader
// that uses them directly sees it; an istream turns it into badbit.
class ReadBuffer : public std::streambuf {
 public:
  // Standard input, without owning it.
  static ReadBuffer StandardInput() { return ReadBuffer(0, "standard input", false); }
  // The file at `path` (UTF-8); `what` names it in messages ("graph file").
  // Throws Failure "cannot read WHAT PATH: REASON".
  explicit ReadBuffer(const std::string& path, const std::string& what);
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() override;

  // The size the system gives the file (0 for pipes and devices).
  std::uint64_t Size() const;
  const std::string& Name() const { return name_; }

 protected:
  int_type underflow() override;

 private:
  ReadBuffer(int fd, std::string name, bool owned);

  int fd_;
  std::string name_;
  bool owned_;
  // On the heap, as every buffer of the host: a program with a small stack
  // (`ulimit -s 100`) must run.
  static constexpr std::size_t kBytes = std::size_t{1} << 16;
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBytes);
};

// Writes a file descriptor, keeping the first failure's reason; after one, every
// write fails and the stream that uses the buffer goes bad.
class WriteBuffer : public std::streambuf {
 public:
  explicit WriteBuffer(int fd) : fd_(fd) { setp(buffer_.get(), buffer_.get() + kBytes); }
  WriteBuffer(const WriteBuffer&) = delete;
  WriteBuffer& operator=(const WriteBuffer&) = delete;
  ~WriteBuffer() override { sync(); }

  // Empty while every write succeeded.
  const std::string& Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  std::string error_;
  static constexpr std::size_t kBytes = std::size_t{1} << 13;
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBytes);
};

// Why `stream` failed, when it writes through a WriteBuffer that knows; else "".
std::string WriteError(const std::ostream& stream);

// The whole file, refused with Failure "WHAT PATH is larger than N MB" beyond
// `most` bytes; only `most` + 1 bytes are ever read, so /dev/zero is refused too.
std::string ReadFileText(const std::string& path, const std::string& what, std::size_t most);

// Where standard input, output or error is closed, holds its place with a
// descriptor that fails every read or write of it: a file opened later cannot
// become standard output, and a write to it fails as it should.
void ReserveStandardStreams();

}  // namespace nodehost
