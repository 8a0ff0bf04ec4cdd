// The console report, followed by a table of every comparison's ratio beside its
// goal: the medians where the benchmarks ran with repetitions, the single runs
// otherwise. The table is Markdown, as docs/performance.md keeps it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The goal of each comparison, by the start of its name; comparisons that match
// none (parameter reads, the inline formulas) have none.
struct Goal {
  std::string_view prefix;
  double ratio;
};
inline constexpr Goal kGoals[] = {
    {"Bare/RealPower/", 1.3},  {"Bare/ColorBlends/", 1.3},       {"Bare/CompassVector/", 1.3},
    {"Bare/SlopeRatio/", 2.0}, {"Bare/PlanetSlope/", 2.0},       {"Bare/SmoothOceanDepth/", 2.0},
    {"Bare/dP/", 2.0},         {"Derived/", 1.1},
};

// The two sides' counters of each kind of comparison, first over second.
inline constexpr std::string_view kSides[][2] = {
    {"node_ns", "bare_ns"}, {"derived_ns", "native_ns"}, {"read_ns", "plain_ns"}};

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (run.error_occurred || !(median || single)) continue;
      Row row{run.run_name.function_name, 0.0, 0.0, 0.0};
      for (const auto& sides : kSides) {
        const auto first = run.counters.find(std::string(sides[0]));
        const auto second = run.counters.find(std::string(sides[1]));
        if (first == run.counters.end() || second == run.counters.end()) continue;
        row.first = first->second.value;
        row.second = second->second.value;
      }
      if (const auto ratio = run.counters.find("ratio"); ratio != run.counters.end()) row.ratio = ratio->second.value;
      rows_.push_back(row);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (rows_.empty()) return;
    std::FILE* out = stdout;
    std::fprintf(out, "\n| comparison | first ns | second ns | ratio | goal | |\n|---|---:|---:|---:|---:|---|\n");
    for (const Row& row : rows_) {
      const Goal* goal = GoalOf(row.name);
      std::fprintf(out, "| %s | %.2f | %.2f | %.2f |", row.name.c_str(), row.first, row.second, row.ratio);
      if (goal == nullptr) {
        std::fprintf(out, " | |\n");
      } else {
        std::fprintf(out, " ≤ %.1f | %s |\n", goal->ratio, row.ratio <= goal->ratio ? "met" : "**not met**");
      }
    }
  }

 private:
  struct Row {
    std::string name;
    double first;
    double second;
    double ratio;
  };

  static const Goal* GoalOf(std::string_view name) {
    for (const Goal& goal : kGoals)
      if (name.starts_with(goal.prefix)) return &goal;
    return nullptr;
  }

  std::vector<Row> rows_;
};

}  // namespace bench
