// One case per node: the node's parameters, a batch of inputs, how to put input i
// into the node's parameters, and two measures of what the node cannot avoid:
//   Bare(i)  the node's own arithmetic inline on plain values: no parameter read,
//            no call through the node interface. What the host computes for the
//            node (pow, the rotation matrices, the HSV conversions) stays a call,
//            as in the node. The core's answers are inputs like the parameters,
//            taken from an array.
//   Floor(i) exactly the getter calls and core queries that the node makes on its
//            common path, in its order, on the same parameters and core, their
//            results summed: what the host's interface costs the node.
// A node can come no closer than floor + bare. The benchmarks check that node and
// bare formula give the same bits for every input before they time either.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_support.h"
#include "nodes/conversions.h"
#include "nodes/node_base.h"
#include "standin/function.h"
#include "standin/param.h"
#include "vorn/core.h"
#include "vorn/function.h"
#include "vornutil/enum_string_parser.h"

namespace bench {

// Positions a planet's surface can have: every component within one radius.
inline std::vector<Vec3d> Positions(std::uint64_t seed) {
  Inputs in(seed);
  std::vector<Vec3d> positions(kBatch);
  for (Vec3d& p : positions) {
    const double r = BenchPlanetMath::kRadius;
    p = {in.Next(-r, r), in.Next(-r, r), in.Next(-r, r)};
  }
  return positions;
}

// A value's components added up: the floor keeps every getter's result without
// doing more with it than the adds.
template <class T>
double Sum(const T& value) {
  if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>) {
    return static_cast<double>(value);
  } else {
    double sum = 0.0;
    for (double c : std::bit_cast<std::array<double, sizeof(T) / sizeof(double)>>(value)) sum += c;
    return sum;
  }
}

// A parameter as the node sees it: through the interface, its class hidden from
// the compiler, so that the floor's reads are the calls the node's reads are.
inline Param& AsNodeSees(Param* p) {
  benchmark::DoNotOptimize(p);
  return *p;
}

inline std::vector<double> Values(std::uint64_t seed, double lo, double hi) {
  Inputs in(seed);
  std::vector<double> values(kBatch);
  for (double& v : values) v = in.Next(lo, hi);
  return values;
}

// Position and smoothing area, the two parameters of the smoothed core queries,
// and the bench planet's answer to the query at each input (`query`: its height
// or its slope at the position and the floored area), computed before timing.
// The context asks for a smallest area inside the range of the inputs, so that
// both sides of the floor are taken.
class SmoothedQueryInputs {
 public:
  SmoothedQueryInputs(Function& node, double (*query)(const Vec3d&, double))
      : position_(ParamNamed<Vec3d>(node, "Position")),
        area_(ParamNamed<double>(node, "Smoothing Area")),
        positions_(Positions(1)),
        areas_(Values(2, 0.0, 1.5)) {
    context.minimumArea = 0.5;
    for (std::size_t i = 0; i < kBatch; ++i) answers_.push_back(query(positions_[i], Area(i)));
  }
  bool Ready() const { return position_ != nullptr && area_ != nullptr; }
  void Set(std::size_t i) {
    standin::SetValue(*position_, positions_[i]);
    standin::SetValue(*area_, areas_[i]);
  }
  double Answer(std::size_t i) const { return answers_[i]; }
  Param& PositionParam() const { return AsNodeSees(position_); }
  Param& AreaParam() const { return AsNodeSees(area_); }

  FunContext context;

 private:
  double Area(std::size_t i) const { return areas_[i] > context.minimumArea ? areas_[i] : context.minimumArea; }

  SParam<Vec3d>* position_;
  SParam<double>* area_;
  std::vector<Vec3d> positions_;
  std::vector<double> areas_;
  std::vector<double> answers_;
};

// The bare formulas of the core nodes take the bench planet's answers from
// arrays, computed before timing; the floor asks the core.
class PlanetSlopeCase : public SmoothedQueryInputs {
 public:
  using Native = double;
  static constexpr int kRow = kPlanetSlope;
  static constexpr const char* kName = "PlanetSlope";
  explicit PlanetSlopeCase(Function& node) : SmoothedQueryInputs(node, BenchPlanetMath::Slope) {}

  double Bare(std::size_t i) const {
    if (context.coreBypass != 0) return 0.0;
    return Answer(i);
  }
  // Area, then position, then the core's slope.
  double Floor(std::size_t) {
    const double area = AreaParam().GetDouble(&context);
    const Vec3d position = PositionParam().GetVec3d(&context);
    return area + Sum(position) + globalCore->PlanetSlope(position, area);
  }
};

