/*
 * Places a map's pixels on the planet. A region in degrees, read from text and checked in a
 * separate step, is divided evenly in longitude and latitude, with row 0 at the north edge. A
 * pixel's context joins the point at its centre with one area that serves the whole map.
 */
#include "picture/map_geometry.h"

#include <cmath>
#include <numbers>

#include "hostkit/numbers.h"
#include "standin/fun_context.h"

namespace nodehost {

namespace {

constexpr double kPi = std::numbers::pi;

// Divided first, so that the whole planet's edges are exactly ±π and ±π/2.
double Radians(double degrees) { return degrees / 180.0 * kPi; }

// Angles in radians: z runs through the poles, longitude 0 lies on +x and 90 degrees east on +y.
Vec3d OnSphere(double longitude, double latitude, double radius) {
  return {radius * std::cos(latitude) * std::cos(longitude), radius * std::cos(latitude) * std::sin(longitude),
          radius * std::sin(latitude)};
}

}  // namespace

// The order is west, south, east, north. Just the count is checked here, so bounds from outside
// still have to go through RegionProblem.
std::optional<Region> RegionFromText(std::string_view text) {
  const auto numbers = NumbersFromText(text);
  if (!numbers || numbers->size() != 4) return std::nullopt;
  return Region{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
}

std::string RegionProblem(const Region& r) {
  if (!std::isfinite(r.west) || !std::isfinite(r.south) || !std::isfinite(r.east) || !std::isfinite(r.north))
    return "each bound is a finite number";
  // A region may cross the 180th meridian by counting on past it: 170 to 190 is accepted, 170 to
  // -170 is not.
  if (!(r.west < r.east) || r.east - r.west > 360.0) return "the west edge lies below the east by at most 360 degrees";
  if (r.west < -540.0 || r.east > 540.0) return "longitudes lie within -540 and 540";
  if (!(r.south < r.north)) return "the south edge lies below the north";
  if (r.south < -90.0 || r.north > 90.0) return "latitudes lie within -90 and 90";
  return "";
}

std::string RegionText(const Region& r) {
  return NumberText(r.west) + "," + NumberText(r.south) + "," + NumberText(r.east) + "," + NumberText(r.north);
}

Vec3d PointAt(LonLat at, double radius) { return OnSphere(Radians(at.longitude), Radians(at.latitude), radius); }

// For the whole planet at 4 by 2 pixels, pixel (0, 0) is centred at longitude -180 + 0.125 * 360 =
// -135 and latitude 90 - 0.25 * 180 = 45.
LonLat MapGeometry::Centre(int x, int y) const {
  return {region.west + (x + 0.5) / width * (region.east - region.west),
          region.north - (y + 0.5) / height * (region.north - region.south)};
}

// The pixel's extent as measured at the equator, without the cosine of the latitude, so that it is
// the same in every row.
double MapGeometry::PixelArea(double radius) const {
  return ((Radians(region.east) - Radians(region.west)) * radius / width) *
         ((Radians(region.north) - Radians(region.south)) * radius / height);
}

FunContext MapGeometry::Context(int x, int y, double radius) const {
  // In radians from the start, so that a whole map's points are those of
  // (x + 0.5) / width · 2π − π and π/2 − (y + 0.5) / height · π to the bit.
  const double west = Radians(region.west), north = Radians(region.north);
  const double longitude = west + (x + 0.5) / width * (Radians(region.east) - west);
  const double latitude = north - (y + 0.5) / height * (north - Radians(region.south));
  FunContext context;
  standin::SetPosition(context, OnSphere(longitude, latitude, radius));
  context.minimumArea = PixelArea(radius);
  return context;
}

FunContext ContextAt(LonLat at, double area, double radius) {
  FunContext context;
  standin::SetPosition(context, PointAt(at, radius));
  context.minimumArea = area;
  return context;
}

}  // namespace nodehost
