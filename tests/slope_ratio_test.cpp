// Slope Ratio: the floor and ceiling steps over the edge cases of the slope, a
// floor set above the ceiling, and agreement with tan(acos(s)) held between floor
// and ceiling on random slopes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "nodes/slope_ratio.h"
#include "standin/param.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class SlopeRatio : public ::testing::Test {
 protected:
  void Set(double slope, double floor = 0.0001, double ceiling = 1000.0) {
    standin::SetValue(Param(FSlopeRatio::kSlope), slope);
    standin::SetValue(Param(FSlopeRatio::kFloor), floor);
    standin::SetValue(Param(FSlopeRatio::kCeiling), ceiling);
  }
  SParam<double>& Param(int index) { return static_cast<SParam<double>&>(*node.params[index]); }
  template <class T>
  T Eval() {
    T out{};
    static_cast<Function&>(node).Eval(&out, &context);
    return out;
  }

  FSlopeRatio node;
  FunContext context;
};

TEST_F(SlopeRatio, RatioIsHeldBetweenFloorAndCeiling) {
  struct Case {
    double slope, floor, ceiling, expected;
  } cases[] = {
      {0.0, 0.0001, 1000.0, 1000.0},      // vertical: the ceiling, without dividing
      {-0.0, 0.0001, 1000.0, 1000.0},
      {1.0, 0.0001, 1000.0, 0.0001},      // flat: the floor
      {0.6, 0.0001, 1000.0, 4.0 / 3.0},
      {0.5, 0.0001, 1000.0, std::sqrt(3.0)},
      {0.001, 0.0001, 1000.0, std::sqrt(1.0 - 1e-6) * 1000.0},  // just inside the ceiling
      {0.0005, 0.0001, 1000.0, 1000.0},   // about 2000
      {1.0 - 1e-10, 0.0001, 1000.0, 0.0001},  // about 1.4e-5
      {-0.5, 0.0001, 1000.0, 0.0001},     // a negative ratio
      {-1.0, 0.0001, 1000.0, 0.0001},
      {-1e-300, 0.0001, 1000.0, 0.0001},  // about -1e300
      {5e-324, 0.0001, 1000.0, 1000.0},   // +infinity
      {1.5, 0.0001, 1000.0, 1000.0},      // no real square root: not a number
      {-2.0, 0.0001, 1000.0, 1000.0},
      {kInf, 0.0001, 1000.0, 1000.0},
      {-kInf, 0.0001, 1000.0, 1000.0},
      {kNaN, 0.0001, 1000.0, 0.0001},     // counts as flat
      {0.6, 1e-8, 1.0, 1.0},
      {0.6, 2.0, 1e7, 2.0},
      // A floor above the ceiling: only the flat slope (and NaN) gives the floor.
      {1.0, 5.0, 2.0, 5.0},
      {kNaN, 5.0, 2.0, 5.0},
      {0.6, 5.0, 2.0, 2.0},
      {0.01, 5.0, 2.0, 2.0},
      {0.0, 5.0, 2.0, 2.0},
      {-0.5, 5.0, 2.0, 2.0},
      {3.0, 5.0, 2.0, 2.0},
      // Slope -1 gives the ratio -0: a floor of 0 is not greater, and a ceiling
      // of 0 holds it, so -0 it stays (both outside their ranges).
      {-1.0, 0.0, 1000.0, -0.0},
      {-1.0, -1.0, 0.0, -0.0},
  };
  for (const auto& c : cases) {
    Set(c.slope, c.floor, c.ceiling);
    const double got = Eval<double>();
    EXPECT_DOUBLE_EQ(got, c.expected) << c.slope << " in " << c.floor << " .. " << c.ceiling;
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.slope << " in " << c.floor << " .. " << c.ceiling;
  }
}

TEST_F(SlopeRatio, OutputsDeriveFromTheRatio) {
  Set(0.6);
  EXPECT_EQ(Eval<int>(), 1);
  Set(1.0);
  const ColorA ca = Eval<ColorA>();
  EXPECT_EQ(ca.r, 0.0001);
  EXPECT_EQ(ca.g, 0.0001);
  EXPECT_EQ(ca.b, 0.0001);
  EXPECT_EQ(ca.a, 1.0);
  Set(0.0);
  EXPECT_EQ(Eval<std::string>(), "1000");
}

TEST_F(SlopeRatio, NewNodeGivesTheCeiling) { EXPECT_EQ(Eval<double>(), 1000.0); }

// For a slope s in (0, 1) the ratio is tan(acos(s)); negative slopes give a
// negative tangent and so the floor; |s| > 1 has no angle and gives the ceiling.
TEST_F(SlopeRatio, AgreesWithTheTangentOfTheInclinationOnRandomCases) {
  std::mt19937_64 random(7301);
  std::uniform_real_distribution<double> slope(-1.5, 1.5);
  std::uniform_real_distribution<double> exponent(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    const double s = slope(random);
    const double floor = std::pow(10.0, -8.0 * exponent(random));  // 1e-8 .. 1
    const double ceiling = std::pow(10.0, 7.0 * exponent(random));  // 1 .. 1e7
    Set(s, floor, ceiling);
    double expected;
    if (std::fabs(s) > 1.0) {
      expected = ceiling;
    } else if (s < 0.0) {
      expected = floor;
    } else {
      expected = std::min(std::max(std::tan(std::acos(s)), floor), ceiling);
    }
    EXPECT_NEAR(Eval<double>(), expected, 1e-9 * expected) << s << " in " << floor << " .. " << ceiling;
  }
}

}  // namespace
