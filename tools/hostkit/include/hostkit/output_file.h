// A file that appears whole or not at all: it is written under a temporary name
// beside its target and renamed over the target only once it is complete, so an
// interrupted or failed write leaves the old file as it was. A target that is a
// device or a pipe (/dev/null) is written directly, and so is "-", standard
// output; one that is a symbolic link, dangling or not, is written where the
// link points. The new file keeps the old one's mode and, where the user may
// give it, its owner; a file with more than one hard link is refused, since a
// new file in its place would part them.
#pragma once

#include <cstdio>
#include <string>

namespace nodehost {

// A path as an error message quotes it: in double quotes as it is (Windows'
// separators stay single), cut as Shortened cuts a path.
std::string QuotedPath(const std::string& path);

// The error for a file that cannot be written: `cannot write "PATH": REASON`.
std::string CannotWrite(const std::string& path, const std::string& reason);

// The name under which an output goes to standard output.
inline constexpr const char* kStandardOutput = "-";

class OutputFile {
 public:
  // Checks the target and creates the temporary file beside the UTF-8 path;
  // throws Failure with the system's reason when the target is a folder, a
  // file the user may not write, a name too long, or its folder cannot take a
  // file.
  explicit OutputFile(const std::string& path);
  // Removes the temporary file unless committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* Stream() { return file_; }
  const std::string& Path() const { return path_; }

  // Throws the error of a failed write, given as an errno value (0: EIO).
  [[noreturn]] void Fail(int error) const;
  // Flushes and syncs the file to disk, closes it and puts it in the target's
  // place, replacing what was there; throws Failure with the reason.
  void Commit();

 private:
  void Discard();

  std::string path_;
  std::string target_;     // the file replaced: the path, or where its link points
  std::string temporary_;  // empty when writing the target directly
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace nodehost
