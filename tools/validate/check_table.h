// The one table of checks: each row an id (a module's check) or a family (a
// check of each node), its scope, when it runs and its function. The plan of a
// run, the dispatch of an id, --list and the selection by --only and --skip all
// come from it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "validator.h"

namespace nodehost::validate {

enum class Scope {
  Module,   // one check of the whole module; its id is the row's
  PerNode,  // a check of each node type; its id is "FAMILY:NODE NAME"
};

enum class When {
  First,      // before the checks of the nodes, in table order
  WithNodes,  // for each node in turn, in table order
  Last,       // after the checks of every node
};

struct CheckRow {
  std::string_view id;
  Scope scope;
  When when;
  void (*run)(Validator& v, const NodeType* type);
  // Nothing else is run once this check failed: nothing else of the module can
  // be trusted.
  bool gate = false;
  // For a check of each node: whether the node has anything to check; null:
  // every node has.
  bool (*applies)(const Promises& promises, const NodeType& type) = nullptr;
};

std::span<const CheckRow> CheckTable();

// Every check's id, in the order of a whole run: with the checks of each node
// type in `types` (the promise check for a node with promises), and without
// them where `types` is null.
std::vector<std::string> Plan(const std::vector<NodeType>* types, const Promises& promises);

// The ids of `plan` that the options choose, in its order. Throws UsageError for
// a selector that names no check, unless `whole` is false: a plan without the
// checks of the nodes, which the selectors may name.
std::vector<std::string> Select(const std::vector<std::string>& plan, const ValidateOptions& options,
                                bool whole = true);

// Where the check of an id stands in a run: when it runs, whether it is a
// gate, and the node it checks (empty for a check of the module).
struct CheckPlace {
  When when = When::First;
  bool gate = false;
  std::string node;
};
CheckPlace PlaceOf(const std::string& id);

// Runs the checks of `ids` in their order, stopping after a gate that failed;
// the checks of a module that did not load fail as not run.
void RunChecks(Validator& v, const std::vector<std::string>& ids);

}  // namespace nodehost::validate
