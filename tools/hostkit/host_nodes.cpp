#include "hostkit/host_nodes.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "hostkit/planet.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"
#include "standin/core.h"
#include "standin/fun_context.h"

namespace nodehost {

namespace {

// Parameter indices of the host nodes that take parameters.
namespace ramp {
inline constexpr int kStops = 5;
inline constexpr int kValue = 0;
inline constexpr int kFirstStop = 1;
inline constexpr int kFirstColor = kFirstStop + kStops;
}  // namespace ramp

namespace remap {
enum Index { kValue, kFrom, kSpan, kToLow, kToHigh, kClamp, kCount };
}

namespace offset {
enum Index { kPosition, kDirection, kDistance, kCount };
}

namespace scale {
enum Index { kTimes, kCount };
}

// Truncates toward zero; not-a-number gives 0 and the ends of the int range
// saturate, so that no value converts with undefined behaviour.
int ToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(d);
}

// The other outputs of a node that computes a double, as the plug-in's scalar
// nodes give them.
void Convert(double d, std::string* out) { *out = NumberText(d); }
void Convert(double d, ColorA* out) { *out = {d, d, d, 1.0}; }
void Convert(double d, Color* out) { *out = {d, d, d}; }
void Convert(double d, Quaternion* out) { *out = {0.0, 0.0, 0.0, d}; }
void Convert(double d, Vec4d* out) { *out = {d, d, d, d}; }
void Convert(double d, Vec3d* out) { *out = {d, d, d}; }
void Convert(double d, Vec2d* out) { *out = {d, d}; }
void Convert(double d, double* out) { *out = d; }
void Convert(double d, int* out) { *out = ToInt(d); }

// ... of a node that computes a vector: the components in order, x as the scalar.
void Convert(const Vec3d& v, std::string* out) { *out = NumbersText(Components(v)); }
void Convert(const Vec3d& v, ColorA* out) { *out = {v.x, v.y, v.z, 1.0}; }
void Convert(const Vec3d& v, Color* out) { *out = {v.x, v.y, v.z}; }
void Convert(const Vec3d& v, Quaternion* out) { *out = {v.x, v.y, v.z, 0.0}; }
void Convert(const Vec3d& v, Vec4d* out) { *out = {v.x, v.y, v.z, 0.0}; }
void Convert(const Vec3d& v, Vec3d* out) { *out = v; }
void Convert(const Vec3d& v, Vec2d* out) { *out = {v.x, v.y}; }
void Convert(const Vec3d& v, double* out) { *out = v.x; }
void Convert(const Vec3d& v, int* out) { *out = ToInt(v.x); }

// ... of a node that computes a colour: the mean of red, green and blue as the
// scalar, and that mean on the 0 to 255 scale as the int.
double Mean(const ColorA& c) { return (c.r + c.g + c.b) / 3.0; }
void Convert(const ColorA& c, std::string* out) { *out = NumbersText(Components(c)); }
void Convert(const ColorA& c, ColorA* out) { *out = c; }
void Convert(const ColorA& c, Color* out) { *out = {c.r, c.g, c.b}; }
void Convert(const ColorA& c, Quaternion* out) { *out = {c.r, c.g, c.b, c.a}; }
void Convert(const ColorA& c, Vec4d* out) { *out = {c.r, c.g, c.b, c.a}; }
void Convert(const ColorA& c, Vec3d* out) { *out = {c.r, c.g, c.b}; }
void Convert(const ColorA& c, Vec2d* out) { *out = {c.r, c.g}; }
void Convert(const ColorA& c, double* out) { *out = Mean(c); }
void Convert(const ColorA& c, int* out) { *out = ToInt(Mean(c) * 255.0); }

// A host node that computes one value of type Native and converts it for each of
// the nine outputs. Compute reads only parameters and the context, so that one
// node may be evaluated on many threads at once.
template <class Native>
class HostNode : public Function {
 public:
  std::uint32_t GetTypeID() override { return typeId_; }
  std::string GetName() override { return name_; }
  std::string GetCategory() override { return "Host"; }

