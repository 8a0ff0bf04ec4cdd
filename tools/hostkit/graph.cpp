/*
 * Turns JSON descriptions into connected nodes and sets their parameters. A build takes three
 * passes: Collect records the ids, Evaluations works out the cost so that too large a graph is
 * refused, and only then are nodes made, which lets a reference stand before the node it names.
 * The ids last for one build, while the costs, choices and made nodes stay for later calls of Set.
 * Graph owns every node added to it, and errors are thrown as Failure, mostly with the JSON
 * pointer of the place at fault.
 */
#include "hostkit/errors.h"
#include "hostkit/graph.h"
#include "hostkit/host_nodes.h"
#include "hostkit/json.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/param_view.h"

#include <algorithm>
#include <limits>

#include "standin/function.h"
#include "standin/param.h"

namespace nodehost {

namespace {

// The numbers of a parameter's minimum or maximum; none for a text.
std::vector<double> Bounds(const std::optional<Value>& bound) {
  // A single number becomes a list of one, so that Held treats scalars and vectors alike; a
  // missing bound gives an empty list.
  if (!bound) return {};
  if (const auto* d = std::get_if<double>(&*bound)) return {*d};
  if (const auto* v = std::get_if<std::vector<double>>(&*bound)) return *v;
  return {};
}

// "at /set/Base Color: ", the place an error names; "at /: " for the root.
std::string At(const std::string& path) { return "at " + (path.empty() ? std::string("/") : path) + ": "; }

// A key as a JSON pointer writes it: '~' as "~0", '/' as "~1".
std::string PointerText(const std::string& key) {
  std::string text;
  // Each character is replaced once, so the '~' of an escape is not escaped again: "a/b~c" gives
  // "a~1b~0c".
  for (char c : key) text += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return text;
}

std::string Join(const std::vector<std::string>& items, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < items.size(); ++i) {
    if (!text.empty()) text += ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

// Finds the name with the fewest edits from the given one, ignoring ASCII case, or an empty text
// if none is near. On a tie the earlier name stays.
std::string ClosestName(const std::string& given, const std::vector<std::string>& names) {
  const auto lower = [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  std::string best;
  // The distance must be below this: for "nose" the start is 4 / 3 + 1 = 2, so "Noise", one
  // insertion away, is accepted, and a name two edits away is not.
  std::size_t bestDistance = given.size() / 3 + 1;
  for (const std::string& name : names) {
    // The lengths alone say it is too far: a huge name costs nothing.
    const std::size_t apart = given.size() > name.size() ? given.size() - name.size() : name.size() - given.size();
    if (apart >= bestDistance) continue;
    // Levenshtein distance, one row at a time.
    std::vector<std::size_t> row(name.size() + 1);
    // Before any given character is read, reaching the first j characters of the name takes j
    // insertions.
    for (std::size_t j = 0; j <= name.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= given.size(); ++i) {
      // Holds the previous row's value at j - 1, which the single row has already overwritten by
      // the time it is needed.
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= name.size(); ++j) {
        const std::size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(given[i - 1]) == lower(name[j - 1]) ? 0 : 1)});
        diagonal = above;
      }
    }
    if (row[name.size()] < bestDistance) {
      bestDistance = row[name.size()];
      best = name;
    }
  }
  return best;
}

// Gives the tail of an error message, listing all names and adding a guess only when ClosestName
// finds one; an empty list reads "(one of none)".
std::string NamesAndGuess(const std::string& given, const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const std::string& name : names) quoted.push_back(Quoted(name));
  const std::string guess = ClosestName(given, names);
  return "(one of " + (quoted.empty() ? std::string("none") : Join(quoted, 0)) +
         (guess.empty() ? "" : "; did you mean " + Quoted(guess) + "?") + ")";
}

std::string SetPath(const std::string& path, const std::string& param) { return path + "/set/" + PointerText(param); }

// Nodes go newest first, the reverse of the order in which Add took them.
Graph::~Graph() {
  for (auto node = nodes_.rbegin(); node != nodes_.rend(); ++node) delete *node;
}

Function* Graph::Add(NodePtr node) {
  nodes_.push_back(node.get());  // if this throws, `node` still owns the node
  return node.release();
}