class SmoothOceanDepthCase : public SmoothedQueryInputs {
 public:
  using Native = double;
  static constexpr int kRow = kSmoothOceanDepth;
  static constexpr const char* kName = "SmoothOceanDepth";
  // Radius and sea level asked of the core once, so that the compiler cannot fold
  // them into the formula.
  explicit SmoothOceanDepthCase(Function& node)
      : SmoothedQueryInputs(node, BenchPlanetMath::Height),
        radius_(globalCore->PlanetRadius()),
        seaLevel_(globalCore->SeaLevel()) {}

  double Bare(std::size_t i) const {
    if (context.coreBypass != 0) return 0.0;
    return (radius_ + seaLevel_) - Answer(i);
  }
  // Position, area, radius, sea level, height.
  double Floor(std::size_t) {
    const Vec3d position = PositionParam().GetVec3d(&context);
    const double area = AreaParam().GetDouble(&context);
    const double radius = globalCore->PlanetRadius();
    const double seaLevel = globalCore->SeaLevel();
    return Sum(position) + area + radius + seaLevel + globalCore->PlanetHeight(position, area);
  }

 private:
  double radius_;
  double seaLevel_;
};

class DPCase {
 public:
  using Native = double;
  static constexpr int kRow = kDP;
  static constexpr const char* kName = "dP";
  explicit DPCase(Function& node) : position_(ParamNamed<Vec3d>(node, "Position")), positions_(Positions(3)) {
    for (const Vec3d& p : positions_) samples_.push_back(BenchPlanetMath::Sample(p));
  }
  bool Ready() const { return position_ != nullptr && globalCore->planetObject != nullptr; }
  void Set(std::size_t i) { standin::SetValue(*position_, positions_[i]); }
  double Bare(std::size_t i) const { return samples_[i]; }
  // The planet object, then the position, then the sample.
  double Floor(std::size_t) {
    PlanetObject* object = globalCore->planetObject;
    return object->SampleAt(AsNodeSees(position_).GetVec3d(&context));
  }

  FunContext context;

 private:
  SParam<Vec3d>* position_;
  std::vector<Vec3d> positions_;
  std::vector<double> samples_;
};

class SlopeRatioCase {
 public:
  using Native = double;
  static constexpr int kRow = kSlopeRatio;
  static constexpr const char* kName = "SlopeRatio";
  explicit SlopeRatioCase(Function& node)
      : slope_(ParamNamed<double>(node, "Slope")),
        floor_(ParamNamed<double>(node, "Floor")),
        ceiling_(ParamNamed<double>(node, "Cieling")),
        // Slopes whose ratios fall below the floor, between the two, and above
        // the ceiling.
        slopes_(Values(4, 0.0002, 1.0)) {
    if (Ready()) {
      floorValue_ = standin::Value(*floor_);
      ceilingValue_ = standin::Value(*ceiling_);
    }
  }
  bool Ready() const { return slope_ != nullptr && floor_ != nullptr && ceiling_ != nullptr; }
  void Set(std::size_t i) { standin::SetValue(*slope_, slopes_[i]); }
  double Bare(std::size_t i) const {
    const double s = slopes_[i];
    if (s == 1.0 || std::isnan(s)) return floorValue_;
    if (s == 0.0) return ceilingValue_;
    double r = std::sqrt(1.0 - s * s) / s;
    if (floorValue_ > r) r = floorValue_;
    if (!(ceilingValue_ >= r)) r = ceilingValue_;
    return r;
  }
  // Slope, floor and ceiling: all three on the common path, where the slope is
  // neither 0, 1 nor not-a-number (every input here).
  double Floor(std::size_t) {
    const double s = AsNodeSees(slope_).GetDouble(&context);
    const double floor = AsNodeSees(floor_).GetDouble(&context);
    return s + floor + AsNodeSees(ceiling_).GetDouble(&context);
  }

  FunContext context;

 private:
  SParam<double>* slope_;
  SParam<double>* floor_;
  SParam<double>* ceiling_;
  std::vector<double> slopes_;
  double floorValue_ = 0.0;
  double ceilingValue_ = 0.0;
};

