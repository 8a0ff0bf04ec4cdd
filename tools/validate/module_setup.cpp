// Set-up: the module loaded through its exports, its factories asked for their
// names and identifiers, and the node types that can be described, once per
// process. Nothing here is reported; the exports and registry checks judge it.
#include <algorithm>
#include <cstring>
#include <set>

#include "hostkit/errors.h"
#include "hostkit/messages.h"
#include "hostkit/plugin_host.h"
#include "validator.h"

namespace nodehost::validate {

namespace {

bool SameTable(const std::vector<ParamInfo>& a, const std::vector<ParamInfo>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].initial.text != b[i].initial.text ||
        std::memcmp(a[i].initial.n.data(), b[i].initial.n.data(), sizeof(double) * a[i].initial.n.size()) != 0)
      return false;
  return true;
}

void Load(const ValidateOptions& options, ModuleFacts& module) {
  std::string path;
  try {
    path = ModuleToLoad(options.plugin);
  } catch (const Failure& e) {
    module.loadError = e.what();
    return;
  }
  module.loaded = InPhase("loading the module",
                          [&] { return standin::LoadPluginModule(path, module.exports, module.loadError); });
  if (!module.loaded) return;
  std::string error;
  if (!Guarded([&] { module.count = InPhase("calling NumPlugs", [&] { return module.exports.numPlugs(); }); }, error))
    module.countError = "NumPlugs " + error;
  else if (module.count < 0 || module.count > kMaxFactories)
    module.countError = "NumPlugs gave " + std::to_string(module.count);
}

FactoryFact AskFactory(const ModuleFacts& module, int index) {
  FactoryFact fact;
  fact.index = index;
  std::string error;
  if (!Guarded([&] { fact.factory = Keep(InPhase("calling Plugin", [&] { return module.exports.plugin(index); })); },
               error)) {
    fact.error = "Plugin(" + std::to_string(index) + ") " + error;
    return fact;
  }
  if (fact.factory == nullptr) return fact;
  if (!Guarded([&] { fact.name = InPhase("asking a factory its name", [&] { return fact.factory->GetName(); }); },
               error))
    fact.error = "factory " + std::to_string(index) + ": GetName " + error;
  else if (!Guarded([&] { fact.typeId = InPhase("asking a factory its type", [&] { return fact.factory->GetTypeID(); }); },
                    error))
    fact.error = "factory " + std::to_string(index) + " " + Quoted(fact.name) + ": GetTypeID " + error;
  return fact;
}

// The node type of a factory, where two of its nodes are made and have the same
// parameter table; else why not, in `fact.undescribed`.
bool Describe(FactoryFact& fact, NodeType& type) {
  type.index = fact.index;
  type.factory = fact.factory;
  type.name = fact.name;
  std::vector<ParamInfo> tables[2];
  for (std::vector<ParamInfo>& table : tables) {
    Plugged* plugged = nullptr;
    std::string error;
    if (!Guarded([&] { plugged = InPhase("making a node", [&] { return fact.factory->CreateNode(); }); }, error)) {
      fact.undescribed = "CreateNode " + error;
      return false;
    }
    const Node node(dynamic_cast<Function*>(plugged));
    if (node == nullptr) {
      Destroy()(plugged);
      fact.undescribed = "CreateNode gave no node";
      return false;
    }
    if (!Guarded([&] { InPhase("describing a node's parameters", [&] {
                     if (!DescribeParams(*node, table, error)) fact.undescribed = error;
                   }); },
                 error))
      fact.undescribed = "describing its parameters " + error;
    if (!fact.undescribed.empty()) return false;
  }
  if (!SameTable(tables[0], tables[1])) {
    fact.undescribed = "two nodes have different parameter tables";
    return false;
  }
  type.params = std::move(tables[0]);
  return true;
}

}  // namespace

void Validator::Setup() {
  NoteCase("set-up", {}, {});
  Load(options, module);
  if (module.loaded && module.countError.empty()) {
    std::set<std::string> names;
    for (int i = 0; i < module.count; ++i) {
      FactoryFact fact = AskFactory(module, i);
      NodeType type;
      // A repeated name would make two types of one id: only the first counts.
      // A node that hung in an earlier check is not made again.
      const bool hung = std::find(options.hung.begin(), options.hung.end(), fact.name) != options.hung.end();
      if (fact.factory != nullptr && fact.error.empty() && !fact.name.empty() && names.insert(fact.name).second &&
          !hung && Describe(fact, type))
        module.types.push_back(std::move(type));
      module.factories.push_back(std::move(fact));
    }
  }
  ClearNote();
}

}  // namespace nodehost::validate
