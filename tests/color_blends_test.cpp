// Color Blends: the node's identity, parameters and list of blend types; the 21
// blend types case by case, with their thresholds and division guards and inputs
// outside [0, 1]; the opacity mix and the range treatment through HSV; the eight
// derived outputs; how the selection, seen through the Color output, follows the
// "Blend Type" text through Save, Load, PostLoad and Update; and a cross-check
// against an independent model, with the bound on the output, over many random
// inputs.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "color_blends_model.h"
#include "every_output.h"
#include "nodes/color_blends.h"
#include "param_table.h"
#include "recording_planet.h"
#include "standin/param.h"
#include "standin/streams.h"
#include "standin/tlist.h"
#include "vorn/core.h"
#include "vornutil/converter.h"
#include "vornutil/enum_string_parser.h"

namespace {

namespace model = color_blends_model;
using terrain_testing::RecordingSource;

constexpr double kInf = std::numeric_limits<double>::infinity();
// For results that pass through the host's HSV conversions.
constexpr double kHsvTolerance = 1e-15;

// The index of a blend type, from the choice list as the table of blend types
// gives it (the test of the list checks the node against it).
int TypeIndex(std::string_view name) {
  for (int i = 0; i < model::kCount; ++i)
    if (model::kNames[i] == name) return i;
  ADD_FAILURE() << "no blend type " << name;
  return -1;
}

Color Grey(double v) { return {v, v, v}; }

void ExpectColor(const Color& got, const Color& expected, double tolerance, const std::string& what) {
  if (tolerance == 0.0) {  // exactly, down to the sign of a zero
    EXPECT_EQ(got.r, expected.r) << what;
    EXPECT_EQ(got.g, expected.g) << what;
    EXPECT_EQ(got.b, expected.b) << what;
    EXPECT_EQ(std::signbit(got.r), std::signbit(expected.r)) << what;
    EXPECT_EQ(std::signbit(got.g), std::signbit(expected.g)) << what;
    EXPECT_EQ(std::signbit(got.b), std::signbit(expected.b)) << what;
  } else {
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
  }
}

SParam<ColorA>& BaseOf(FColorBlends& node) {
  return static_cast<SParam<ColorA>&>(*node.params[FColorBlends::kBaseColor]);
}
SParam<ColorA>& BlendColorOf(FColorBlends& node) {
  return static_cast<SParam<ColorA>&>(*node.params[FColorBlends::kBlendColor]);
}
SParam<double>& OpacityOf(FColorBlends& node) {
  return static_cast<SParam<double>&>(*node.params[FColorBlends::kOpacity]);
}
SParam<std::string>& BlendTypeOf(FColorBlends& node) {
  return static_cast<SParam<std::string>&>(*node.params[FColorBlends::kBlendType]);
}

// The selection shows in the Color output. No one pair of colours tells every
// type apart: each channel of Lighten and Darken is the base's or the blend's,
// so for any pair one of them equals Normal, the base or a single-channel type.
// Two probes do, the second with base and blend swapped: at opacity 1 the 21 types
// and a type outside the list (which gives the base) give 22 different pairs of
// outputs (ColorBlendsProbes.TellEveryTypeAndTheBaseApart checks that).
constexpr Color kProbeBase{0.05, 0.65, 0.45};
constexpr Color kProbeBlend{0.85, 0.45, 0.95};
// Node and model agree to the last bit; the 22 outcomes lie at least 0.15 apart.
constexpr double kProbeMatch = 1e-9;
constexpr double kProbeApart = 0.1;

struct ProbeOutputs {
  Color first, second;
};

// What the model gives for both probes under type t; -1 for a type outside the list.
ProbeOutputs ModelProbes(int t) {
  return {model::Evaluate(t, kProbeBase, kProbeBlend, 1.0).output,
          model::Evaluate(t, kProbeBlend, kProbeBase, 1.0).output};
}

double Distance(const Color& x, const Color& y) {
  return std::max({std::fabs(x.r - y.r), std::fabs(x.g - y.g), std::fabs(x.b - y.b)});
}
double Distance(const ProbeOutputs& x, const ProbeOutputs& y) {
  return std::max(Distance(x.first, y.first), Distance(x.second, y.second));
}

// The blend type that `node` has selected, as its Color output shows: the one type
// whose model outputs both probes match; -1 where none does or several do. The
// colours and the opacity must be the node's own values, not connected; they are
// set for the probes and put back afterwards.
int SelectedType(FColorBlends& node) {
  SParam<ColorA>& base = BaseOf(node);
  SParam<ColorA>& blend = BlendColorOf(node);
  SParam<double>& opacity = OpacityOf(node);
  const ColorA oldBase = standin::Value(base);
  const ColorA oldBlend = standin::Value(blend);
  const double oldOpacity = standin::Value(opacity);
  FunContext context;
  auto evaluate = [&](const Color& a, const Color& b) {
    standin::SetValue(base, {a.r, a.g, a.b, 1.0});
    standin::SetValue(blend, {b.r, b.g, b.b, 1.0});
    Color c;
    static_cast<Function&>(node).Eval(&c, &context);
    return c;
  };
  standin::SetValue(opacity, 1.0);
  const ProbeOutputs got{evaluate(kProbeBase, kProbeBlend), evaluate(kProbeBlend, kProbeBase)};
  standin::SetValue(base, oldBase);
  standin::SetValue(blend, oldBlend);
  standin::SetValue(opacity, oldOpacity);

  int found = -1;
  int matches = 0;
  for (int t = 0; t < model::kCount; ++t) {
    if (Distance(got, ModelProbes(t)) <= kProbeMatch) {
      found = t;
      ++matches;
    }
  }
  return matches == 1 ? found : -1;
}

class ColorBlends : public ::testing::Test {
 protected:
  SParam<ColorA>& Base() { return BaseOf(node); }
  SParam<ColorA>& BlendColor() { return BlendColorOf(node); }
  SParam<double>& Opacity() { return OpacityOf(node); }
  SParam<std::string>& BlendType() { return BlendTypeOf(node); }

