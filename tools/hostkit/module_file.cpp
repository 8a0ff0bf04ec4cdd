#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_host.h"
#include "hostkit/messages.h"

namespace nodehost {

namespace {

// The headers that say where a module's parts lie come first in the file.
constexpr std::size_t kHeaderBytes = 1 << 20;

// The start of a module file, read with bounds: a field beyond what was read
// counts as missing.
class Bytes {
 public:
  Bytes(std::string data, bool bigEndian) : data_(std::move(data)), big_(bigEndian) {}
  void SetBigEndian(bool big) { big_ = big; }
  std::size_t Size() const { return data_.size(); }
  bool Has(std::uint64_t at, std::uint64_t count) const { return at <= data_.size() && count <= data_.size() - at; }
  std::uint64_t Read(std::uint64_t at, int width) const {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const auto byte = static_cast<unsigned char>(data_[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)]);
      value |= std::uint64_t{byte} << (8 * (big_ ? width - 1 - i : i));
    }
    return value;
  }

 private:
  std::string data_;
  bool big_;
};

// Saturating a + b * c, so that hostile fields cannot wrap around.
std::uint64_t End(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  if (count != 0 && size > (UINT64_MAX - offset) / count) return UINT64_MAX;
  return offset + count * size;
}

// The bytes an ELF file declares: its header, program header table, every
// segment's file image and the section header table.
std::uint64_t ElfExtent(Bytes& b) {
  const bool wide = b.Read(4, 1) == 2;
  b.SetBigEndian(b.Read(5, 1) == 2);
  const std::uint64_t header = wide ? 64 : 52;
  if (!b.Has(0, header)) return header;
  const int word = wide ? 8 : 4;
  const std::uint64_t phoff = b.Read(wide ? 32 : 28, word);
  const std::uint64_t shoff = b.Read(wide ? 40 : 32, word);
  const std::uint64_t phentsize = b.Read(wide ? 54 : 42, 2);
  const std::uint64_t phnum = b.Read(wide ? 56 : 44, 2);
  const std::uint64_t shentsize = b.Read(wide ? 58 : 46, 2);
  const std::uint64_t shnum = b.Read(wide ? 60 : 48, 2);
  std::uint64_t extent = header;
  if (phnum > 0) {
    extent = std::max(extent, End(phoff, phnum, phentsize));
    for (std::uint64_t i = 0; i < phnum; ++i) {
      const std::uint64_t at = phoff + i * phentsize;
      if (!b.Has(at, wide ? 48 : 32)) break;  // beyond the headers read: the loader's to judge
      const std::uint64_t offset = b.Read(at + (wide ? 8 : 4), word);
      const std::uint64_t filesz = b.Read(at + (wide ? 32 : 16), word);
      if (filesz > 0) extent = std::max(extent, End(offset, 1, filesz));
    }
  }
  if (shoff != 0) extent = std::max(extent, End(shoff, std::max<std::uint64_t>(shnum, 1), shentsize));
  return extent;
}

// The bytes a PE file declares: its headers, section table, every section's raw
// data and the COFF symbol table. `strings` is set to where the string table
// after the symbols starts, whose first four bytes give its length.
std::uint64_t PeExtent(const Bytes& b, std::uint64_t& strings) {
  if (!b.Has(0, 0x40)) return 0x40;
  const std::uint64_t pe = b.Read(0x3C, 4);
  const std::uint64_t coff = pe + 4;
  if (!b.Has(pe, 24)) return End(pe, 1, 24);
  if (b.Read(pe, 4) != 0x00004550) return 0;  // "PE\0\0": not a PE image, the loader's to refuse
  const std::uint64_t sections = b.Read(coff + 2, 2);
  const std::uint64_t symbols = b.Read(coff + 8, 4);
  const std::uint64_t symbolCount = b.Read(coff + 12, 4);
  const std::uint64_t table = coff + 20 + b.Read(coff + 16, 2);
  std::uint64_t extent = std::max<std::uint64_t>(End(table, sections, 40), coff + 20);
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t at = table + i * 40;
    if (!b.Has(at, 40)) break;
    const std::uint64_t size = b.Read(at + 16, 4);
    const std::uint64_t offset = b.Read(at + 20, 4);
    if (size > 0) extent = std::max(extent, End(offset, 1, size));
  }
  if (symbols != 0) {
    strings = End(symbols, symbolCount, 18);
    extent = std::max(extent, strings == UINT64_MAX ? strings : strings + 4);
  }
  return extent;
}

// The processor this program runs on, as ELF and PE name it; 0 where unknown.
#if defined(__x86_64__) || defined(_M_X64)
constexpr std::uint64_t kElfClass = 2, kElfMachine = 62, kPeMachine = 0x8664;
#elif defined(__i386__) || defined(_M_IX86)
constexpr std::uint64_t kElfClass = 1, kElfMachine = 3, kPeMachine = 0x14C;
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::uint64_t kElfClass = 2, kElfMachine = 183, kPeMachine = 0xAA64;
#else
constexpr std::uint64_t kElfClass = 0, kElfMachine = 0, kPeMachine = 0;
#endif

