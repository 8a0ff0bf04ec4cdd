// The planet as a slippy map over longitude and latitude. At zoom z the world
// is 2^(z+1) tiles across and 2^z down, each of `size` × `size` pixels, which
// is Leaflet's EPSG:4326 grid: column 0 starts at longitude −180°, row 0 at
// latitude +90°. A tile is rendered as a region of its own, each pixel with the
// minimum area of its own size, so that detail grows as one zooms in.
#pragma once

#include <optional>
#include <string>

#include "picture/map_geometry.h"

namespace nodehost {

inline constexpr int kMaxZoom = 16;        // about 1.2 m a pixel on the default planet
inline constexpr int kDefaultTileSize = 256;
inline constexpr int kSmallestTileSize = 16;
inline constexpr int kLargestTileSize = 512;

struct TileAddress {
  int zoom = 0;
  int x = 0;  // column, from the west
  int y = 0;  // row, from the north
  int size = kDefaultTileSize;

  friend bool operator==(const TileAddress&, const TileAddress&) = default;
};

// Tiles across and down at a zoom.
long long TileColumns(int zoom);
long long TileRows(int zoom);

// The tile's edges in degrees, and the tile as a map of that region: its
// pixels lie where, and have the minimum area that, the region render of the
// same edges and size gives them (picture/map_geometry.h).
Region RegionOf(const TileAddress& tile);
MapGeometry GeometryOf(const TileAddress& tile);

// The tile of a zoom that holds a point; the ones on the east and south edges
// hold the points of those edges.
TileAddress TileAt(LonLat at, int zoom, int size = kDefaultTileSize);

// The address from the text of its numbers; none with the reason in `why`
// when a number is no whole decimal or lies off the map or out of bounds.
std::optional<TileAddress> ParseTile(const std::string& zoom, const std::string& x, const std::string& y,
                                     const std::string& size, std::string& why);

}  // namespace nodehost
