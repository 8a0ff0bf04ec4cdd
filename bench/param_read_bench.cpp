// The cost of one parameter read through the framework: a parameter's own value,
// and a parameter connected to another node, each against taking the same value
// from a plain variable; and the cost of one call of a node's Eval.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "node_cases.h"
#include "nodes/node_base.h"
#include "standin/fun_context.h"
#include "standin/param.h"

namespace bench {
namespace {

// The node connected to a parameter in the connected reads: a scalar node that
// gives the x of the point being evaluated, as a host's position source would.
class PointX final : public nodes::ScalarNode<PointX> {
 public:
  using ScalarNode::Eval;
  std::uint32_t GetTypeID() override { return 0; }
  std::string GetName() override { return "Point X"; }
  std::string GetCategory() override { return "Bench"; }
  void Eval(double* out, FunContext* context) override { *out = standin::Position(*context).x; }
};

// What a node's read goes through: the interface, with the parameter's class
// hidden from the compiler as it is from a node.
template <class T>
Param* Hidden(SParam<T>& p) {
  Param* base = &p;
  benchmark::DoNotOptimize(base);
  return base;
}

// A parameter of type T with a zero value.
template <class T>
std::unique_ptr<SParam<T>> NewParam() {
  if constexpr (std::is_same_v<T, double>) return std::make_unique<SParam<T>>(nullptr, 0.0);
  else if constexpr (std::is_same_v<T, Vec3d>) return std::make_unique<SParam<T>>(nullptr, 0.0, 0.0, 0.0);
  else return std::make_unique<SParam<T>>(nullptr, 0.0, 0.0, 0.0, 1.0);
}

template <class Out>
Out ReadAs(Param& p, FunContext* context) {
  return nodes::Read<Out>(p, context);
}

// Own value of type T read as Out; each read follows a new value.
template <class T, class Out>
void OwnValue(benchmark::State& state) {
  const std::vector<Vec3d> positions = Positions(11);
  std::vector<T> values;
  std::vector<Out> expected;
  for (const Vec3d& p : positions) {
    if constexpr (std::is_same_v<T, double>) values.push_back(p.x);
    else if constexpr (std::is_same_v<T, Vec3d>) values.push_back(p);
    else values.push_back(ColorA{p.x, p.y, p.z, 1.0});
  }
  auto param = NewParam<T>();
  Param* read = Hidden(*param);
  FunContext context;
  for (const T& v : values) {
    standin::SetValue(*param, v);
    expected.push_back(ReadAs<Out>(*read, &context));
  }
  TimeTwo(
      state, "read_ns", "plain_ns",
      [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
          standin::SetValue(*param, values[i]);
          Out r = ReadAs<Out>(*read, &context);
          benchmark::DoNotOptimize(r);
        }
      },
      [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
          standin::SetValue(*param, values[i]);
          Out r = expected[i];
          benchmark::DoNotOptimize(r);
        }
      });
}

// A parameter connected to PointX, read as Out at a new point each time: the
// source's double output, or one it derives from it.
template <class Out>
void Connected(benchmark::State& state) {
  const std::vector<Vec3d> positions = Positions(12);
  std::vector<FunContext> contexts(kBatch);
  for (std::size_t i = 0; i < kBatch; ++i) standin::SetPosition(contexts[i], positions[i]);
  PointX source;
  auto param = NewParam<double>();
  standin::Connect(*param, &source);
  Param* read = Hidden(*param);
  const auto plain = [](const FunContext& c) {
    if constexpr (std::is_same_v<Out, double>) return standin::Position(c).x;
    else return Vec3d{standin::Position(c).x, standin::Position(c).x, standin::Position(c).x};
  };
  for (std::size_t i = 0; i < kBatch; ++i) {
    if (!SameBits(ReadAs<Out>(*read, &contexts[i]), plain(contexts[i]))) {
      state.SkipWithError("the connected read gives another value");
      return;
    }
  }
  TimeTwo(
      state, "read_ns", "plain_ns",
      [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
          Out r = ReadAs<Out>(*read, &contexts[i]);
          benchmark::DoNotOptimize(r);
        }
      },
      [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
          Out r = plain(contexts[i]);
          benchmark::DoNotOptimize(r);
        }
      });
}

// One Eval through the node interface of PointX, at a new point each time: what
// a host's call of any node costs before the node does anything.
void EvalCall(benchmark::State& state) {
  const std::vector<Vec3d> positions = Positions(13);
  std::vector<FunContext> contexts(kBatch);
  for (std::size_t i = 0; i < kBatch; ++i) standin::SetPosition(contexts[i], positions[i]);
  PointX source;
  Function* node = &source;
  benchmark::DoNotOptimize(node);
  TimeTwo(
      state, "read_ns", "plain_ns",
      [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
          double r = 0.0;
          node->Eval(&r, &contexts[i]);
          benchmark::DoNotOptimize(r);
        }
      },
      [&] {
        for (std::size_t i = 0; i < kBatch; ++i) {
          double r = standin::Position(contexts[i]).x;
          benchmark::DoNotOptimize(r);
        }
      });
}

BENCHMARK(EvalCall)->Name("Read/eval_call/double")->Apply(WithSpread);

BENCHMARK_TEMPLATE(OwnValue, double, double)->Name("Read/own/double")->Apply(WithSpread);
BENCHMARK_TEMPLATE(OwnValue, Vec3d, Vec3d)->Name("Read/own/Vec3d")->Apply(WithSpread);
BENCHMARK_TEMPLATE(OwnValue, ColorA, Color)->Name("Read/own/ColorA_as_Color")->Apply(WithSpread);
BENCHMARK_TEMPLATE(Connected, double)->Name("Read/connected/double")->Apply(WithSpread);
BENCHMARK_TEMPLATE(Connected, Vec3d)->Name("Read/connected/Vec3d")->Apply(WithSpread);

}  // namespace
}  // namespace bench