std::string MachineName(std::uint64_t elfMachine) {
  switch (elfMachine) {
    case 3: return "x86 (32-bit)";
    case 62: return "x86-64";
    case 40: return "ARM (32-bit)";
    case 183: return "AArch64";
    case 243: return "RISC-V";
    default: return "ELF machine " + std::to_string(elfMachine);
  }
}

std::string PeMachineName(std::uint64_t machine) {
  switch (machine) {
    case 0x14C: return "x86 (32-bit)";
    case 0x8664: return "x86-64";
    case 0xAA64: return "ARM64";
    default: return "PE machine " + std::to_string(machine);
  }
}

// The loader reports a module of another processor as a file it cannot find;
// the headers say what it is.
void RefuseOtherProcessor(const Bytes& b, const std::string& full) {
  const auto refuse = [&](const std::string& theirs, const std::string& ours) {
    throw Failure("cannot load " + Shortened(full, kPathLength) + ": it is a module for " + theirs +
                  ", and this program runs on " + ours);
  };
  if (b.Has(0, 20) && b.Read(0, 4) == 0x464C457F && kElfClass != 0) {
    const std::uint64_t elfClass = b.Read(4, 1);
    const std::uint64_t machine = b.Read(18, 2);
    if (machine != kElfMachine) refuse(MachineName(machine), MachineName(kElfMachine));
    if (elfClass != kElfClass)
      refuse(std::string(elfClass == 1 ? "32-bit" : "64-bit") + " " + MachineName(machine),
             std::string(kElfClass == 1 ? "32-bit" : "64-bit") + " " + MachineName(kElfMachine));
  }
#if defined(_WIN32)
  if (b.Has(0, 0x40) && b.Read(0, 2) == 0x5A4D && kPeMachine != 0) {
    const std::uint64_t pe = b.Read(0x3C, 4);
    if (b.Has(pe, 6) && b.Read(pe, 4) == 0x00004550 && b.Read(pe + 4, 2) != kPeMachine)
      refuse(PeMachineName(b.Read(pe + 4, 2)), PeMachineName(kPeMachine));
  }
#else
  static_cast<void>(&PeMachineName);
  static_cast<void>(kPeMachine);
#endif
}

#if defined(_WIN32)
// The names of the DLLs a PE module imports, from its import directory; none
// where the headers or the table lie beyond `b`.
std::vector<std::string> PeImports(const Bytes& b) {
  std::vector<std::string> names;
  if (!b.Has(0, 0x40) || b.Read(0, 2) != 0x5A4D) return names;
  const std::uint64_t pe = b.Read(0x3C, 4);
  if (!b.Has(pe, 24) || b.Read(pe, 4) != 0x00004550) return names;
  const std::uint64_t coff = pe + 4;
  const std::uint64_t sections = b.Read(coff + 2, 2);
  const std::uint64_t optional = coff + 20;
  const std::uint64_t table = optional + b.Read(coff + 16, 2);
  if (!b.Has(optional, 2)) return names;
  const std::uint64_t directories = optional + (b.Read(optional, 2) == 0x20B ? 112 : 96);  // PE32+ or PE32
  if (!b.Has(directories - 4, 4 + 16) || b.Read(directories - 4, 4) < 2) return names;
  const std::uint64_t imports = b.Read(directories + 8, 4);  // the second directory: imports
  // The file offset of an address in the image, through the section that holds it.
  const auto offset = [&](std::uint64_t rva) -> std::optional<std::uint64_t> {
    for (std::uint64_t i = 0; i < sections && b.Has(table + i * 40, 40); ++i) {
      const std::uint64_t at = table + i * 40;
      const std::uint64_t start = b.Read(at + 12, 4), raw = b.Read(at + 16, 4);
      if (rva >= start && rva - start < raw) return b.Read(at + 20, 4) + (rva - start);
    }
    return std::nullopt;
  };
  if (imports == 0) return names;
  for (std::uint64_t i = 0; i < 4096; ++i) {
    const std::optional<std::uint64_t> at = offset(imports + 20 * i);
    if (!at || !b.Has(*at, 20)) break;
    const std::uint64_t nameRva = b.Read(*at + 12, 4);
    if (nameRva == 0) break;  // the descriptor of zeros that ends the table
    const std::optional<std::uint64_t> name = offset(nameRva);
    if (!name) continue;
    std::string text;
    for (std::uint64_t c = *name; b.Has(c, 1) && b.Read(c, 1) != 0 && text.size() < 260; ++c)
      text += static_cast<char>(b.Read(c, 1));
    if (!text.empty()) names.push_back(text);
  }
  return names;
}

