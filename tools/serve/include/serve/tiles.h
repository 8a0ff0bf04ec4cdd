// The planet as a slippy map over longitude and latitude. At zoom z the world
// is 2^(z+1) tiles across and 2^z down, each of `size` × `size` pixels, which
// is Leaflet's EPSG:4326 grid: column 0 starts at longitude −180°, row 0 at
// latitude +90°. A tile is a window of the equirectangular map of
// 2 · size · 2^z × size · 2^z pixels, so that each pixel is evaluated at the
// point and with the minimum area that a render of that whole map gives it:
// detail grows as one zooms in.
#pragma once

#include <optional>
#include <string>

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

// The equirectangular map a tile is a window of, and the tile's first pixel in it.
struct TileWindow {
  int mapWidth;
  int mapHeight;
  int left;
  int top;
};
TileWindow WindowOf(const TileAddress& tile);

// The tile's edges in degrees: west to east, north to south.
struct LonLatBox {
  double west, east, north, south;
};
LonLatBox BoxOf(const TileAddress& tile);

// The minimum area of every pixel of a map of this zoom and tile size on a
// planet of `radius`: the width times the height of a pixel at the equator.
double PixelArea(int zoom, int size, double radius);

// The address from the text of its numbers; none with the reason in `why`
// when a number is no whole decimal or lies off the map or out of bounds.
std::optional<TileAddress> ParseTile(const std::string& zoom, const std::string& x, const std::string& y,
                                     const std::string& size, std::string& why);

}  // namespace nodehost
