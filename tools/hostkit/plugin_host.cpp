/*
 * Loads plug-in modules, keeps each one for the life of the process and makes nodes from their
 * factories. Load fills a module from its exports and caches it by resolved path; Find then picks
 * a factory by name, and Create turns that factory into an owned node. Failures reach the caller
 * as Failure with a readable text.
 */
#include "hostkit/plugin_host.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "hostkit/errors.h"
#include "hostkit/platform.h"
#include "hostkit/messages.h"
#include "standin/plugin_module.h"

namespace nodehost {

namespace {

std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::string TypeIdText(std::uint32_t id) {
  // Two characters of prefix, eight digits and the terminator take 11 of the 16; id 0x1A2B gives
  // "0x00001A2B".
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
  return text;
}

const PluginModule& PluginModule::Load(const std::string& given) {
  const std::string path = ModuleToLoad(given);
  static std::mutex mutex;
  // Never destroyed: the host keeps the modules and their factories to the end.
  static auto* const loaded = new std::map<std::string, std::unique_ptr<PluginModule>>;
  // Held through the whole load, so that two threads asking for one path cannot both load it.
  const std::lock_guard lock(mutex);
  if (auto found = loaded->find(path); found != loaded->end()) return *found->second;

  standin::PluginExports exports;
  std::string error;
  if (!standin::LoadPluginModule(path, exports, error)) throw Failure(LoadFailure(path, error));

  // The module enters the map only once it is complete: a throw below leaves nothing cached, and a
  // later call tries again.
  std::unique_ptr<PluginModule> module(new PluginModule());
  module->path_ = given;  // as the user named it; loaded from the absolute `path`
  // Each export, and each factory's answers, may throw anything.
  const char* call = "AboutString";
  try {
    module->about_ = TextOrEmpty(exports.aboutString());
    call = "VersionString";
    module->versionText_ = TextOrEmpty(exports.versionString());
    call = "Version";
    module->version_ = exports.version();
    call = "NumPlugs";
    const int count = exports.numPlugs();
    // Checked before the loop, since the count comes from the plug-in and bounds how often it is
    // asked for a factory.
    if (count < 0 || count > kMaxFactories)
      throw Failure(path + " reports " + std::to_string(count) + " factories");
    for (int index = 0; index < count; ++index) {
      Factory factory;
      factory.index = index;
      call = "Plugin";
      factory.plugin = exports.plugin(index);
      // A null factory still takes its place in the list, so that position and index agree; Find
      // skips it and Create refuses it.
      if (factory.plugin != nullptr) {
        call = "a factory's GetTypeID";
        factory.typeId = factory.plugin->GetTypeID();
        call = "a factory's GetName";
        factory.name = factory.plugin->GetName();
      }
      module->factories_.push_back(std::move(factory));
    }
  } catch (const Failure&) {
    // Already a full message; the handler below would replace it with one that blames the last
    // `call`.
    throw;
  } catch (...) {
    throw Failure("module " + Shortened(given, kPathLength) + ": " + ThrownText(call));
  }
  // The map owns the module by pointer, so the returned reference stays good as more modules are
  // added.
  return *loaded->emplace(path, std::move(module)).first->second;
}

const Factory* PluginModule::Find(const std::string& name) const {
  // Where two factories share a name, the first one wins.
  for (const Factory& factory : factories_)
    if (factory.plugin != nullptr && factory.name == name) return &factory;
  return nullptr;
}

NodePtr PluginModule::Create(const Factory& factory) const {
  if (factory.plugin == nullptr) throw Failure("factory " + std::to_string(factory.index) + " does not exist");
  Plugged* plugged = factory.plugin->CreateNode();
  if (plugged == nullptr) throw Failure(Quoted(factory.name) + " makes no node in this build of the plug-in");
  auto* node = dynamic_cast<Function*>(plugged);
  if (node == nullptr) {
    // The object belongs to this function until a NodePtr takes it, so it is deleted before the
    // throw.
    delete plugged;
    throw Failure(Quoted(factory.name) + " makes something that is not a function node");
  }
  return NodePtr(node);
}

std::string DefaultPluginPath(const char* argv0) {
  // Beside the program in the build tree; in an installed tree, where the
  // install puts the module.
  const std::filesystem::path directory = ProgramDirectory(argv0);
  const std::filesystem::path beside = directory / VN_PLUGIN_FILE;
  const std::filesystem::path installed = (directory / VN_PLUGIN_FROM_PROGRAM / VN_PLUGIN_FILE).lexically_normal();
  std::error_code error;
  // With neither file there, the path beside the program is returned.
  if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) return Utf8(installed);
  return Utf8(beside);
}

}  // namespace nodehost
