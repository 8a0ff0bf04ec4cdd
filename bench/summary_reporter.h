// The console report, followed by Markdown tables as docs/performance.md keeps
// them: each node against its bare formula and its floor, each derived output
// against the native one, and the parameter reads. Every figure is the median
// over the repetitions, the ratios with their range over them (min–max); a run
// without repetitions gives its single figures.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The goals: a node within this factor of floor + bare, a derived output within
// this factor of the native one.
inline constexpr double kNodeGoal = 1.10;
inline constexpr double kDerivedGoal = 1.05;

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median" || run.aggregate_name == "min" || run.aggregate_name == "max")
          Entry(name)[run.aggregate_name] = Counters(run);
      } else if (run.repetitions <= 1) {
        auto& entry = Entry(name);
        entry["median"] = entry["min"] = entry["max"] = Counters(run);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    Table(out, "Node/",
          "| node, output | node ns | bare ns | floor ns | node / bare | node / (floor + bare) | ns above | goal | |\n"
          "|---|---:|---:|---:|---:|---:|---:|---:|---|\n",
          [&](const Entry_& e) {
            std::fprintf(out, " %.2f | %.2f | %.2f | %s | %s | %.2f | ≤ %.2f | %s |\n", Median(e, "node_ns"),
                         Median(e, "bare_ns"), Median(e, "floor_ns"), Ranged(e, "node_bare").c_str(),
                         Ranged(e, "node_floor_bare").c_str(), Median(e, "above_ns"), kNodeGoal,
                         Verdict(Median(e, "node_floor_bare"), kNodeGoal));
          });
    Table(out, "Derived/",
          "| node, derived output | derived ns | native ns | derived / native | ns above | goal | |\n"
          "|---|---:|---:|---:|---:|---:|---|\n",
          [&](const Entry_& e) {
            std::fprintf(out, " %.2f | %.2f | %s | %.2f | ≤ %.2f | %s |\n", Median(e, "derived_ns"),
                         Median(e, "native_ns"), Ranged(e, "ratio").c_str(), Median(e, "above_ns"), kDerivedGoal,
                         Verdict(Median(e, "ratio"), kDerivedGoal));
          });
    Table(out, "Read/",
          "| read | read ns | plain ns | read / plain | ns above |\n|---|---:|---:|---:|---:|\n",
          [&](const Entry_& e) {
            std::fprintf(out, " %.2f | %.2f | %s | %.2f |\n", Median(e, "read_ns"), Median(e, "plain_ns"),
                         Ranged(e, "ratio").c_str(), Median(e, "above_ns"));
          });
  }

 private:
  using Values = std::map<std::string, double>;
  // Counters by aggregate: "median", "min", "max".
  using Entry_ = std::map<std::string, Values>;

  static Values Counters(const Run& run) {
    Values values;
    for (const auto& [name, counter] : run.counters) values[name] = counter.value;
    return values;
  }

  Entry_& Entry(const std::string& name) {
    for (auto& [n, e] : entries_)
      if (n == name) return e;
    entries_.push_back({name, {}});
    return entries_.back().second;
  }

  static double Get(const Entry_& e, const char* aggregate, const char* counter) {
    const auto a = e.find(aggregate);
    if (a == e.end()) return 0.0;
    const auto c = a->second.find(counter);
    return c == a->second.end() ? 0.0 : c->second;
  }
  static double Median(const Entry_& e, const char* counter) { return Get(e, "median", counter); }
  // "1.23 (1.20–1.31)": the median and the range over the repetitions.
  static std::string Ranged(const Entry_& e, const char* counter) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f–%.2f)", Median(e, counter), Get(e, "min", counter),
                  Get(e, "max", counter));
    return text;
  }
  static const char* Verdict(double ratio, double goal) { return ratio <= goal ? "met" : "**not met**"; }

  template <class Row>
  void Table(std::FILE* out, std::string_view prefix, const char* header, Row row) const {
    bool any = false;
    for (const auto& [name, entry] : entries_) {
      if (!std::string_view(name).starts_with(prefix)) continue;
      if (!any) std::fprintf(out, "\n%s", header);
      any = true;
      std::fprintf(out, "| %s |", name.substr(prefix.size()).c_str());
      row(entry);
    }
  }

  std::vector<std::pair<std::string, Entry_>> entries_;
};

}  // namespace bench
