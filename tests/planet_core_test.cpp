// Planet Slope, Smooth Ocean Depth and dP against a recording planet: the bypass
// guard, the smoothing-area floor, the order of parameter reads and core queries,
// dP's planet-object guard, and agreement with a model of their rules on random
// cases.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "every_output.h"
#include "nodes/dp.h"
#include "nodes/planet_slope.h"
#include "nodes/smooth_ocean_depth.h"
#include "recording_planet.h"
#include "standin/core.h"
#include "standin/param.h"

namespace {

using terrain_testing::EveryOutput;
using terrain_testing::Filled;
using terrain_testing::Log;
using terrain_testing::Outputs;
using terrain_testing::RecordingObject;
using terrain_testing::RecordingPlanet;
using terrain_testing::RecordingSource;
using terrain_testing::Text;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Installs the recording planet on the global core for one test, and the
// recording object in the tests that ask for it; both come off afterwards.
class PlanetCore : public ::testing::Test {
 protected:
  // Connects a recording source giving `value` to parameter `index` of `node`.
  void Connect(Function& node, int index, Vec3d value) {
    // The node is handed a bare pointer, so `sources` keeps the source alive for as long as the
    // fixture lives, longer than the nodes, which are locals of the test bodies. A double
    // parameter takes the x of `value`: {2.5, 0, 0} connected as an area reaches the planet as
    // 2.5.
    sources.push_back(std::make_unique<RecordingSource>(log, node.params[index]->paramName, value));
    ASSERT_EQ(node.SetSubPlug(index, sources.back().get()), 1);
  }
  // Parameter 1 must be a double for this unchecked cast to hold. It is the smoothing area of the
  // slope and depth nodes; dP is not passed here.
  static void SetArea(Function& node, double area) {
    standin::SetValue(static_cast<SParam<double>&>(*node.params[1]), area);
  }
  // The type of `out` picks the Eval overload. `out` starts value-initialised, so a node that
  // writes nothing would give back zero here; tests that must tell the two apart use EveryOutput
  // with a fill instead.
  template <class T>
  T Eval(Function& node, T out = {}) {
    node.Eval(&out, &context);
    return out;
  }

  // Declared ahead of the planet, the object and the sources, which write to it by reference.
  // Likewise `planet` comes before `planetScope`, so the scope ends before the planet it points to
  // is destroyed.
  Log log;
  RecordingPlanet planet{log};
  RecordingObject object{log};
  const standin::PlanetScope planetScope{&planet};
  FunContext context;
  std::vector<std::unique_ptr<RecordingSource>> sources;
};

// Both parameters are connected to sources that would log a read, so the empty log shows that
// neither the parameters nor the planet were touched. The fill of 7 shows that the zeros were
// written by the node; a colour still gets alpha 1.
TEST_F(PlanetCore, BypassAnswersZeroWithoutReadingOrAsking) {
  FPlanetSlope slope;
  FSmoothOceanDepth depth;
  for (Function* node : {static_cast<Function*>(&slope), static_cast<Function*>(&depth)}) {
    SCOPED_TRACE(node->GetName());
    Connect(*node, 0, {1, 2, 3});
    Connect(*node, 1, {5, 0, 0});
    context.coreBypass = 1;
    const Outputs o = EveryOutput(*node, &context, Filled(7));
    EXPECT_EQ(o.d, 0.0);
    EXPECT_EQ(o.i, 0);
    EXPECT_EQ(o.colorA.r, 0.0);
    EXPECT_EQ(o.colorA.b, 0.0);
    EXPECT_EQ(o.colorA.a, 1.0);
    EXPECT_EQ(o.quaternion.x + o.quaternion.y + o.quaternion.z, 0.0);
    EXPECT_EQ(o.quaternion.w, 0.0);
    EXPECT_EQ(o.text, "0");
    EXPECT_EQ(log, Log{});
  }
}

// The area handed on is the parameter's where it is greater than minimumArea,
// otherwise minimumArea; the parameter's own range is not applied.
TEST_F(PlanetCore, SmoothingAreaIsFlooredAtTheMinimumArea) {
  // The rule is `area > minimum ? area : minimum`. NaN fails that comparison and gives 2, while -1
  // against 0 gives 0. A negative minimum is used as it stands, so 1 against -5 passes 1.
  struct Case {
    double area, minimum, passed;
  } cases[] = {
      {0.5, 2.0, 2.0}, {3.0, 2.0, 3.0},   {2.0, 2.0, 2.0},  {kNaN, 2.0, 2.0}, {-kInf, 2.0, 2.0},
      {kInf, 2.0, kInf}, {-1.0, 0.0, 0.0}, {1e60, 0.0, 1e60}, {0.0, 0.0, 0.0},  {-0.0, 0.0, 0.0}, {1.0, -5.0, 1.0},
  };
  FPlanetSlope slope;
  FSmoothOceanDepth depth;
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.area) + " against " + Text(c.minimum));
    context.minimumArea = c.minimum;
    SetArea(slope, c.area);
    SetArea(depth, c.area);
    log.clear();
    Eval<double>(slope);
    Eval<double>(depth);
    const Log expected = {"slope at 0, 0, 0 over " + Text(c.passed), "radius", "sea level",
                          "height at 0, 0, 0 over " + Text(c.passed)};
    EXPECT_EQ(log, expected);
  }
}

