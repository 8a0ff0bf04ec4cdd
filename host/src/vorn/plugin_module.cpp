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

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

Handle Open(const std::string& path, std::string& error) {
  Handle handle = LoadLibraryW(Widen(path).c_str());
  if (handle == nullptr) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return handle;
}

void* Find(Handle handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(handle, name));
}

void Close(Handle handle) { FreeLibrary(handle); }
#else
using Handle = void*;

Handle Open(const std::string& path, std::string& error) {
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
