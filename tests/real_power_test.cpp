// Real Power: the signed power for every output type, its parameters and the
// int path through GetInt.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "every_output.h"
#include "nodes/real_power.h"
#include "param_table.h"
#include "recording_planet.h"
#include "standin/param.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class RealPower : public ::testing::Test {
 protected:
  void Set(double base, double exponent) {
    standin::SetValue(Base(), base);
    standin::SetValue(Exponent(), exponent);
  }
  SParam<double>& Base() { return static_cast<SParam<double>&>(*node.params[FRealPower::kBase]); }
  SParam<double>& Exponent() { return static_cast<SParam<double>&>(*node.params[FRealPower::kExponent]); }
  template <class T>
  T Eval() {
    T out{};
    static_cast<Function&>(node).Eval(&out, &context);
    return out;
  }

  FRealPower node;
  FunContext context;
};

TEST_F(RealPower, HasItsIdentityAndTwoParameters) {
  EXPECT_EQ(node.GetTypeID(), 0x80000602u);
  EXPECT_EQ(node.GetName(), "Real Power");
  EXPECT_EQ(node.GetCategory(), "Math Nodes");
  using namespace param_table;
  const Row rows[] = {
      {0, "Base", kDouble, "0", 1, 11, Lowest(kDouble), Highest(kDouble)},
      {1, "Exponent", kDouble, "1", 1, 11, "-1e+50", "1e+50"},
  };
  ExpectParams(node, rows);
}

TEST_F(RealPower, DoubleIsTheSignedPower) {
  struct Case {
    double base, exponent, expected;
  } cases[] = {
      {0, 1, 0},        {-8, 1.0 / 3.0, -2}, {27, 1.0 / 3.0, 3}, {-2, 2, -4},     {2, -1, 0.5},
      {0, 0, 1},        {-0.0, 0.5, 0},      {-3, 0, -1},        {2, 10, 1024},   {0, -1, kInf},
      {-0.0, -1, kInf},                  {-1e200, 2, -kInf},              {4, 0.5, 2},
  };
  for (const auto& c : cases) {
    Set(c.base, c.exponent);
    const double got = Eval<double>();
    if (c.expected == std::round(c.expected) || std::isinf(c.expected))
      EXPECT_EQ(got, c.expected) << c.base << "^" << c.exponent;
    else
      EXPECT_DOUBLE_EQ(got, c.expected) << c.base << "^" << c.exponent;
  }
  Set(kNaN, 2);
  EXPECT_TRUE(std::isnan(Eval<double>()));
  Set(-0.0, 1);
  EXPECT_FALSE(std::signbit(Eval<double>()));  // -0 counts as not negative: +pow(0, 1)
  // Under a negative base a not-a-number keeps pow's own bits, its sign too: the
  // sign multiplies it, which a negation would not.
  volatile double nanExponent = kNaN;
  const double magnitude = std::pow(2.0, nanExponent);
  Set(-2, kNaN);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(Eval<double>()), std::bit_cast<std::uint64_t>(magnitude));
}

TEST_F(RealPower, IntReadsBothAsIntsAndTruncates) {
  struct Case {
    double base, exponent;
    int expected;
  } cases[] = {
      {0, 1, 0},  {-3, 2, -9},     {2, -1, 0},              {2.9, 2.9, 4},  // GetInt gives 2 and 2
      {0, -1, INT32_MAX},          {-2, 40, INT32_MIN},     {kNaN, 1, 0},    {10, 2, 100},
  };
  for (const auto& c : cases) {
    Set(c.base, c.exponent);
    EXPECT_EQ(Eval<int>(), c.expected) << c.base << "^" << c.exponent;
  }
}

TEST_F(RealPower, VectorsAndColoursRaiseEachComponent) {
  // Connected sources give each component its own value.
  terrain_testing::Log log;
  terrain_testing::RecordingSource base(log, "Base", {0.5, 0.1, 1});
  terrain_testing::RecordingSource exponent(log, "Exponent", {2, 2, 2});
  base.w = 1;
  exponent.w = 2;
  ASSERT_EQ(node.SetSubPlug(FRealPower::kBase, &base), 1);
  ASSERT_EQ(node.SetSubPlug(FRealPower::kExponent, &exponent), 1);
  const ColorA ca = terrain_testing::EveryOutput(node, &context).colorA;
  EXPECT_EQ(ca.r, 0.25);
  EXPECT_DOUBLE_EQ(ca.g, 0.01);
  EXPECT_EQ(ca.b, 1);
  EXPECT_EQ(ca.a, 1);

  base.value = {-8, 4, -2};
  base.w = 9;
  exponent.value = {1.0 / 3.0, 0.5, 3};
  exponent.w = 0.5;
  const terrain_testing::Outputs o = terrain_testing::EveryOutput(node, &context);
  EXPECT_DOUBLE_EQ(o.quaternion.x, -2);
  EXPECT_EQ(o.quaternion.y, 2);
  EXPECT_EQ(o.quaternion.z, -8);
  EXPECT_EQ(o.quaternion.w, 3);
  EXPECT_EQ(o.v4.w, 3);
  EXPECT_EQ(o.v3.z, -8);
  EXPECT_EQ(o.v2.y, 2);
  EXPECT_EQ(o.color.b, -8);
}

TEST_F(RealPower, ADoubleParameterSpreadsOverEveryComponent) {
  Set(-3, 2);
  const ColorA ca = Eval<ColorA>();
  EXPECT_EQ(ca.r, -9);
  EXPECT_EQ(ca.a, -9);
  const Quaternion q = Eval<Quaternion>();
  EXPECT_EQ(q.w, -9);
}

TEST_F(RealPower, TextIsTheDoubleWritten) {
  Set(-8, 1.0 / 3.0);
  EXPECT_EQ(Eval<std::string>(), "-2");
  Set(2, 0.5);
  EXPECT_EQ(Eval<std::string>(), "1.4142135623730951");
}

}  // namespace