// The area is read before the position, although the position is parameter 0; the depth node reads
// them the other way round. The log fixes this order.
TEST_F(PlanetCore, PlanetSlopeReadsAreaThenPositionAndPassesTheSlopeOn) {
  FPlanetSlope node;
  Connect(node, FPlanetSlope::kSmoothingArea, {2.5, 0, 0});
  Connect(node, FPlanetSlope::kPosition, {1, -2, 3e6});
  // The int output cuts towards zero, so -1.5 gives -1 and not -2. Infinity is clamped to
  // INT32_MAX, and NaN, tried after the loop, gives 0.
  struct Case {
    double slope;
    int asInt;
  } cases[] = {{0.75, 0}, {-1.5, -1}, {12.9, 12}, {kInf, INT32_MAX}};
  for (const auto& c : cases) {
    planet.slope = c.slope;
    log.clear();
    EXPECT_EQ(Eval<double>(node), c.slope);
    const Log expected = {"read Smoothing Area", "read Position", "slope at 1, -2, 3e+06 over 2.5"};
    EXPECT_EQ(log, expected);
    // Asked after the log is compared, because this second evaluation adds its own entries.
    EXPECT_EQ(Eval<int>(node), c.asInt);
  }
  planet.slope = kNaN;
  EXPECT_TRUE(std::isnan(Eval<double>(node)));
  EXPECT_EQ(Eval<int>(node), 0);
}

TEST_F(PlanetCore, OceanDepthIsRadiusPlusSeaLevelMinusHeight) {
  FSmoothOceanDepth node;
  Connect(node, FSmoothOceanDepth::kPosition, {4, 5, 6});
  Connect(node, FSmoothOceanDepth::kSmoothingArea, {0.25, 0, 0});
  // Depth is positive below the sea surface: 100 + 2 - 98.5 = 3.5, and a height of 103 gives -1.
  // In the last case 1 + 1e16 rounds back to 1e16, since doubles there lie 2 apart, so the
  // difference is 0.
  struct Case {
    double radius, seaLevel, height, depth;
    int asInt;
  } cases[] = {
      {100, 2, 98.5, 3.5, 3},
      {100, 2, 103, -1.0, -1},
      {100, 2, 102, 0.0, 0},
      // (R + L) - H; R + (L - H) would give 1.
      {1, 1e16, 1e16, 0.0, 0},
  };
  for (const auto& c : cases) {
    planet.radius = c.radius;
    planet.seaLevel = c.seaLevel;
    planet.height = c.height;
    log.clear();
    EXPECT_EQ(Eval<double>(node), c.depth);
    const Log expected = {"read Position", "read Smoothing Area", "radius", "sea level",
                          "height at 4, 5, 6 over 0.25"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Eval<int>(node), c.asInt);
  }
}

