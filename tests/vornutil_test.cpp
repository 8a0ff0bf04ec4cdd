// VornUtil: the HSV model, rotations, the enum parser's text form, the text forms
// of values and the extremes of each parameter type.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "standin/enum_string_parser.h"
#include "vornutil/converter.h"
#include "vornutil/enum_string_parser.h"
#include "vornutil/value_types.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct HsvCase {
  Color rgb;
  Color hsv;
};

TEST(Hsv, KnownColoursConvertToHexconeValues) {
  const HsvCase cases[] = {
      {{1, 0, 0}, {0, 1, 1}},
      {{0, 1, 0}, {1.0 / 3.0, 1, 1}},
      {{0, 0, 1}, {2.0 / 3.0, 1, 1}},
      {{1, 1, 0}, {1.0 / 6.0, 1, 1}},
      {{1, 0, 1}, {5.0 / 6.0, 1, 1}},
      {{0.5, 0.5, 0.5}, {0, 0, 0.5}},
      {{0, 0, 0}, {0, 0, 0}},
      {{0.8, 0.4, 0.4}, {0, 0.5, 0.8}},
      // A hue a hair below a full turn rounds to one: it is a hue of 0.
      {{1, 0, 1e-17}, {0, 1, 1}},
      // Largest channel 0, another negative: the saturation is -(max - min).
      {{0, -0.5, 0}, {5.0 / 6.0, -0.5, 0}},
      {{-0.25, 0, -1}, {1.25 / 6.0, -1, 0}},
  };
  for (const auto& c : cases) {
    Color x = c.rgb;
    x.RGBtoHSV();
    EXPECT_NEAR(x.r, c.hsv.r, 1e-15) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
    EXPECT_NEAR(x.g, c.hsv.g, 1e-15);
    EXPECT_NEAR(x.b, c.hsv.b, 1e-15);
  }
}

// The pair is inverse up to rounding, not bit for bit: on [0, 1] within a few
// units in the last place of the largest channel (6.5 at most, measured over
// millions of colours), exactly for greys.
TEST(Hsv, RoundTripRestoresTheColourAndHueStaysBelowOneTurn) {
  constexpr int kSteps = 32;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j)
      for (int k = 0; k <= kSteps; ++k) {
        const Color c{static_cast<double>(i) / kSteps, static_cast<double>(j) / kSteps,
                      static_cast<double>(k) / kSteps};
        Color x = c;
        x.RGBtoHSV();
        ASSERT_GE(x.r, 0.0);
        ASSERT_LT(x.r, 1.0);
        ASSERT_GE(x.g, 0.0);
        ASSERT_LE(x.g, 1.0);
        const double largest = std::max(c.r, std::max(c.g, c.b));
        ASSERT_EQ(x.b, largest);
        x.HSVtoRGB();
        const double ulp = std::nextafter(largest, 2.0) - largest;
        ASSERT_NEAR(x.r, c.r, 8 * ulp) << c.r << "," << c.g << "," << c.b;
        ASSERT_NEAR(x.g, c.g, 8 * ulp) << c.r << "," << c.g << "," << c.b;
        ASSERT_NEAR(x.b, c.b, 8 * ulp) << c.r << "," << c.g << "," << c.b;
        if (i == j && j == k) {
          ASSERT_TRUE(x.r == c.r && x.g == c.g && x.b == c.b) << c.r;
        }
      }
}

