// The built-in planet's cache and its prepared rows: the queries a pixel of the
// default graph makes compute the fractal once per point and gradient asked, a
// prepared row's points are computed in its batch, and every answer is the one
// a fresh planet gives.
#include <cmath>
#include <cstdint>
#include <vector>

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

// A row's queries in a render's order, for two rows: the first asks heights and
// slopes, the second too (its batch then holds the gradients from the start).
// The rows are longer than the stretch the planet fills at once.
TEST(PlanetCache, APreparedRowAnswersItsPointsAsThePerPointPathDoes) {
  if (nodehost::NoisePlanet::NoiseTargetInUse().empty()) GTEST_SKIP() << "the scalar code in use: rows are not prepared";
  const nodehost::NoisePlanet planet({4, kRadius, 0.0});
  const nodehost::NoisePlanet fresh({4, kRadius, 0.0});
  const double area = 2.3e7;
  for (int y = 0; y < 2; ++y) {
    std::vector<Vec3d> row;
    for (int x = 0; x < 601; ++x) row.push_back(OnSphere(-3.0 + 0.01 * x, 0.4 + 0.01 * y));
    planet.PrepareRow(row.data(), row.size(), area);
    const std::uint64_t before = nodehost::NoisePlanet::FieldsComputed();
    for (const Vec3d& p : row) {
      SCOPED_TRACE(p.x);
      EXPECT_EQ(planet.Height(p, area), fresh.Height(p, area));
      EXPECT_EQ(planet.Slope(p, area), fresh.Slope(p, area));
      EXPECT_EQ(planet.Height(p, area), fresh.Height(p, area));
    }
    // The fresh planet's queries counted, the prepared one's none: it read its row.
    EXPECT_EQ(nodehost::NoisePlanet::FieldsComputed() - before, 2 * row.size());
  }
  // Another area, or a point off the row, take the per-point path.
  const std::vector<Vec3d> row = {OnSphere(1.0, 1.0), OnSphere(1.1, 1.0)};
  planet.PrepareRow(row.data(), row.size(), area);
  const std::uint64_t before = nodehost::NoisePlanet::FieldsComputed();
  EXPECT_EQ(planet.Height(row[0], 2 * area), fresh.Height(row[0], 2 * area));
  EXPECT_EQ(planet.Height(OnSphere(1.05, 1.0), area), fresh.Height(OnSphere(1.05, 1.0), area));
  EXPECT_EQ(nodehost::NoisePlanet::FieldsComputed() - before, 4u);
}

}  // namespace