  // Selects a blend type as a host does: the name as the "Blend Type" text, then
  // Update for that parameter.
  void Select(std::string_view name) {
    standin::SetValue(BlendType(), std::string(name));
    node.Update(FColorBlends::kBlendType, &context);
  }
  void SetInputs(const Color& a, const Color& b, double opacity) {
    standin::SetValue(Base(), {a.r, a.g, a.b, 1.0});
    standin::SetValue(BlendColor(), {b.r, b.g, b.b, 1.0});
    standin::SetValue(Opacity(), opacity);
  }
  void Set(std::string_view type, const Color& a, const Color& b, double opacity) {
    Select(type);
    SetInputs(a, b, opacity);
  }
  int Selected() { return SelectedType(node); }
  template <class T>
  T Eval() {
    T out{};
    static_cast<Function&>(node).Eval(&out, &context);
    return out;
  }

  FColorBlends node;
  FunContext context;
};

// ---------------------------------------------------------------------------
// Identity, parameters and the list of blend types

TEST_F(ColorBlends, HasItsIdentity) {
  EXPECT_EQ(node.GetTypeID(), 0x80000605u);
  EXPECT_EQ(node.GetName(), "Color Blends");
  EXPECT_EQ(node.GetCategory(), "Utilities");
  EXPECT_EQ(node.GetInstanceName(), "Color Blends");
  EXPECT_EQ(node.GetNodeCode(), 3);
}

TEST_F(ColorBlends, HasItsFourParametersWithTheirDefaultsFlagsRangesAndKinds) {
  using namespace param_table;
  // "Blend Type" holds the parser's own text for the 21 names with "Normal"
  // selected.
  EnumStringParser names;
  for (std::string_view name : model::kNames) names.Append(std::string(name));
  names.SetSelection(0);
  const Row rows[] = {
      {0, "Base Color", kColorA, "0, 0, 0, 0", 1, 11, Lowest(kColorA), Highest(kColorA)},  // alpha 0 too
      {1, "Blend Color", kColorA, "0, 0, 0, 0", 1, 11, Lowest(kColorA), Highest(kColorA)},
      {2, "Opacity", kDouble, "1", 1, 11, "0", "1"},
      {3, "Blend Type", kString, names.GetEnumString(), 0, 8, "", ""},
  };
  ExpectParams(node, rows);
}

// The list itself is the "Blend Type" default text, which the parameter table
// compares with a parser of the model's names.
TEST_F(ColorBlends, ListsTheTwentyOneBlendTypesInOrderWithNormalSelected) {
  ASSERT_EQ(model::kCount, 21);
  EXPECT_EQ(standin::Value(BlendType()).find("None of the ABove"), std::string::npos);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(FColorBlends::BlendTypeName(i), model::kNames[i]) << i;
  EXPECT_EQ(Selected(), 0);
  for (int i : {-1, 21, 22, 1000, INT_MIN, INT_MAX})
    EXPECT_STREQ(FColorBlends::BlendTypeName(i), "None of the ABove") << i;
}

TEST(ColorBlendsProbes, TellEveryTypeAndTheBaseApart) {
  for (int s = -1; s < model::kCount; ++s)
    for (int t = s + 1; t < model::kCount; ++t)
      EXPECT_GT(Distance(ModelProbes(s), ModelProbes(t)), kProbeApart) << s << " and " << t;
}

TEST_F(ColorBlends, EachNameSelectsItsType) {
  for (int t = 0; t < model::kCount; ++t) {
    Select(model::kNames[t]);
    EXPECT_EQ(Selected(), t) << model::kNames[t];
  }
}

TEST_F(ColorBlends, ANewNodeEvaluatesNormalOnBlackWithOpacityOne) {
  const Color c = Eval<Color>();
  ExpectColor(c, Grey(0.0), 0.0, "Color");
  const ColorA ca = Eval<ColorA>();
  EXPECT_EQ(ca.r + ca.g + ca.b, 0.0);
  EXPECT_EQ(ca.a, 1.0);
  EXPECT_EQ(Eval<double>(), 0.0);
  EXPECT_EQ(Eval<int>(), 0);
  const Vec4d v4 = Eval<Vec4d>();
  EXPECT_EQ(v4.x + v4.y + v4.z, 0.0);
  EXPECT_EQ(v4.w, 0.0);
  const Quaternion q = Eval<Quaternion>();
  EXPECT_EQ(q.x + q.y + q.z, 0.0);
  EXPECT_EQ(q.w, 0.0);
  const Vec3d v3 = Eval<Vec3d>();
  EXPECT_EQ(v3.x + v3.y + v3.z, 0.0);
  const Vec2d v2 = Eval<Vec2d>();
  EXPECT_EQ(v2.x + v2.y, 0.0);
  EXPECT_EQ(Eval<std::string>(), "0, 0, 0, 1");
}

// ---------------------------------------------------------------------------
// The blend result R, type by type

// One channel pair (a, b) and its result, in all three channels at once.
struct ChannelCase {
  const char* type;
  double a, b, expected;
  const char* why;
  double tolerance = 0.0;
};

const ChannelCase kChannelCases[] = {
    {"Normal", 0.25, 0.75, 0.75, "b"},
    {"Normal", -2.0, 5.0, 5.0, "b outside the range"},
    {"Screen", 0.25, 0.5, 0.625, "1 - (1 - a)(1 - b)"},
    {"Screen", 1.0, 0.3, 1.0, "white base"},
    {"Screen", 2.0, 3.0, -1.0, "both above 1"},
    {"Screen", -1.0, 0.5, 0.0, "negative base"},
    {"OverLay", 0.25, 0.5, 0.25, "a < 0.5: 2ab"},
    {"OverLay", std::nextafter(0.5, 0.0), 0.1, 2.0 * std::nextafter(0.5, 0.0) * 0.1, "a just below 0.5: 2ab"},
    // Both forms give b at a = 0.5, but the second rounds differently for b = 0.1.
    {"OverLay", 0.5, 0.1, 1.0 - 0.9, "a = 0.5 takes the second form"},
    {"OverLay", 0.75, 0.5, 0.75, "a > 0.5: 1 - 2(1 - a)(1 - b)"},
    {"OverLay", -1.0, 2.0, -4.0, "negative base"},
    {"OverLay", 2.0, -1.0, 5.0, "base above 1"},
    {"Soft Light", 0.5, 0.5, 0.5, "a^2 + 2ab - 2a^2 b"},
    {"Soft Light", 0.5, 1.0, 0.75, "white blend"},
    {"Soft Light", 2.0, 1.0, 0.0, "base above 1"},
    {"Soft Light", -1.0, 0.5, -1.0, "negative base"},
    {"Hard Light", 0.5, 0.25, 0.25, "b < 0.5: 2ab"},
    {"Hard Light", 0.1, 0.5, 1.0 - 0.9, "b = 0.5 takes the second form"},
    {"Hard Light", 0.5, 0.75, 0.75, "b > 0.5: 1 - 2(1 - a)(1 - b)"},
    {"Hard Light", -1.0, 2.0, 5.0, "blend above 1"},
    {"Color Dodge", 0.0, 1.0, 1.0, "guard b = 1, black base"},
    {"Color Dodge", 0.5, 1.0, 1.0, "guard b = 1"},
    {"Color Dodge", -3.0, 1.0, 1.0, "guard b = 1, negative base"},
    {"Color Dodge", 0.5, 0.75, 2.0, "a / (1 - b)"},
    {"Color Dodge", 0.25, 0.5, 0.5, "a / (1 - b)"},
    {"Color Dodge", 0.5, 1.25, -2.0, "blend above 1"},
    {"Color Dodge", 0.5, std::nextafter(1.0, 0.0), 4503599627370496.0, "next to the guard: divided"},
    {"Color Burn", 0.5, 0.0, 0.0, "guard b = 0"},
    {"Color Burn", 1.0, 0.0, 0.0, "guard b = 0, white base"},
    {"Color Burn", -2.0, -0.0, 0.0, "guard b = -0"},
    {"Color Burn", 0.75, 0.5, 0.5, "1 - (1 - a) / b"},
    {"Color Burn", 0.5, 0.5, 0.0, "1 - (1 - a) / b"},
    {"Color Burn", 0.5, -0.5, 2.0, "negative blend"},
    {"Color Burn", 0.0, std::nextafter(0.0, 1.0), -kInf, "next to the guard: divided"},
    {"Soft Dodge", 0.25, 0.5, 0.25, "a + b < 1: 0.5a / (1 - b)"},
    {"Soft Dodge", -0.5, 1.0, 1.0, "a + b < 1, guard b = 1"},
    {"Soft Dodge", -1.0, 0.5, -1.0, "a + b < 1, negative base"},
    {"Soft Dodge", 0.5, 0.5, 0.5, "a + b = 1 takes the second form"},
    {"Soft Dodge", 0.0, 1.0, 0.0, "a + b = 1 with a = 0: the second form's guard, not the first's 1"},
    {"Soft Dodge", 0.0, 1.5, 0.0, "a + b > 1, guard a = 0"},
    {"Soft Dodge", -0.0, 2.0, 0.0, "a + b > 1, guard a = -0"},
    {"Soft Dodge", 0.75, 0.5, 1.0 - 0.5 * 0.5 / 0.75, "a + b > 1: 1 - 0.5(1 - b) / a"},
    {"Soft Dodge", 2.0, 0.5, 0.875, "base above 1"},
    {"Soft Burn", 0.5, 0.25, 0.25, "a + b < 1: 0.5b / (1 - a)"},
    {"Soft Burn", 1.0, -0.5, 1.0, "a + b < 1, guard a = 1"},
    {"Soft Burn", 0.5, 0.5, 0.5, "a + b = 1 takes the second form"},
    {"Soft Burn", 1.0, 0.0, 0.0, "a + b = 1 with b = 0: the second form's guard, not the first's 1"},
    {"Soft Burn", 1.5, 0.0, 0.0, "a + b > 1, guard b = 0"},
    {"Soft Burn", 0.75, 0.5, 0.75, "a + b > 1: 1 - 0.5(1 - a) / b"},
    {"Soft Burn", 3.0, -0.5, -1.0, "a + b > 1, negative blend"},
    {"Darken", 0.25, 0.75, 0.25, "a < b: a"},
    {"Darken", 0.75, 0.25, 0.25, "a > b: b"},
    {"Darken", -1.0, 3.0, -1.0, "outside the range"},
    {"Lighten", 0.25, 0.75, 0.75, "a < b: b"},
    {"Lighten", 0.75, 0.25, 0.75, "a > b: a"},
    {"Lighten", -1.0, 3.0, 3.0, "outside the range"},
    {"Reflect", 0.0, 1.0, 1.0, "guard b = 1"},
    {"Reflect", 2.0, 1.0, 1.0, "guard b = 1, base above 1"},
    {"Reflect", 0.5, 0.5, 0.5, "a^2 / (1 - b)"},
    {"Reflect", 2.0, 0.5, 8.0, "base above 1"},
    {"Reflect", 0.5, 2.0, -0.25, "blend above 1"},
    {"Freeze", 1.0, 0.0, 0.0, "guard b = 0"},
    {"Freeze", -1.0, -0.0, 0.0, "guard b = -0"},
    {"Freeze", 0.5, 0.5, 0.5, "1 - (1 - a)^2 / b"},
    {"Freeze", 0.0, 0.5, -1.0, "black base"},
    {"Freeze", 0.5, -0.25, 2.0, "negative blend"},
    {"Interpolation", 0.0, 0.0, 0.0, "0.5 - 0.25 cos(pi a) - 0.25 cos(pi b)"},
    {"Interpolation", 1.0, 1.0, 1.0, "both white"},
    {"Interpolation", 0.0, 1.0, 0.5, "black and white"},
    {"Interpolation", 0.5, 0.5, 0.5, "both mid grey", 1e-16},
    {"Interpolation", 2.0, 3.0, 0.5, "outside the range: cos(2 pi) = 1, cos(3 pi) = -1", 1e-15},
};

TEST(ColorBlendsTypes, EachSeparableTypeFollowsItsRule) {
  for (const ChannelCase& c : kChannelCases) {
    const std::string what = std::string(c.type) + ": " + c.why;
    const Color r = FColorBlends::BlendResult(TypeIndex(c.type), Grey(c.a), Grey(c.b));
    ExpectColor(r, Grey(c.expected), c.tolerance, what);
  }
}

TEST(ColorBlendsTypes, ThresholdCasesReallyDifferBetweenTheTwoForms) {
  // The rows above for a = 0.5 and b = 0.5 would pass with the first form only if
  // it rounded as the second does; it does not.
  EXPECT_NE(1.0 - 0.9, 2.0 * 0.5 * 0.1);
}

TEST(ColorBlendsTypes, TiesInDarkenAndLightenGiveTheBlendChannel) {
  for (const char* type : {"Darken", "Lighten"}) {
    const Color r = FColorBlends::BlendResult(TypeIndex(type), Grey(0.0), Grey(-0.0));
    EXPECT_TRUE(std::signbit(r.r) && std::signbit(r.g) && std::signbit(r.b)) << type;
    const Color s = FColorBlends::BlendResult(TypeIndex(type), Grey(-0.0), Grey(0.0));
    EXPECT_FALSE(std::signbit(s.r) || std::signbit(s.g) || std::signbit(s.b)) << type;
  }
}

TEST(ColorBlendsTypes, GuardsActChannelByChannel) {
  ExpectColor(FColorBlends::BlendResult(TypeIndex("Color Dodge"), {0.25, 0.25, 0.5}, {1.0, 0.5, 1.25}),
              {1.0, 0.5, -2.0}, 0.0, "Color Dodge");
  ExpectColor(FColorBlends::BlendResult(TypeIndex("Color Burn"), {0.25, 0.75, 0.5}, {0.0, 0.5, 0.0}),
              {0.0, 0.5, 0.0}, 0.0, "Color Burn");
  ExpectColor(FColorBlends::BlendResult(TypeIndex("Soft Dodge"), {0.0, 0.25, 0.75}, {1.0, 0.5, 0.5}),
              {0.0, 0.25, 1.0 - 0.5 * 0.5 / 0.75}, 0.0, "Soft Dodge");
}

// Whole colours: the single-channel types and the four HSV types.
struct ColorCase {
  const char* type;
  Color a, b, expected;
  const char* why;
  double tolerance = 0.0;
};

const ColorCase kColorCases[] = {
    {"Red", {0.1, 0.2, 0.3}, {0.7, 0.8, 0.9}, {0.7, 0.2, 0.3}, "red of b"},
    {"Green", {0.1, 0.2, 0.3}, {0.7, 0.8, 0.9}, {0.1, 0.8, 0.3}, "green of b"},
    {"Blue", {0.1, 0.2, 0.3}, {0.7, 0.8, 0.9}, {0.1, 0.2, 0.9}, "blue of b"},
    {"Red", {-1.0, 2.0, 3.0}, {5.0, -6.0, 7.0}, {5.0, 2.0, 3.0}, "outside the range"},
    {"Blue", {-1.0, 2.0, 3.0}, {5.0, -6.0, 7.0}, {-1.0, 2.0, 7.0}, "outside the range"},
    // a = (1, 0.5, 0.5): hue 0, saturation 0.5, value 1; b = (0, 0, 1): hue 2/3,
    // saturation 1, value 1; (0, 0, 0.5): hue 2/3, saturation 1, value 0.5.
    {"Hue", {1.0, 0.5, 0.5}, {0.0, 0.0, 1.0}, {0.5, 0.5, 1.0}, "hue of b", kHsvTolerance},
    {"Hue", {0.0, 0.0, 1.0}, {0.5, 0.5, 0.5}, {1.0, 0.0, 0.0}, "a grey blend has hue 0", kHsvTolerance},
    {"Hue", {2.0, 1.0, 1.0}, {0.0, 0.0, 1.0}, {1.0, 1.0, 2.0}, "base above 1", kHsvTolerance},
    {"Saturation", {1.0, 0.5, 0.5}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, "saturation of b", kHsvTolerance},
    {"Saturation", {1.0, 0.5, 0.5}, {0.25, 0.25, 0.25}, {1.0, 1.0, 1.0}, "a grey blend", kHsvTolerance},
    {"Color", {0.5, 0.25, 0.25}, {0.0, 0.0, 1.0}, {0.0, 0.0, 0.5}, "hue and saturation of b", kHsvTolerance},
    {"Color", {0.5, 0.25, 0.25}, {0.0, 1.0, 0.5}, {0.0, 0.5, 0.25}, "hue and saturation of b", kHsvTolerance},
    {"Luminosity", {1.0, 0.0, 0.0}, {0.0, 0.0, 0.5}, {0.0, 0.0, 0.5}, "both saturated: b itself", kHsvTolerance},
    {"Luminosity", {1.0, 0.5, 0.5}, {0.0, 0.0, 0.5}, {0.25, 0.25, 0.5}, "hue and value of b, saturation of a",
     kHsvTolerance},
    {"Luminosity", {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 1.0, 1.0}, "a black base lends saturation 0: grey",
     kHsvTolerance},
};

TEST(ColorBlendsTypes, SingleChannelAndHsvTypesFollowTheirRules) {
  for (const ColorCase& c : kColorCases) {
    const Color r = FColorBlends::BlendResult(TypeIndex(c.type), c.a, c.b);
    ExpectColor(r, c.expected, c.tolerance, std::string(c.type) + ": " + c.why);
  }
}

TEST(ColorBlendsTypes, ATypeOutsideTheListGivesTheBase) {
  for (int type : {-1, 21, 22, 1000, INT_MIN, INT_MAX})
    ExpectColor(FColorBlends::BlendResult(type, {0.1, -2.0, 3.0}, {0.9, 0.9, 0.9}), {0.1, -2.0, 3.0}, 0.0,
                std::to_string(type));
}

// ---------------------------------------------------------------------------
// The whole Color evaluation: mix, negative channels, HSV bound

struct NodeCase {
  const char* type;
  Color a, b;
  double opacity;
  Color expected;
  const char* why;
  double tolerance = 0.0;
};

const NodeCase kNodeCases[] = {
    {"Normal", {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, 0.5, {0.5, 0.0, 0.5}, "half way", kHsvTolerance},
    {"Normal", {0.2, 0.4, 0.6}, {0.9, 0.1, 0.5}, 1.0, {0.9, 0.1, 0.5}, "opacity 1: the blend colour",
     kHsvTolerance},
    {"Normal", Grey(0.5), Grey(0.25), 2.0, Grey(0.0), "opacity 2 extrapolates to black"},
    {"Normal", Grey(0.5), Grey(0.0), 2.0, Grey(0.0), "below black becomes black"},
    {"Normal", Grey(-0.0), Grey(0.5), 0.0, Grey(-0.0), "-0 is not below 0: it stays"},
    {"Normal", Grey(0.5), Grey(0.25), -1.0, Grey(0.75), "a negative opacity extrapolates away from b"},
    {"Normal", Grey(0.5), {-1.0, 0.5, 0.25}, 1.0, {0.0, 0.5, 0.25}, "a negative channel becomes 0 first",
     kHsvTolerance},
    {"Normal", Grey(0.0), {2.0, 1.0, 1.0}, 1.0, {1.0, 0.5, 0.5}, "over-bright: darkened as a whole",
     kHsvTolerance},
    {"Normal", Grey(0.0), Grey(7.0), 1.0, Grey(1.0), "over-bright grey: white"},
    {"Color Dodge", Grey(0.5), Grey(1.25), 1.0, Grey(0.0), "R = -2 becomes 0"},
    {"Color Dodge", {0.8, 0.2, 0.2}, Grey(0.5), 1.0, {1.0, 0.25, 0.25}, "R = (1.6, 0.4, 0.4), value 1",
     kHsvTolerance},
    {"Color Dodge", {0.3, 0.6, 0.9}, Grey(1.0), 1.0, Grey(1.0), "a white blend: white"},
    {"Color Burn", {0.5, 0.9, 1.0}, Grey(0.0), 1.0, Grey(0.0), "a black blend: black"},
    {"Freeze", {0.5, 0.9, 1.0}, Grey(0.0), 1.0, Grey(0.0), "a black blend: black"},
    {"Soft Dodge", Grey(0.5), Grey(0.5), 1.0, Grey(0.5), "second form"},
    {"Soft Dodge", Grey(0.25), Grey(0.5), 1.0, Grey(0.25), "first form"},
    {"Interpolation", Grey(0.0), Grey(1.0), 1.0, Grey(0.5), "black and white"},
    {"Green", {0.1, 0.2, 0.3}, {0.7, 0.8, 0.9}, 1.0, {0.1, 0.8, 0.3}, "green of b", kHsvTolerance},
    {"Luminosity", {1.0, 0.0, 0.0}, {0.0, 0.0, 0.5}, 1.0, {0.0, 0.0, 0.5}, "the blend colour itself",
     kHsvTolerance},
    {"Hue", {1.0, 0.5, 0.5}, {0.0, 0.0, 1.0}, 0.5, {0.75, 0.5, 0.75}, "mixed on the base's channels",
     kHsvTolerance},
};

TEST_F(ColorBlends, ColorEvaluationMixesAndBoundsTheBlendResult) {
  for (const NodeCase& c : kNodeCases) {
    Set(c.type, c.a, c.b, c.opacity);
    ExpectColor(Eval<Color>(), c.expected, c.tolerance, std::string(c.type) + ": " + c.why);
  }
}

TEST_F(ColorBlends, OpacityZeroGivesTheBaseForEveryType) {
  const Color base{0.2, 0.4, 0.6};
  for (const Color& blend : {Color{0.9, 0.1, 0.5}, Grey(1.0), Grey(0.0), Color{1.25, -0.5, 0.5}}) {
    for (int type = 0; type < 21; ++type) {
      Set(model::kNames[type], base, blend, 0.0);
      ExpectColor(Eval<Color>(), base, kHsvTolerance, model::kNames[type].data());
    }
  }
}

// A blend channel just above 0 makes Color Burn and Freeze divide to -infinity
// for an in-range base. (R - a) * 0 is then not a number; opacity 0 still gives
// the base, and any other opacity gives -infinity, which becomes 0.
TEST_F(ColorBlends, OpacityZeroGivesTheBaseEvenWhereTheBlendResultIsInfinite) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_TRUE(std::isnan(0.5 + (-kInf - 0.5) * 0.0));  // the plain mix would give this
  for (const char* type : {"Color Burn", "Freeze"}) {
    const Color r = FColorBlends::BlendResult(TypeIndex(type), {0.0, 0.5, 0.25}, Grey(tiny));
    ExpectColor(r, Grey(-kInf), 0.0, type);
    Set(type, {0.0, 0.5, 0.25}, Grey(tiny), 0.0);
    ExpectColor(Eval<Color>(), {0.0, 0.5, 0.25}, kHsvTolerance, std::string(type) + ", opacity 0");
    for (double opacity : {1.0, 0.5, 1e-300}) {
      standin::SetValue(Opacity(), opacity);
      ExpectColor(Eval<Color>(), Grey(0.0), 0.0, std::string(type) + ", opacity " + std::to_string(opacity));
    }
  }
}

TEST_F(ColorBlends, AlphaTakesNoPartInTheBlend) {
  Set("Normal", Grey(0.0), {0.25, 0.5, 0.75}, 1.0);
  const Color opaque = Eval<Color>();
  standin::SetValue(Base(), {0.0, 0.0, 0.0, 0.0});
  standin::SetValue(BlendColor(), {0.25, 0.5, 0.75, -3.0});
  ExpectColor(Eval<Color>(), opaque, 0.0, "alpha");
}

// ---------------------------------------------------------------------------
// Derived outputs

TEST_F(ColorBlends, WhiteGivesTheDecimalThirdsNotOne) {
  Set("Normal", Grey(0.3), Grey(1.0), 1.0);
  standin::SetValue(BlendColor(), {1.0, 1.0, 1.0, 0.25});  // the blend colour's alpha plays no part
  ExpectColor(Eval<Color>(), Grey(1.0), 0.0, "white");
  const double d = Eval<double>();
  EXPECT_EQ(d, 3.0 * 0.3333333333333);  // thirteen 3s
  EXPECT_NE(d, 3.0 * 0.33333333333333);
  EXPECT_LT(d, 1.0);
  EXPECT_EQ(Eval<int>(), 254);  // 3 * 0.33333333333333 * 255 = 254.9999999999974
  const ColorA ca = Eval<ColorA>();
  EXPECT_EQ(ca.r, 1.0);
  EXPECT_EQ(ca.g, 1.0);
  EXPECT_EQ(ca.b, 1.0);
  EXPECT_EQ(ca.a, 1.0);
  EXPECT_EQ(Eval<std::string>(), "1, 1, 1, 1");
}

TEST_F(ColorBlends, EveryOutputDerivesFromTheColorOutput) {
  Set("Screen", {0.1, 0.35, 0.2}, {0.3, 0.5, 0.05}, 0.8);
  const Color c = Eval<Color>();
  ASSERT_GT(c.r + c.g + c.b, 0.0);

  const terrain_testing::Outputs o = terrain_testing::EveryOutput(node, &context, terrain_testing::Filled(9));
  EXPECT_EQ(o.color.r, c.r);
  EXPECT_EQ(o.colorA.r, c.r);
  EXPECT_EQ(o.colorA.g, c.g);
  EXPECT_EQ(o.colorA.b, c.b);
  EXPECT_EQ(o.colorA.a, 1.0);
  EXPECT_EQ(o.quaternion.x, c.r);
  EXPECT_EQ(o.quaternion.y, c.g);
  EXPECT_EQ(o.quaternion.z, c.b);
  EXPECT_EQ(o.quaternion.w, 0.0);
  EXPECT_EQ(o.v4.x, c.r);
  EXPECT_EQ(o.v4.y, c.g);
  EXPECT_EQ(o.v4.z, c.b);
  EXPECT_EQ(o.v4.w, 0.0);
  EXPECT_EQ(o.v3.x, c.r);
  EXPECT_EQ(o.v3.y, c.g);
  EXPECT_EQ(o.v3.z, c.b);
  EXPECT_EQ(o.v2.x, c.r);
  EXPECT_EQ(o.v2.y, c.g);
  EXPECT_EQ(o.d, (c.r + c.g + c.b) * 0.3333333333333);
  EXPECT_EQ(o.i, static_cast<int>((c.r + c.g + c.b) * 0.33333333333333 * 255.0 * 1.0));
  std::string text;
  Converter::convert(ColorA{c.r, c.g, c.b, 1.0}, text);
  EXPECT_EQ(o.text, text);
}

// A node whose Color or ColorA output the test fixes, to show that the derived
// outputs take them through the node interface.
class FixedOutputs final : public FColorBlends {
 public:
  using FColorBlends::Eval;
  void Eval(Color* out, FunContext* context) override {
    if (fixColor) {
      ++colorEvaluations;
      *out = color;
    } else {
      FColorBlends::Eval(out, context);
    }
  }
  void Eval(ColorA* out, FunContext* context) override {
    if (fixColorA) {
      *out = colorA;
    } else {
      FColorBlends::Eval(out, context);
    }
  }
  bool fixColor = false;
  bool fixColorA = false;
  Color color{0.2, 0.4, 0.6};
  ColorA colorA{0.2, 0.4, 0.6, 0.5};
  int colorEvaluations = 0;
};

TEST(ColorBlendsDerived, TakeTheColorOutputThroughTheNodeInterface) {
  FixedOutputs node;
  node.fixColor = true;
  FunContext context;
  const terrain_testing::Outputs o = terrain_testing::EveryOutput(node, &context);
  EXPECT_EQ(o.v3.x, 0.2);
  EXPECT_EQ(o.v3.z, 0.6);
  EXPECT_EQ(o.colorA.g, 0.4);
  EXPECT_EQ(o.colorA.a, 1.0);
  EXPECT_EQ(o.d, (0.2 + 0.4 + 0.6) * 0.3333333333333);
  // The int goes through the ColorA output, which takes the Color output.
  EXPECT_EQ(o.i, 101);  // 1.2000000000000002 * 0.33333333333333 * 255 = 101.99999999999899
  EXPECT_EQ(o.text, "0.2, 0.4, 0.6, 1");
  EXPECT_EQ(node.colorEvaluations, 9);  // one for each of the nine outputs, its own included
}

TEST(ColorBlendsDerived, IntAndTextTakeTheColorAOutputWithItsAlpha) {
  FixedOutputs node;
  node.fixColorA = true;
  Function& n = node;
  FunContext context;
  int i = 0;
  n.Eval(&i, &context);
  EXPECT_EQ(i, static_cast<int>((0.2 + 0.4 + 0.6) * 0.33333333333333 * 255.0 * 0.5));
  // The factor is 0.33333333333333, fourteen 3s: sums a hair above 3 tell it from
  // thirteen 3s and from fifteen.
  struct Case {
    ColorA colour;
    int expected;
  } cases[] = {
      {{0.2, 0.4, 0.6, 0.5}, 50},         // 50.9999999999995; 51 with 1/3
      {{1, 1, 1, 1}, 254},                // 254.99999999999744; 255 with 1/3
      {{1, 1, 1.0000000000001, 1}, 255},  // 254 with thirteen 3s
      {{1, 1, 1.00000000000001, 1}, 254}, // 255 with fifteen 3s
  };
  for (const Case& c : cases) {
    node.colorA = c.colour;
    n.Eval(&i, &context);
    EXPECT_EQ(i, c.expected) << c.colour.r << ", " << c.colour.g << ", " << c.colour.b << ", " << c.colour.a;
  }
  node.colorA = {0.2, 0.4, 0.6, 0.5};
  std::string text;
  n.Eval(&text, &context);
  EXPECT_EQ(text, "0.2, 0.4, 0.6, 0.5");
}

// ---------------------------------------------------------------------------
// The selection's life

TEST_F(ColorBlends, ALoadedNodeTakesItsSelectionFromTheSavedTextInPostLoad) {
  // The bare name, as a host writes when a user picks an entry, and the parser's
  // own full form.
  EnumStringParser screen;
  for (std::string_view name : model::kNames) screen.Append(std::string(name));
  screen.SetSelection(1);
  for (const std::string& text : {std::string("Screen"), screen.GetEnumString()}) {
    SCOPED_TRACE(text);
    FColorBlends saved;
    standin::SetValue(BlendTypeOf(saved), text);
    EXPECT_EQ(SelectedType(saved), 0);  // the text alone selects nothing
    VornOutputStream out;
    ASSERT_EQ(saved.Save(out), 1);

    FColorBlends loaded;
    VornInputStream in(out.Bytes());
    ASSERT_EQ(loaded.Load(in), 1);
    EXPECT_EQ(SelectedType(loaded), 0);  // Load leaves the selection
    TList<Plugged*> list;
    EXPECT_EQ(loaded.PostLoad(&list), 1);
    EXPECT_EQ(SelectedType(loaded), 1);

    standin::SetValue(BaseOf(loaded), {0.25, 0.25, 0.25, 1.0});
    standin::SetValue(BlendColorOf(loaded), {0.5, 0.5, 0.5, 1.0});
    Color c;
    static_cast<Function&>(loaded).Eval(&c, &context);
    ExpectColor(c, Grey(0.625), 0.0, "Screen");
  }
}

TEST_F(ColorBlends, UpdateForTheBlendTypeFollowsTheTextAndOtherIndicesLeaveIt) {
  standin::SetValue(BlendType(), "Freeze");
  EXPECT_EQ(Selected(), 0);
  node.Update(FColorBlends::kBlendType, &context);
  EXPECT_EQ(Selected(), 12);
  standin::SetValue(Base(), {0.5, 0.5, 0.5, 1.0});
  standin::SetValue(BlendColor(), {0.5, 0.5, 0.5, 1.0});
  ExpectColor(Eval<Color>(), Grey(0.5), 0.0, "Freeze: 1 - 0.25 / 0.5");
  standin::SetValue(Base(), {0.0, 0.0, 0.0, 1.0});
  ExpectColor(Eval<Color>(), Grey(0.0), 0.0, "Freeze: 1 - 1 / 0.5 = -1, then 0");

  standin::SetValue(BlendType(), "Hue");
  for (int index : {0, 1, 2, 4, -1}) {
    node.Update(index, &context);
    EXPECT_EQ(Selected(), 12) << index;
  }
  node.Update(FColorBlends::kBlendType, &context);
  EXPECT_EQ(Selected(), 17);
}

TEST_F(ColorBlends, ATextThatNamesNoEntryLeavesTheSelection) {
  standin::SetValue(BlendType(), "Freeze");
  node.Update(FColorBlends::kBlendType, &context);
  ASSERT_EQ(Selected(), 12);
  for (const char* text : {"Nothing", "", "None of the ABove", "freeze", "0|Multiply|Freeze", "12"}) {
    standin::SetValue(BlendType(), text);
    node.Update(FColorBlends::kBlendType, &context);
    EXPECT_EQ(Selected(), 12) << text;
    EXPECT_EQ(node.PostLoad(nullptr), 1);
    EXPECT_EQ(Selected(), 12) << text;
  }
  SetInputs(Grey(0.0), Grey(0.5), 1.0);
  ExpectColor(Eval<Color>(), Grey(0.0), 0.0, "still Freeze: 1 - 1 / 0.5 = -1, then 0 (Normal would give 0.5)");
}

TEST_F(ColorBlends, PostLoadReadsTheTextForTheDefaultContextAndUpdateForItsOwn) {
  terrain_testing::Log log;
  RecordingSource source(log, "type");
  source.logsType = true;
  source.text = "Screen";
  FunContext special;
  source.special = &special;
  source.specialText = "Freeze";
  standin::Connect(BlendType(), &source);

  EXPECT_EQ(node.PostLoad(nullptr), 1);
  EXPECT_EQ(source.lastContext, globalCore->defaultContext);
  EXPECT_EQ(Selected(), 1);
  node.Update(FColorBlends::kBlendType, &special);
  EXPECT_EQ(source.lastContext, &special);
  EXPECT_EQ(Selected(), 12);
  EXPECT_EQ(log, (std::vector<std::string>{"type text", "type text"}));
  node.Update(FColorBlends::kOpacity, &context);
  EXPECT_EQ(log.size(), 2u);  // no other index reads the text
}

TEST_F(ColorBlends, EvaluationReadsBaseBlendAndOpacityOnceEachAndNeverTheText) {
  terrain_testing::Log log;
  RecordingSource base(log, "base", {0.25, 0.25, 0.25});
  RecordingSource blend(log, "blend", {0.5, 0.5, 0.5});
  RecordingSource opacity(log, "opacity", {1.0, 0.0, 0.0});
  RecordingSource type(log, "type");
  for (RecordingSource* source : {&base, &blend, &opacity, &type}) source->logsType = true;
  standin::Connect(Base(), &base);
  standin::Connect(BlendColor(), &blend);
  standin::Connect(Opacity(), &opacity);
  standin::Connect(BlendType(), &type);
  // Screen selected; then the text names another type, which evaluation must not
  // read.
  type.text = "Screen";
  node.Update(FColorBlends::kBlendType, &context);
  type.text = "Freeze";
  log.clear();

  FunContext point;
  Color c;
  static_cast<Function&>(node).Eval(&c, &point);
  ExpectColor(c, Grey(0.625), 0.0, "Screen, not Freeze");
  EXPECT_EQ(log, (std::vector<std::string>{"base Color", "blend Color", "opacity double"}));
  EXPECT_EQ(opacity.lastContext, &point);

  // One Color evaluation behind every other output.
  log.clear();
  Eval<int>();
  Eval<std::string>();
  Eval<Vec2d>();
  EXPECT_EQ(log.size(), 9u);
  for (const std::string& entry : log) EXPECT_NE(entry, "type text");
}

// ---------------------------------------------------------------------------
// The model on random inputs

bool SameValue(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }
bool Finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

// Channels from a mix of families: in range, around it, far outside it, on the
// thresholds and guards and next to them, and large enough to overflow.
class Inputs {
 public:
  explicit Inputs(std::uint64_t seed) : random_(seed) {}

