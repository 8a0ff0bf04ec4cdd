/*
 * Keeps encoded tiles in memory up to a bound in bytes and drops the least recently used first.
 * The list holds the keys, newest in front, and each map entry keeps its place in it, so map, list
 * and byte count change together under the mutex.
 */
#include "serve/tile_cache.h"

#include "hostkit/splitmix64.h"

namespace nodehost {

std::size_t TileKeyHash::operator()(const TileKey& key) const {
  std::uint64_t h = key.version;
  for (const std::uint64_t part :
       {static_cast<std::uint64_t>(key.layer) << 8 | static_cast<std::uint64_t>(key.look), static_cast<std::uint64_t>(key.tile.zoom),
        static_cast<std::uint64_t>(key.tile.x), static_cast<std::uint64_t>(key.tile.y),
        static_cast<std::uint64_t>(key.tile.size)})
  {
    // Each part is mixed into the hash of those before it, so the order of the parts counts.
    std::uint64_t state = h ^ part;
    h = SplitMix64(state);
  }
  return static_cast<std::size_t>(h);
}

std::shared_ptr<const std::string> TileCache::Find(const TileKey& key) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  // Splicing moves the node without copying it, and the stored place stays valid.
  order_.splice(order_.begin(), order_, found->second.place);
  return found->second.png;
}

void TileCache::Put(const TileKey& key, std::shared_ptr<const std::string> png) {
  const std::lock_guard lock(mutex_);
  // It would push out every other tile and then itself.
  if (png->size() > maxBytes_) return;
  // Two requests may have rendered the same tile at once; the later one replaces the earlier.
  if (const auto found = entries_.find(key); found != entries_.end()) {
    bytes_ -= found->second.png->size();
    order_.erase(found->second.place);
    entries_.erase(found);
  }
  bytes_ += png->size();
  order_.push_front(key);
  entries_.emplace(key, Entry{std::move(png), order_.begin()});
  while (bytes_ > maxBytes_) {
    const auto oldest = entries_.find(order_.back());
    bytes_ -= oldest->second.png->size();
    entries_.erase(oldest);
    order_.pop_back();
  }
}

std::size_t TileCache::Bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t TileCache::Count() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace nodehost
