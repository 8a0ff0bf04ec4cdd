// Each node's native output against its bare formula and its floor, each derived
// output against the native one, and the cost of one parameter read through the
// framework. Every comparison times its sides interleaved over the same inputs in
// one run; tables of the medians, their spread over the repetitions and the goals
// end the report.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "node_cases.h"
#include "standin/core.h"
#include "summary_reporter.h"

namespace bench {
namespace {

template <class T>
const char* OutputName() {
  if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, ColorA>) return "ColorA";
  else if constexpr (std::is_same_v<T, Color>) return "Color";
  else if constexpr (std::is_same_v<T, Quaternion>) return "Quaternion";
  else if constexpr (std::is_same_v<T, Vec4d>) return "Vec4d";
  else if constexpr (std::is_same_v<T, Vec3d>) return "Vec3d";
  else if constexpr (std::is_same_v<T, Vec2d>) return "Vec2d";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else return "int";
}

// One pass of output T over the case's inputs.
template <class T, class Case>
void EvalPass(Case& c, Function& node) {
  T out{};
  for (std::size_t i = 0; i < kBatch; ++i) {
    c.Set(i);
    node.Eval(&out, &c.context);
    benchmark::DoNotOptimize(out);
  }
}

// One pass of the bare formula or the floor, `side(i)` for input i. It sets the
// node's parameters for each input too, as the node pass does, so that the
// stores are in every side alike.
template <class Case, class Side>
void SidePass(Case& c, Side side) {
  for (std::size_t i = 0; i < kBatch; ++i) {
    c.Set(i);
    auto r = side(i);
    benchmark::DoNotOptimize(r);
  }
}

// Makes the case's node and the case on it, and hands both to `body`; skips the
// benchmark where the registry makes no such node or its parameters differ.
template <class Case, class Body>
void WithCase(benchmark::State& state, Body body) {
  NodePtr node = NodeFor(state, Case::kRow);
  if (!node) return;
  Case c(*node);
  if (!c.Ready()) {
    state.SkipWithError("the node's parameters are not the expected ones");
    return;
  }
  body(*node, c);
}

template <class Case>
void NodeAgainstFloor(benchmark::State& state) {
  WithCase<Case>(state, [&](Function& node, Case& c) {
    using Native = typename Case::Native;
    const auto viaNode = [&](std::size_t i) {
      c.Set(i);
      Native out{};
      node.Eval(&out, &c.context);
      return out;
    };
    const auto viaBare = [&](std::size_t i) { return c.Bare(i); };
    if (!SameResults(state, kBatch, viaNode, viaBare)) return;
    TimeNodeBareFloor(state, [&] { EvalPass<Native>(c, node); }, [&] { SidePass(c, viaBare); },
                      [&] { SidePass(c, [&](std::size_t i) { return c.Floor(i); }); });
  });
}

template <class Case, class Derived>
void DerivedAgainstNative(benchmark::State& state) {
  WithCase<Case>(state, [&](Function& node, Case& c) {
    TimeDerivedAndNative(state, [&] { EvalPass<Derived>(c, node); },
                         [&] { EvalPass<typename Case::Native>(c, node); });
  });
}

// The native output against its bare formula and its floor.
template <class Case>
void RegisterNode(const std::string& name) {
  const std::string output = OutputName<typename Case::Native>();
  WithSpread(benchmark::RegisterBenchmark(("Node/" + name + "/" + output).c_str(), &NodeAgainstFloor<Case>));
}

template <class... Outputs>
struct OutputList {};

using AllOutputs = OutputList<std::string, ColorA, Color, Quaternion, Vec4d, Vec3d, Vec2d, double, int>;

// Every output of Outputs but the case's native one against the native one.
template <class Case, class... Outputs>
void RegisterDerived(OutputList<Outputs...>) {
  const auto one = []<class Derived>(Derived*) {
    if constexpr (!std::is_same_v<Derived, typename Case::Native>) {
      WithSpread(benchmark::RegisterBenchmark(
          (std::string("Derived/") + Case::kName + "/" + OutputName<Derived>()).c_str(),
          &DerivedAgainstNative<Case, Derived>));
    }
  };
  (one(static_cast<Outputs*>(nullptr)), ...);
}

// Real Power computes every output but text itself: each against its bare formula.
template <class... Outputs>
void RegisterRealPower(OutputList<Outputs...>) {
  const auto one = []<class T>(T*) {
    if constexpr (!std::is_same_v<T, std::string>) RegisterNode<RealPowerCase<T>>("RealPower");
  };
  (one(static_cast<Outputs*>(nullptr)), ...);
}

template <int... kTypes>
void RegisterColorBlends() {
  (RegisterNode<ColorBlendsCase<kTypes>>(std::string("ColorBlends/") + ColorBlendsCase<kTypes>::kTypeName), ...);
}

void RegisterAll() {
  RegisterRealPower(AllOutputs{});
  RegisterColorBlends<0, 1, 7, 13, 15, 17, 20>();
  RegisterNode<CompassVectorCase>(CompassVectorCase::kName);
  RegisterNode<SlopeRatioCase>(SlopeRatioCase::kName);
  RegisterNode<PlanetSlopeCase>(PlanetSlopeCase::kName);
  RegisterNode<SmoothOceanDepthCase>(SmoothOceanDepthCase::kName);
  RegisterNode<DPCase>(DPCase::kName);

  // The default blend type, the cheapest, where a derived output weighs most.
  RegisterDerived<ColorBlendsCase<0>>(AllOutputs{});
  RegisterDerived<CompassVectorCase>(AllOutputs{});
  RegisterDerived<SlopeRatioCase>(AllOutputs{});
  RegisterDerived<PlanetSlopeCase>(AllOutputs{});
  RegisterDerived<SmoothOceanDepthCase>(AllOutputs{});
  RegisterDerived<DPCase>(AllOutputs{});
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::BenchPlanet planet;
  bench::BenchObject object;
  const standin::PlanetScope scope(&planet, &object);
  bench::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