Function* GraphBuilder::Create(const std::string& name) {
  const Factory* factory = module_.Find(name);
  if (factory == nullptr) {
    std::vector<std::string> names;
    for (const Factory& each : module_.Factories()) names.push_back(each.name);
    throw Failure("unknown node " + Quoted(name) + " " + NamesAndGuess(name, names));
  }
  Function* node = graph_.Add(module_.Create(*factory));
  evaluations_[node] = 1;
  for (int i = 0; i < node->paramCount; ++i) {
    const Param* p = standin::ParamAt(*node, i);
    // Recorded at creation, so that SetOwn can check against the declared choices even after the
    // parameter's text has been replaced.
    if (p != nullptr && p->paramKind == kChoiceKind) choices_[p] = ParamView(*p).Choices();
  }
  return node;
}

// Forgets the ids, however the build ends: each graph has its own.
class GraphBuilder::CollectScope {
 public:
  explicit CollectScope(GraphBuilder& builder) : builder_(builder) {}
  ~CollectScope() { builder_.EndCollect(); }
  CollectScope(const CollectScope&) = delete;
  CollectScope& operator=(const CollectScope&) = delete;

 private:
  GraphBuilder& builder_;
};

// The order matters: Evaluations and the private Build look up ids that Collect has stored. If
// building fails midway, the nodes made so far stay in graph_, which still owns them.
Function* GraphBuilder::Build(const Json& description) {
  const CollectScope scope(*this);
  Collect(description, 0, "");
  RefuseEvaluations(Evaluations(description, 0));
  return Build(description, 0, "");
}

// Sets a parameter of a node that already exists. Only ids inside `value` can be referenced, since
// those of earlier builds are forgotten. Collecting starts at depth 1 because `value` sits one
// level below the node.
void GraphBuilder::Set(Function& node, const std::string& param, const Json& value) {
  const CollectScope scope(*this);
  if (value.is_object()) {
    Collect(value, 1, SetPath("", param));
    const auto own = evaluations_.find(&node);
    // The node's recorded total counts along with the new source, so that many small calls cannot
    // add up past the limit unnoticed. A node without a record counts as 1.
    RefuseEvaluations((own == evaluations_.end() ? 1 : own->second) + Evaluations(value, 1));
  }
  Set(node, param, value, 0, "");
}

// Searches in the order of making, so if separate builds used the same id, the first node made
// answers. An empty id matches nothing.
Function* GraphBuilder::FindId(const std::string& id) const {
  for (const Made& made : made_)
    if (!made.id.empty() && made.id == id) return made.node;
  return nullptr;
}

// Walks the nested node objects before anything is made, storing where each id is defined. The
// depth check comes first, which bounds the recursion on deeply nested input.
void GraphBuilder::Collect(const Json& description, int depth, const std::string& path) {
  if (depth > kMaxDepth) throw Failure(At(path) + "graph nested deeper than " + std::to_string(kMaxDepth) + " nodes");
  if (!description.is_object()) return;  // Build says what is wrong with it
  if (const auto id = description.find("id"); id != description.end()) {
    if (!id->is_string()) throw Failure(At(path + "/id") + "\"id\" is a text, not " + KindOf(*id));
    const std::string& text = id->get_ref<const std::string&>();
    // try_emplace leaves the first entry in place when the id is known, so the message can name
    // both places. The entry points into the JSON, which must therefore outlive the build.
    const auto [named, fresh] = named_.try_emplace(text, Named{&description, path});
    if (!fresh)
      throw Failure(At(path + "/id") + "id " + Quoted(text) + " is given to two node objects (the other at " +
                    (named->second.path.empty() ? "/" : named->second.path) + ")");
  }
  if (const auto set = description.find("set"); set != description.end() && set->is_object())
    for (const auto& [param, value] : set->items())
      if (value.is_object()) Collect(value, depth + 1, SetPath(path, param));
}

void GraphBuilder::EndCollect() {
  named_.clear();
  building_.clear();
}

void GraphBuilder::RefuseEvaluations(std::uint64_t count) const {
  if (count > kMaxEvaluations)
    throw Failure("the graph evaluates more than " + std::to_string(kMaxEvaluations) +
                  " nodes for each point (a shared node counts once for each use)");
}

// Counts how many nodes are evaluated for one point below this description. Malformed objects and
// unknown references count 0 and throw nothing, because Build reports them with their place.
std::uint64_t GraphBuilder::Evaluations(const Json& description, int depth) {
  if (depth > kMaxDepth || !description.is_object()) return 0;
  Named* named = nullptr;
  if (const auto ref = description.find("ref"); ref != description.end()) {
    if (!ref->is_string()) return 0;
    const auto found = named_.find(ref->get_ref<const std::string&>());
    if (found == named_.end()) return 0;
    named = &found->second;
  } else if (const auto id = description.find("id"); id != description.end() && id->is_string()) {
    const auto found = named_.find(id->get_ref<const std::string&>());
    // The address is compared to make sure that this very object defines the id.
    if (found != named_.end() && found->second.description == &description) named = &found->second;
  }
  if (named == nullptr) return NodeEvaluations(description, depth);
  // A shared node is counted once and its count reused at every use; a cycle
  // counts nothing here.
  if (!named->counted && !named->counting) {
    named->counting = true;
    named->evaluations = NodeEvaluations(*named->description, depth);
    named->counting = false;
    named->counted = true;
  }
  return named->evaluations;
}

