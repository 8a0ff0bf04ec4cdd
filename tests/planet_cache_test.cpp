// The built-in planet's cache: the queries a pixel of the default graph makes
// compute the fractal once per point and gradient asked, and every cached
// answer is the one a fresh planet gives.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "hostkit/planet.h"

namespace {

constexpr double kRadius = 6371000.0;

Vec3d OnSphere(double longitude, double latitude) {
  return {kRadius * std::cos(latitude) * std::cos(longitude), kRadius * std::cos(latitude) * std::sin(longitude),
          kRadius * std::sin(latitude)};
}

// A pixel's order: the height, the slope, dP's neighbour, then the height at the
// pixel again (dP there and two more depths).
TEST(PlanetCache, KeepsThePixelWhileItsNeighbourIsAsked) {
  const nodehost::NoisePlanet planet({1, kRadius, 0.0});
  const nodehost::NoisePlanet fresh({1, kRadius, 0.0});
  const Vec3d p = OnSphere(0.8, 0.3), q = OnSphere(0.8003, 0.3003);
  const double area = 1.5e7;
  const std::uint64_t before = nodehost::NoisePlanet::FieldsComputed();
  const double height = planet.Height(p, area);
  const double slope = planet.Slope(p, area);
  const double neighbour = planet.Height(q, area);
  EXPECT_EQ(planet.Height(p, area), height);
  EXPECT_EQ(planet.Height(p, area), height);
  EXPECT_EQ(planet.Slope(p, area), slope);
  // The point, its gradient (which holds the height too) and the neighbour.
  EXPECT_EQ(nodehost::NoisePlanet::FieldsComputed() - before, 3u);
  // A third point pushes out the older one, the pixel, which is then computed again.
  const Vec3d r = OnSphere(0.9, 0.3);
  planet.Height(r, area);
  EXPECT_EQ(planet.Height(q, area), neighbour);
  const std::uint64_t kept = nodehost::NoisePlanet::FieldsComputed();
  EXPECT_EQ(planet.Height(p, area), height);
  EXPECT_EQ(nodehost::NoisePlanet::FieldsComputed() - kept, 1u);
  // Every answer is the one a fresh planet gives.
  EXPECT_EQ(fresh.Slope(p, area), slope);
  EXPECT_EQ(fresh.Height(q, area), neighbour);
  EXPECT_EQ(fresh.Height(p, area), height);
}

}  // namespace