class CompassVectorCase {
 public:
  using Native = Vec3d;
  static constexpr int kRow = kCompassVector;
  static constexpr const char* kName = "CompassVector";
  explicit CompassVectorCase(Function& node)
      : position_(ParamNamed<Vec3d>(node, "Position")),
        heading_(ParamNamed<double>(node, "Compass Heading")),
        positions_(Positions(5)),
        headings_(Values(6, 0.0, 360.0)) {}
  bool Ready() const { return position_ != nullptr && heading_ != nullptr; }
  void Set(std::size_t i) {
    standin::SetValue(*position_, positions_[i]);
    standin::SetValue(*heading_, headings_[i]);
  }
  Vec3d Bare(std::size_t i) const {
    const Vec3d& p = positions_[i];
    const double radius = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const double q = 1.0 / radius;
    const double step = q > 0.0001 ? 0.0001 : q;
    const double turn = headings_[i] * std::numbers::pi * 0.005555555555555556;
    Matrix m;
    m.SetAxisAngle(step, Vec3d{p.y, p.x, 0.0});
    const Vec3d stepped = m * p;
    m.SetAxisAngle(turn, p);
    const Vec3d turned = m * stepped;
    const Vec3d d{turned.x - p.x, turned.y - p.y, turned.z - p.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 1e-12 * radius)) return {};
    return {d.x / length, d.y / length, d.z / length};
  }
  double Floor(std::size_t) {
    const Vec3d p = AsNodeSees(position_).GetVec3d(&context);
    return Sum(p) + AsNodeSees(heading_).GetDouble(&context);
  }

  FunContext context;

 private:
  SParam<Vec3d>* position_;
  SParam<double>* heading_;
  std::vector<Vec3d> positions_;
  std::vector<double> headings_;
};

// Color Blends under blend type kType, which the "Blend Type" text selects as a
// host selects it: the text, then Update. The bare formulas cover one blend type
// of each kind: a plain channel copy, arithmetic, branches with a guarded
// division, cosines, a single channel taken, and the HSV exchanges.
inline constexpr const char* kBlendTypeNames[] = {
    "Normal", "Screen",  "OverLay", "Soft Light",    "Hard Light", "Color Dodge", "Color Burn",
    "Soft Dodge", "Soft Burn", "Darken", "Lighten", "Reflect", "Freeze", "Interpolation",
    "Red", "Green", "Blue", "Hue", "Saturation", "Color", "Luminosity"};

template <int kType>
class ColorBlendsCase {
 public:
  using Native = Color;
  static constexpr int kRow = kColorBlends;
  static constexpr const char* kName = "ColorBlends";
  static constexpr const char* kTypeName = kBlendTypeNames[kType];

  explicit ColorBlendsCase(Function& node)
      : base_(ParamNamed<ColorA>(node, "Base Color")),
        blend_(ParamNamed<ColorA>(node, "Blend Color")),
        opacity_(ParamNamed<double>(node, "Opacity")),
        type_(ParamNamed<std::string>(node, "Blend Type")) {
    Inputs in(9);
    for (std::size_t i = 0; i < kBatch; ++i) {
      const Color a{in.Next(0.0, 1.0), in.Next(0.0, 1.0), in.Next(0.0, 1.0)};
      const Color b{in.Next(0.0, 1.0), in.Next(0.0, 1.0), in.Next(0.0, 1.0)};
      inputs_.push_back({a, b, in.Next(0.0, 1.0)});
    }
    if (Ready()) {
      standin::SetValue(*type_, kTypeName);
      node.Update(standin::FindParam(node, "Blend Type"), &context);
    }
    selection_.SetSelection(kType);
  }
  bool Ready() const { return base_ != nullptr && blend_ != nullptr && opacity_ != nullptr && type_ != nullptr; }
  void Set(std::size_t i) {
    const Input& in = inputs_[i];
    standin::SetValue(*base_, {in.a.r, in.a.g, in.a.b, 1.0});
    standin::SetValue(*blend_, {in.b.r, in.b.g, in.b.b, 1.0});
    standin::SetValue(*opacity_, in.opacity);
  }
  Color Bare(std::size_t i) const {
    const Input& in = inputs_[i];
    const Color& a = in.a;
    const Color& b = in.b;
    const double o = in.opacity;
    const Color r = Blend(a, b);
    Color m{Mix(a.r, r.r, o), Mix(a.g, r.g, o), Mix(a.b, r.b, o)};
    m.RGBtoHSV();
    m.r = Clamp(m.r);
    m.g = Clamp(m.g);
    m.b = Clamp(m.b);
    m.HSVtoRGB();
    return m;
  }
  // The two colours as Color, the blend type's selection (a host call, on a
  // parser that selects the same type as the node's) and the opacity.
  double Floor(std::size_t) {
    const Color a = AsNodeSees(base_).GetColor(&context);
    const Color b = AsNodeSees(blend_).GetColor(&context);
    const int type = selection_.GetSelection();
    return Sum(a) + Sum(b) + static_cast<double>(type) + AsNodeSees(opacity_).GetDouble(&context);
  }

  FunContext context;

 private:
  struct Input {
    Color a;
    Color b;
    double opacity;
  };