// With nothing connected or set, the defaults show: position 0, 0, 0 and area 1. A minimum of 0
// leaves the area at 1; a minimum of 4 raises it to 4.
TEST_F(PlanetCore, UnconnectedNodesAskAtTheOriginOverAreaOne) {
  FPlanetSlope slope;
  FSmoothOceanDepth depth;
  for (double minimum : {0.0, 4.0}) {
    context.minimumArea = minimum;
    log.clear();
    Eval<double>(slope);
    Eval<double>(depth);
    const std::string area = minimum > 1.0 ? "4" : "1";
    const Log expected = {"slope at 0, 0, 0 over " + area, "radius", "sea level", "height at 0, 0, 0 over " + area};
    EXPECT_EQ(log, expected);
  }
}

// The nodes and the context stay the same and just the planet changes, so a stored answer would
// show up as the old value. Raising the radius from 100 to 200 moves the depth from 3.5 to 103.5.
TEST_F(PlanetCore, NothingIsCachedBetweenEvaluations) {
  FSmoothOceanDepth depth;
  FPlanetSlope slope;
  EXPECT_EQ(Eval<double>(depth), 3.5);
  EXPECT_EQ(Eval<double>(slope), 0.75);
  planet.radius = 200;
  planet.slope = 0.5;
  EXPECT_EQ(Eval<double>(depth), 103.5);
  EXPECT_EQ(Eval<double>(slope), 0.5);
}

TEST_F(PlanetCore, DPSamplesThePlanetObjectAndDerivesEveryOutput) {
  // The fixture installs the planet alone; dP samples the planet object, which needs this scope of
  // its own.
  const standin::PlanetScope objectScope(&object);
  FdP node;
  Function& n = node;
  EXPECT_EQ(Eval<double>(n), 2.5);
  EXPECT_EQ(log, Log{"sample at 0, 0, 0"});
  // The single sample 2.5 fills the vector components and the colour channels, but alpha stays 1,
  // and a quaternion carries it in w with x, y and z at 0.
  const Outputs o = EveryOutput(n, &context, Filled(9));
  EXPECT_EQ(o.i, 2);
  EXPECT_EQ(o.v2.x, 2.5);
  EXPECT_EQ(o.v2.y, 2.5);
  EXPECT_EQ(o.colorA.r, 2.5);
  EXPECT_EQ(o.colorA.g, 2.5);
  EXPECT_EQ(o.colorA.b, 2.5);
  EXPECT_EQ(o.colorA.a, 1.0);
  EXPECT_EQ(o.quaternion.x, 0.0);
  EXPECT_EQ(o.quaternion.y, 0.0);
  EXPECT_EQ(o.quaternion.z, 0.0);
  EXPECT_EQ(o.quaternion.w, 2.5);
  EXPECT_EQ(o.v4.x, 2.5);
  EXPECT_EQ(o.v4.w, 2.5);
  EXPECT_EQ(o.text, "2.5");

  struct Case {
    double sample;
    int asInt;
  } cases[] = {{-1.7, -1}, {0.99, 0}, {kNaN, 0}, {-kInf, INT32_MIN}};
  for (const auto& c : cases) {
    object.sample = c.sample;
    EXPECT_EQ(Eval<int>(n), c.asInt) << c.sample;
  }
  object.sample = kNaN;
  EXPECT_TRUE(std::isnan(Eval<double>(n)));
}

TEST_F(PlanetCore, DPPassesAConnectedPositionAndIgnoresTheBypass) {
  const standin::PlanetScope objectScope(&object);
  FdP node;
  Connect(node, FdP::kPosition, {-1.5, 2, 6e6});
  context.coreBypass = 1;
  object.sample = -3.25;
  EXPECT_EQ(Eval<double>(node), -3.25);
  const Log expected = {"read Position", "sample at -1.5, 2, 6e+06"};
  EXPECT_EQ(log, expected);
}

