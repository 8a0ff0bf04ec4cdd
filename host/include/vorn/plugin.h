// The factory interface through which a plug-in hands out its node types.
#pragma once

#include <cstdint>
#include <string>

class Plugged;

// A data-free interface. The host keeps each factory for its whole life and never
// deletes one: there is no destructor among the virtual operations, and the
// protected non-virtual destructor keeps anyone from deleting through it.
class Plugin {
 public:
  virtual std::uint32_t GetTypeID() = 0;
  virtual int PlugQueryA() = 0;
  virtual int PlugQueryB() = 0;
  // A new node of the factory's type, owned by the caller; null when memory runs out.
  virtual Plugged* CreateNode() = 0;
  virtual std::string GetName() = 0;
  virtual int PlugQueryC() = 0;

 protected:
  Plugin() = default;
  Plugin(const Plugin&) = default;
  Plugin& operator=(const Plugin&) = default;
  ~Plugin() = default;
};
