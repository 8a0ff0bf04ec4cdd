#include "hostkit/host_nodes.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "hostkit/errors.h"
#include "hostkit/graph.h"
#include "hostkit/messages.h"
#include "hostkit/planet.h"
#include "hostkit/numbers.h"
#include "hostkit/param_view.h"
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
    // Made whole and moved in: g++ 12 at -O3 warns falsely (-Wrestrict) of the
    // copy that assigning a short literal inlines.
    param->paramName = std::string(name);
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
    // A zero span is a step at From. Not-a-number in Value or From passes, as
    // it does through the division.
    double t = span != 0.0 ? (v - from) / span : (v >= from ? 1.0 : (v < from ? 0.0 : v - from));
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
    // The planet's type compared, since NoisePlanet is final: the cast without
    // dynamic_cast's walk of the hierarchy, which costs a few per cent of a
    // render that asks the relief at every point.
    static_assert(std::is_final_v<NoisePlanet>);
    const standin::PlanetModel* model = standin::Planet(*globalCore);
    if (model == nullptr || typeid(*model) != typeid(NoisePlanet)) return 0.0;
    return static_cast<const NoisePlanet*>(model)->Relief();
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

// Arithmetic on two numbers, A and B: add, subtract, multiply, divide, min and
// max. Division by 0 gives 0, so that a mask divided by an empty area stays
// finite; min and max of not-a-number and a number give the number.
class Arithmetic final : public HostNode<double> {
 public:
  using Operation = double (*)(double, double);
  Arithmetic(std::uint32_t typeId, const char* name, Operation operation, double a, double b)
      : HostNode(typeId, name, 2), operation_(operation) {
    AddDouble(0, "A", a);
    AddDouble(1, "B", b);
  }
  static Function* Make(std::uint32_t index, const char* name, Operation operation, double a, double b) {
    return new Arithmetic(kHostTypeId + index, name, operation, a, b);
  }

 protected:
  double Compute(FunContext* context) override {
    return operation_(param(0).GetDouble(context), param(1).GetDouble(context));
  }

 private:
  Operation operation_;
};

double Add(double a, double b) { return a + b; }
double Subtract(double a, double b) { return a - b; }
double Multiply(double a, double b) { return a * b; }
double Divide(double a, double b) { return b != 0.0 ? a / b : 0.0; }
double Least(double a, double b) { return std::fmin(a, b); }
double Most(double a, double b) { return std::fmax(a, b); }

// |Value|.
class Absolute final : public HostNode<double> {
 public:
  Absolute() : HostNode(kHostTypeId + 13, "abs", 1) { AddDouble(0, "Value", 0.0); }

 protected:
  double Compute(FunContext* context) override { return std::fabs(param(0).GetDouble(context)); }
};

// Value held between Low and High; not-a-number passes. Where Low lies above
// High, High wins, as min(max(Value, Low), High) gives.
class Clamp final : public HostNode<double> {
 public:
  Clamp() : HostNode(kHostTypeId + 14, "clamp", 3) {
    AddDouble(0, "Value", 0.0);
    AddDouble(1, "Low", 0.0);
    AddDouble(2, "High", 1.0);
  }

 protected:
  double Compute(FunContext* context) override {
    const double v = param(0).GetDouble(context);
    const double low = param(1).GetDouble(context), high = param(2).GetDouble(context);
    if (std::isnan(v)) return v;
    return v < low ? (low > high ? high : low) : (v > high ? high : v);
  }
};

// A + T · (B − A): A at T = 0, B at T = 1, beyond them where T runs outside.
class Mix final : public HostNode<double> {
 public:
  Mix() : HostNode(kHostTypeId + 15, "mix", 3) {
    AddDouble(0, "A", 0.0);
    AddDouble(1, "B", 1.0);
    AddDouble(2, "T", 0.5);
  }

 protected:
  double Compute(FunContext* context) override {
    const double a = param(0).GetDouble(context), b = param(1).GetDouble(context);
    return a + param(2).GetDouble(context) * (b - a);
  }
};

double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The vector scaled to length 1; the zero vector, and one whose length is not
// finite, give the zero vector.
Vec3d Normalised(const Vec3d& v) {
  const double length = std::sqrt(Dot(v, v));
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  return {v.x / length, v.y / length, v.z / length};
}

// A vector of three numbers: a constant, or one put together from connected values.
class VectorSource final : public HostNode<Vec3d> {
 public:
  VectorSource() : HostNode(kHostTypeId + 16, "vector", 3) {
    AddDouble(0, "X", 0.0);
    AddDouble(1, "Y", 0.0);
    AddDouble(2, "Z", 0.0);
  }

