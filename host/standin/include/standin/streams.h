// The byte streams through which the stand-in's framework saves and loads nodes.
// Values are written little-endian whatever the machine, so saved nodes move
// between builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/export.h"
#include "vorn/streams.h"

class VORN_API VornOutputStream {
 public:
  void WriteInt32(std::int32_t value);
  void WriteDouble(double value);  // the exact bit pattern
  void WriteString(const std::string& value);

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Every read checks the bytes left: a short or malformed stream makes the read
// return false and leaves the stream failed, never reads past the end.
class VORN_API VornInputStream {
 public:
  explicit VornInputStream(std::string bytes);

  bool ReadInt32(std::int32_t& value);
  bool ReadDouble(double& value);
  bool ReadString(std::string& value);

  bool Failed() const { return failed_; }
  std::size_t Position() const { return position_; }
  void Seek(std::size_t position);
  bool AtEnd() const { return position_ == bytes_.size(); }

 private:
  bool Take(std::size_t count, const char*& data);

  std::string bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};
