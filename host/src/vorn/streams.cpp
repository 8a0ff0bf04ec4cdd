/*
 * Writes and reads a flat run of bytes holding 32-bit integers, doubles and length-prefixed
 * strings. Numbers go lowest byte first on any machine, and no type tags are stored, so reads must
 * follow the order of the writes. Reads draw their bytes through Take, and a failure sticks until
 * Seek clears it.
 */
#include "standin/streams.h"

#include <cstring>
#include <utility>

void VornOutputStream::WriteInt32(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  // Shifting fixes the byte order: 258, or 0x102, becomes the bytes 2, 1, 0, 0.
  for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((bits >> shift) & 0xFFu);
}

void VornOutputStream::WriteDouble(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 0; shift < 64; shift += 8) bytes_ += static_cast<char>((bits >> shift) & 0xFFu);
}

void VornOutputStream::WriteString(const std::string& value) {
  WriteInt32(static_cast<std::int32_t>(value.size()));
  bytes_ += value;
}

VornInputStream::VornInputStream(std::string bytes) : bytes_(std::move(bytes)) {}

bool VornInputStream::Take(std::size_t count, const char*& data) {
  // Take and Seek keep position_ within the bytes, so the subtraction cannot wrap, while position_
  // + count could.
  if (failed_ || bytes_.size() - position_ < count) {
    failed_ = true;
    return false;
  }
  data = bytes_.data() + position_;
  position_ += count;
  return true;
}

bool VornInputStream::ReadInt32(std::int32_t& value) {
  const char* data = nullptr;
  if (!Take(4, data)) return false;
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  value = static_cast<std::int32_t>(bits);
  return true;
}

bool VornInputStream::ReadDouble(double& value) {
  const char* data = nullptr;
  if (!Take(8, data)) return false;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool VornInputStream::ReadString(std::string& value) {
  std::int32_t length = 0;
  if (!ReadInt32(length)) return false;
  const char* data = nullptr;
  // A negative length is refused before the cast, which would turn it into a huge size.
  if (length < 0 || !Take(static_cast<std::size_t>(length), data)) {
    failed_ = true;
    return false;
  }
  value.assign(data, static_cast<std::size_t>(length));
  return true;
}

void VornInputStream::Seek(std::size_t position) {
  position_ = position <= bytes_.size() ? position : bytes_.size();
  failed_ = false;
}
