/*
 * Loads a plug-in's shared library and collects five of its exported functions into a
 * PluginExports. Open, Find and Close put the Windows loader and dlopen behind the same
 * signatures, so Resolve and LoadPluginModule hold no platform code. Loading is all or nothing:
 * the caller's exports change only once each name has resolved, and a failure returns false with a
 * message in error. After success the module stays loaded, because the pointers handed out lead
 * into it.
 */
#include "standin/plugin_module.h"

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
using Handle = HMODULE;

// The first conversion has no buffer and returns only the length in wide characters; the second
// fills a string of that size. Empty text returns early because MultiByteToWideChar fails on a
// length of 0.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The system's text for a loader error, in UTF-8 on one line, without its
// closing full stop.
std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // If no message was found, length is 0, so wide is empty and the result becomes "unknown error".
  std::wstring wide(text != nullptr ? text : L"", length);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER made the system allocate this buffer, so it is released here,
  // once wide holds a copy.
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.'))
    wide.pop_back();
  for (wchar_t& c : wide)
    if (c == L'\r' || c == L'\n') c = L' ';
  if (wide.empty()) return "unknown error";
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

Handle Open(const std::string& path, std::string& error) {
  Handle handle = LoadLibraryW(Widen(path).c_str());
  if (handle == nullptr) {
    // Read before the message is built, since later system calls on this thread may overwrite the
    // code.
    const DWORD code = GetLastError();
    // The system's text for a bad image names no file ("%1 is not a valid
    // Win32 application").
    const std::string reason = code == ERROR_BAD_EXE_FORMAT
                                   ? "it is not a valid " + std::to_string(8 * sizeof(void*)) + "-bit Windows module"
                                   : SystemText(code);
    error = "cannot load " + path + ": " + reason + " (error " + std::to_string(code) + ")";
  }
  return handle;
}

void* Find(Handle handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(handle, name));
}

void Close(Handle handle) { FreeLibrary(handle); }
#else
using Handle = void*;

Handle Open(const std::string& path, std::string& error) {
  // RTLD_NOW makes unresolved functions fail here rather than at their first call, and RTLD_LOCAL
  // keeps the module's symbols from satisfying references in libraries loaded later.
  Handle handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
  }
  return handle;
}

void* Find(Handle handle, const char* name) { return dlsym(handle, name); }

void Close(Handle handle) { dlclose(handle); }
#endif

// Resolves one export; names a missing one in `missing`.
template <class Fn>
void Resolve(Handle handle, const char* name, Fn& fn, std::string& missing) {
  void* symbol = Find(handle, name);
  if (symbol == nullptr) {
    // Names gather in one list, such as "Version, Plugin", so a single message reports them all.
    missing += (missing.empty() ? "" : ", ") + std::string(name);
    return;
  }
  fn = reinterpret_cast<Fn>(symbol);
}

}  // namespace

bool standin::LoadPluginModule(const std::string& path, PluginExports& exports, std::string& error) {
  Handle handle = Open(path, error);
  if (handle == nullptr) return false;
  PluginExports found;
  std::string missing;
  Resolve(handle, "AboutString", found.aboutString, missing);
  Resolve(handle, "VersionString", found.versionString, missing);
  Resolve(handle, "Version", found.version, missing);
  Resolve(handle, "NumPlugs", found.numPlugs, missing);
  Resolve(handle, "Plugin", found.plugin, missing);
  if (!missing.empty()) {
    error = path + " does not export " + missing;
    Close(handle);  // no factory came from it, so nothing it owns is in use
    return false;
  }
  exports = found;
  return true;
}
