#include "validate/validate.h"

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <system_error>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>

#include "hostkit/errors.h"
#include "hostkit/plugin_host.h"
#include "hostkit/values.h"
#include "standin/core.h"
#include "standin/param.h"
#include "standin/plugin_module.h"
#include "standin/streams.h"
#include "standin/tlist.h"
#include "validate/validate_cases.h"
#include "validate/child_process.h"
#include "validate/validate_crash.h"
#include "validate/validate_report.h"
#include "vorn/core.h"

namespace nodehost {

namespace {

using namespace validate;

constexpr std::size_t kOutputCount = std::size(kOutputTypes);
// The checks of the module as a whole, in the order of a whole run: the checks
// of each node type come before the last one, "threads".
constexpr std::array<std::string_view, 7> kModuleChecks = {
    "exports", "registry:factories", "registry:outside", "registry:independent", "registry:nodes", "node-life",
    "threads"};
// The smoothing area at which the planet object samples the ground.
constexpr double kObjectArea = 1.0;

using Outputs = std::array<Value, kOutputCount>;

// Runs `step` under the phase note `phase`, so that a crash in it says what the
// thread was doing, and gives back what the step gives.
template <class Step>
auto InPhase(const char* phase, Step&& step) {
  NotePhase(phase);
  if constexpr (std::is_void_v<decltype(step())>) {
    step();
    NotePhase(nullptr);
  } else {
    auto result = step();
    NotePhase(nullptr);
    return result;
  }
}

// Deletes a node or a factory's product, noted, so that a crash in a destructor
// says so.
struct Destroy {
  template <class T>
  void operator()(T* object) const {
    InPhase("destroying a node", [object] { delete object; });
  }
};
using Node = std::unique_ptr<Function, Destroy>;

// The seed of one check's random choices: the run's seed and the check's id, so
// that a check alone repeats what it did in the whole run.
std::uint64_t CheckSeed(std::uint64_t seed, std::string_view id) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : id) hash = (hash ^ c) * 1099511628211ULL;
  return seed ^ hash;
}

// Every factory the validator obtains stays here for the life of the process, as
// a host keeps its factories: the interface has no destructor to call.
Plugin* Keep(Plugin* factory) {
  static std::mutex mutex;
  // Never destroyed, so that the factories stay reachable to the very end.
  static auto* const kept = new std::vector<Plugin*>;
  if (factory != nullptr) {
    const std::lock_guard lock(mutex);
    kept->push_back(factory);
  }
  return factory;
}

std::string With(const std::string& values, const FunContext& context) {
  const std::string c = Describe(context);
  return c.empty() ? values : values + "; " + c;
}

struct NodeType {
  int index = 0;
  Plugin* factory = nullptr;
  std::string name;
  std::vector<ParamInfo> params;
};

class Validator {
 public:
  Validator(const ValidateOptions& options, Report& report)
      : options_(options), report_(report), rng_(options.seed), s_(options.strictness) {}

  // Loads the module and finds its factories and node types without reporting,
  // so that any check can run alone.
  void Setup() {
    quiet_ = true;
    if (CheckExports() || loaded_) {
      CheckFactories();
      CheckNodesMatchFactories();
    }
    quiet_ = false;
  }

  // Every check's id in the order of a whole run.
  std::vector<std::string> Plan() const {
    std::vector<std::string> ids(kModuleChecks.begin(), kModuleChecks.end() - 1);
    for (const NodeType& type : types_) {
      ids.push_back("hostile:" + type.name);
      ids.push_back("random:" + type.name);
      if (!PromisesOf(type.name).empty()) ids.push_back("promise:" + type.name);
      ids.push_back("state:" + type.name);
    }
    ids.emplace_back(kModuleChecks.back());
    return ids;
  }

