// What the benchmarks share: nodes made through the registry with parameters set
// from plain values, reproducible inputs, a cheap planet whose answers a bare
// formula can take as inputs, and the interleaved timing of passes over the same
// inputs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugin/make_node.h"
#include "plugin/registry.h"
#include "standin/core.h"
#include "standin/function.h"
#include "standin/param.h"
#include "vorn/core.h"
#include "vorn/function.h"

namespace bench {

// Registry rows.
enum Row : int {
  kPlanetSlope = 0,
  kSmoothOceanDepth = 1,
  kRealPower = 2,
  kDP = 3,
  kSlopeRatio = 4,
  kColorBlends = 5,
  kCompassVector = 6,
};

using testing_nodes::MakeNode;
using NodePtr = std::unique_ptr<Function>;

template <class T>
constexpr standin::ParamType kParamTypeOf = standin::ParamType::String;
template <>
inline constexpr standin::ParamType kParamTypeOf<double> = standin::ParamType::Double;
template <>
inline constexpr standin::ParamType kParamTypeOf<Vec3d> = standin::ParamType::Vec3d;
template <>
inline constexpr standin::ParamType kParamTypeOf<ColorA> = standin::ParamType::ColorA;

// The parameter named `name` of `node` as its typed class, or null where the
// node has no such parameter or it holds another type.
template <class T>
SParam<T>* ParamNamed(Function& node, const std::string& name) {
  Param* p = standin::ParamAt(node, standin::FindParam(node, name));
  if (p == nullptr || standin::TypeOf(*p) != kParamTypeOf<T>) return nullptr;
  return static_cast<SParam<T>*>(p);
}

// A node made for a benchmark, or the reason it could not be: the benchmark is
// then skipped with that reason.
inline NodePtr NodeFor(benchmark::State& state, int row) {
  NodePtr node = MakeNode(row);
  if (!node) state.SkipWithError("the registry makes no node of this row yet");
  return node;
}

// Reproducible pseudo-random doubles in [lo, hi).
class Inputs {
 public:
  explicit Inputs(std::uint64_t seed) : state_(seed) {}
  double Next(double lo, double hi) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state_ >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
  }

 private:
  std::uint64_t state_;
};

// How many inputs one pass evaluates: few enough that the inputs stay in the
// first-level cache.
inline constexpr std::size_t kBatch = 256;
// How many passes one timed stretch runs: enough that the clock's own cost
// vanishes beside them.
inline constexpr int kPassesTimed = 8;

// The planet the core nodes ask in the benchmarks. Its answers are a few
// multiply-adds, written once here so that the bare formulas repeat the very same
// arithmetic inline.
struct BenchPlanetMath {
  static constexpr double kRadius = 6.0e6;
  static constexpr double kSeaLevel = 1.25e3;
  static double Height(const Vec3d& p, double area) {
    return kRadius + p.x * 1e-3 - p.y * 2e-3 + p.z * 3e-3 + area * 0.5;
  }
  static double Slope(const Vec3d& p, double area) { return p.x * 0.25 + p.y * 0.5 - p.z * 0.125 + area; }
  static double Sample(const Vec3d& p) { return p.x * 0.5 - p.y * 0.25 + p.z; }
};

class BenchPlanet final : public standin::PlanetModel {
 public:
  double Radius() const override { return BenchPlanetMath::kRadius; }
  double SeaLevel() const override { return BenchPlanetMath::kSeaLevel; }
  double Height(const Vec3d& p, double area) const override { return BenchPlanetMath::Height(p, area); }
  double Slope(const Vec3d& p, double area) const override { return BenchPlanetMath::Slope(p, area); }
};

class BenchObject final : public PlanetObject {
 public:
  double SampleAt(Vec3d p) override { return BenchPlanetMath::Sample(p); }
};

// Manual time (the timed passes') and, beside the median of the repetitions,
// the spread of every counter over them. Fits Benchmark::Apply.
inline void WithSpread(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Whether two results hold the same bits.
template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Before timing: both passes must give the same bits for every input, so that the
// two sides of a comparison compute the same thing. `first(i)` and `second(i)`
// return the result for input i.
template <class First, class Second>
bool SameResults(benchmark::State& state, std::size_t count, First first, Second second) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!SameBits(first(i), second(i))) {
      state.SkipWithError("the two sides give different results");
      return false;
    }
  }
  return true;
}

// Times passes over the same batch of inputs, interleaved in one run: each
// iteration times kPassesTimed of every pass, the one that goes first turning
// round from iteration to iteration. Returns ns per evaluation of each pass; the
// benchmark's own time is the first pass's.
template <class... Passes>
std::array<double, sizeof...(Passes)> TimePasses(benchmark::State& state, Passes... passes) {
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t kCount = sizeof...(Passes);
  const std::array<std::function<void()>, kCount> run = {std::function<void()>(passes)...};
  std::array<Clock::duration, kCount> total{};
  std::size_t lead = 0;
  for (auto _ : state) {
    std::array<Clock::duration, kCount> took{};
    for (std::size_t step = 0; step < kCount; ++step) {
      const std::size_t k = (lead + step) % kCount;
      const auto start = Clock::now();
      for (int pass = 0; pass < kPassesTimed; ++pass) run[k]();
      took[k] = Clock::now() - start;
    }
    lead = (lead + 1) % kCount;
    for (std::size_t k = 0; k < kCount; ++k) total[k] += took[k];
    state.SetIterationTime(std::chrono::duration<double>(took[0]).count());
  }
  const double evaluations = static_cast<double>(state.iterations()) * kPassesTimed * static_cast<double>(kBatch);
  state.SetItemsProcessed(static_cast<std::int64_t>(evaluations));
  std::array<double, kCount> ns{};
  for (std::size_t k = 0; k < kCount; ++k)
    ns[k] = std::chrono::duration<double, std::nano>(total[k]).count() / evaluations;
  return ns;
}

// A node's output against its bare formula and its floor, all three setting the
// node's parameters for each input alike. Counters: ns per evaluation of each,
// node / bare, node / (floor + bare) and the ns above floor + bare.
template <class NodePass, class BarePass, class FloorPass>
void TimeNodeBareFloor(benchmark::State& state, NodePass node, BarePass bare, FloorPass floor) {
  const auto [nodeNs, bareNs, floorNs] = TimePasses(state, node, bare, floor);
  state.counters["node_ns"] = nodeNs;
  state.counters["bare_ns"] = bareNs;
  state.counters["floor_ns"] = floorNs;
  state.counters["node_bare"] = bareNs > 0.0 ? nodeNs / bareNs : 0.0;
  state.counters["node_floor_bare"] = nodeNs / (floorNs + bareNs);
  state.counters["above_ns"] = nodeNs - (floorNs + bareNs);
}

// Two passes: ns per evaluation of each, named by the labels, their ratio and the
// ns of the first above the second.
template <class FirstPass, class SecondPass>
void TimeTwo(benchmark::State& state, const char* firstLabel, const char* secondLabel, FirstPass first,
             SecondPass second) {
  const auto [firstNs, secondNs] = TimePasses(state, first, second);
  state.counters[firstLabel] = firstNs;
  state.counters[secondLabel] = secondNs;
  state.counters["ratio"] = firstNs / secondNs;
  state.counters["above_ns"] = firstNs - secondNs;
}

// A derived output against the native output of the same node.
template <class DerivedPass, class NativePass>
void TimeDerivedAndNative(benchmark::State& state, DerivedPass derived, NativePass native) {
  TimeTwo(state, "derived_ns", "native_ns", derived, native);
}

}  // namespace bench
