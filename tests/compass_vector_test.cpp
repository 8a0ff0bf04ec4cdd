// Compass Vector: unit length, the heading's turn about the position, the step
// angle, the worked examples, the positions where the step vanishes, the outputs
// taken from the vector, and agreement with a rotation model of its rules on
// random positions and headings.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "every_output.h"
#include "nodes/compass_vector.h"
#include "recording_planet.h"
#include "standin/param.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

class CompassVector : public ::testing::Test {
 protected:
  Vec3d Direction(const Vec3d& position, double heading) {
    standin::SetValue(static_cast<SParam<Vec3d>&>(*node.params[FCompassVector::kPosition]), position);
    standin::SetValue(static_cast<SParam<double>&>(*node.params[FCompassVector::kCompassHeading]), heading);
    Vec3d v{7, 7, 7};
    static_cast<Function&>(node).Eval(&v, &context);
    return v;
  }

  FCompassVector node;
  FunContext context;
};

// The model: Rodrigues' rotation in long double, the step angle min(1/R, 1e-4),
// the step axis (P.y, P.x, 0) and the heading turn about P.
struct Model {
  using Real = long double;
  struct V {
    Real x, y, z;
  };
  static Real Len(const V& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
  static V Rotate(const V& v, const V& axis, Real angle) {
    const Real n = Len(axis);
    if (n == 0) return v;
    const V k{axis.x / n, axis.y / n, axis.z / n};
    const Real c = std::cos(angle), s = std::sin(angle), kv = k.x * v.x + k.y * v.y + k.z * v.z;
    const V cross{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    return {v.x * c + cross.x * s + k.x * kv * (1 - c), v.y * c + cross.y * s + k.y * kv * (1 - c),
            v.z * c + cross.z * s + k.z * kv * (1 - c)};
  }
  // Also gives the chord length relative to R, from which the test bounds the
  // rounding error of the node's double computation.
  static Vec3d Direction(const Vec3d& position, double heading, Real* chordOverRadius = nullptr) {
    const V p{static_cast<Real>(position.x), static_cast<Real>(position.y), static_cast<Real>(position.z)};
    const Real r = Len(p);
    const Real step = r > 10000 ? 1 / r : Real(0.0001);
    const Real turn = static_cast<Real>(heading) * std::numbers::pi_v<Real> / 180;
    const V b = Rotate(p, {p.y, p.x, 0}, step);
    const V q = Rotate(b, p, turn);
    const V d{q.x - p.x, q.y - p.y, q.z - p.z};
    const Real l = Len(d);
    if (chordOverRadius != nullptr) *chordOverRadius = l / r;
    return {static_cast<double>(d.x / l), static_cast<double>(d.y / l), static_cast<double>(d.z / l)};
  }
};

// The rule's steps in double with the host's Matrix, as the node must take them,
// constants included: pi as 3.141592653589793 and 1/180 as 0.005555555555555556,
// multiplied; a step of at most 1e-4.
Vec3d Steps(const Vec3d& p, double heading) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  const double q = 1.0 / r;
  const double d = q > 0.0001 ? 0.0001 : q;
  const double h = heading * 3.141592653589793 * 0.005555555555555556;
  Matrix m;
  m.SetAxisAngle(d, Vec3d{p.y, p.x, 0.0});
  const Vec3d b = m * p;
  m.SetAxisAngle(h, p);
  const Vec3d t = m * b;
  const Vec3d c{t.x - p.x, t.y - p.y, t.z - p.z};
  const double l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
  return {c.x / l, c.y / l, c.z / l};
}

TEST_F(CompassVector, WorkedExamples) {
  struct Case {
    Vec3d position;
    double heading;
    Vec3d expected;  // to two places
  } cases[] = {
      {{4e6, 3e6, 2e6}, 0, {0.66, -0.49, -0.57}},
      {{4e6, 3e6, 2e6}, 90, {-0.14, 0.67, -0.73}},
      {{1, 2, 3}, 30, {0.79, -0.60, 0.14}},
  };
  for (const auto& c : cases) {
    const Vec3d v = Direction(c.position, c.heading);
    EXPECT_NEAR(v.x, c.expected.x, 0.005) << c.heading;
    EXPECT_NEAR(v.y, c.expected.y, 0.005) << c.heading;
    EXPECT_NEAR(v.z, c.expected.z, 0.005) << c.heading;
    EXPECT_NEAR(Dot(v, v), 1.0, 1e-12);
  }
}

// At (R, 0, 0) with heading 0 the step turns about the y axis, so the result is
// (-sin(d/2), 0, -cos(d/2)) for step angle d.
TEST_F(CompassVector, StepAngleIsOneOverRadiusCappedAtTenThousandth) {
  struct Case {
    double radius, step;
  } cases[] = {{6e6, 1.0 / 6e6}, {500, 0.0001}, {10000, 0.0001}, {20000, 0.00005}, {0.5, 0.0001}};
  for (const auto& c : cases) {
    const Vec3d v = Direction({c.radius, 0, 0}, 0);
    EXPECT_NEAR(v.x, -c.step / 2, 0.02 * c.step / 2) << c.radius;
    EXPECT_EQ(v.y, 0.0) << c.radius;
  }
}

TEST_F(CompassVector, OnTheXAndYAxesHeadingZeroPointsAlongZ) {
  for (double r : {6e6, 500.0}) {
    const Vec3d px = Direction({r, 0, 0}, 0), nx = Direction({-r, 0, 0}, 0);
    const Vec3d py = Direction({0, r, 0}, 0), ny = Direction({0, -r, 0}, 0);
    for (const Vec3d& v : {px, nx, py, ny}) EXPECT_NEAR(std::fabs(v.z), 1.0, 1e-6) << r;
    EXPECT_EQ(std::signbit(px.z), std::signbit(nx.z)) << r;
    EXPECT_EQ(std::signbit(py.z), std::signbit(ny.z)) << r;
    EXPECT_NE(std::signbit(px.z), std::signbit(py.z)) << r;
  }
}

// The heading turns about P: 180 keeps the part along P and reverses the rest;
// 360 comes back to 0.
TEST_F(CompassVector, HeadingTurnsAboutThePosition) {
  const Vec3d positions[] = {{4e6, 3e6, 2e6}, {1, 2, 3}, {-5, 0.5, 7}, {6e6, 0, 0}, {0.1, -3, -2}, {2, 0, -9}};
  for (const Vec3d& p : positions) {
    const double r = std::sqrt(Dot(p, p));
    const Vec3d u{p.x / r, p.y / r, p.z / r};
    const Vec3d v0 = Direction(p, 0), v180 = Direction(p, 180), v360 = Direction(p, 360);
    const double a0 = Dot(v0, u), a180 = Dot(v180, u);
    EXPECT_NEAR(a180, a0, 1e-9);
    EXPECT_NEAR(v180.x - a180 * u.x, -(v0.x - a0 * u.x), 1e-8);
    EXPECT_NEAR(v180.y - a180 * u.y, -(v0.y - a0 * u.y), 1e-8);
    EXPECT_NEAR(v180.z - a180 * u.z, -(v0.z - a0 * u.z), 1e-8);
    EXPECT_NEAR(v360.x, v0.x, 1e-8);
    EXPECT_NEAR(v360.y, v0.y, 1e-8);
    EXPECT_NEAR(v360.z, v0.z, 1e-8);
    EXPECT_LT(a0, 0.0);  // the chord dips toward the origin
  }
}

// The origin, the z axis and z = 0 with |x| = |y| leave no step to normalise;
// nor do inputs that are not finite, positions so large that a step is lost in
// the rounding of R or R overflows, or so small that R underflows. All give
// (0, 0, 0).
TEST_F(CompassVector, WhereTheStepVanishesTheResultIsZero) {
  struct Case {
    Vec3d position;
    double heading;
  } cases[] = {
      {{0, 0, 0}, 1},          {{0, 0, 5}, 0},        {{0, 0, -3e6}, 90},     {{3, 3, 0}, 1},
      {{-3, 3, 0}, 45},        {{4e6, -4e6, 0}, 200}, {{-1, -1, 0}, 1},        {{1e-3, 1e-3, 0}, 1},
      {{kNaN, 1, 2}, 1},       {{kInf, 0, 0}, 1},     {{1, -kInf, 2}, 1},      {{1, 2, 3}, kNaN},
      {{1, 2, 3}, kInf},       {{1e200, 1, 1}, 1},    {{1e150, 2e150, 3e150}, 1}, {{1e-200, 2e-200, 3e-200}, 1},
  };
  for (const auto& c : cases) {
    const Vec3d v = Direction(c.position, c.heading);
    EXPECT_EQ(v.x, 0.0) << terrain_testing::Text(c.position) << " heading " << c.heading;
    EXPECT_EQ(v.y, 0.0) << terrain_testing::Text(c.position) << " heading " << c.heading;
    EXPECT_EQ(v.z, 0.0) << terrain_testing::Text(c.position) << " heading " << c.heading;
  }
}

// From R = 1e-3 to 1e13, every direction but those where the step vanishes has
// length 1 and agrees with the model, to within the rounding of R over the chord
// (about 1e-16 R / chord): in the open, at the poles' edge, on the equator, next
// to the z axis, and as near the sets where the step vanishes as that rounding
// lets a chord be told from it. On the sets themselves, and nearer than that
// rounding, the result is (0, 0, 0).
TEST_F(CompassVector, HasUnitLengthAtEveryScaleAndIsZeroOnlyWhereTheStepVanishes) {
  constexpr double kEps = std::numeric_limits<double>::epsilon();
  struct Where {
    const char* what;
    Vec3d unit;  // scaled by R below
  };
  const double r2 = std::sqrt(0.5);
  for (int exponent = -3; exponent <= 13; ++exponent) {
    const double scale = std::pow(10.0, exponent);
    const double step = std::min(1.0 / scale, 1e-4);
    // The nearest a position may come to the sets, relative to R, before its chord
    // is no longer than the rounding (16 units in the last place of R).
    const double limit = 16 * kEps / step;
    const double near = std::max(1e-6, 4 * limit);
    const Where open[] = {
        {"open", {0.6, 0.48, 0.64}},
        {"open", {-0.3, 0.9, -0.3}},
        {"on the x axis", {1, 0, 0}},
        {"on the y axis", {0, -1, 0}},
        {"on the equator", {0.8, 0.6, 0}},
        {"next to the z axis", {1e-3, -2e-3, 1}},
        {"tiny z over |x| = |y|", {r2, r2, near}},
        {"|x| almost |y| on the equator", {-r2, r2 * (1 + near), 0}},
        {"both", {r2 * (1 - near), -r2, -near}},
    };
    const Where vanishing[] = {
        {"the origin", {0, 0, 0}},
        {"the z axis", {0, 0, 1}},
        {"the z axis", {0, 0, -1}},
        {"z = 0, x = y", {r2, r2, 0}},
        {"z = 0, x = -y", {r2, -r2, 0}},
        {"z = 0, x = y < 0", {-r2, -r2, 0}},
        {"nearer than the rounding", {r2, r2, limit / 2}},
        {"nearer than the rounding", {r2, r2, limit / 8}},
    };
    for (const double heading : {0.0, 30.0, 250.0}) {
      for (const Where& d : open) {
        const Vec3d p{d.unit.x * scale, d.unit.y * scale, d.unit.z * scale};
        SCOPED_TRACE(std::string(d.what) + " at " + terrain_testing::Text(p) + ", heading " +
                     terrain_testing::Text(heading));
        const Vec3d v = Direction(p, heading);
        EXPECT_NEAR(Dot(v, v), 1.0, 1e-12);
        Model::Real chordOverRadius = 0;
        const Vec3d expected = Model::Direction(p, heading, &chordOverRadius);
        const double bound = 1e-12 + 8 * kEps / static_cast<double>(chordOverRadius);
        EXPECT_NEAR(v.x, expected.x, bound);
        EXPECT_NEAR(v.y, expected.y, bound);
        EXPECT_NEAR(v.z, expected.z, bound);
      }
      for (const Where& d : vanishing) {
        const Vec3d p{d.unit.x * scale, d.unit.y * scale, d.unit.z * scale};
        SCOPED_TRACE(std::string(d.what) + " at " + terrain_testing::Text(p) + ", heading " +
                     terrain_testing::Text(heading));
        const Vec3d v = Direction(p, heading);
        EXPECT_EQ(v.x, 0.0);
        EXPECT_EQ(v.y, 0.0);
        EXPECT_EQ(v.z, 0.0);
      }
    }
  }
}

TEST_F(CompassVector, NewNodeGivesDefinedOutputs) {
  const terrain_testing::Outputs o = terrain_testing::EveryOutput(node, &context, terrain_testing::Filled(7));
  EXPECT_EQ(o.i, 0);
  EXPECT_EQ(o.colorA.r + o.colorA.g + o.colorA.b, 0.0);
  EXPECT_EQ(o.colorA.a, 1.0);
  EXPECT_EQ(o.text, "0, 0, 0");
}

TEST_F(CompassVector, ReadsPositionThenHeading) {
  terrain_testing::Log log;
  terrain_testing::RecordingSource position(log, "Position", {1, 2, 3});
  terrain_testing::RecordingSource heading(log, "Compass Heading", {30, 0, 0});
  ASSERT_EQ(node.SetSubPlug(FCompassVector::kCompassHeading, &heading), 1);
  ASSERT_EQ(node.SetSubPlug(FCompassVector::kPosition, &position), 1);
  Vec3d v;
  static_cast<Function&>(node).Eval(&v, &context);
  EXPECT_EQ(log, (terrain_testing::Log{"read Position", "read Compass Heading"}));
  EXPECT_NEAR(v.x, 0.79, 0.005);
}

TEST_F(CompassVector, QuaternionKeepsTheCallersFourthComponent) {
  const Vec3d v = Direction({1, 2, 3}, 30);
  Quaternion q{9, 9, 9, -4};
  static_cast<Function&>(node).Eval(&q, &context);
  EXPECT_EQ(q.x, v.x);
  EXPECT_EQ(q.y, v.y);
  EXPECT_EQ(q.z, v.z);
  EXPECT_EQ(q.w, -4);
}

// A compass whose vector the test sets: every other output must come from the
// Vec3d Eval through the node interface.
class SetCompass final : public FCompassVector {
 public:
  using FCompassVector::Eval;
  void Eval(Vec3d* out, FunContext*) override { *out = vector; }
  Vec3d vector;
};

TEST(CompassVectorOutputs, AreTakenFromTheVector) {
  SetCompass node;
  Function& n = node;
  FunContext c;
  node.vector = {0.6, -0.8, 0.0};
  terrain_testing::Outputs start = terrain_testing::Filled(7);
  start.quaternion.w = 5;  // the Quaternion output keeps the caller's fourth component
  const terrain_testing::Outputs o = terrain_testing::EveryOutput(n, &c, start);
  EXPECT_EQ(o.i, 0);
  EXPECT_EQ(o.d, 0.6);
  EXPECT_EQ(o.v2.x, 0.6);
  EXPECT_EQ(o.v2.y, -0.8);
  EXPECT_EQ(o.v4.x, 0.6);
  EXPECT_EQ(o.v4.y, -0.8);
  EXPECT_EQ(o.v4.z, 0.0);
  EXPECT_EQ(o.v4.w, 0.0);
  EXPECT_EQ(o.colorA.r, 0.6);
  EXPECT_EQ(o.colorA.g, -0.8);
  EXPECT_EQ(o.colorA.b, 0.0);
  EXPECT_EQ(o.colorA.a, 1.0);
  EXPECT_EQ(o.color.r, 0.6);
  EXPECT_EQ(o.color.g, -0.8);
  EXPECT_EQ(o.quaternion.x, 0.6);
  EXPECT_EQ(o.quaternion.y, -0.8);
  EXPECT_EQ(o.quaternion.z, 0.0);
  EXPECT_EQ(o.quaternion.w, 5);
  EXPECT_EQ(o.text, "0.6, -0.8, 0");

  struct Case {
    double x;
    int expected;
  } ints[] = {{-0.9, 0}, {-1.0, -1}, {0.999, 0}, {1.0, 1}};
  for (const auto& k : ints) {
    node.vector = {k.x, 0, 0};
    int i = 7;
    n.Eval(&i, &c);
    EXPECT_EQ(i, k.expected) << k.x;
  }
}

// Nearer the origin than about 1e-150 the chord's squares are subnormal: the
// direction is measured relative to the chord's largest component, and has unit
// length still (a fuzzed position of 2.3e-156 once gave length 0.9999967).
TEST_F(CompassVector, HasUnitLengthWhereTheChordsSquaresAreSubnormal) {
  for (const double scale : {1e-150, -2.3033111081647696e-156, 3e-157}) {
    for (const Vec3d unit : {Vec3d{1, 1, 1}, Vec3d{0.6, 0.48, 0.64}, Vec3d{0.8, -0.6, 0}}) {
      const Vec3d p{unit.x * scale, unit.y * scale, unit.z * scale};
      SCOPED_TRACE(terrain_testing::Text(p));
      const Vec3d v = Direction(p, 30.0);
      EXPECT_NEAR(Dot(v, v), 1.0, 1e-12);
    }
  }
}

// Random positions from 1e-3 to 1e7 from the origin and headings from -720 to
// 1080 degrees. The node rounds at about one unit in the last place of R, which
// the chord magnifies by R / chord: the bound allows a hundred times that. In
// double, with the host's Matrix, it takes the rule's steps bit for bit.
TEST_F(CompassVector, AgreesWithARotationModelOnRandomCases) {
  std::mt19937_64 random(918273);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> scale(-3.0, 7.0);
  std::uniform_real_distribution<double> heading(-720.0, 1080.0);
  for (int i = 0; i < 3000; ++i) {
    const double s = std::pow(10.0, scale(random));
    const Vec3d p{unit(random) * s, unit(random) * s, unit(random) * s};
    const double h = heading(random);
    Model::Real chordOverRadius = 0;
    const Vec3d expected = Model::Direction(p, h, &chordOverRadius);
    const double bound = 100 * std::numeric_limits<double>::epsilon() / static_cast<double>(chordOverRadius);
    const Vec3d v = Direction(p, h);
    ASSERT_GT(Dot(expected, expected), 0.5) << i;
    EXPECT_NEAR(v.x, expected.x, bound) << terrain_testing::Text(p) << " heading " << h;
    EXPECT_NEAR(v.y, expected.y, bound) << terrain_testing::Text(p) << " heading " << h;
    EXPECT_NEAR(v.z, expected.z, bound) << terrain_testing::Text(p) << " heading " << h;
    EXPECT_NEAR(Dot(v, v), 1.0, 1e-12);
    // And bit for bit the rule's steps.
    const Vec3d steps = Steps(p, h);
    EXPECT_TRUE(v.x == steps.x && v.y == steps.y && v.z == steps.z)
        << terrain_testing::Text(p) << " heading " << h << ": " << terrain_testing::Text(v) << " against "
        << terrain_testing::Text(steps);
  }
}

}  // namespace