  double Unit() { return static_cast<double>(random_() >> 11) * 0x1.0p-53; }
  std::uint64_t Below(std::uint64_t n) { return random_() % n; }

  double Channel() {
    static const double kSpecial[] = {0.0, -0.0, 0.5, 1.0, 0.25, 0.75, 2.0, -1.0,
                                          std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0),
                                          std::nextafter(0.5, 0.0), std::nextafter(0.0, 1.0),
                                          -std::nextafter(0.0, 1.0), 1e-300};
    switch (Below(8)) {
      case 0: return kSpecial[Below(std::size(kSpecial))];
      case 1:
      case 2: return Unit();
      case 3: return -2.0 + 5.0 * Unit();
      case 4: return std::ldexp(Unit() - 0.5, static_cast<int>(Below(60)));
      case 5: return (Unit() - 0.5) * 1e300;
      case 6: return static_cast<double>(Below(13)) * 0.25 - 1.0;  // quarter steps from -1 to 2
      default: return Unit() * 1.5 - 0.25;
    }
  }

  Color Colour() { return {Channel(), Channel(), Channel()}; }

  // The blend colour, now and then making a + b exactly 1 or b = a in a channel.
  Color Blend(const Color& a) {
    Color b = Colour();
    switch (Below(6)) {
      case 0: b.g = 1.0 - a.g; break;
      case 1: b.r = a.r; break;
      default: break;
    }
    return b;
  }