// Colours outside [0, 1] come back too, those whose largest channel is 0 and
// another negative included (value 0 alone cannot carry them).
TEST(Hsv, OutOfRangeChannelsRoundTripToo) {
  const Color cases[] = {{1.6, 0.4, 0.4}, {-0.5, 0.25, 2.0}, {-1, -2, -3}, {0, -0.5, 0},
                         {-0.25, 0, -1},  {-3, -1e-9, 0},    {0, 0, -2},  {-0.0, -0.75, -0.0}};
  for (const Color& c : cases) {
    Color x = c;
    x.RGBtoHSV();
    x.HSVtoRGB();
    EXPECT_NEAR(x.r, c.r, 1e-14) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(x.g, c.g, 1e-14) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(x.b, c.b, 1e-14) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(Hsv, HueOutsideOneTurnWrapsAndNotANumberGivesNotANumber) {
  Color wrapped{1.25, 1, 1};  // a quarter past a full turn
  wrapped.HSVtoRGB();
  Color quarter{0.25, 1, 1};
  quarter.HSVtoRGB();
  EXPECT_DOUBLE_EQ(wrapped.r, quarter.r);
  EXPECT_DOUBLE_EQ(wrapped.g, quarter.g);
  EXPECT_DOUBLE_EQ(wrapped.b, quarter.b);

  // A hue a hair below 0 wraps to a sector that rounds to a full turn: sector 0.
  Color below{-1e-18, 0.5, 1};
  below.HSVtoRGB();
  Color zero{0, 0.5, 1};
  zero.HSVtoRGB();
  EXPECT_EQ(below.r, zero.r);
  EXPECT_EQ(below.g, zero.g);
  EXPECT_EQ(below.b, zero.b);

  Color nan{kNaN, 1, 1};
  nan.HSVtoRGB();
  EXPECT_TRUE(std::isnan(nan.r) && std::isnan(nan.g) && std::isnan(nan.b));
  // A channel that is not a number leaves no sector to take a hue from: hue 0.
  Color nanChannel{kNaN, 0.5, 0.2};
  nanChannel.RGBtoHSV();
  EXPECT_EQ(nanChannel.r, 0.0);
}

Vec3d Rotate(double angle, Vec3d axis, Vec3d v) {
  Matrix m;
  m.SetAxisAngle(angle, axis);
  return m * v;
}

TEST(Matrix, PositiveAnglesTurnCounterClockwiseSeenFromTheAxisTip) {
  const double quarter = std::numbers::pi / 2;
  struct Case {
    Vec3d axis, in, out;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 7.5}, {1, 0, 0}, {0, 1, 0}},     // only the direction counts
      {{0, 0, 1e-300}, {1, 0, 0}, {0, 1, 0}},  // however short
      {{0, 0, 1e300}, {1, 0, 0}, {0, 1, 0}},   // or long
      {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    const Vec3d r = Rotate(quarter, c.axis, c.in);
    EXPECT_NEAR(r.x, c.out.x, 1e-15);
    EXPECT_NEAR(r.y, c.out.y, 1e-15);
    EXPECT_NEAR(r.z, c.out.z, 1e-15);
  }
}

TEST(Matrix, AnAxisWithoutDirectionGivesTheIdentity) {
  for (const Vec3d axis : {Vec3d{0, 0, 0}, Vec3d{kNaN, 0, 0}, Vec3d{kInf, 1, 0}}) {
    const Vec3d r = Rotate(1.0, axis, {1, 2, 3});
    EXPECT_EQ(r.x, 1.0);
    EXPECT_EQ(r.y, 2.0);
    EXPECT_EQ(r.z, 3.0);
  }
}

// A parser cannot be copied: each test fills its own.
void AppendThreeChoices(EnumStringParser& p) {
  p.Append("Normal");
  p.Append("Screen");
  p.Append("Odd|name\\");
}

TEST(EnumStringParser, TextFormRestoresTheSelection) {
  EnumStringParser p;
  AppendThreeChoices(p);
  for (int i = 0; i < 3; ++i) {
    p.SetSelection(i);
    const std::string text = p.GetEnumString();
    EnumStringParser q;
    AppendThreeChoices(q);
    EXPECT_TRUE(q.SetSelection(text)) << text;
    EXPECT_EQ(q.GetSelection(), i) << text;
  }
  p.SetSelection(1);
  EXPECT_EQ(p.GetEnumString(), "1|Normal|Screen|Odd\\|name\\\\");

  // A list of one: the index and one name.
  EnumStringParser one;
  one.Append("Normal");
  one.SetSelection(0);
  EXPECT_EQ(one.GetEnumString(), "0|Normal");
  EXPECT_TRUE(one.SetSelection(one.GetEnumString()));
}

TEST(EnumStringParser, SelectsByNameAndIgnoresTextsThatNameNothing) {
  EnumStringParser p;
  AppendThreeChoices(p);
  EXPECT_TRUE(p.SetSelection(std::string("Screen")));
  EXPECT_EQ(p.GetSelection(), 1);
  EXPECT_TRUE(p.SetSelection(std::string("Odd|name\\")));
  EXPECT_EQ(p.GetSelection(), 2);

  // The full form selects by the selected entry's name, not its position.
  EXPECT_TRUE(p.SetSelection(std::string("0|Screen|Normal")));
  EXPECT_EQ(p.GetSelection(), 1);
  // A lone escape at the end of the text is kept as it is.
  EXPECT_TRUE(p.SetSelection(std::string("0|Odd\\|name\\")));
  EXPECT_EQ(p.GetSelection(), 2);

  p.SetSelection(2);
  const std::string nothing[] = {"",       "screen", "Screen ", "3|Normal|Screen|x", "1|Normal",
                                 "-1|Normal", "x|Normal|Screen", "1|Normal|Missing", "|||", "\\",
                                 std::string(100000, '|'), "99999999999999999999|Normal"};
  for (const std::string& text : nothing) {
    EXPECT_FALSE(p.SetSelection(text)) << text.substr(0, 40);
    EXPECT_EQ(p.GetSelection(), 2) << text.substr(0, 40);
  }
}

TEST(EnumStringParser, ClearEmptiesTheList) {
  EnumStringParser p;
  AppendThreeChoices(p);
  p.SetSelection(2);
  p.Clear();
  EXPECT_EQ(standin::ChoiceCount(p), 0);
  EXPECT_EQ(p.GetSelection(), 0);
  EXPECT_FALSE(p.SetSelection(std::string("Normal")));
}

TEST(Converter, WritesTheShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},   {-0.0, "-0"},   {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"}, {1e50, "1e+50"},
      {-2.5, "-2.5"}, {kInf, "inf"}, {-kInf, "-inf"}, {DBL_MAX, "1.7976931348623157e+308"},
      {4.9406564584124654e-324, "5e-324"},
  };
  std::string out = "stale";
  for (const auto& c : cases) {
    Converter::convert(c.value, out);
    EXPECT_EQ(out, c.text);
  }
  Converter::convert(kNaN, out);
  EXPECT_EQ(out, "nan");
}

