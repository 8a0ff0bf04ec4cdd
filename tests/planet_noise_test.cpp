// The planet's fractal on the vector units against the scalar code, bit for bit:
// over a million points on and off the sphere at the areas a render asks, on
// every vector target that this build has and the processor runs, in batches of
// points and a point at a time, with and without the gradient; and at the
// coordinates that no cell holds.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "hostkit/planet.h"

namespace {

using nodehost::NoisePlanet;

constexpr double kRadius = 6371000.0;

struct Fields {
  std::vector<double> noise, x, y, z;
  explicit Fields(std::size_t count) : noise(count), x(count), y(count), z(count) {}
};

Fields Compute(const NoisePlanet& planet, const std::vector<Vec3d>& points, double area, std::int64_t target,
               bool gradient, NoisePlanet::FractalPath path = NoisePlanet::FractalPath::kBatch) {
  Fields f(points.size());
  planet.FractalAt(points.data(), points.size(), area, target, path, f.noise.data(), gradient ? f.x.data() : nullptr,
                   f.y.data(), f.z.data());
  return f;
}

// The first point whose bits differ, or -1.
long FirstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return static_cast<long>(i);
  return -1;
}

void ExpectSameBits(const NoisePlanet& planet, const std::vector<Vec3d>& points, double area) {
  const Fields scalar = Compute(planet, points, area, NoisePlanet::kScalarTarget, true);
  for (const auto& target : NoisePlanet::NoiseTargets()) {
    for (const auto path : {NoisePlanet::FractalPath::kBatch, NoisePlanet::FractalPath::kPoint}) {
      SCOPED_TRACE(target.name + (path == NoisePlanet::FractalPath::kBatch ? " in batches" : " by points") +
                   " at area " + std::to_string(area));
      const Fields vector = Compute(planet, points, area, target.id, true, path);
      EXPECT_EQ(FirstDifference(vector.noise, scalar.noise), -1);
      EXPECT_EQ(FirstDifference(vector.x, scalar.x), -1);
      EXPECT_EQ(FirstDifference(vector.y, scalar.y), -1);
      EXPECT_EQ(FirstDifference(vector.z, scalar.z), -1);
      // Without the gradient the noise is the same arithmetic.
      EXPECT_EQ(FirstDifference(Compute(planet, points, area, target.id, false, path).noise, scalar.noise), -1);
    }
  }
}

TEST(PlanetNoise, VectorTargetsGiveTheScalarBitsOverAMillionPoints) {
  if (NoisePlanet::NoiseTargets().empty()) GTEST_SKIP() << "no vector target in this build or processor";
  const NoisePlanet planet({11, kRadius, 0.0});
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), shell(0.5, 2.0);
  // The areas of maps from 64 to 65536 pixels wide, none (every octave) and one
  // that leaves only the first octaves; an odd count of points, so that each
  // target's last vector is partly filled.
  const double areas[] = {0.0, 1.0, 4.0e4, 1.5e7, 9.9e9, 3.0e12};
  const std::size_t perArea = (std::size_t{1} << 20) / std::size(areas) + 1;
  for (const double area : areas) {
    std::vector<Vec3d> points(perArea);
    for (Vec3d& p : points) {
      Vec3d d{unit(random), unit(random), unit(random)};
      const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1e-300;
      const double r = kRadius * shell(random);
      p = {d.x / length * r, d.y / length * r, d.z / length * r};
    }
    ExpectSameBits(planet, points, area);
  }
}

TEST(PlanetNoise, VectorTargetsAgreeWhereNoCellHoldsTheCoordinate) {
  if (NoisePlanet::NoiseTargets().empty()) GTEST_SKIP() << "no vector target in this build or processor";
  const NoisePlanet planet({3, kRadius, 0.0});
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Not-a-number and the infinities, coordinates at and past the largest cell,
  // zeros of either sign, the origin, and points far out where the finest
  // octaves' cells run into the billions.
  const std::vector<Vec3d> points = {{nan, 0.0, kRadius},  {inf, 0.0, 0.0},    {0.0, -inf, 0.0},   {0.0, 0.0, 0.0},
                                     {-0.0, -0.0, -0.0},   {1e300, 1.0, 1.0},  {-1e22, 5.0, 3.0},  {0.0, kRadius, -0.0},
                                     {kRadius * 1e6, kRadius, 2.0}, {-kRadius * 3e9, 1.0, 0.5},  {kRadius, 1e-300, -1e-300}};
  for (const double area : {0.0, 1.5e7}) ExpectSameBits(planet, points, area);
}

}  // namespace
