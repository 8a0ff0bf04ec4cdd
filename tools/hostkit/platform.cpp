/*
 * Finds the running program's path and converts paths to and from UTF-8 text, with the platform
 * differences kept inside each function. ProgramPath asks the system first and falls back on
 * argv[0]; ProgramDirectory builds on its answer.
 */
#include "hostkit/platform.h"

#include <cstdio>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <io.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace nodehost {

std::filesystem::path ProgramPath(const char* argv0) {
  std::error_code error;
#if defined(_WIN32)
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // The call returns 0 on failure and the buffer's size when it cut the path short, so both fall
  // through to argv[0].
  if (length > 0 && length < buffer.size()) return std::filesystem::path(buffer.data());
#else
  // Linux names the running program here; elsewhere the link does not exist.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
#endif
  // The error_code overloads report failure as an empty path instead of throwing.
  if (argv0 == nullptr || *argv0 == '\0') return std::filesystem::current_path(error) / NodehostFileName();
  return std::filesystem::absolute(argv0, error);
}

std::filesystem::path ProgramDirectory(const char* argv0) { return ProgramPath(argv0).parent_path(); }

std::string NodehostFileName() {
#if defined(_WIN32)
  return "nodehost.exe";
#else
  return "nodehost";
#endif
}

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  // A u8string is decoded as UTF-8 on every platform; a plain string would be read in Windows'
  // narrow encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace nodehost