  void Eval(std::string* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(ColorA* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(Color* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(Quaternion* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(Vec4d* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(Vec3d* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(Vec2d* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(double* out, FunContext* context) override { Convert(Compute(context), out); }
  void Eval(int* out, FunContext* context) override { Convert(Compute(context), out); }

 protected:
  HostNode(std::uint32_t typeId, const char* name, int paramCount_) : typeId_(typeId), name_(name) {
    instanceName = name_;
    params = new Param*[static_cast<std::size_t>(paramCount_)]();
    paramCount = paramCount_;
  }

  virtual Native Compute(FunContext* context) = 0;

  void Add(int index, const char* name, Param* param) {
    param->paramName = name;
    params[index] = param;
  }
  void AddDouble(int index, const char* name, double value) { Add(index, name, new SParam<double>(this, value)); }
  void AddVec3d(int index, const char* name, Vec3d v) { Add(index, name, new SParam<Vec3d>(this, v.x, v.y, v.z)); }
  void AddColorA(int index, const char* name, ColorA c) {
    Add(index, name, new SParam<ColorA>(this, c.r, c.g, c.b, c.a));
  }

  Param& param(int index) const { return *params[index]; }

 private:
  std::uint32_t typeId_;
  std::string name_;
};

// Host node identifiers: outside the plug-in's 0x80000600 range.
constexpr std::uint32_t kHostTypeId = 0x48000000;

// The point being evaluated, from the context.
class PositionSource final : public HostNode<Vec3d> {
 public:
  PositionSource() : HostNode(kHostTypeId + 0, "position", 0) {}

 protected:
  Vec3d Compute(FunContext* context) override { return context != nullptr ? standin::Position(*context) : Vec3d{}; }
};

// A colour from a value through five stops: below the first stop the first
// colour, above the last the last, linear in between. Stops are meant to rise;
// one that does not makes a hard edge.
class ColorRamp final : public HostNode<ColorA> {
 public:
  ColorRamp() : HostNode(kHostTypeId + 1, "ramp", ramp::kFirstColor + ramp::kStops) {
    static constexpr const char* kStopNames[] = {"Stop 1", "Stop 2", "Stop 3", "Stop 4", "Stop 5"};
    static constexpr const char* kColorNames[] = {"Color 1", "Color 2", "Color 3", "Color 4", "Color 5"};
    static_assert(std::size(kStopNames) == ramp::kStops && std::size(kColorNames) == ramp::kStops);
    AddDouble(ramp::kValue, "Value", 0.0);
    for (int i = 0; i < ramp::kStops; ++i) {
      const double t = i / (ramp::kStops - 1.0);
      AddDouble(ramp::kFirstStop + i, kStopNames[i], t);
      AddColorA(ramp::kFirstColor + i, kColorNames[i], {t, t, t, 1.0});
    }
  }

 protected:
  ColorA Compute(FunContext* context) override {
    const double v = param(ramp::kValue).GetDouble(context);
    double stops[ramp::kStops];
    for (int i = 0; i < ramp::kStops; ++i) stops[i] = param(ramp::kFirstStop + i).GetDouble(context);
    const auto color = [&](int i) { return param(ramp::kFirstColor + i).GetColorA(context); };
    // Not-a-number falls to the first colour with the values below the ramp.
    if (!(v > stops[0])) return color(0);
    for (int i = 0; i + 1 < ramp::kStops; ++i) {
      if (v > stops[i + 1]) continue;
      const double width = stops[i + 1] - stops[i];
      const double t = width > 0.0 ? (v - stops[i]) / width : 1.0;
      const ColorA a = color(i);
      const ColorA b = color(i + 1);
      return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    return color(ramp::kStops - 1);
  }
};

// To Low + (Value - From) / Span * (To High - To Low), held between To Low and
// To High when Clamp is nonzero. A range given by start and span lets a graph
// connect From to another node, and so subtract one value from another.
class LinearRemap final : public HostNode<double> {
 public:
  LinearRemap() : HostNode(kHostTypeId + 2, "remap", remap::kCount) {
    AddDouble(remap::kValue, "Value", 0.0);
    AddDouble(remap::kFrom, "From", 0.0);
    AddDouble(remap::kSpan, "Span", 1.0);
    AddDouble(remap::kToLow, "To Low", 0.0);
    AddDouble(remap::kToHigh, "To High", 1.0);
    AddDouble(remap::kClamp, "Clamp", 1.0);
  }

 protected:
  double Compute(FunContext* context) override {
    const double v = param(remap::kValue).GetDouble(context);
    const double from = param(remap::kFrom).GetDouble(context);
    const double span = param(remap::kSpan).GetDouble(context);
    const double low = param(remap::kToLow).GetDouble(context);
    const double high = param(remap::kToHigh).GetDouble(context);
    // A zero span is a step at From.
    double t = span != 0.0 ? (v - from) / span : (v >= from ? 1.0 : 0.0);
    if (param(remap::kClamp).GetDouble(context) != 0.0) t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return low + t * (high - low);
  }
};

// Position + Distance * Direction: a point moved along a direction, such as a
// step along a compass vector to sample the terrain beside a point.
class Offset final : public HostNode<Vec3d> {
 public:
  Offset() : HostNode(kHostTypeId + 3, "offset", offset::kCount) {
    AddVec3d(offset::kPosition, "Position", {});
    AddVec3d(offset::kDirection, "Direction", {});
    AddDouble(offset::kDistance, "Distance", 1.0);
  }

 protected:
  Vec3d Compute(FunContext* context) override {
    const Vec3d p = param(offset::kPosition).GetVec3d(context);
    const Vec3d d = param(offset::kDirection).GetVec3d(context);
    const double s = param(offset::kDistance).GetDouble(context);
    return {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z};
  }
};

// Times * a length of the planet or of the map, so that a graph written once
// fits every planet size and map resolution.
class Length : public HostNode<double> {
 protected:
  Length(std::uint32_t typeId, const char* name) : HostNode(typeId, name, scale::kCount) {
    AddDouble(scale::kTimes, "Times", 1.0);
  }
  virtual double Unit(FunContext* context) const = 0;

  double Compute(FunContext* context) override { return param(scale::kTimes).GetDouble(context) * Unit(context); }
};

// The built-in planet's relief, the scale of its heights about the radius: the
// highest ground lies about 0.7 relief above the radius. 0 on a core without
// the built-in planet.
class ReliefSource final : public Length {
 public:
  ReliefSource() : Length(kHostTypeId + 4, "relief") {}

 protected:
  double Unit(FunContext*) const override {
    const auto* planet = dynamic_cast<const NoisePlanet*>(standin::Planet(*globalCore));
    return planet != nullptr ? planet->Relief() : 0.0;
  }
};

// The planet's radius, as the core gives it.
class RadiusSource final : public Length {
 public:
  RadiusSource() : Length(kHostTypeId + 5, "radius") {}

 protected:
  double Unit(FunContext*) const override { return globalCore->PlanetRadius(); }
};

// The side of the area a point stands for, the square root of the context's
// minimum area: in a render, a pixel at the equator (2 pi radius / width on a
// map twice as wide as high); 0 where the context gives no area.
class PixelSource final : public Length {
 public:
  PixelSource() : Length(kHostTypeId + 6, "pixel") {}

 protected:
  double Unit(FunContext* context) const override {
    const double area = context != nullptr ? context->minimumArea : 0.0;
    return area > 0.0 ? std::sqrt(area) : 0.0;
  }
};

struct HostNodeRow {
  const char* name;
  Function* (*make)();
};

template <class Node>
Function* Make() {
  return new Node();
}

constexpr HostNodeRow kHostNodes[] = {
    {"position", &Make<PositionSource>},
    {"ramp", &Make<ColorRamp>},
    {"remap", &Make<LinearRemap>},
    {"offset", &Make<Offset>},
    {"relief", &Make<ReliefSource>},
    {"radius", &Make<RadiusSource>},
    {"pixel", &Make<PixelSource>},
};

}  // namespace

Function* MakeHostNode(std::string_view name) {
  for (const HostNodeRow& row : kHostNodes)
    if (name == row.name) return row.make();
  return nullptr;
}

std::vector<std::string> HostNodeNameList() {
  std::vector<std::string> names;
  for (const HostNodeRow& row : kHostNodes) names.emplace_back(row.name);
  return names;
}

std::string HostNodeNames() {
  std::string names;
  for (const std::string& name : HostNodeNameList()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

}  // namespace nodehost
