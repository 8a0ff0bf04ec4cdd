// A plug-in module as the host sees it: its about and version answers and the
// factories it hands out, obtained once through the five exports and kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/function.h"
#include "vorn/plugin.h"

namespace nodehost {

// A node the host owns; deleted through its virtual destructor.
using NodePtr = std::unique_ptr<Function>;

// A type identifier as the host prints it: "0x80000602".
std::string TypeIdText(std::uint32_t id);

// More factories than any plug-in could mean: a module whose NumPlugs answers
// more is broken, and the host does not ask it for them one by one.
inline constexpr int kMaxFactories = 4096;

struct Factory {
  int index = 0;
  Plugin* plugin = nullptr;  // null where the module handed out none
  std::uint32_t typeId = 0;
  std::string name;
};

class PluginModule {
 public:
  // The module at `path`, loaded on first use and kept for the life of the
  // process with its factories. Throws Failure with a one-line reason.
  static const PluginModule& Load(const std::string& path);

  const std::string& Path() const { return path_; }
  const std::string& About() const { return about_; }
  const std::string& VersionText() const { return versionText_; }
  float VersionNumber() const { return version_; }
  const std::vector<Factory>& Factories() const { return factories_; }

  // The factory with this display name, or null.
  const Factory* Find(const std::string& name) const;
  // A new node from `factory`. Throws Failure when the factory makes none or
  // makes something that is not a function node.
  NodePtr Create(const Factory& factory) const;

 private:
  PluginModule() = default;

  std::string path_;
  std::string about_;
  std::string versionText_;
  float version_ = 0.0f;
  std::vector<Factory> factories_;
};

// The module at `path` made ready to load: absolute, so that the system's
// library search never picks another file of that name, and checked to hold
// every segment its headers declare (ELF program headers, PE sections), which
// the loader would map past the file's end. Throws Failure with the system's
// reason, or "truncated module PATH: ...".
std::string ModuleToLoad(const std::string& path);

// What the loader's `loaderError` for the module at `full` (as ModuleToLoad
// gave it) means: a dependency that was not found is named, on Linux from
// dlerror's text, on Windows from the module's imports. Otherwise the loader's
// error as it stands.
std::string LoadFailure(const std::string& full, const std::string& loaderError);

// The module built beside the program.
std::string DefaultPluginPath(const char* argv0);

}  // namespace nodehost