  void Run(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      if (!loaded_ && id != "exports") {
        Begin(id, id);
        Fail("not run: the module does not load (see the exports check)");
        End();
        continue;
      }
      RunCheck(id);
      // Nothing else can be trusted of a module that fails its exports.
      if (id == "exports" && failures_ > 0) break;
    }
    ClearNote();
  }

 private:
  void RunCheck(const std::string& id) {
    if (id == "exports") return static_cast<void>(CheckExports());
    if (id == "registry:factories") {
      factories_.clear();
      return CheckFactories();
    }
    if (id == "registry:outside") return CheckOutsideRange();
    if (id == "registry:independent") return CheckIndependentFactories();
    if (id == "registry:nodes") {
      types_.clear();
      return CheckNodesMatchFactories();
    }
    if (id == "node-life") return CheckNodeLife();
    if (id == "threads") return CheckThreads();
    const std::size_t colon = id.find(':');
    const std::string family = id.substr(0, colon);
    for (const NodeType& type : types_) {
      if (colon == std::string::npos || id.compare(colon + 1, std::string::npos, type.name) != 0) continue;
      if (family == "hostile") return CheckHostileValues(type);
      if (family == "random") return CheckRandomValues(type);
      if (family == "promise") return CheckPromises(type);
      if (family == "state") return CheckState(type);
    }
  }

  // --- The report -----------------------------------------------------------

  void Begin(const std::string& id, const std::string& name) {
    check_ = name;
    failures_ = 0;
    rng_ = Rng(CheckSeed(options_.seed, id));
    started_ = std::chrono::steady_clock::now();
    NoteCase(name, {}, {});
    if (!quiet_) report_.Begin(id, name);
  }

  void Fail(const std::string& detail) {
    ++failures_;
    if (!quiet_) report_.Fail(detail);
  }

  void End() {
    ClearNote();
    if (!quiet_) report_.End(std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
  }

  // --- Nodes and evaluation ---------------------------------------------------

  Node Create(const NodeType& type) {
    Plugged* plugged = InPhase("making a node", [&type] { return type.factory->CreateNode(); });
    auto* node = dynamic_cast<Function*>(plugged);
    if (node == nullptr) {
      Destroy()(plugged);
      Fail(Quoted(type.name) + ": CreateNode gave " + (plugged == nullptr ? "null" : "something that is no Function"));
    }
    return Node(node);
  }

  // Every output, in interface order or in reverse. False where one threw, which
  // is reported.
  bool EvalAll(Function& node, FunContext* context, bool reverse, Outputs& out, const std::string& values) {
    for (std::size_t k = 0; k < kOutputCount; ++k) {
      const std::size_t i = reverse ? kOutputCount - 1 - k : k;
      const OutputType type = kOutputTypes[i];
      NoteOutput(OutputTypeName(type));
      try {
        out[i] = Evaluate(node, type, context);
      } catch (const std::exception& e) {
        Fail(Quoted(node.GetName()) + " " + OutputTypeName(type) + " output threw \"" + e.what() + "\"; " + values);
        return false;
      } catch (...) {
        Fail(Quoted(node.GetName()) + " " + OutputTypeName(type) + " output threw; " + values);
        return false;
      }
    }
    NoteOutput(nullptr);
    return true;
  }

  // Reports the first output that differs between two evaluations.
  void Compare(const NodeType& type, const Outputs& a, const char* aWhat, const Outputs& b, const char* bWhat,
               const std::string& values) {
    for (std::size_t i = 0; i < kOutputCount; ++i) {
      if (SameBits(a[i], b[i])) continue;
      Fail(Quoted(type.name) + " " + OutputTypeName(kOutputTypes[i]) + " output: " + ValueText(a[i], b[i]) + " " +
           aWhat + ", " + ValueText(b[i], a[i]) + " " + bWhat + "; " + values);
      return;
    }
  }

  // Records what breaks a promise; the promises check of the node reports it.
  void KeepPromiseBreaks(const NodeType& type, Function& node, FunContext* context, const Outputs& out,
                         const std::string& values) {
    for (const Promise* promise : PromisesOf(type.name)) {
      const std::string broken = promise->broken(node, context, out[static_cast<std::size_t>(promise->output)]);
      if (broken.empty()) continue;
      std::vector<std::string>& kept = promiseBreaks_[promise];
      if (kept.size() < kShownFailures) kept.push_back(broken + "; " + values);
      ++promiseBreakCount_[promise];
    }
  }

  // One case of values: on a new node, evaluated in reverse order, and on the
  // node of the type that has been evaluated before, in order. Outputs that
  // depend on what was evaluated before, or on the order, differ.
  void RunCase(const NodeType& type, Function& worn, const Assignment& values, FunContext context) {
    const std::string described = With(Describe(type.params, values), context);
    NoteCase(check_, {}, described);
    Node fresh = Create(type);
    if (fresh == nullptr) return;
    Apply(*fresh, type.params, values);
    Outputs first, second;
    if (!EvalAll(*fresh, &context, true, first, described)) return;
    KeepPromiseBreaks(type, *fresh, &context, first, described);
    Apply(worn, type.params, values);
    if (!EvalAll(worn, &context, false, second, described)) return;
    Compare(type, first, "on a new node", second, "on a node evaluated before", described);
  }

  // --- The checks ----------------------------------------------------------------

  bool CheckExports() {
    Begin("exports", "exports: the module loads and answers its five exports");
    std::string error;
    std::string path;
    try {
      path = ModuleToLoad(options_.plugin);
    } catch (const Failure& e) {
      error = e.what();
    }
    loaded_ = InPhase("loading the module",
                      [&] { return error.empty() && standin::LoadPluginModule(path, exports_, error); });
    if (!loaded_) {
      Fail(error);
      End();
      return false;
    }
    const char* about = exports_.aboutString();
    const char* version = exports_.versionString();
    if (about == nullptr) Fail("AboutString gave null");
    if (version == nullptr) Fail("VersionString gave null");
    if (about != nullptr && version != nullptr) {
      const std::string first(about, std::strcspn(about, "\n"));
      if (!quiet_) report_.Note(first + " " + version + " (" + FloatText(exports_.version()) + ")");
    }
    count_ = exports_.numPlugs();
    if (count_ < 0 || count_ > kMaxFactories) Fail("NumPlugs gave " + std::to_string(count_));
    End();
    return failures_ == 0;
  }

  void CheckFactories() {
    Begin("registry:factories", "registry: a factory for every index below NumPlugs (" + std::to_string(count_) + ")");
    std::set<std::uint32_t> ids;
    std::set<std::string> names;
    for (int i = 0; i < count_; ++i) {
      Plugin* factory = Keep(exports_.plugin(i));
      if (factory == nullptr) {
        Fail("Plugin(" + std::to_string(i) + ") gave null");
        continue;
      }
      NodeType type;
      type.index = i;
      type.factory = factory;
      type.name = factory->GetName();
      const std::uint32_t id = factory->GetTypeID();
      const std::string which = "factory " + std::to_string(i) + " " + Quoted(type.name);
      if (type.name.empty()) Fail("factory " + std::to_string(i) + " has no name");
      if (!ids.insert(id).second) Fail(which + " repeats the type identifier " + TypeIdText(id));
      if (!names.insert(type.name).second) Fail(which + " repeats the name of an earlier factory");
      factories_.push_back(std::move(type));
    }
    End();
  }

  void CheckOutsideRange() {
    Begin("registry:outside", "registry: Plugin gives null outside 0 to " + std::to_string(count_ - 1));
    for (long long index : {-1LL, static_cast<long long>(count_), count_ + 1LL, count_ + 1000LL,
                            static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)}) {
      if (index > INT_MAX) continue;
      if (Plugin* factory = Keep(exports_.plugin(static_cast<int>(index))); factory != nullptr)
        Fail("Plugin(" + std::to_string(index) + ") gave a factory, " + Quoted(factory->GetName()));
    }
    End();
  }

  void CheckIndependentFactories() {
    Begin("registry:independent", "registry: two calls of Plugin give independent factories");
    for (const NodeType& type : factories_) {
      const std::string which = "factory " + std::to_string(type.index) + " " + Quoted(type.name);
      Plugin* second = Keep(exports_.plugin(type.index));
      if (second == nullptr) {
        Fail(which + ": the second call gave null");
        continue;
      }
      if (second == type.factory) Fail(which + ": both calls gave the same object");
      if (second->GetTypeID() != type.factory->GetTypeID() || second->GetName() != type.name)
        Fail(which + ": the second call gave " + TypeIdText(second->GetTypeID()) + " " + Quoted(second->GetName()));
      std::unique_ptr<Plugged, Destroy> a, b;
      InPhase("making a node", [&] {
        a.reset(type.factory->CreateNode());
        b.reset(second->CreateNode());
      });
      if (a != nullptr && a == b) Fail(which + ": both factories gave the same node");
      b.reset();
      if (type.factory->GetName() != type.name) Fail(which + " answers another name once the other made a node");
    }
    End();
  }

  void CheckNodesMatchFactories() {
    Begin("registry:nodes", "registry: nodes match their factories");
    for (const NodeType& factory : factories_) {
      const std::string which = "factory " + std::to_string(factory.index) + " " + Quoted(factory.name);
      Node node = Create(factory);
      if (node == nullptr) continue;
      const std::uint32_t factoryId = factory.factory->GetTypeID();
      if (node->GetTypeID() != factoryId)
        Fail(which + ": factory type identifier " + TypeIdText(factoryId) + ", node type identifier " + TypeIdText(node->GetTypeID()));
      if (node->GetName() != factory.name) Fail(which + ": the node is named " + Quoted(node->GetName()));
      NodeType type = factory;
      std::string reason;
      if (!DescribeParams(*node, type.params, reason)) {
        Fail(which + ": " + reason + "; its values are not checked");
        continue;
      }
      Node other = Create(factory);
      std::vector<ParamInfo> otherParams;
      if (other == nullptr || !DescribeParams(*other, otherParams, reason)) continue;
      if (!SameTable(type.params, otherParams)) Fail(which + ": two nodes have different parameter tables");
      types_.push_back(std::move(type));
    }
    End();
  }

  static bool SameTable(const std::vector<ParamInfo>& a, const std::vector<ParamInfo>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].initial.text != b[i].initial.text ||
          std::memcmp(a[i].initial.n.data(), b[i].initial.n.data(), sizeof(double) * a[i].initial.n.size()) != 0)
        return false;
    return true;
  }

  void CheckNodeLife() {
    const int perType = 8 * s_;
    Begin("node-life", "node life: " + std::to_string(perType) + " nodes of every type made, evaluated and destroyed in random order");
    FunContext context;
    std::vector<Outputs> reference(types_.size());
    for (std::size_t t = 0; t < types_.size(); ++t) {
      NoteCase(check_, types_[t].name, "its initial values");
      Node node = Create(types_[t]);
      if (node == nullptr || !EvalAll(*node, &context, false, reference[t], "initial values")) {
        End();
        return;
      }
    }
    std::vector<std::size_t> plan;
    for (std::size_t t = 0; t < types_.size(); ++t) plan.insert(plan.end(), static_cast<std::size_t>(perType), t);
    rng_.Shuffle(plan);
    std::vector<std::pair<std::size_t, Node>> live;
    const auto evaluate = [&](std::size_t at, std::size_t k) {
      const std::size_t t = live[at].first;
      NoteCase(check_, types_[t].name, "its initial values");
      NoteOutput(OutputTypeName(kOutputTypes[k]));
      Value v;
      try {
        v = Evaluate(*live[at].second, kOutputTypes[k], &context);
      } catch (...) {
        Fail(Quoted(types_[t].name) + " " + OutputTypeName(kOutputTypes[k]) + " output threw at the initial values");
        return;
      }
      if (!SameBits(v, reference[t][k]))
        Fail(Quoted(types_[t].name) + " " + OutputTypeName(kOutputTypes[k]) + " output at the initial values: " +
             ValueText(v, reference[t][k]) + " on one node, " + ValueText(reference[t][k], v) + " on another");
    };
    const auto evaluateOne = [&](std::size_t at) { evaluate(at, rng_.Below(kOutputCount)); };
    std::vector<std::size_t> outputs(kOutputCount);
    for (std::size_t k = 0; k < kOutputCount; ++k) outputs[k] = k;
    for (std::size_t t : plan) {
      if (Node node = Create(types_[t]); node != nullptr) {
        live.emplace_back(t, std::move(node));
        // A new node's first answers, in a random order, show what its
        // constructor left behind and what one output leaves for another.
        if (rng_.Chance(0.5)) {
          rng_.Shuffle(outputs);
          for (std::size_t k : outputs) evaluate(live.size() - 1, k);
        }
      }
      // Destroying comes before evaluating, so that the nodes that stay are often
      // evaluated right after another was destroyed.
      if (!live.empty() && rng_.Chance(0.3)) {
        std::swap(live[rng_.Below(live.size())], live.back());
        live.pop_back();
      }
      if (!live.empty() && rng_.Chance(0.5)) evaluateOne(rng_.Below(live.size()));
    }
    rng_.Shuffle(live);
    for (std::size_t at = 0; at < live.size(); ++at) evaluateOne(at);
    while (!live.empty()) live.pop_back();
    End();
  }

  void CheckHostileValues(const NodeType& type) {
    hostileRan_.insert(type.name);
    Begin("hostile:" + type.name, "hostile values: " + Quoted(type.name));
    Node worn = Create(type);
    if (worn == nullptr) return End();
    const Assignment initial = Initial(type.params);
    for (std::size_t i = 0; i < type.params.size(); ++i) {
      for (const Setting& setting : HostileSettings(type.params[i], s_)) {
        Assignment values = initial;
        values[i] = setting;
        RunCase(type, *worn, values, FunContext{});
      }
    }
    for (const FunContext& context : HostileContexts()) RunCase(type, *worn, initial, context);
    End();
  }

  void CheckRandomValues(const NodeType& type) {
    const int cases = 10 * s_ * s_;
    randomRan_.insert(type.name);
    Begin("random:" + type.name, "random values: " + Quoted(type.name) + ", " + std::to_string(cases) + " cases" +
          (s_ >= 3 ? " with connected sources" : ""));
    Node worn = Create(type);
    if (worn == nullptr) return End();
    for (int c = 0; c < cases; ++c)
      RunCase(type, *worn, RandomAssignment(type.params, s_, s_ >= 3, rng_), RandomContext(rng_));
    End();
  }

  // What the hostile and the random values found of each promise the node makes.
  void CheckPromises(const NodeType& type) {
    // The promises are checked on what those checks evaluate: run them unreported
    // where they have not run.
    const bool quiet = quiet_;
    quiet_ = true;
    if (hostileRan_.count(type.name) == 0) CheckHostileValues(type);
    if (randomRan_.count(type.name) == 0) CheckRandomValues(type);
    quiet_ = quiet;
    for (const Promise* promise : PromisesOf(type.name)) {
      Begin("promise:" + type.name, "promise: " + Quoted(type.name) + ", " + promise->what + ", in every hostile and random case");
      for (const std::string& broken : promiseBreaks_[promise]) Fail(broken);
      if (!quiet_) report_.Count(promiseBreakCount_[promise] - failures_);
      failures_ = promiseBreakCount_[promise];
      End();
    }
  }

  void CheckState(const NodeType& type) {
    Begin("state:" + type.name, "state: " + Quoted(type.name) + " saved, loaded into a new node and PostLoaded evaluates the same");
    std::vector<Assignment> cases = {Initial(type.params)};
    for (std::size_t i = 0; i < type.params.size(); ++i) {
      for (const Setting& setting : HostileSettings(type.params[i], s_)) {
        cases.push_back(cases.front());
        cases.back()[i] = setting;
      }
    }
    for (int c = 0; c < 10 * s_; ++c) cases.push_back(RandomAssignment(type.params, s_, true, rng_));
    for (const Assignment& values : cases) {
      FunContext context;
      const std::string described = Describe(type.params, values);
      NoteCase(check_, {}, described);
      Node saved = Create(type);
      Node loaded = Create(type);
      if (saved == nullptr || loaded == nullptr) return End();
      Apply(*saved, type.params, values);
      VornOutputStream stream;
      if (InPhase("saving a node", [&] { return saved->Save(stream); }) == 0) {
        Fail(Quoted(type.name) + ": Save returned 0; " + described);
        continue;
      }
      VornInputStream in(stream.Bytes());
      if (InPhase("loading a node's state", [&] { return loaded->Load(in); }) == 0) {
        Fail(Quoted(type.name) + ": Load returned 0 for what Save wrote; " + described);
        continue;
      }
      // The graph, not the node, keeps connections: the host connects again.
      for (int i = 0; i < saved->paramCount && i < loaded->paramCount; ++i)
        standin::Connect(*loaded->params[i], standin::Source(*saved->params[i]));
      TList<Plugged*> list;
      InPhase("loading a node's state", [&] { loaded->PostLoad(&list); });
      Outputs before, after;
      if (!EvalAll(*saved, &context, false, before, described) || !EvalAll(*loaded, &context, true, after, described))
        continue;
      Compare(type, before, "saved", after, "loaded", described);
      VornOutputStream again;
      loaded->Save(again);
      if (again.Bytes() != stream.Bytes()) Fail(Quoted(type.name) + ": the loaded node saves other bytes; " + described);
    }
    End();
  }

  struct Job {
    std::size_t node;
    std::size_t context;
    std::size_t text;  // in the case texts
    OutputType output;
    Value serial;
  };

  struct Mismatch {
    std::size_t job;
    Value value;
    std::string error;
  };

  void CheckThreads() {
    const int threads = options_.threads;
    const int rounds = s_;
    Begin("threads", "threads: " + std::to_string(threads) + " threads evaluate the same nodes at once, " +
          std::to_string(rounds) + (rounds == 1 ? " round" : " rounds"));
    std::vector<Node> nodes;
    std::vector<std::string> described;
    std::vector<std::size_t> nodeType;
    for (std::size_t t = 0; t < types_.size(); ++t) {
      for (int k = 0; k < 1 + s_ / 2; ++k) {
        Node node = Create(types_[t]);
        if (node == nullptr) return End();
        const Assignment values =
            k == 0 ? Initial(types_[t].params) : RandomAssignment(types_[t].params, s_, true, rng_);
        Apply(*node, types_[t].params, values);
        nodes.push_back(std::move(node));
        described.push_back(Describe(types_[t].params, values));
        nodeType.push_back(t);
        sources_.push_back(values);  // keeps connected sources alive
      }
    }
    std::vector<FunContext> contexts(1);
    for (int c = 0; c < 2 + s_ / 3; ++c) contexts.push_back(RandomContext(rng_));

    // Each case's text is made once, here: the threads only note it.
    std::vector<std::string> texts;
    texts.reserve(nodes.size() * contexts.size());
    std::vector<Job> jobs;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      for (std::size_t c = 0; c < contexts.size(); ++c) {
        const std::size_t text = texts.size();
        texts.push_back(With(described[n], contexts[c]));
        NoteCase(check_, types_[nodeType[n]].name, texts[text]);
        for (OutputType output : kOutputTypes) {
          NoteOutput(OutputTypeName(output));
          FunContext context = contexts[c];
          try {
            jobs.push_back({n, c, text, output, Evaluate(*nodes[n], output, &context)});
          } catch (...) {
            Fail(Quoted(types_[nodeType[n]].name) + " " + OutputTypeName(output) + " output threw; " + texts[text]);
          }
        }
      }
    }

    std::vector<std::vector<Mismatch>> found(static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::atomic<bool> abandoned{false};
    const auto work = [&](int t) {
      Rng rng(options_.seed + 1 + static_cast<std::uint64_t>(t));
      std::vector<std::size_t> order(jobs.size());
      for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
      auto& mine = found[static_cast<std::size_t>(t)];
      // Every thread starts only when all are running, or leaves when they
      // cannot all be started.
      ready.fetch_add(1);
      while (ready.load() < threads) {
        if (abandoned.load()) return;
        std::this_thread::yield();
      }
      for (int round = 0; round < rounds; ++round) {
        rng.Shuffle(order);
        for (std::size_t j : order) {
          const Job& job = jobs[j];
          NoteCase(check_, types_[nodeType[job.node]].name, texts[job.text]);
          NoteOutput(OutputTypeName(job.output));
          FunContext context = contexts[job.context];
          try {
            Value v = Evaluate(*nodes[job.node], job.output, &context);
            if (!SameBits(v, job.serial) && mine.size() < kShownFailures) mine.push_back({j, std::move(v), {}});
          } catch (const std::exception& e) {
            if (mine.size() < kShownFailures) mine.push_back({j, {}, e.what()});
          }
        }
      }
      ClearNote();
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    std::string cannotStart;
    for (int t = 0; t < threads && cannotStart.empty(); ++t) {
      try {
        pool.emplace_back(work, t);
      } catch (const std::system_error& e) {
        // The system has no more threads for this process: no fault of the
        // plug-in, and no check can be made.
        cannotStart = "cannot start " + std::to_string(threads) + " threads (" + std::to_string(t) +
                      " started): " + e.code().message();
        abandoned.store(true);
      }
    }
    for (std::thread& thread : pool) thread.join();
    if (!cannotStart.empty()) {
      ClearNote();
      throw Failure(cannotStart);
    }

    for (const auto& mine : found) {
      for (const Mismatch& m : mine) {
        const Job& job = jobs[m.job];
        const std::string where = Quoted(types_[nodeType[job.node]].name) + " " + OutputTypeName(job.output) +
                                  " output: ";
        const std::string& values = texts[job.text];
        if (!m.error.empty())
          Fail(where + "threw \"" + m.error + "\" on a thread; " + values);
        else
          Fail(where + ValueText(job.serial, m.value) + " in a serial run, " + ValueText(m.value, job.serial) +
               " on a thread; " + values);
      }
    }
    End();
  }

  const ValidateOptions& options_;
  Report& report_;
  bool quiet_ = false;
  bool loaded_ = false;
  std::set<std::string> hostileRan_;
  std::set<std::string> randomRan_;
  std::chrono::steady_clock::time_point started_;
  Rng rng_;
  const int s_;
  standin::PluginExports exports_;
  int count_ = 0;
  std::vector<NodeType> factories_;
  std::vector<NodeType> types_;
  std::vector<Assignment> sources_;
  std::map<const Promise*, std::vector<std::string>> promiseBreaks_;
  std::map<const Promise*, int> promiseBreakCount_;

  std::string check_;
  int failures_ = 0;
};

}  // namespace

