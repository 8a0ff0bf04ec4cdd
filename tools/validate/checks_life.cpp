// The checks of node life: many nodes made, evaluated and destroyed in random
// order, and the same nodes evaluated from several threads at once.
#include <atomic>
#include <system_error>
#include <thread>

#include "hostkit/errors.h"
#include "hostkit/messages.h"
#include "hostkit/outputs.h"
#include "guarded_eval.h"
#include "validator.h"

namespace nodehost::validate {

namespace {

// One evaluation for the threads to repeat, with the answer of the serial run. The first three
// members are indices into the nodes, contexts and texts of CheckThreads.
struct Job {
  std::size_t node;
  std::size_t context;
  std::size_t text;  // in the case texts
  OutputType output;
  Value serial;
};

// An evaluation on a thread that failed or gave other bits than the serial run. An empty error
// means that the values differ.
struct Mismatch {
  std::size_t job;
  Value value;
  std::string error;
};

}  // namespace

// One node of each type gives the reference answers; every later node of that type has to give the
// same bits, whatever other nodes were made, evaluated or destroyed in between.
void CheckNodeLife(Validator& v, const NodeType*) {
  const int perType = 8 * v.s;
  v.Begin("node-life", "node life: " + std::to_string(perType) + " nodes of every type made, evaluated and destroyed in random order");
  FunContext context;
  std::vector<Outputs> reference(v.module.types.size());
  for (std::size_t t = 0; t < v.module.types.size(); ++t) {
    NoteCase(v.CheckName(), v.module.types[t].name, "its initial values");
    Node node = v.Create(v.module.types[t]);
    // Without a full set of reference answers there is nothing to compare later nodes with, so the
    // whole check ends here.
    if (node == nullptr || !v.EvalAll(*node, v.module.types[t].name, &context, false, reference[t], "initial values")) {
      v.End();
      return;
    }
  }
  std::vector<std::size_t> plan;
  // The plan holds each type's index perType times: two types at v.s = 1 give eight 0s and eight
  // 1s, which the shuffle then mixes.
  for (std::size_t t = 0; t < v.module.types.size(); ++t) plan.insert(plan.end(), static_cast<std::size_t>(perType), t);
  v.rng.Shuffle(plan);
  std::vector<std::pair<std::size_t, Node>> live;
  // Here at is a position in live, valid only until live next changes, and k numbers both the
  // output type and its reference answer.
  const auto evaluate = [&](std::size_t at, std::size_t k) {
    const std::size_t t = live[at].first;
    NoteCase(v.CheckName(), v.module.types[t].name, "its initial values");
    Value value;
    if (!v.EvalOne(*live[at].second, v.module.types[t].name, kOutputTypes[k], &context, value, "initial values"))
      return;
    if (!SameBits(value, reference[t][k]))
      v.Fail(Quoted(v.module.types[t].name) + " " + OutputTypeName(kOutputTypes[k]) + " output at the initial values: " +
             ValueText(value, reference[t][k]) + " on one node, " + ValueText(reference[t][k], value) + " on another");
  };
  const auto evaluateOne = [&](std::size_t at) { evaluate(at, v.rng.Below(kOutputCount)); };
  // This stays a permutation of all output indices, however often it is shuffled in place, so a
  // new node that is chosen answers each output once.
  std::vector<std::size_t> outputs(kOutputCount);
  for (std::size_t k = 0; k < kOutputCount; ++k) outputs[k] = k;
  for (std::size_t t : plan) {
    if (Node node = v.Create(v.module.types[t]); node != nullptr) {
      live.emplace_back(t, std::move(node));
      // A new node's first answers, in a random order, show what its
      // constructor left behind and what one output leaves for another.
      if (v.rng.Chance(0.5)) {
        v.rng.Shuffle(outputs);
        for (std::size_t k : outputs) evaluate(live.size() - 1, k);
      }
    }
    // Destroying comes before evaluating, so that the nodes that stay are often
    // evaluated right after another was destroyed.
    if (!live.empty() && v.rng.Chance(0.3)) {
      // Swapping the chosen node to the end lets pop_back destroy just that one. The order of live
      // changes, which is harmless because positions are drawn anew each time.
      std::swap(live[v.rng.Below(live.size())], live.back());
      live.pop_back();
    }
    if (!live.empty() && v.rng.Chance(0.5)) evaluateOne(v.rng.Below(live.size()));
  }
  // The survivors are shuffled so that their destruction from the back, after one last evaluation
  // of each, also comes in random order.
  v.rng.Shuffle(live);
  for (std::size_t at = 0; at < live.size(); ++at) evaluateOne(at);
  while (!live.empty()) live.pop_back();
  v.End();
}

// A serial run records the answer of each node, context and output; then every thread repeats all
// of these jobs on the same shared nodes, in an order of its own. Failures are reported only after
// the join, by the calling thread.
void CheckThreads(Validator& v, const NodeType*) {
  const int threads = v.options.threads;
  const int rounds = v.s;
  v.Begin("threads", "threads: " + std::to_string(threads) + " threads evaluate the same nodes at once, " +
        std::to_string(rounds) + (rounds == 1 ? " round" : " rounds"));
  std::vector<Node> nodes;
  std::vector<std::string> described;
  std::vector<std::size_t> nodeType;
  std::vector<Assignment> sources;
  for (std::size_t t = 0; t < v.module.types.size(); ++t) {
    // The first node of a type has its initial values and any others random ones: v.s = 1 makes
    // one node, v.s = 4 makes three.
    for (int k = 0; k < 1 + v.s / 2; ++k) {
      Node node = v.Create(v.module.types[t]);
      if (node == nullptr) return v.End();
      const Assignment values =
          k == 0 ? Initial(v.module.types[t].params) : RandomAssignment(v.module.types[t].params, v.s, true, v.rng);
      Apply(*node, v.module.types[t].params, values);
      nodes.push_back(std::move(node));
      described.push_back(Describe(v.module.types[t].params, values));
      nodeType.push_back(t);
      sources.push_back(values);  // keeps connected sources alive
    }
  }
  // The first context is the default one; v.s = 3 adds three random ones.
  std::vector<FunContext> contexts(1);
  for (int c = 0; c < 2 + v.s / 3; ++c) contexts.push_back(RandomContext(v.rng));

  // Each case's text is made once, here: the threads only note it.
  std::vector<std::string> texts;
  texts.reserve(nodes.size() * contexts.size());
  std::vector<Job> jobs;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    for (std::size_t c = 0; c < contexts.size(); ++c) {
      const std::size_t text = texts.size();
      texts.push_back(With(described[n], contexts[c]));
      NoteCase(v.CheckName(), v.module.types[nodeType[n]].name, texts[text]);
      for (OutputType output : kOutputTypes) {
        // Evaluation takes a pointer to a mutable context, so each one gets its own copy and
        // cannot alter the context of the next.
        FunContext context = contexts[c];
        Value serial;
        // An evaluation that fails here makes no job, as the threads would have no answer to
        // compare with.
        if (v.EvalOne(*nodes[n], v.module.types[nodeType[n]].name, output, &context, serial, texts[text]))
          jobs.push_back({n, c, text, output, std::move(serial)});
      }
    }
  }

