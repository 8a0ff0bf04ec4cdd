// Turns its input into a node of the registry, values for its parameters (own
// values, raw bit patterns, hostile values or a connected source), a context and
// an output type, and evaluates. Beyond crashes and sanitizer reports it stops
// on what the validator checks of one evaluation: a broken promise of the node,
// or other bits from a new node given the same values.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "hostkit/outputs.h"
#include "hostkit/planet.h"
#include "hostkit/plugin_host.h"
#include "plugin/registry.h"
#include "standin/core.h"
#include "standin/param.h"
#include "validate/promises.h"
#include "validate/validate_cases.h"

namespace {

using namespace nodehost;
using namespace nodehost::validate;

// The strictness whose hostile settings the input picks from.
constexpr int kStrictness = 4;
constexpr std::size_t kMaxText = 512;

struct NodeType {
  Plugin* factory;
  std::string name;
  std::vector<ParamInfo> params;
  std::vector<std::vector<Setting>> hostile;  // per parameter
};

// The factories, their tables and the planet, made once and kept as a host keeps
// them.
const std::vector<NodeType>& Types() {
  static const std::vector<NodeType>* const types = [] {
    static const NoisePlanet planet(PlanetSettings{});
    static PlanetField field(planet, 1.0);
    static const standin::PlanetScope scope(&planet, &field);
    auto* made = new std::vector<NodeType>;
    for (int row = 0; row < plugin::kNodeCount; ++row) {
      NodeType type{plugin::MakeFactory(row), {}, {}, {}};
      type.name = type.factory->GetName();
      NodePtr node(dynamic_cast<Function*>(type.factory->CreateNode()));
      std::string reason;
      if (node == nullptr || !DescribeParams(*node, type.params, reason)) std::abort();
      for (const ParamInfo& p : type.params) type.hostile.push_back(HostileSettings(p, kStrictness));
      made->push_back(std::move(type));
    }
    return made;
  }();
  return *types;
}

double Number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    case 1: return in.PickValueInArray({0.0, 0.25, 0.5, 1.0, -1.0, 2.0, 1e-8, 1000.0, 6371000.0});
    default: return in.ConsumeFloatingPoint<double>();
  }
}

std::shared_ptr<SourceNode> Source(FuzzedDataProvider& in) {
  auto source = std::make_shared<SourceNode>();
  for (double& n : source->n) n = Number(in);
  source->integer = in.ConsumeIntegral<int>();
  source->text = in.ConsumeRandomLengthString(kMaxText);
  return source;
}

Setting FuzzSetting(const ParamInfo& param, const std::vector<Setting>& hostile, FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return hostile[in.ConsumeIntegralInRange<std::size_t>(0, hostile.size() - 1)];
    case 1: {
      Setting s = param.initial;
      s.source = Source(in);
      return s;
    }
    default: {
      Setting s = param.initial;
      for (double& n : s.n) n = Number(in);
      if (param.type == standin::ParamType::String) s.text = in.ConsumeRandomLengthString(kMaxText);
      return s;
    }
  }
}

[[noreturn]] void Stop(const NodeType& type, const Assignment& values, const FunContext& context, OutputType output,
                       const std::string& what) {
  std::fprintf(stderr, "\"%s\" %s output: %s\nwith %s %s\n", type.name.c_str(), OutputTypeName(output), what.c_str(),
               Describe(type.params, values).c_str(), Describe(context).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<NodeType>& types = Types();
  FuzzedDataProvider in(data, size);
  const NodeType& type = types[in.ConsumeIntegralInRange<std::size_t>(0, types.size() - 1)];
  const OutputType output = in.PickValueInArray(kOutputTypes);
  FunContext context;
  if (in.ConsumeBool()) context.coreBypass = in.ConsumeIntegral<int>();
  context.minimumArea = Number(in);
  Assignment values;
  for (std::size_t i = 0; i < type.params.size(); ++i) values.push_back(FuzzSetting(type.params[i], type.hostile[i], in));

  NodePtr node(dynamic_cast<Function*>(type.factory->CreateNode()));
  NodePtr fresh(dynamic_cast<Function*>(type.factory->CreateNode()));
  Apply(*node, type.params, values);
  // An evaluation of every output first, so that what `node` answers comes after
  // others, while `fresh` answers at once.
  for (OutputType other : kOutputTypes) Evaluate(*node, other, &context);
  const Value value = Evaluate(*node, output, &context);
  Apply(*fresh, type.params, values);
  const Value again = Evaluate(*fresh, output, &context);
  if (!SameBits(value, again))
    Stop(type, values, context, output, ValueText(value, again) + " after other outputs, " + ValueText(again, value) +
                                            " on a new node");
  // The promises the module ships in its rules file.
  static const Promises* const promises = new Promises(ReadPromises(VN_RULES_PATH));
  for (const Promise* promise : PromisesOf(*promises, type.name)) {
    if (promise->output != output) continue;
    if (const std::string broken = promise->Broken(*node, &context, value); !broken.empty())
      Stop(type, values, context, output, "breaks its promise (" + promise->what + "): " + broken);
  }
  return 0;
}
