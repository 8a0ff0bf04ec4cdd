/*
 * Keeps the checks in one constant table and answers from it which checks a run has, which of them
 * are chosen and how each is started. Control goes from Plan, which turns rows into text ids,
 * through Select, which narrows them, to RunChecks, which has Find turn each id back into a row
 * and a node type. Only the ids pass between these steps, so Plan and Find have to agree on how a
 * family and a node name are joined.
 */
#include "check_table.h"

#include "hostkit/errors.h"
#include "hostkit/messages.h"

namespace nodehost::validate {

namespace {

bool HasPromises(const Promises& promises, const NodeType& type) { return !PromisesOf(promises, type.name).empty(); }

// Within one value of when, row order is run order. The exports row has to stay first: it is the
// only gate, and its failure keeps the later checks from running.
constexpr CheckRow kChecks[] = {
    {"exports", Scope::Module, When::First, &CheckExports, true},
    {"registry:factories", Scope::Module, When::First, &CheckFactories},
    {"registry:outside", Scope::Module, When::First, &CheckOutsideRange},
    {"registry:independent", Scope::Module, When::First, &CheckIndependentFactories},
    {"registry:nodes", Scope::Module, When::First, &CheckNodesMatchFactories},
    {"node-life", Scope::Module, When::First, &CheckNodeLife},
    {"hostile", Scope::PerNode, When::WithNodes, &CheckHostileValues},
    {"random", Scope::PerNode, When::WithNodes, &CheckRandomValues},
    {"promise", Scope::PerNode, When::WithNodes, &CheckPromises, false, &HasPromises},
    {"state", Scope::PerNode, When::WithNodes, &CheckState},
    {"threads", Scope::Module, When::Last, &CheckThreads},
};

// The row and the node type of an id; the row is null for an id of no check.
struct Dispatch {
  const CheckRow* row = nullptr;
  const NodeType* type = nullptr;
};

Dispatch Find(const Validator& v, const std::string& id) {
  // Whole ids are tried first because a module's id may hold a colon too: registry:nodes must not
  // be split into a family and a node.
  for (const CheckRow& row : kChecks)
    if (row.scope == Scope::Module && row.id == id) return {&row, nullptr};
  // Only the first colon splits, so a node name may hold others: random:A:B is family random, node
  // A:B.
  const std::size_t colon = id.find(':');
  if (colon == std::string::npos) return {};
  const std::string_view family = std::string_view(id).substr(0, colon);
  for (const CheckRow& row : kChecks) {
    if (row.scope != Scope::PerNode || row.id != family) continue;
    for (const NodeType& type : v.module.types)
      if (id.compare(colon + 1, std::string::npos, type.name) == 0) return {&row, &type};
  }
  return {};
}

}  // namespace

std::span<const CheckRow> CheckTable() { return kChecks; }

CheckPlace PlaceOf(const std::string& id) {
  for (const CheckRow& row : kChecks)
    if (row.scope == Scope::Module && row.id == id) return {row.when, row.gate, {}};
  const std::size_t colon = id.find(':');
  return {When::WithNodes, false, colon == std::string::npos ? std::string() : id.substr(colon + 1)};
}

std::vector<std::string> Plan(const std::vector<NodeType>* types, const Promises& promises) {
  std::vector<std::string> ids;
  for (const When when : {When::First, When::WithNodes, When::Last}) {
    if (when == When::WithNodes) {
      if (types == nullptr) continue;
      // Nodes are the outer loop, so one node's checks stay together: hostile:A, random:A,
      // state:A, then hostile:B.
      for (const NodeType& type : *types)
        for (const CheckRow& row : kChecks)
          if (row.when == when && (row.applies == nullptr || row.applies(promises, type)))
            ids.push_back(std::string(row.id) + ":" + type.name);
      continue;
    }
    for (const CheckRow& row : kChecks)
      if (row.when == when) ids.emplace_back(row.id);
  }
  return ids;
}

std::vector<std::string> Select(const std::vector<std::string>& plan, const ValidateOptions& options, bool whole) {
  // A selector with a colon matches only the id equal to it. One without a colon also matches
  // every id whose part before the first colon is the same: registry chooses registry:nodes, but
  // reg does not.
  const auto matches = [](const std::string& selector, const std::string& id) {
    return selector == id || (selector.find(':') == std::string::npos && id.compare(0, id.find(':'), selector) == 0);
  };
  for (const auto* names : {&options.only, &options.skip}) {
    for (const std::string& selector : whole ? *names : std::vector<std::string>()) {
      bool known = false;
      for (const std::string& id : plan) known = known || matches(selector, id);
      if (!known)
        throw UsageError(std::string(names == &options.only ? "--only" : "--skip") + ": no check is named " +
                         Quoted(selector) + " (nodehost validate --list names them)");
    }
  }
  std::vector<std::string> chosen;
  for (const std::string& id : plan) {
    const auto chooses = [&](const std::vector<std::string>& selectors) {
      for (const std::string& selector : selectors)
        if (matches(selector, id)) return true;
      return false;
    };
    // An empty only-list chooses everything, and skip wins where both lists match.
    if ((options.only.empty() || chooses(options.only)) && !chooses(options.skip)) chosen.push_back(id);
  }
  return chosen;
}

void RunChecks(Validator& v, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const Dispatch check = Find(v, id);
    // A gate runs even without a loaded module, since it is the check that reports the load error.
    if (!v.module.loaded && (check.row == nullptr || !check.row->gate)) {
      v.Begin(id, id);
      v.Fail("not run: the module does not load (see the exports check)");
      v.End();
      continue;
    }
    if (check.row == nullptr) {
      // A node that this process could not describe, though the listing did.
      v.Begin(id, id);
      v.Fail("not run: no node type of that name was described here");
      v.End();
      continue;
    }
    check.row->run(v, check.type);
    if (check.row->gate && v.Failures() > 0) break;
  }
  ClearNote();
}

}  // namespace nodehost::validate