  // Each thread writes only to its own element of found and counts, so neither needs a lock; the
  // join makes them readable here.
  std::vector<std::vector<Mismatch>> found(static_cast<std::size_t>(threads));
  std::vector<int> counts(static_cast<std::size_t>(threads), 0);
  std::atomic<int> ready{0};
  std::atomic<bool> abandoned{false};
  const auto work = [&](int t) {
    // A generator for each thread avoids sharing v.rng: with seed 7, thread 0 starts from 8 and
    // thread 1 from 9.
    Rng rng(v.options.seed + 1 + static_cast<std::uint64_t>(t));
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
        NoteCase(v.CheckName(), v.module.types[nodeType[job.node]].name, texts[job.text]);
        NoteOutput(OutputTypeName(job.output));
        FunContext context = contexts[job.context];
        GuardedValue guarded;
        std::string error;
        // A failure caught by Guarded goes into the same field as a fault that EvaluateGuarded
        // reports, so one test below covers both.
        if (!Guarded([&] { guarded = EvaluateGuarded(*nodes[job.node], job.output, &context); }, error))
          guarded.fault = error;
        if (guarded.fault.empty() && SameBits(guarded.value, job.serial)) continue;
        // Every mismatch counts; the first few are kept to be shown.
        ++counts[static_cast<std::size_t>(t)];
        if (mine.size() < kShownFailures) mine.push_back({j, std::move(guarded.value), std::move(guarded.fault)});
      }
    }
    ClearNote();
  };
  std::vector<std::thread> pool;
  // With the room reserved, emplace_back never has to grow the vector while threads are running.
  // Destroying a joinable std::thread ends the process, so every started one has to reach the
  // join.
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
      // Threads already started wait for a count that can no longer be reached, say 5 of 8; this
      // flag lets them return, or the join would never end.
      abandoned.store(true);
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (!cannotStart.empty()) {
    ClearNote();
    throw Failure(cannotStart);
  }

  for (std::size_t t = 0; t < found.size(); ++t) {
    for (const Mismatch& m : found[t]) {
      const Job& job = jobs[m.job];
      const std::string where = Quoted(v.module.types[nodeType[job.node]].name) + " " + OutputTypeName(job.output) +
                                " output: ";
      const std::string& values = texts[job.text];
      if (!m.error.empty())
        v.Fail(where + m.error + " on a thread; " + values);
      else
        v.Fail(where + ValueText(job.serial, m.value) + " in a serial run, " + ValueText(m.value, job.serial) +
               " on a thread; " + values);
    }
    // Adds the mismatches that were counted but not kept: 12 counted and 5 kept gives 7.
    v.Count(counts[t] - static_cast<int>(found[t].size()));
  }
  v.End();
}

}  // namespace nodehost::validate
