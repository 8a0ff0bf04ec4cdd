/*
 * Turns an index into a new factory object for one node type. The order of the types in Registry
 * fixes their indices: Rows expands that list into a table of maker functions, and MakeFactory
 * calls the entry at the index. Nothing here keeps the factory it returns.
 */
#include "plugin/registry.h"

#include <cstdint>
#include <iterator>
#include <new>

#include "nodes/color_blends.h"
#include "nodes/compass_vector.h"
#include "nodes/dp.h"
#include "nodes/planet_slope.h"
#include "nodes/real_power.h"
#include "nodes/slope_ratio.h"
#include "nodes/smooth_ocean_depth.h"
#include "plugin/factories.h"

class FPlanetSlopePlug final : public plugin::NodePlug<FPlanetSlope> {};
class FSmoothOceanDepthPlug final : public plugin::NodePlug<FSmoothOceanDepth> {};
class FRealPowerPlug final : public plugin::NodePlug<FRealPower> {};
class FdPPlug final : public plugin::NodePlug<FdP> {};
class FSlopeRatioPlug final : public plugin::NodePlug<FSlopeRatio> {};
class FColorBlendsPlug final : public plugin::NodePlug<FColorBlends> {};
class FCompassVectorPlug final : public plugin::NodePlug<FCompassVector> {};

namespace plugin {

namespace {

using FactoryMaker = Plugin* (*)();

template <class Factory>
Plugin* New() {
  // With nothrow, failed allocation gives null, which MakeFactory passes on unchanged.
  return new (std::nothrow) Factory();
}

template <class... Factories>
struct Rows {
  static constexpr FactoryMaker kMakers[] = {&New<Factories>...};

  // The fold runs left to right, raising expected by one per row: FRealPowerPlug, third, must
  // carry 0x80000602. The first mismatch gives false.
  static constexpr bool IdentifiersInOrder() {
    std::uint32_t expected = kFirstTypeId;
    return ((Factories::NodeType::kTypeId == expected++) && ...);
  }
};

// The registry, in index order. A row's type identifier is the first identifier
// plus its index; the identifiers are fixed and never renumbered.
using Registry = Rows<FPlanetSlopePlug,       // 0
                      FSmoothOceanDepthPlug,  // 1
                      FRealPowerPlug,         // 2
                      FdPPlug,                // 3
                      FSlopeRatioPlug,        // 4
                      FColorBlendsPlug,       // 5
                      FCompassVectorPlug>;    // 6

// MakeFactory bounds its index by kNodeCount, so a shorter table would be read past its end and a
// longer one would hide rows.
static_assert(std::size(Registry::kMakers) == kNodeCount);
static_assert(Registry::IdentifiersInOrder());

}  // namespace

Plugin* MakeFactory(int index) {
  if (index < 0 || index >= kNodeCount) return nullptr;
  return Registry::kMakers[index]();
}

}  // namespace plugin
