// Where the pixels of a map lie on the planet.
//
// A map is an equirectangular view of a region, given in degrees: x runs east
// from the region's west edge, y runs south from its north edge (row 0 is the
// northernmost). Pixel (x, y) stands for the point at its centre,
//   longitude = west + (x + 0.5) / width  · (east − west)
//   latitude  = north − (y + 0.5) / height · (north − south),
// on the sphere of the planet's radius R, with z towards the north pole,
// longitude 0 on the +x axis and longitude 90 on +y:
//   (R cos lat cos lon, R cos lat sin lon, R sin lat).
// Its minimum area, the finest smoothing that the terrain gets there, is the
// area its sides span at the equator, angles in radians:
//   (R · (east − west) / width) · (R · (north − south) / height),
// so that a smaller region at the same size resolves finer terrain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorn/function.h"

namespace nodehost {

// Degrees; the whole planet by default. Longitudes may run past ±180 so that a
// region can cross the antimeridian.
struct Region {
  double west = -180.0;
  double south = -90.0;
  double east = 180.0;
  double north = 90.0;
};

// "LON0,LAT0,LON1,LAT1" (west, south, east, north), or none when the text is
// not four numbers.
std::optional<Region> RegionFromText(std::string_view text);
// Why a region cannot be drawn ("" when it can): each bound finite, west below
// east by at most 360, longitudes within ±540, south below north within ±90.
std::string RegionProblem(const Region& region);
// "W,S,E,N", each number the shortest text that reads back to it.
std::string RegionText(const Region& region);

struct LonLat {
  double longitude;  // degrees
  double latitude;
};

// The point on the sphere of `radius` at a longitude and latitude in degrees.
Vec3d PointAt(LonLat at, double radius);

struct MapGeometry {
  int width;
  int height;
  Region region;

  LonLat Centre(int x, int y) const;
  // The minimum area of each of the map's pixels.
  double PixelArea(double radius) const;
  // The context of pixel (x, y): its centre's point and the map's pixel area.
  FunContext Context(int x, int y, double radius) const;
};

// The context of a point at `at` with a minimum area, as a map pixel there has.
FunContext ContextAt(LonLat at, double area, double radius);

}  // namespace nodehost