 protected:
  Vec3d Compute(FunContext* context) override {
    return {param(0).GetDouble(context), param(1).GetDouble(context), param(2).GetDouble(context)};
  }
};

class Normalise final : public HostNode<Vec3d> {
 public:
  Normalise() : HostNode(kHostTypeId + 17, "normalize", 1) { AddVec3d(0, "Vector", {}); }

 protected:
  Vec3d Compute(FunContext* context) override { return Normalised(param(0).GetVec3d(context)); }
};

// A · B.
class DotProduct final : public HostNode<double> {
 public:
  DotProduct() : HostNode(kHostTypeId + 18, "dot", 2) {
    AddVec3d(0, "A", {});
    AddVec3d(1, "B", {});
  }

 protected:
  double Compute(FunContext* context) override { return Dot(param(0).GetVec3d(context), param(1).GetVec3d(context)); }
};

// A × B.
class CrossProduct final : public HostNode<Vec3d> {
 public:
  CrossProduct() : HostNode(kHostTypeId + 19, "cross", 2) {
    AddVec3d(0, "A", {});
    AddVec3d(1, "B", {});
  }

 protected:
  Vec3d Compute(FunContext* context) override {
    const Vec3d a = param(0).GetVec3d(context), b = param(1).GetVec3d(context);
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
};

// The unit vector towards a light standing at a compass Azimuth (degrees
// clockwise from north) and an Elevation (degrees above the horizon), at
// Position on the sphere: cos(el)·(sin(az)·east + cos(az)·north) + sin(el)·up,
// with up the direction of Position, east = (−sin lon, cos lon, 0) and north =
// up × east. At a pole east is +y (longitude 0); at the centre up is +z.
class LightDirection final : public HostNode<Vec3d> {
 public:
  LightDirection() : HostNode(kHostTypeId + 20, "light", 3) {
    AddVec3d(0, "Position", {});
    AddDouble(1, "Azimuth", 315.0);
    AddDouble(2, "Elevation", 45.0);
  }

 protected:
  Vec3d Compute(FunContext* context) override {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const Vec3d p = param(0).GetVec3d(context);
    const double azimuth = param(1).GetDouble(context) * kRadians;
    const double elevation = param(2).GetDouble(context) * kRadians;
    Vec3d up = Normalised(p);
    if (up.x == 0.0 && up.y == 0.0 && up.z == 0.0) up = {0.0, 0.0, 1.0};
    const double longitude = std::atan2(up.y, up.x);
    const Vec3d east{-std::sin(longitude), std::cos(longitude), 0.0};
    const Vec3d north{up.y * east.z - up.z * east.y, up.z * east.x - up.x * east.z, up.x * east.y - up.y * east.x};
    const double flat = std::cos(elevation), h = std::sin(azimuth) * flat, n = std::cos(azimuth) * flat;
    const double u = std::sin(elevation);
    return {h * east.x + n * north.x + u * up.x, h * east.y + n * north.y + u * up.y, h * east.z + n * north.z + u * up.z};
  }
};

// A ramp of any number of stops: "Stops" is a text "T=R,G,B[,A]; T=R,G,B; ...",
// the stops in rising order of T; left empty, "Preset" names them. Below the
// first stop the first colour (and for not-a-number), above the last the last,
// linear in between. The text is read when it is set, not at each evaluation.
class Gradient final : public HostNode<ColorA> {
 public:
  struct Stop {
    double t;
    ColorA color;
  };
  struct Preset {
    const char* name;
    std::vector<Stop> stops;
  };

  Gradient() : HostNode(kHostTypeId + 21, "gradient", 3) {
    AddDouble(0, "Value", 0.0);
    Add(1, "Preset", new SParam<std::string>(this, "grey"));
    Add(2, "Stops", new SParam<std::string>(this, ""));
    Update(1, nullptr);
  }

  static const std::vector<Preset>& Presets() {
    static const std::vector<Preset> presets{
        {"grey", {{0.0, {0, 0, 0, 1}}, {1.0, {1, 1, 1, 1}}}},
        {"terrain",
         {{0.0, {0.2, 0.2, 0.6, 1}}, {0.15, {0.0, 0.6, 1.0, 1}}, {0.25, {0.0, 0.8, 0.4, 1}}, {0.5, {1.0, 1.0, 0.6, 1}},
          {0.75, {0.5, 0.36, 0.33, 1}}, {1.0, {1, 1, 1, 1}}}},
        {"ocean", {{0.0, {0.02, 0.05, 0.2, 1}}, {0.6, {0.05, 0.3, 0.55, 1}}, {1.0, {0.55, 0.85, 0.9, 1}}}},
        {"heat", {{0.0, {0, 0, 0, 1}}, {0.35, {0.75, 0.1, 0.05, 1}}, {0.7, {1.0, 0.75, 0.1, 1}}, {1.0, {1, 1, 1, 1}}}},
        {"snow", {{0.0, {0.35, 0.33, 0.3, 1}}, {0.5, {0.6, 0.6, 0.62, 1}}, {1.0, {0.97, 0.98, 1.0, 1}}}},
    };
    return presets;
  }