// One for the node itself plus the cost of each connected source: a node with two references to a
// shared node of cost 3 costs 1 + 3 + 3 = 7.
std::uint64_t GraphBuilder::NodeEvaluations(const Json& description, int depth) {
  std::uint64_t count = 1;
  if (const auto set = description.find("set"); set != description.end() && set->is_object())
    for (const auto& [param, value] : set->items())
      if (value.is_object()) count = std::min(count + Evaluations(value, depth + 1), kMaxEvaluations + 1);
  return count;
}

// Sends references and objects with an id through BuildNamed, so that both give the same node
// whichever is met first, and plain objects straight to BuildNode.
Function* GraphBuilder::Build(const Json& description, int depth, const std::string& path) {
  // Checked again although Collect has done so: a chain of references can go deeper than the text
  // is nested.
  if (depth > kMaxDepth) throw Failure(At(path) + "graph nested deeper than " + std::to_string(kMaxDepth) + " nodes");
  if (description.is_object() && description.contains("ref")) {
    if (description.size() != 1) throw Failure(At(path) + "a reference is {\"ref\": ID} alone, with no other key");
    const Json& ref = description.at("ref");
    if (!ref.is_string()) throw Failure(At(path + "/ref") + "\"ref\" is the text of an id, not " + KindOf(ref));
    const std::string& id = ref.get_ref<const std::string&>();
    const auto named = named_.find(id);
    if (named == named_.end()) {
      std::vector<std::string> ids;
      for (const auto& [known, unused] : named_) ids.push_back(Quoted(known));
      throw Failure(At(path + "/ref") + "{\"ref\": " + Quoted(id) + "} names no node (" +
                    (ids.empty() ? std::string("the graph has no ids") : "ids: " + Join(ids, 0)) + ")");
    }
    return BuildNamed(id, named->second, depth);
  }
  if (description.is_object()) {
    if (const auto id = description.find("id"); id != description.end() && id->is_string()) {
      const auto named = named_.find(id->get<std::string>());
      if (named != named_.end() && named->second.description == &description)
        return BuildNamed(named->first, named->second, depth);
    }
  }
  return BuildNode(description, depth, path);
}

// Makes the node at its first use and returns the same one afterwards. Meeting an id that is still
// being built means that the node depends on itself.
Function* GraphBuilder::BuildNamed(const std::string& id, Named& named, int depth) {
  if (named.node != nullptr) return named.node;
  if (named.building) {
    std::string cycle;
    // Starts at the repeated id, leaving out the nodes that merely lead to the cycle: with x, a, b
    // in progress and a met again, the text reads a -> b -> a.
    for (auto at = std::find(building_.begin(), building_.end(), id); at != building_.end(); ++at)
      cycle += Quoted(*at) + " -> ";
    throw Failure("the graph has a cycle: " + cycle + Quoted(id));
  }
  named.building = true;
  building_.push_back(id);
  // Errors name the place of the definition, not of the reference. If this throws, the mark and
  // the stack entry stay behind until CollectScope clears them.
  Function* node = BuildNode(*named.description, depth, named.path);
  building_.pop_back();
  named.building = false;
  named.node = node;
  return node;
}

