// Loading a plug-in module by path and finding its five exports by name, as the
// host does at start-up.
#pragma once

#include <string>

#include "vorn/export.h"
#include "vorn/plugin.h"

namespace standin {

// The plug-in module's five exports, as the host looks them up by name.
using AboutStringFn = const char* (*)();
using VersionStringFn = const char* (*)();
using VersionFn = float (*)();
using NumPlugsFn = int (*)();
using PluginFn = Plugin* (*)(int index);

struct PluginExports {
  AboutStringFn aboutString = nullptr;
  VersionStringFn versionString = nullptr;
  VersionFn version = nullptr;
  NumPlugsFn numPlugs = nullptr;
  PluginFn plugin = nullptr;
};

// Loads the module at `path` and resolves the five exports. On failure returns
// false with a one-line reason in `error` (the module that could not be loaded,
// or every export it lacks). A loaded module stays loaded for the life of
// the process: the host keeps its factories, which the module owns, that long.
VORN_API bool LoadPluginModule(const std::string& path, PluginExports& exports, std::string& error);

}  // namespace standin