  void Update(int index, FunContext*) override {
    if (index != 1 && index != 2) return;
    const std::string stops = *ParamView(param(2)).Text();
    if (!stops.empty()) {
      stops_ = ReadStops(stops);
      return;
    }
    const std::string preset = *ParamView(param(1)).Text();
    std::vector<std::string> names;
    for (const Preset& each : Presets()) {
      if (preset == each.name) {
        stops_ = each.stops;
        return;
      }
      names.emplace_back(each.name);
    }
    throw Failure("unknown preset " + Quoted(preset) + " of \"gradient\" " + NamesAndGuess(preset, names));
  }

 protected:
  ColorA Compute(FunContext* context) override {
    const double v = param(0).GetDouble(context);
    if (!(v > stops_.front().t)) return stops_.front().color;
    for (std::size_t i = 0; i + 1 < stops_.size(); ++i) {
      const Stop& a = stops_[i];
      const Stop& b = stops_[i + 1];
      if (v > b.t) continue;
      const double width = b.t - a.t;
      const double t = width > 0.0 ? (v - a.t) / width : 1.0;
      return {a.color.r + (b.color.r - a.color.r) * t, a.color.g + (b.color.g - a.color.g) * t,
              a.color.b + (b.color.b - a.color.b) * t, a.color.a + (b.color.a - a.color.a) * t};
    }
    return stops_.back().color;
  }

 private:
  static std::vector<Stop> ReadStops(const std::string& text) {
    std::vector<Stop> stops;
    std::size_t from = 0;
    while (from <= text.size()) {
      const std::size_t end = std::min(text.find(';', from), text.size());
      const std::string part = text.substr(from, end - from);
      from = end + 1;
      if (part.find_first_not_of(' ') == std::string::npos) continue;  // a trailing ';'
      const std::size_t equals = part.find('=');
      const auto t = equals == std::string::npos ? std::nullopt : NumberFromText(Trimmed(part.substr(0, equals)));
      const auto c = equals == std::string::npos ? std::nullopt : NumbersFromText(Trimmed(part.substr(equals + 1)));
      if (!t || !std::isfinite(*t) || !c || c->size() < 3 || c->size() > 4)
        throw Failure("a stop of \"gradient\" is T=R,G,B or T=R,G,B,A, not " + Quoted(part));
      if (!stops.empty() && *t < stops.back().t)
        throw Failure("the stops of \"gradient\" rise: " + NumberText(*t) + " comes after " + NumberText(stops.back().t));
      stops.push_back({*t, {(*c)[0], (*c)[1], (*c)[2], c->size() == 4 ? (*c)[3] : 1.0}});
    }
    if (stops.empty()) throw Failure("\"Stops\" of \"gradient\" holds no stop");
    return stops;
  }
  static std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }

  std::vector<Stop> stops_;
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
    {"add", [] { return Arithmetic::Make(7, "add", Add, 0.0, 0.0); }},
    {"subtract", [] { return Arithmetic::Make(8, "subtract", Subtract, 0.0, 0.0); }},
    {"multiply", [] { return Arithmetic::Make(9, "multiply", Multiply, 1.0, 1.0); }},
    {"divide", [] { return Arithmetic::Make(10, "divide", Divide, 0.0, 1.0); }},
    {"min", [] { return Arithmetic::Make(11, "min", Least, 0.0, 0.0); }},
    {"max", [] { return Arithmetic::Make(12, "max", Most, 0.0, 0.0); }},
    {"abs", &Make<Absolute>},
    {"clamp", &Make<Clamp>},
    {"mix", &Make<Mix>},
    {"vector", &Make<VectorSource>},
    {"normalize", &Make<Normalise>},
    {"dot", &Make<DotProduct>},
    {"cross", &Make<CrossProduct>},
    {"light", &Make<LightDirection>},
    {"gradient", &Make<Gradient>},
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
  for (const std::string& name : HostNodeNameList()) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

}  // namespace nodehost