  static Color Blend(const Color& a, const Color& b) {
    if constexpr (kType == 0) {
      return b;
    } else if constexpr (kType == 1) {
      return {1.0 - (1.0 - a.r) * (1.0 - b.r), 1.0 - (1.0 - a.g) * (1.0 - b.g), 1.0 - (1.0 - a.b) * (1.0 - b.b)};
    } else if constexpr (kType == 7) {
      return {SoftDodge(a.r, b.r), SoftDodge(a.g, b.g), SoftDodge(a.b, b.b)};
    } else if constexpr (kType == 13) {
      return {Interpolation(a.r, b.r), Interpolation(a.g, b.g), Interpolation(a.b, b.b)};
    } else if constexpr (kType == 15) {
      return {a.r, b.g, a.b};
    } else {
      static_assert(kType == 17 || kType == 20, "no bare formula for this blend type");
      Color ha = a;
      ha.RGBtoHSV();
      Color hb = b;
      hb.RGBtoHSV();
      // Hue: the blend's hue; Luminosity: the blend's hue and value.
      Color r = kType == 17 ? Color{hb.r, ha.g, ha.b} : Color{hb.r, ha.g, hb.b};
      r.HSVtoRGB();
      return r;
    }
  }
  static double SoftDodge(double a, double b) {
    if (a + b < 1.0) return b == 1.0 ? 1.0 : 0.5 * a / (1.0 - b);
    return a == 0.0 ? 0.0 : 1.0 - 0.5 * (1.0 - b) / a;
  }
  static double Interpolation(double a, double b) {
    return 0.5 - 0.25 * std::cos(std::numbers::pi * a) - 0.25 * std::cos(std::numbers::pi * b);
  }
  static double Mix(double base, double result, double o) {
    const double mixed = o == 0.0 ? base : base + (result - base) * o;
    return mixed < 0.0 ? 0.0 : mixed;
  }
  static double Clamp(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

  SParam<ColorA>* base_;
  SParam<ColorA>* blend_;
  SParam<double>* opacity_;
  SParam<std::string>* type_;
  EnumStringParser selection_;
  std::vector<Input> inputs_;
};

// Real Power at output T: the two double parameters read as T, so that every
// component holds the parameter's value, raised component by component. The
// bare side takes its components from memory one by one, as the getters give
// them, so that it cannot share one pow between equal components.
template <class T>
class RealPowerCase {
 public:
  using Native = T;
  static constexpr int kRow = kRealPower;
  explicit RealPowerCase(Function& node)
      : base_(ParamNamed<double>(node, "Base")), exponent_(ParamNamed<double>(node, "Exponent")) {
    const std::vector<double> bases = Values(7, -9.9, 9.9);
    const std::vector<double> exponents = Values(8, -3.9, 3.9);
    for (std::size_t i = 0; i < kBatch; ++i) {
      inputs_.push_back({bases[i], exponents[i], Spread(bases[i]), Spread(exponents[i])});
    }
  }
  bool Ready() const { return base_ != nullptr && exponent_ != nullptr; }
  void Set(std::size_t i) {
    standin::SetValue(*base_, inputs_[i].base);
    standin::SetValue(*exponent_, inputs_[i].exponent);
  }
  T Bare(std::size_t i) const {
    const Input& in = inputs_[i];
    if constexpr (std::is_same_v<T, int>) {
      return nodes::TruncateToInt(SignedPow(in.spreadBase, in.spreadExponent));
    } else {
      constexpr std::size_t kCount = sizeof(T) / sizeof(double);
      auto b = std::bit_cast<std::array<double, kCount>>(in.spreadBase);
      const auto e = std::bit_cast<std::array<double, kCount>>(in.spreadExponent);
      for (std::size_t k = 0; k < kCount; ++k) b[k] = SignedPow(b[k], e[k]);
      return std::bit_cast<T>(b);
    }
  }
  // Base and exponent, each read as T.
  double Floor(std::size_t) {
    const T base = nodes::Read<T>(AsNodeSees(base_), &context);
    return Sum(base) + Sum(nodes::Read<T>(AsNodeSees(exponent_), &context));
  }

  FunContext context;

 private:
  struct Input {
    double base;
    double exponent;
    T spreadBase;
    T spreadExponent;
  };

  // A double parameter read as T; an int read truncates.
  static T Spread(double d) {
    if constexpr (std::is_same_v<T, int>) {
      return nodes::TruncateToInt(d);
    } else {
      std::array<double, sizeof(T) / sizeof(double)> components;
      components.fill(d);
      return std::bit_cast<T>(components);
    }
  }
  // The node's arithmetic: the sign made from the sign test, not chosen by a branch.
  static double SignedPow(double b, double e) {
    const std::uint64_t negative = b < 0.0 ? 1 : 0;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(1.0) | negative << 63) * std::pow(std::fabs(b), e);
  }

  SParam<double>* base_;
  SParam<double>* exponent_;
  std::vector<Input> inputs_;
};

}  // namespace bench