// Whether the system finds the DLL `name` by its search order, as it would for
// a module that imports it. API sets are the system's own, never files.
bool SystemFinds(const std::string& name) {
  if (name.size() > 7 && (_strnicmp(name.c_str(), "api-ms-", 7) == 0 || _strnicmp(name.c_str(), "ext-ms-", 7) == 0))
    return true;
  const std::wstring wide = PathFromUtf8(name).wstring();
  if (GetModuleHandleW(wide.c_str()) != nullptr) return true;
  HMODULE image = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (image == nullptr) return false;
  FreeLibrary(image);
  return true;
}

// Module files bigger than this are not read for their imports.
constexpr std::uint64_t kMostBytesForImports = std::uint64_t{256} << 20;
#endif

}  // namespace

std::string LoadFailure(const std::string& full, const std::string& loaderError) {
  const std::string cannotLoad = "cannot load " + Shortened(full, kPathLength);
#if defined(_WIN32)
  // The loader says that a module was not found, not which: the first import
  // the system does not find is named.
  try {
    ReadBuffer file(full, "module");
    std::string data(static_cast<std::size_t>(std::min(file.Size(), kMostBytesForImports)), '\0');
    data.resize(static_cast<std::size_t>(file.sgetn(data.data(), static_cast<std::streamsize>(data.size()))));
    for (const std::string& name : PeImports(Bytes(std::move(data), false)))
      if (!SystemFinds(name)) return cannotLoad + ": it needs " + name + ", which was not found";
  } catch (const Failure&) {
    // Unreadable now: the loader's own reason stands.
  }
#else
  // dlopen names a dependency it cannot find before its own complaint:
  // "cannot load PATH: libX.so: cannot open shared object file: ...".
  const std::string prefix = "cannot load " + full + ": ";
  const std::string notFound = ": cannot open shared object file";
  if (loaderError.compare(0, prefix.size(), prefix) == 0) {
    const std::string rest = loaderError.substr(prefix.size());
    const std::size_t end = rest.find(notFound);
    if (end != std::string::npos && end > 0 && rest.compare(0, end, full) != 0)
      return cannotLoad + ": it needs " + Shortened(rest.substr(0, end), kPathLength) + ", which was not found";
  }
#endif
  return loaderError;
}

std::string ModuleToLoad(const std::string& path) {
  if (path.empty()) throw Failure("a module's path is not empty");
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), error);
  if (error) throw Failure("cannot find module " + Shortened(path, kPathLength) + ": " + error.message());
  const std::string full = Utf8(absolute);

  // A fifo would block the open for ever, a folder or a device is no module.
  const std::filesystem::file_status status = std::filesystem::status(absolute, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw Failure("cannot load " + Shortened(full, kPathLength) + ": it is not a regular file");

  // A file shorter than the segments it declares would be mapped past its end,
  // and touching those pages kills the process (SIGBUS) inside the loader.
  ReadBuffer file(full, "module");
  const std::uint64_t size = file.Size();
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(size, 64), kHeaderBytes)),
                   '\0');
  head.resize(static_cast<std::size_t>(file.sgetn(head.data(), static_cast<std::streamsize>(head.size()))));
  Bytes bytes(std::move(head), false);
  RefuseOtherProcessor(bytes, full);
  std::uint64_t extent = 0;
  std::uint64_t strings = 0;
  if (bytes.Has(0, 4) && bytes.Read(0, 4) == 0x464C457F) extent = ElfExtent(bytes);  // "\x7f" "ELF"
  else if (bytes.Has(0, 2) && bytes.Read(0, 2) == 0x5A4D) extent = PeExtent(bytes, strings);  // "MZ"
  if (strings != 0 && extent <= size) {
    // The string table's length: in the headers read, or further on, where the
    // file is read up to it.
    std::uint64_t length = 0;
    if (bytes.Has(strings, 4)) {
      length = bytes.Read(strings, 4);
    } else {
      std::string skipped(1 << 16, '\0');
      for (std::uint64_t at = bytes.Size(); at < strings;) {
        const auto step = static_cast<std::streamsize>(std::min<std::uint64_t>(skipped.size(), strings - at));
        const std::streamsize got = file.sgetn(skipped.data(), step);
        if (got <= 0) break;
        at += static_cast<std::uint64_t>(got);
      }
      std::string field(4, '\0');
      if (file.sgetn(field.data(), 4) == 4) length = Bytes(std::move(field), false).Read(0, 4);
    }
    extent = std::max(extent, strings + length);
  }
  if (extent > size)
    throw Failure("truncated module " + Shortened(full, kPathLength) + ": it declares " + std::to_string(extent) +
                  " bytes and holds " + std::to_string(size));
  return full;
}

}  // namespace nodehost
