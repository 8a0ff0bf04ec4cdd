// The two things the host asks of the operating system beyond the standard
// library: where its own program file lies, and whether standard error is a
// terminal.
#pragma once

#include <filesystem>
#include <string>

namespace nodehost {

// The running program's own file, as the system names it (/proc/self/exe on
// Linux, GetModuleFileNameW on Windows), whatever it was started as or renamed
// to; `argv0` is the fallback where the system cannot say.
std::filesystem::path ProgramPath(const char* argv0);
// The folder of the running program.
std::filesystem::path ProgramDirectory(const char* argv0);
// "nodehost", or "nodehost.exe" on Windows.
std::string NodehostFileName();

bool StderrIsTerminal();

// Paths travel as UTF-8 text through the host, as LoadPluginModule expects.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(const std::string& text);

}  // namespace nodehost
