// Finished tiles kept in memory, so that a tile seen again is served at once:
// by graph version, layer, zoom and tile, the least recently used dropped once
// the bytes held pass the bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "serve/tiles.h"

namespace nodehost {

struct TileKey {
  std::uint64_t version = 0;
  int layer = 0;
  int look = 0;  // 0: the Color output; else the double in a colormap
  TileAddress tile;

  friend bool operator==(const TileKey&, const TileKey&) = default;
};

struct TileKeyHash {
  std::size_t operator()(const TileKey& key) const;
};

class TileCache {
 public:
  explicit TileCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  // The tile's PNG, or null.
  std::shared_ptr<const std::string> Find(const TileKey& key);
  void Put(const TileKey& key, std::shared_ptr<const std::string> png);

  std::size_t Bytes() const;
  std::size_t Count() const;

 private:
  using Order = std::list<TileKey>;  // the most recently used first
  struct Entry {
    std::shared_ptr<const std::string> png;
    Order::iterator place;
  };

  mutable std::mutex mutex_;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  Order order_;
  std::unordered_map<TileKey, Entry, TileKeyHash> entries_;
};

}  // namespace nodehost