namespace {

// The ids of `plan` that the options choose, in its order.
std::vector<std::string> Select(const std::vector<std::string>& plan, const ValidateOptions& options) {
  const auto matches = [](const std::string& selector, const std::string& id) {
    return selector == id || (selector.find(':') == std::string::npos && id.compare(0, id.find(':'), selector) == 0);
  };
  for (const auto* names : {&options.only, &options.skip}) {
    for (const std::string& selector : *names) {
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
    if ((options.only.empty() || chooses(options.only)) && !chooses(options.skip)) chosen.push_back(id);
  }
  return chosen;
}

void Header(const ValidateOptions& options, std::ostream& out) {
  out << "Validating " << options.plugin << ": strictness " << options.strictness << ", seed " << options.seed << ", "
      << options.threads << (options.threads == 1 ? " thread" : " threads")
      << (options.inProcess ? ", in this process" : ", each check in a process of its own") << "\n";
}

int Finish(const ValidateOptions& options, Report& report) {
  const int status = report.Summary();
  if (!options.report.empty()) WriteJsonReport(options.report, options, report.Records());
  if (!options.junit.empty()) WriteJunitReport(options.junit, report.Records());
  return status;
}

int InProcess(const ValidateOptions& options, std::ostream& out) {
  const NoisePlanet planet(options.planet);
  PlanetField field(planet, kObjectArea);
  const standin::PlanetScope scope(&planet, &field);
  Report report(out, options.childLines);
  Validator validator(options, report);
  validator.Setup();
  const std::vector<std::string> plan = validator.Plan();
  const std::vector<std::string> chosen = Select(plan, options);
  if (options.list) {
    for (const std::string& id : plan) out << id << "\n";
    return 0;
  }
  if (!options.childLines) Header(options, out);
  validator.Run(chosen);
  return options.childLines ? 0 : Finish(options, report);
}

// The arguments of a child that runs in-process what `options` ask.
std::vector<std::string> ChildArguments(const ValidateOptions& options) {
  return {"--plugin",      options.plugin,     "--seed",       std::to_string(options.seed),
          "--radius",      NumberText(options.planet.radius), "--sea-level", NumberText(options.planet.seaLevel),
          "validate",      "--strictness",     std::to_string(options.strictness),
          "--threads",     std::to_string(options.threads), "--in-process"};
}

// The crash note the child left on standard error, if any.
std::string CrashNote(const std::string& err) {
  static constexpr std::string_view kMark = "validate: crashed in ";
  const std::size_t at = err.rfind(kMark);
  if (at == std::string::npos) return {};
  const std::size_t from = at + kMark.size();
  std::string note = err.substr(from, err.find('\n', from) - from);
  if (!note.empty() && note.back() == '\r') note.pop_back();
  return note;
}

// The last line nodehost wrote as an error, or else the last line.
std::string LastError(std::string err) {
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
  const std::size_t error = err.rfind("nodehost: ");
  std::string line = err.substr(error != std::string::npos ? error : err.rfind('\n') + 1);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

ChildResult Start(const ValidateOptions& options, std::vector<std::string> arguments, std::ostream& err) {
  ChildResult child = RunChild(options.program, arguments, options.timeout);
  if (!child.started) throw std::runtime_error(child.startError);
  err << child.err;
  err.flush();
  return child;
}

std::string Seconds(double seconds) {
  std::ostringstream text;
  text << seconds << (seconds == 1.0 ? " second" : " seconds");
  return text.str();
}

int InChildren(const ValidateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.program.empty()) throw std::runtime_error("validate: no program to run the checks in");
  // The checks of the nodes are known once the module is loaded: a child lists
  // them. Where it fails, the checks of the module alone run, and report why.
  std::vector<std::string> arguments = ChildArguments(options);
  arguments.push_back("--list");
  const ChildResult listed = Start(options, arguments, err);
  std::vector<std::string> plan;
  const bool listOk = !listed.crashed && !listed.timedOut && listed.code == 0;
  if (listOk) {
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
      // Standard output on Windows ends its lines with CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) plan.push_back(line);
    }
  } else {
    plan.assign(kModuleChecks.begin(), kModuleChecks.end());
  }
  const std::vector<std::string> chosen = Select(plan, options);
  if (options.list) {
    for (const std::string& id : plan) out << id << "\n";
    if (listOk) return 0;
    err << "nodehost: the checks of the nodes are not known: listing them ended with " << DescribeEnd(listed) << "\n";
    return 1;
  }
  Header(options, out);
  Report report(out, false);
  for (const std::string& id : chosen) {
    arguments = ChildArguments(options);
    arguments.insert(arguments.end(), {"--only", id, "--child-lines"});
    const ChildResult child = Start(options, arguments, err);
    std::ostringstream ignored;
    Report events(ignored, false);
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) ReadEvent(line, events);
    std::vector<CheckRecord>& records = events.Records();
    const bool open = events.Open() || records.empty();
    if (records.empty()) {
      CheckRecord record;
      record.id = record.name = id;
      records.push_back(std::move(record));
    }
    CheckRecord& last = records.back();
    const std::string note = CrashNote(child.err);
    const std::string in = note.empty() ? "" : " in " + note;
    if (child.timedOut) {
      last.ending = "timed out";
      last.end = "after " + Seconds(options.timeout) + in;
    } else if (child.crashed || (open && !note.empty())) {
      // Under a sanitizer a crash is a report and an exit status, with the note.
      last.ending = "crashed";
      last.end = DescribeEnd(child) + in;
    } else if (open) {
      // The child gave up on the check, and said why on standard error.
      last.ending = "ended early";
      last.end = DescribeEnd(child) + (child.err.empty() ? "" : ": " + LastError(child.err));
    } else if (child.code != 0) {
      // Such as a sanitizer that reports at exit what it found.
      last.ending = "ended badly";
      last.end = DescribeEnd(child) + " once the check was done";
    }
    if (!last.ending.empty()) last.seconds = child.seconds;
    bool exportsFailed = false;
    for (CheckRecord& record : records) {
      exportsFailed = exportsFailed || (record.id == "exports" && !record.Passed());
      report.Add(std::move(record));
    }
    if (exportsFailed) break;
  }
  return Finish(options, report);
}

}  // namespace

int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.strictness < 1 || options.strictness > kMaxStrictness)
    throw UsageError("--strictness must lie between 1 and " + std::to_string(kMaxStrictness));
  if (options.threads < 1 || options.threads > kMaxValidateThreads)
    throw UsageError("--threads must lie between 1 and " + std::to_string(kMaxValidateThreads));
  if (!(options.timeout >= 0.0 && options.timeout <= kMaxCheckTimeout))
    throw UsageError("--timeout must lie between 0 and " + std::to_string(static_cast<int>(kMaxCheckTimeout)));
  InstallCrashReport();
  return options.inProcess ? InProcess(options, out) : InChildren(options, out, err);
}

int RunValidate(const ValidateOptions& options, std::ostream& out) { return RunValidate(options, out, std::cerr); }

}  // namespace nodehost
