// What the benchmarks share: nodes made through the registry with parameters set
// from plain values, reproducible inputs, a cheap planet whose arithmetic a bare
// formula can repeat inline, and the timing of two passes over the same inputs.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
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
using testing_nodes::NodePtr;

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

// Installs the bench planet and planet object on the global core for the life of
// the object, and restores the bare core afterwards.
class PlanetScope {
 public:
  PlanetScope() {
    standin::SetPlanet(*globalCore, &planet_);
    globalCore->planetObject = &object_;
  }
  ~PlanetScope() {
    standin::SetPlanet(*globalCore, nullptr);
    globalCore->planetObject = nullptr;
  }
  PlanetScope(const PlanetScope&) = delete;
  PlanetScope& operator=(const PlanetScope&) = delete;

 private:
  BenchPlanet planet_;
  BenchObject object_;
};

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

// Times two passes over the same batch of inputs, alternately, in one run: each
// iteration times kPassesTimed of each, in turns first. The benchmark's own time
// is the first one's; counters give ns per evaluation of both (named by the
// labels) and the ratio first / second.
template <class FirstPass, class SecondPass>
void TimeTwo(benchmark::State& state, const char* firstLabel, const char* secondLabel, FirstPass firstPass,
             SecondPass secondPass) {
  using Clock = std::chrono::steady_clock;
  const auto first = [&] {
    for (int k = 0; k < kPassesTimed; ++k) firstPass();
  };
  const auto second = [&] {
    for (int k = 0; k < kPassesTimed; ++k) secondPass();
  };
  Clock::duration firstTime{};
  Clock::duration secondTime{};
  const auto time = [](const auto& pass) {
    const auto start = Clock::now();
    pass();
    return Clock::now() - start;
  };
  bool firstLeads = true;
  for (auto _ : state) {
    Clock::duration a{};
    Clock::duration b{};
    if (firstLeads) {
      a = time(first);
      b = time(second);
    } else {
      b = time(second);
      a = time(first);
    }
    firstLeads = !firstLeads;
    firstTime += a;
    secondTime += b;
    state.SetIterationTime(std::chrono::duration<double>(a).count());
  }
  const double evaluations = static_cast<double>(state.iterations()) * kPassesTimed * static_cast<double>(kBatch);
  const double firstNs = std::chrono::duration<double, std::nano>(firstTime).count() / evaluations;
  const double secondNs = std::chrono::duration<double, std::nano>(secondTime).count() / evaluations;
  state.counters[firstLabel] = firstNs;
  state.counters[secondLabel] = secondNs;
  state.counters["ratio"] = secondNs > 0.0 ? firstNs / secondNs : 0.0;
  state.SetItemsProcessed(static_cast<std::int64_t>(evaluations));
}

// A node's output against its bare formula.
template <class NodePass, class BarePass>
void TimeNodeAndBare(benchmark::State& state, NodePass node, BarePass bare) {
  TimeTwo(state, "node_ns", "bare_ns", node, bare);
}

// A derived output against the native output of the same node.
template <class DerivedPass, class NativePass>
void TimeDerivedAndNative(benchmark::State& state, DerivedPass derived, NativePass native) {
  TimeTwo(state, "derived_ns", "native_ns", derived, native);
}

}  // namespace bench
