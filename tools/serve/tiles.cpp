#include "serve/tiles.h"

#include <numbers>

#include "hostkit/values.h"

namespace nodehost {

long long TileColumns(int zoom) { return 2LL << zoom; }
long long TileRows(int zoom) { return 1LL << zoom; }

TileWindow WindowOf(const TileAddress& tile) {
  // At the largest zoom and tile size the map is 2^26 pixels wide: within int.
  const int height = tile.size << tile.zoom;
  return {2 * height, height, tile.x * tile.size, tile.y * tile.size};
}

LonLatBox BoxOf(const TileAddress& tile) {
  const double span = 180.0 / static_cast<double>(TileRows(tile.zoom));
  return {-180.0 + tile.x * span, -180.0 + (tile.x + 1) * span, 90.0 - tile.y * span, 90.0 - (tile.y + 1) * span};
}

double PixelArea(int zoom, int size, double radius) {
  const double height = static_cast<double>(size) * static_cast<double>(TileRows(zoom));
  constexpr double kPi = std::numbers::pi;
  return (2.0 * kPi * radius / (2.0 * height)) * (kPi * radius / height);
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
  const auto column = whole(x, "the column", TileColumns(static_cast<int>(*z)) - 1);
  if (!column) return std::nullopt;
  const auto row = whole(y, "the row", TileRows(static_cast<int>(*z)) - 1);
  if (!row) return std::nullopt;
  TileAddress tile{static_cast<int>(*z), static_cast<int>(*column), static_cast<int>(*row), kDefaultTileSize};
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
