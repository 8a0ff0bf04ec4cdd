// Graphs of nodes, built from JSON node objects:
//   {"node": NAME, "set": {PARAM: VALUE, ...}}   a plug-in node by display name
//   {"source": NAME, "set": {...}}               a host node (host_nodes.h)
// A VALUE is a number, an array of 3 (Vec3d) or 3 or 4 (ColorA) numbers, a text,
// or another node object, which is connected to the parameter: graphs nest.
// A node object may carry "id": TEXT, and {"ref": TEXT} anywhere in the same
// graph connects that one node again, so that one node feeds several
// parameters and a graph is a DAG. A ref may come before its node in the text;
// a cycle, an unknown id and an id given twice are refused.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostkit/plugin_host.h"
#include "hostkit/json.h"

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
// with the parameter's index and the edit context. A typed number outside the
// parameter's range is held to it, as the host's editor holds what a user
// types, with a warning; a connected node's values are not held. Throws
// Failure with a one-line message that names what was wrong.
class GraphBuilder {
 public:
  // Deeper nesting, through refs too, is refused, so that hostile input cannot
  // exhaust the stack.
  static constexpr int kMaxDepth = 64;
  // A shared node is evaluated once for each use: a graph that would evaluate
  // more nodes than this for one point (refs can double the count at each
  // level) is refused rather than left to run for ever.
  static constexpr std::uint64_t kMaxEvaluations = 100000;

  GraphBuilder(const PluginModule& module, Graph& graph, FunContext* editContext)
      : module_(module), graph_(graph), editContext_(editContext) {}

  // A node made from a node object: where that object lies in the description
  // given to Build, as a JSON pointer ("" for the root, "/set/Base Color" for
  // what its "Base Color" connects), and its "id" if it has one.
  struct Made {
    std::string path;
    std::string id;
    Function* node;
  };

  // The node of a node object, with everything it nests.
  Function* Build(const Json& description);
  // A plug-in node by display name, with its defaults.
  Function* Create(const std::string& name);
  // Ids are known within the one node object given to Build or Set.
  void Set(Function& node, const std::string& param, const Json& value);
  // A value as typed on a command line: read by the parameter's type ("0.5",
  // "1,0,0,1", a text), or a node object when it starts with '{'.
  void SetText(Function& node, const std::string& param, const std::string& text);

  // Every node made from a node object, in the order made (a node before what
  // it connects); a node shared by refs once, at its object.
  const std::vector<Made>& Nodes() const { return made_; }
  // The node that carries `"id": id`, or null.
  Function* FindId(const std::string& id) const;
  // One line for each typed value that was held to its parameter's range.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  class CollectScope;
  struct Named {
    const Json* description = nullptr;  // the node object
    std::string path;
    Function* node = nullptr;
    bool building = false;
    // Nodes its object evaluates for one point, once counted.
    std::uint64_t evaluations = 0;
    bool counting = false;
    bool counted = false;
  };

  // Learns the ids of a node object and everything it nests.
  void Collect(const Json& description, int depth, const std::string& path);
  // Forgets the ids that Collect learnt.
  void EndCollect();
  Function* Build(const Json& description, int depth, const std::string& path);
  Function* BuildNamed(const std::string& id, Named& named, int depth);
  Function* BuildNode(const Json& description, int depth, const std::string& path);
  void Set(Function& node, const std::string& param, const Json& value, int depth, const std::string& path);
  // Nodes that a node object would evaluate for one point, counted on its JSON
  // through refs, saturated past kMaxEvaluations, so that a graph too costly
  // to evaluate is refused before any node of it is made. What Build refuses
  // otherwise (a cycle, an unknown id, nesting too deep) counts nothing here.
  std::uint64_t Evaluations(const Json& description, int depth);
  std::uint64_t NodeEvaluations(const Json& description, int depth);
  void RefuseEvaluations(std::uint64_t count) const;
  // Writes a typed value (a number, numbers or a text) as the parameter's own.
  void SetOwn(Param& param, const std::string& what, const Json& value, const std::string& path);
  // `values` held to the range, each component to its own; a warning names the
  // parameter (`what`), its place, the value and the range when any is changed.
  std::vector<double> Held(std::vector<double> values, const std::vector<double>& lowest,
                           const std::vector<double>& highest, const std::string& what, const std::string& path);

  const PluginModule& module_;
  Graph& graph_;
  FunContext* editContext_;
  std::map<std::string, Named> named_;
  std::vector<std::string> building_;  // the ids being built, outermost first
  // Nodes evaluated for one point by each node built, itself included.
  std::unordered_map<const Function*, std::uint64_t> evaluations_;
  std::vector<Made> made_;
  std::vector<std::string> warnings_;
  // The entries that each choice-list parameter of a node made here declared
  // when it was made, before any edit replaced its text.
  std::unordered_map<const Param*, std::vector<std::string>> choices_;
};

// The name nearest to `given` by edit distance, letter case aside, when it is
// near enough to be a slip (at most a third of the letters differ); else "".
std::string ClosestName(const std::string& given, const std::vector<std::string>& names);
// "(one of "a", "b", "c"; did you mean "b"?)" for an unknown name.
std::string NamesAndGuess(const std::string& given, const std::vector<std::string>& names);

// The JSON pointer of a parameter's value in the node object at `path`:
// path + "/set/" + the name, '~' written "~0" and '/' "~1".
std::string SetPath(const std::string& path, const std::string& param);

}  // namespace nodehost