// Checks the object's keys, makes the node, and then sets its parameters, which may build further
// nodes through Set.
Function* GraphBuilder::BuildNode(const Json& description, int depth, const std::string& path) {
  if (!description.is_object())
    throw Failure(At(path) + "a node object is {\"node\": NAME, \"set\": {...}} or {\"ref\": ID}, not " +
                  KindOf(description));
  const bool plugin = description.contains("node");
  const bool host = description.contains("source");
  // The two are equal when both keys are present and when neither is, so one test refuses both
  // cases.
  if (plugin == host) throw Failure(At(path) + "a node object names either \"node\" or \"source\"");
  for (const auto& [key, value] : description.items())
    if (key != "node" && key != "source" && key != "set" && key != "id")
      throw Failure(At(path + "/" + PointerText(key)) + "unknown key " + Quoted(key) +
                    " in a node object (\"node\" or \"source\", \"set\" and \"id\"; \"output\" only in the outermost "
                    "object of a graph file that render reads)");

  const Json& name = description.at(plugin ? "node" : "source");
  const std::string namePath = path + (plugin ? "/node" : "/source");
  if (!name.is_string())
    throw Failure(At(namePath) + (plugin ? "\"node\"" : "\"source\"") + " is a name, not " + KindOf(name));
  Function* node = nullptr;
  if (plugin) {
    try {
      node = Create(name.get<std::string>());
    } catch (const Failure& e) {
      // Create knows nothing of the JSON, so the place is put in front of its message here.
      throw Failure(At(namePath) + e.what());
    }
  } else {
    Function* made = MakeHostNode(name.get<std::string>());
    if (made == nullptr)
      throw Failure(At(namePath) + "unknown source " + Quoted(name.get<std::string>()) + " " +
                    NamesAndGuess(name.get<std::string>(), HostNodeNameList()));
    // Host nodes get a starting cost of 1 here, as Create gives plug-in nodes; their choices are
    // not recorded.
    node = graph_.Add(NodePtr(made));
    evaluations_[node] = 1;
  }
  const auto id = description.find("id");
  // Recorded before the parameters are set, so a node stands in made_ ahead of the sources built
  // for it.
  made_.push_back({path, id != description.end() && id->is_string() ? id->get<std::string>() : "", node});

  if (const auto set = description.find("set"); set != description.end()) {
    if (!set->is_object()) throw Failure(At(path + "/set") + "\"set\" is an object of parameter values, not " + KindOf(*set));
    for (const auto& [param, value] : set->items()) Set(*node, param, value, depth, path);
  }
  return node;
}

// Connects a node when the value is an object, and otherwise stores the value in the parameter
// itself. `depth` and `path` are those of the node, not of the value.
void GraphBuilder::Set(Function& node, const std::string& name, const Json& value, int depth,
                       const std::string& path) {
  const int index = standin::FindParam(node, name);
  // A name that is not found ends as a null parameter, which is tested below before the index is
  // used for anything else.
  Param* param = standin::ParamAt(node, index);
  const std::string nodeName = node.GetName();
  const std::string valuePath = SetPath(path, name);
  if (param == nullptr) {
    std::vector<std::string> names;
    for (int i = 0; i < node.paramCount; ++i)
      if (const Param* p = standin::ParamAt(node, i)) names.emplace_back(p->paramName);
    throw Failure(At(valuePath) + "unknown parameter " + Quoted(name) + " of " + Quoted(nodeName) + " " +
                  NamesAndGuess(name, names));
  }
  const std::string what = "parameter " + Quoted(name) + " of " + Quoted(nodeName);

  if (value.is_object()) {
    // The source comes back with its own parameters already set, so its recorded cost is complete
    // when it is added below.
    Function* source = Build(value, depth + 1, valuePath);
    if (node.SetSubPlug(index, source) == 0) throw Failure(At(valuePath) + "cannot connect a node to " + what);
    // Kept for a later Set on this node, whose cost adds to it; saturates, as
    // refs can double the count at every level.
    std::uint64_t& count = evaluations_[&node];
    count = std::min(count + evaluations_[source], kMaxEvaluations + 1);
  } else {
    // SetOwn and Update name the parameter or the fault but not the place in the JSON, which is
    // added here.
    try {
      SetOwn(*param, what, value, valuePath);
      // A host source that reads its text when set (a gradient's stops) says
      // here what is wrong with it.
      node.Update(index, editContext_);
    } catch (const Failure& e) {
      throw Failure(At(valuePath) + e.what());
    }
    return;
  }
  node.Update(index, editContext_);
}