TEST(Converter, WritesComponentsSeparatedByCommaAndSpace) {
  std::string out;
  Converter::convert(Vec3d{1, -0.5, 0}, out);
  EXPECT_EQ(out, "1, -0.5, 0");
  Converter::convert(ColorA{0.25, 0.5, 1, 1}, out);
  EXPECT_EQ(out, "0.25, 0.5, 1, 1");
}

TEST(ExtremeHelper, GivesTheFiniteExtremesPerComponentAndEmptyTexts) {
  double lo = 0, hi = 0;
  ExtremeHelper::GetExtremes(lo, hi);
  EXPECT_EQ(lo, -DBL_MAX);
  EXPECT_EQ(hi, DBL_MAX);
  Vec3d vlo, vhi;
  ExtremeHelper::GetExtremes(vlo, vhi);
  EXPECT_EQ(vlo.z, -DBL_MAX);
  EXPECT_EQ(vhi.x, DBL_MAX);
  ColorA clo, chi;
  ExtremeHelper::GetExtremes(clo, chi);
  EXPECT_EQ(clo.a, -DBL_MAX);
  EXPECT_EQ(chi.a, DBL_MAX);
  std::string slo = "x", shi = "y";
  ExtremeHelper::GetExtremes(slo, shi);
  EXPECT_EQ(slo, "");
  EXPECT_EQ(shi, "");
}

}  // namespace
