/*
 * Converts between tile addresses and regions of a longitude and latitude map, and reads addresses
 * from text. Columns count east from -180 degrees and rows count south from 90, and tiles are
 * square in degrees.
 */
#include "serve/tiles.h"

#include <algorithm>
#include <cmath>

#include "hostkit/messages.h"
#include "hostkit/numbers.h"

namespace nodehost {

// The map is 360 by 180 degrees, so there are twice as many columns as rows: 2 by 1 at zoom 0, 16
// by 8 at zoom 3.
long long TileColumns(int zoom) { return 2LL << zoom; }
long long TileRows(int zoom) { return 1LL << zoom; }

Region RegionOf(const TileAddress& tile) {
  // Powers of two: every edge is exact, and the last tile ends at 180 and -90.
  const double span = 180.0 / static_cast<double>(TileRows(tile.zoom));
  // West, south, east, north. Zoom 1, column 1, row 0 has a span of 90 and gives -90, 0, 0, 90.
  return {-180.0 + tile.x * span, 90.0 - (tile.y + 1) * span, -180.0 + (tile.x + 1) * span, 90.0 - tile.y * span};
}

MapGeometry GeometryOf(const TileAddress& tile) { return {tile.size, tile.size, RegionOf(tile)}; }

TileAddress TileAt(LonLat at, int zoom, int size) {
  const double span = 180.0 / static_cast<double>(TileRows(zoom));
  const auto index = [](double offset, double step, long long count) {
    const auto i = static_cast<long long>(std::floor(offset / step));
    // Longitude 180 at zoom 0 gives 360 / 180 = 2, one past the last column, and is brought back
    // to 1; latitude -90 likewise.
    return static_cast<int>(std::clamp(i, 0LL, count - 1));
  };
  return {zoom, index(at.longitude + 180.0, span, TileColumns(zoom)), index(90.0 - at.latitude, span, TileRows(zoom)), size};
}

std::optional<TileAddress> ParseTile(const std::string& zoom, const std::string& x, const std::string& y,
                                     const std::string& size, std::string& why) {
  const auto whole = [&](const std::string& text, const char* what, long long most) -> std::optional<long long> {
    const auto number = WholeNumberFromText(text, 0, static_cast<std::uint64_t>(most));
    if (!number) {
      why = std::string(what) + " takes a whole number from 0 to " + std::to_string(most) + ", not " + Quoted(text);
      return std::nullopt;
    }
    return static_cast<long long>(*number);
  };
  const auto z = whole(zoom, "the zoom", kMaxZoom);
  if (!z) return std::nullopt;
  // The zoom is read first because it sets the limits of column and row.
  const auto column = whole(x, "the column", TileColumns(static_cast<int>(*z)) - 1);
  if (!column) return std::nullopt;
  const auto row = whole(y, "the row", TileRows(static_cast<int>(*z)) - 1);
  if (!row) return std::nullopt;
  TileAddress tile{static_cast<int>(*z), static_cast<int>(*column), static_cast<int>(*row), kDefaultTileSize};
  // An empty size keeps the default.
  if (!size.empty()) {
    const auto side = WholeNumberFromText(size, kSmallestTileSize, kLargestTileSize);
    if (!side) {
      why = "the tile size takes a whole number from " + std::to_string(kSmallestTileSize) + " to " +
            std::to_string(kLargestTileSize) + ", not " + Quoted(size);
      return std::nullopt;
    }
    tile.size = static_cast<int>(*side);
  }
  return tile;
}

}  // namespace nodehost