TEST_F(PlanetCore, DPWithoutAPlanetObjectWritesNothingAndReadsNothing) {
  // The fixture's planet is still installed here, so dP's guard depends on the planet object and
  // not on the planet. The double output keeps its fill of 7.
  FdP node;
  Connect(node, FdP::kPosition, {1, 2, 3});
  const Outputs o = EveryOutput(node, &context, Filled(7));
  EXPECT_EQ(o.d, 7.0);
  // The derived outputs start from 0.0, not from an unset double.
  EXPECT_EQ(o.i, 0);
  EXPECT_EQ(o.colorA.r, 0.0);
  EXPECT_EQ(o.colorA.a, 1.0);
  EXPECT_EQ(o.quaternion.x, 0.0);
  EXPECT_EQ(o.quaternion.w, 0.0);
  EXPECT_EQ(o.v3.x + o.v3.y + o.v3.z, 0.0);
  EXPECT_EQ(o.text, "0");
  EXPECT_EQ(log, Log{});
}

// The three nodes against their rules written out again, on random positions,
// areas, minimum areas and planet values; every fourth area lies below the floor
// and some are not a number.
TEST_F(PlanetCore, AgreeWithAModelOfTheirRulesOnRandomCases) {
  // A fixed seed repeats the same cases from run to run, so the index printed on a failure leads
  // back to its case.
  std::mt19937_64 random(20240604);
  std::uniform_real_distribution<double> coordinate(-1e7, 1e7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  FPlanetSlope slope;
  FSmoothOceanDepth depth;
  FdP dp;
  const standin::PlanetScope objectScope(&object);
  for (int i = 0; i < 500; ++i) {
    const Vec3d p{coordinate(random), coordinate(random), coordinate(random)};
    const double minimum = unit(random) * 10.0;
    // The test for 7 comes first, so i = 28 gets NaN although it is also a multiple of 4.
    const double area = i % 7 == 0 ? kNaN : i % 4 == 0 ? minimum * unit(random) : minimum + unit(random) * 100.0;
    planet.radius = 6e6 * unit(random);
    planet.seaLevel = coordinate(random) * 1e-3;
    // Height and sea level each stray at most 1e4 from their base, which keeps the depth within
    // about 2e4 and well inside the range of an int for the last check.
    planet.height = planet.radius + coordinate(random) * 1e-3;
    planet.slope = unit(random);
    object.sample = coordinate(random);
    context.minimumArea = minimum;
    context.coreBypass = i % 11 == 0 ? 1 : 0;
    // Values are set on the parameters themselves, not connected, so the log holds no "read"
    // entries.
    for (Function* node : {static_cast<Function*>(&slope), static_cast<Function*>(&depth), static_cast<Function*>(&dp)}) {
      standin::SetValue(static_cast<SParam<Vec3d>&>(*node->params[0]), p);
      if (node != &dp) SetArea(*node, area);
    }

    // The floor: NaN or anything not above minimumArea gives minimumArea.
    const double passed = std::isnan(area) || area <= minimum ? minimum : area;
    const bool bypassed = context.coreBypass != 0;
    const double expectedSlope = bypassed ? 0.0 : planet.slope;
    // Summed before the height is subtracted, in the node's own order, so that rounding agrees and
    // exact equality can be asked.
    const double seaSurface = planet.radius + planet.seaLevel;
    const double expectedDepth = bypassed ? 0.0 : seaSurface - planet.height;

    log.clear();
    EXPECT_EQ(Eval<double>(slope), expectedSlope);
    EXPECT_EQ(Eval<double>(depth), expectedDepth);
    EXPECT_EQ(Eval<double>(dp), object.sample);
    Log expected;
    if (!bypassed) {
      expected = {"slope at " + Text(p) + " over " + Text(passed), "radius", "sea level",
                  "height at " + Text(p) + " over " + Text(passed)};
    }
    // Added outside the condition because dP samples even when the bypass is on; in a bypassed
    // round this is the sole entry.
    expected.push_back("sample at " + Text(p));
    EXPECT_EQ(log, expected) << i;
    EXPECT_EQ(Eval<int>(depth), static_cast<int>(std::trunc(expectedDepth)));
  }
}

}  // namespace