  double Opacity() {
    switch (Below(5)) {
      case 0: return 0.0;
      case 1: return 1.0;
      case 2: return -1.0 + 3.0 * Unit();
      default: return Unit();
    }
  }

  int Type() { return static_cast<int>(Below(21)); }
  // Only BlendResult takes a type outside the list: the node selects names only.
  int Outside() {
    static constexpr int kOutside[] = {-1, 21, 22, INT_MIN, INT_MAX};
    return kOutside[Below(std::size(kOutside))];
  }

 private:
  std::mt19937_64 random_;
};

TEST_F(ColorBlends, AgreesWithTheModelAndStaysInRangeOnRandomInputs) {
  Inputs inputs(0x5eed'c010'b1e4'd5ull);
  constexpr int kCases = 200000;
  int mismatches = 0;
  int bounded = 0;
  int outOfRange = 0;
  int outsideMismatches = 0;
  int perType[21] = {};
  for (int i = 0; i < kCases; ++i) {
    const Color a = inputs.Colour();
    const Color b = inputs.Blend(a);
    const double o = inputs.Opacity();
    const int type = inputs.Type();
    Set(model::kNames[type], a, b, o);
    const Color got = Eval<Color>();
    const model::Result want = model::Evaluate(type, a, b, o);
    ++perType[type];

    const bool same = SameValue(got.r, want.output.r) && SameValue(got.g, want.output.g) &&
                      SameValue(got.b, want.output.b);
    if (!same && ++mismatches <= 5) {
      ADD_FAILURE() << "type " << type << " a (" << a.r << ", " << a.g << ", " << a.b << ") b (" << b.r << ", "
                    << b.g << ", " << b.b << ") o " << o << ": node (" << got.r << ", " << got.g << ", " << got.b
                    << ") model (" << want.output.r << ", " << want.output.g << ", " << want.output.b << ")";
    }

    // The bound, on the node's own blend result and mix.
    const Color r = FColorBlends::BlendResult(type, a, b);
    const Color m{a.r + (r.r - a.r) * o, a.g + (r.g - a.g) * o, a.b + (r.b - a.b) * o};
    if (Finite(r) && Finite(m)) {
      ++bounded;
      for (double channel : {got.r, got.g, got.b}) {
        if (!(channel >= 0.0 && channel <= 1.0) && ++outOfRange <= 5) {
          ADD_FAILURE() << "type " << type << " gives " << channel << " for a (" << a.r << ", " << a.g << ", "
                        << a.b << ") b (" << b.r << ", " << b.g << ", " << b.b << ") o " << o;
        }
      }
    }

    const int outside = inputs.Outside();
    const Color base = FColorBlends::BlendResult(outside, a, b);
    const Color modelBase = model::Blend(outside, a, b);
    if (!(SameValue(base.r, modelBase.r) && SameValue(base.g, modelBase.g) && SameValue(base.b, modelBase.b)) &&
        ++outsideMismatches <= 5) {
      ADD_FAILURE() << "type " << outside << " blends a (" << a.r << ", " << a.g << ", " << a.b << ") to ("
                    << base.r << ", " << base.g << ", " << base.b << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(outOfRange, 0);
  EXPECT_EQ(outsideMismatches, 0);
  // The bound was checked on most cases, and every type was drawn often.
  EXPECT_GT(bounded, kCases / 2);
  for (int t = 0; t < 21; ++t) EXPECT_GT(perType[t], 1000) << t;
}

}  // namespace