// Stores a plain value after checking its JSON type against the parameter: a text, one number, or
// an array of numbers. Numbers out of range are moved to the bound with a warning, while a wrong
// type or an unknown choice throws.
void GraphBuilder::SetOwn(Param& param, const std::string& what, const Json& value, const std::string& path) {
  const ParamView view(param);
  if (view.IsText()) {
    if (!value.is_string()) throw Failure(what + " takes a text, not " + KindOf(value));
    const std::string& given = value.get_ref<const std::string&>();
    if (param.paramKind == kChoiceKind && !IsChoiceListText(given)) {
      // A bare name must be one of the choices; a full choice-list text is
      // the parser's to read.
      const auto declared = choices_.find(&param);
      // Parameters without a recorded list, such as those of host nodes, are asked for their
      // present choices.
      const std::vector<std::string> choices = declared != choices_.end() ? declared->second : view.Choices();
      // An empty list means that there is nothing to check against, and the text passes.
      if (!choices.empty() && std::find(choices.begin(), choices.end(), given) == choices.end())
        throw Failure("unknown choice " + Quoted(given) + " for " + what + " " + NamesAndGuess(given, choices));
    }
    view.SetText(given);
  } else if (view.Components() == 1) {
    const auto number = NumberFromJson(value);
    if (!number) throw Failure(what + " takes a number, not " + KindOf(value));
    view.SetNumbers(Held({*number}, Bounds(view.Minimum()), Bounds(view.Maximum()), what, path));
  } else if (view.Components() > 1) {
    // A colour may leave out its alpha, which is then 1.
    const std::size_t most = view.Components();
    const std::size_t fewest = view.Type() == standin::ParamType::ColorA ? 3 : most;
    std::vector<double> n = NumbersFromJson(value, fewest, most,
                                            what + " takes an array of " + std::to_string(fewest) +
                                                (fewest == most ? "" : " or " + std::to_string(most)) + " numbers");
    // Only a colour given without alpha grows here: 0.2, 0.4, 0.6 becomes 0.2, 0.4, 0.6, 1. Other
    // types must already have their full count.
    n.resize(most, 1.0);
    view.SetNumbers(Held(std::move(n), Bounds(view.Minimum()), Bounds(view.Maximum()), what, path));
  } else {
    throw Failure(what + " has a type this host does not know");
  }
}

// Returns the values moved into their bounds, component by component, and adds one warning if any
// moved. With bounds 0 and 1, 1.5 becomes 1 and 0.5 stays.
std::vector<double> GraphBuilder::Held(std::vector<double> values, const std::vector<double>& lowest,
                                       const std::vector<double>& highest, const std::string& what,
                                       const std::string& path) {
  // Not-a-number lies nowhere and passes as typed; a bound at the largest
  // double is no bound ("-max .. max"), so that infinities pass too.
  constexpr double kMax = std::numeric_limits<double>::max();
  std::vector<double> held = values;
  bool changed = false;
  // Stops at the shortest list, so a parameter that lacks either its minimum or its maximum is not
  // held at all.
  for (std::size_t i = 0; i < held.size() && i < lowest.size() && i < highest.size(); ++i) {
    if (held[i] < lowest[i] && lowest[i] != -kMax) {
      held[i] = lowest[i];
      changed = true;
    } else if (held[i] > highest[i] && highest[i] != kMax) {
      held[i] = highest[i];
      changed = true;
    }
  }
  if (changed) {
    const auto text = [](const std::vector<double>& numbers) {
      std::string joined;
      for (double n : numbers) {
        if (!joined.empty()) joined += ',';
        joined += NumberText(n);
      }
      return joined;
    };
    // The values as given are still at hand because only the copy was changed, so the warning can
    // show both.
    warnings_.push_back(what + " at " + path + ": " + text(values) + " lies outside " + text(lowest) + " to " +
                        text(highest) + ", held to " + text(held));
  }
  return held;
}

// Sets a parameter from plain text. A text whose first character is '{' is read as a node object,
// whatever the parameter's type; otherwise the type decides how it is read.
void GraphBuilder::SetText(Function& node, const std::string& name, const std::string& text) {
  if (!text.empty() && text.front() == '{') {
    Json description;
    try {
      description = ParseJson(text);
    } catch (const Failure& e) {
      throw Failure("the value of " + Quoted(name) + " is no JSON node object: " + e.what());
    }
    Set(node, name, description);
    return;
  }
  const Param* param = standin::ParamAt(node, standin::FindParam(node, name));
  if (param == nullptr || ParamView(*param).IsText()) {
    Set(node, name, Json(text));  // reports an unknown parameter, or sets the text
    return;
  }
  // The text becomes the JSON a batch request would give, so that both meet
  // the same rules and messages.
  if (ParamView(*param).Components() == 1) {
    Set(node, name, NumberTextJson(text));
    return;
  }
  Json numbers = Json::array();
  // For a parameter of several components, "1,2,3" becomes the array [1, 2, 3], whose length
  // SetOwn then checks.
  for (std::string_view part : CommaParts(text)) numbers.push_back(NumberTextJson(part));
  // A single part is shown as what it is, not as an array of one.
  Set(node, name, numbers.size() == 1 ? numbers.front() : numbers);
}

}  // namespace nodehost
