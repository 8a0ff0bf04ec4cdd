// The checks of a node's values: hostile values one parameter at a time and in
// hostile contexts, random values, the promises the node makes about its
// outputs over both, and saved state loaded into a new node.
#include <functional>

#include "standin/core.h"
#include "standin/param.h"
#include "standin/streams.h"
#include "standin/tlist.h"
#include "guarded_eval.h"
#include "heap_use.h"
#include "validator.h"
#include "hostkit/messages.h"

namespace nodehost::validate {

namespace {

// One case of values in a context.
using Case = std::function<void(const Assignment& values, const FunContext& context)>;

// The hostile cases: each parameter given each hostile setting with the others
// at their initial values, then the initial values in each hostile context.
void ForHostileCases(const Validator& v, const NodeType& type, const Case& run) {
  const Assignment initial = Initial(type.params);
  for (std::size_t i = 0; i < type.params.size(); ++i) {
    for (const Setting& setting : HostileSettings(type.params[i], v.s)) {
      Assignment values = initial;
      values[i] = setting;
      run(values, FunContext{});
    }
  }
  for (const FunContext& context : HostileContexts()) run(initial, context);
}

int RandomCaseCount(const Validator& v) { return 10 * v.s * v.s; }

// The random cases, the same for every check that asks: they come from the seed
// of the random check of the node.
void ForRandomCases(const Validator& v, const NodeType& type, const Case& run) {
  Rng rng(CheckSeed(v.options.seed, "random:" + type.name));
  for (int c = 0; c < RandomCaseCount(v); ++c) {
    const Assignment values = RandomAssignment(type.params, v.s, v.s >= 3, rng);
    const FunContext context = RandomContext(rng);
    run(values, context);
  }
}

// One case on a new node, evaluated in reverse order, and on the node of the
// type that has been evaluated before, in order. Outputs that depend on what was
// evaluated before, or on the order, differ.
void RunCase(Validator& v, const NodeType& type, Function& worn, const Assignment& values, FunContext context) {
  const std::string described = With(Describe(type.params, values), context);
  NoteCase(v.CheckName(), {}, described);
  Node fresh = v.Create(type);
  if (fresh == nullptr) return;
  Apply(*fresh, type.params, values);
  Outputs first, second;
  if (!v.EvalAll(*fresh, type.name, &context, true, first, described)) return;
  Apply(worn, type.params, values);
  if (!v.EvalAll(worn, type.name, &context, false, second, described)) return;
  v.Compare(type, first, "on a new node", second, "on a node evaluated before", described);
}

// Evaluations of each output, on one node at its initial values, between two
// measures of the heap; a few before them let caches fill.
constexpr int kHeapWarmUp = 4;
constexpr int kHeapEvaluations = 64;
// Growth per evaluation below this is noise: the allocator's own bookkeeping.
constexpr double kHeapGrowthPerEvaluation = 4096.0;

// Fails a node whose evaluations grow the heap in proportion to their number,
// naming each output that does, in one failure: it is one fault.
void CheckHeapGrowth(Validator& v, const NodeType& type) {
  if (!HeapInUse()) return v.Note(HeapUnmeasuredReason());
  Node node = v.Create(type);
  if (node == nullptr) return;
  Apply(*node, type.params, Initial(type.params));
  NoteCase(v.CheckName(), {}, "its initial values, evaluated again and again");
  const int evaluations = kHeapEvaluations * kGuardedRuns;
  std::string lost;
  for (OutputType output : kOutputTypes) {
    FunContext context;
    Value value;
    for (int i = 0; i < kHeapWarmUp; ++i)
      if (!v.EvalOne(*node, type.name, output, &context, value, "initial values")) return;
    const std::size_t before = *HeapInUse();
    for (int i = 0; i < kHeapEvaluations; ++i)
      if (!v.EvalOne(*node, type.name, output, &context, value, "initial values")) return;
    const std::size_t after = *HeapInUse();
    const double perEvaluation = (static_cast<double>(after) - static_cast<double>(before)) / evaluations;
    if (perEvaluation < kHeapGrowthPerEvaluation) continue;
    lost += (lost.empty() ? "" : ", ") + std::to_string(static_cast<long long>(perEvaluation / 1024.0 + 0.5)) +
            " KiB per evaluation of the " + OutputTypeName(output) + " output";
  }
  if (!lost.empty())
    v.Fail(Quoted(type.name) + " loses about " + lost + " (the heap measured around " + std::to_string(evaluations) +
           " evaluations of each); initial values");
}

}  // namespace

void CheckHostileValues(Validator& v, const NodeType* type) {
  v.Begin("hostile:" + type->name, "hostile values: " + Quoted(type->name));
  if (Node worn = v.Create(*type); worn != nullptr)
    ForHostileCases(v, *type, [&](const Assignment& values, const FunContext& context) {
      RunCase(v, *type, *worn, values, context);
    });
  v.End();
}

void CheckRandomValues(Validator& v, const NodeType* type) {
  v.Begin("random:" + type->name, "random values: " + Quoted(type->name) + ", " +
                                      std::to_string(RandomCaseCount(v)) + " cases" +
                                      (v.s >= 3 ? " with connected sources" : ""));
  if (Node worn = v.Create(*type); worn != nullptr)
    ForRandomCases(v, *type, [&](const Assignment& values, const FunContext& context) {
      RunCase(v, *type, *worn, values, context);
    });
  CheckHeapGrowth(v, *type);
  v.End();
}

void CheckPromises(Validator& v, const NodeType* type) {
  const std::vector<const Promise*> promises = PromisesOf(v.promises, type->name);
  std::string what;
  for (const Promise* promise : promises) what += (what.empty() ? "" : "; ") + promise->what;
  v.Begin("promise:" + type->name, "promise: " + Quoted(type->name) + ", " + what + ", in every hostile and random case");
  const Case hold = [&](const Assignment& values, FunContext context) {
    const std::string described = With(Describe(type->params, values), context);
    NoteCase(v.CheckName(), {}, described);
    Node node = v.Create(*type);
    if (node == nullptr) return;
    Apply(*node, type->params, values);
    Outputs out;
    if (!v.EvalAll(*node, type->name, &context, true, out, described)) return;
    for (const Promise* promise : promises) {
      const std::string broken = promise->Broken(*node, &context, out[static_cast<std::size_t>(promise->output)]);
      if (!broken.empty()) v.Fail(broken + "; " + described);
    }
  };
  ForHostileCases(v, *type, hold);
  ForRandomCases(v, *type, hold);
  v.End();
}

void CheckState(Validator& v, const NodeType* type) {
  v.Begin("state:" + type->name,
          "state: " + Quoted(type->name) + " saved, loaded into a new node and PostLoaded evaluates the same");
  std::vector<Assignment> cases = {Initial(type->params)};
  for (std::size_t i = 0; i < type->params.size(); ++i) {
    for (const Setting& setting : HostileSettings(type->params[i], v.s)) {
      cases.push_back(cases.front());
      cases.back()[i] = setting;
    }
  }
  for (int c = 0; c < 10 * v.s; ++c) cases.push_back(RandomAssignment(type->params, v.s, true, v.rng));
  for (const Assignment& values : cases) {
    FunContext context;
    const std::string described = Describe(type->params, values);
    NoteCase(v.CheckName(), {}, described);
    Node saved = v.Create(*type);
    Node loaded = v.Create(*type);
    if (saved == nullptr || loaded == nullptr) return v.End();
    Apply(*saved, type->params, values);
    VornOutputStream stream;
    if (InPhase("saving a node", [&] { return saved->Save(stream); }) == 0) {
      v.Fail(Quoted(type->name) + ": Save returned 0; " + described);
      continue;
    }
    VornInputStream in(stream.Bytes());
    if (InPhase("loading a node's state", [&] { return loaded->Load(in); }) == 0) {
      v.Fail(Quoted(type->name) + ": Load returned 0 for what Save wrote; " + described);
      continue;
    }
    // The graph, not the node, keeps connections: the host connects again.
    for (int i = 0; i < saved->paramCount && i < loaded->paramCount; ++i)
      standin::Connect(*loaded->params[i], standin::Source(*saved->params[i]));
    TList<Plugged*> list;
    InPhase("loading a node's state", [&] { loaded->PostLoad(&list); });
    Outputs before, after;
    if (!v.EvalAll(*saved, type->name, &context, false, before, described) ||
        !v.EvalAll(*loaded, type->name, &context, true, after, described))
      continue;
    v.Compare(*type, before, "saved", after, "loaded", described);
    VornOutputStream again;
    loaded->Save(again);
    if (again.Bytes() != stream.Bytes()) v.Fail(Quoted(type->name) + ": the loaded node saves other bytes; " + described);
  }
  v.End();
}

}  // namespace nodehost::validate
