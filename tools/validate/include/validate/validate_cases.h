// What the validator gives a node and what it checks of the answers: parameter
// values (hostile, random or the defaults), evaluation contexts and bitwise
// comparison of outputs. The fuzz target builds its cases from the same pieces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/outputs.h"
#include "standin/param.h"
#include "vorn/function.h"

namespace nodehost::validate {

// Random choices from a seed, the same on every platform (the standard
// distributions are not).
class Rng {
 public:
  explicit Rng(std::uint64_t seed);
  std::uint64_t Next();
  double Uniform();  // [0, 1)
  std::size_t Below(std::size_t count);
  bool Chance(double probability) { return Uniform() < probability; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }
  template <class T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Below(i)]);
  }

 private:
  std::uint64_t state_;
};

// Stands in for whatever a host connects to a parameter: answers every output
// from four numbers, an int and a text, and changes nothing while it evaluates.
class SourceNode final : public Function {
 public:
  std::uint32_t GetTypeID() override { return 0; }
  std::string GetName() override { return "validator source"; }
  std::string GetCategory() override { return "Validator"; }
  void Eval(std::string* out, FunContext*) override { *out = text; }
  void Eval(ColorA* out, FunContext*) override { *out = {n[0], n[1], n[2], n[3]}; }
  void Eval(Color* out, FunContext*) override { *out = {n[0], n[1], n[2]}; }
  void Eval(Quaternion* out, FunContext*) override { *out = {n[0], n[1], n[2], n[3]}; }
  void Eval(Vec4d* out, FunContext*) override { *out = {n[0], n[1], n[2], n[3]}; }
  void Eval(Vec3d* out, FunContext*) override { *out = {n[0], n[1], n[2]}; }
  void Eval(Vec2d* out, FunContext*) override { *out = {n[0], n[1]}; }
  void Eval(double* out, FunContext*) override { *out = n[0]; }
  void Eval(int* out, FunContext*) override { *out = integer; }

  std::array<double, 4> n{};
  int integer = 0;
  std::string text;
};

// What one parameter is given: an own value of its type (one number for a
// double, three for a Vec3d, four for a ColorA, or a text), and optionally a
// source connected in its place.
struct Setting {
  std::array<double, 4> n{};
  std::string text;
  std::shared_ptr<SourceNode> source;
};
// One setting per parameter, in index order.
using Assignment = std::vector<Setting>;

// A parameter as the validator sees it.
struct ParamInfo {
  std::string name;
  standin::ParamType type = standin::ParamType::Double;
  Setting initial;  // the value the node gave it
  // The range of a double parameter; the extremes for the others.
  double minimum = 0.0;
  double maximum = 0.0;
  // The choices of a text parameter whose initial text the host's enum parser
  // reads, each in the parser's full form: every entry the node can select.
  std::vector<std::string> choices;
};

// The table of a node. False, with a reason, when a parameter is missing or of a
// type the host does not know.
bool DescribeParams(Function& node, std::vector<ParamInfo>& params, std::string& reason);

Assignment Initial(const std::vector<ParamInfo>& params);
// Gives the node the values as a host does: each parameter set, then Update with
// its index. Text parameters are first set back to their initial texts, so that
// what the node derives from them is the same as on a new node.
void Apply(Function& node, const std::vector<ParamInfo>& params, const Assignment& values);

// "Base = 2, Exponent <- source (nan, 1, 0, 0) int 3 text \"\"", for reports.
std::string Describe(const std::vector<ParamInfo>& params, const Assignment& values);
// Empty for the context a host uses by default.
std::string Describe(const FunContext& context);

// Special doubles that break careless arithmetic: not-a-number, the infinities,
// the largest and smallest finite values, denormals, negative zero and the edges
// of the int range.
const std::vector<double>& HostileDoubles();
const std::vector<int>& HostileInts();
// Every hostile setting of one parameter: the hostile doubles in every
// component and, from strictness 4, in one component at a time; values far
// outside a double's range and next to its ends; for texts, texts that name
// nothing, empty and very long ones, and each choice the node offers.
std::vector<Setting> HostileSettings(const ParamInfo& param, int strictness);
// A random setting: ordinary values most of the time, hostile ones often, and
// with `connect` sometimes a source with random numbers and text.
Setting RandomSetting(const ParamInfo& param, int strictness, bool connect, Rng& rng);
Assignment RandomAssignment(const std::vector<ParamInfo>& params, int strictness, bool connect, Rng& rng);
// The default context, then hostile minimum areas and bypass flags.
std::vector<FunContext> HostileContexts();
FunContext RandomContext(Rng& rng);

// Same type and the same bits in every component.
bool SameBits(const Value& a, const Value& b);
// The value as text, with the bits of each double where the text alone cannot
// tell `value` from `other`.
std::string ValueText(const Value& value, const Value& other);

}  // namespace nodehost::validate
