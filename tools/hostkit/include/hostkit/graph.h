// Graphs of nodes, built from JSON node objects:
//   {"node": NAME, "set": {PARAM: VALUE, ...}}   a plug-in node by display name
//   {"source": NAME, "set": {...}}               a host node (host_nodes.h)
// A VALUE is a number, an array of 3 (Vec3d) or 3 or 4 (ColorA) numbers, a text,
// or another node object, which is connected to the parameter: graphs nest.
#pragma once

#include <string>
#include <vector>

#include "hostkit/plugin_host.h"
#include "hostkit/values.h"

namespace nodehost {

// Owns every node created for it and destroys them in reverse order of making.
class Graph {
 public:
  Graph() = default;
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  Function* Add(NodePtr node);
  std::size_t Size() const { return nodes_.size(); }

 private:
  std::vector<Function*> nodes_;
};

// Makes nodes into a graph and applies "set" entries as a user's edits: the
// value is written, or the node connected, and then the node's Update is called
// with the parameter's index and the edit context. Throws Failure with a
// one-line message that names what was wrong.
class GraphBuilder {
 public:
  // Deeper nesting is refused, so that hostile input cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;

  GraphBuilder(const PluginModule& module, Graph& graph, FunContext* editContext)
      : module_(module), graph_(graph), editContext_(editContext) {}

  // The node of a node object, with everything it nests.
  Function* Build(const Json& description) { return Build(description, 0); }
  // A plug-in node by display name, with its defaults.
  Function* Create(const std::string& name);
  void Set(Function& node, const std::string& param, const Json& value) { Set(node, param, value, 0); }
  // A value as typed on a command line: read by the parameter's type ("0.5",
  // "1,0,0,1", a text), or a node object when it starts with '{'.
  void SetText(Function& node, const std::string& param, const std::string& text);

 private:
  Function* Build(const Json& description, int depth);
  void Set(Function& node, const std::string& param, const Json& value, int depth);

  const PluginModule& module_;
  Graph& graph_;
  FunContext* editContext_;
};

// The paramKind of a text parameter that holds a choice list, such as "Blend
// Type"; a bare choice name selects that entry.
inline constexpr int kChoiceKind = 8;

// The choices of a choice list's text ("0|Normal|Screen|..."), or none when the
// text is not in that form.
std::vector<std::string> ChoicesOf(const std::string& text);

}  // namespace nodehost
