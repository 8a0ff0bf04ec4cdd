#include "plugin/registry.h"

#include <cstdint>
#include <iterator>
#include <new>

#include "nodes/real_power.h"
#include "plugin/factories.h"

// Node types whose classes are still to come: their factories report the
// identity and make no node yet.
namespace pending {
struct PlanetSlope {
  static constexpr std::uint32_t kTypeId = 0x80000600;
  static constexpr const char* kName = "Planet Slope";
};
struct SmoothOceanDepth {
  static constexpr std::uint32_t kTypeId = 0x80000601;
  static constexpr const char* kName = "Smooth Ocean Depth";
};
struct DP {
  static constexpr std::uint32_t kTypeId = 0x80000603;
  static constexpr const char* kName = "dP";
};
struct SlopeRatio {
  static constexpr std::uint32_t kTypeId = 0x80000604;
  static constexpr const char* kName = "Slope Ratio";
};
struct ColorBlends {
  static constexpr std::uint32_t kTypeId = 0x80000605;
  static constexpr const char* kName = "Color Blends";
};
struct CompassVector {
  static constexpr std::uint32_t kTypeId = 0x80000606;
  static constexpr const char* kName = "Compass Vector";
};
}  // namespace pending

class FPlanetSlopePlug final : public plugin::NodePlug<pending::PlanetSlope> {};
class FSmoothOceanDepthPlug final : public plugin::NodePlug<pending::SmoothOceanDepth> {};
class FRealPowerPlug final : public plugin::NodePlug<FRealPower> {};
class FdPPlug final : public plugin::NodePlug<pending::DP> {};
class FSlopeRatioPlug final : public plugin::NodePlug<pending::SlopeRatio> {};
class FColorBlendsPlug final : public plugin::NodePlug<pending::ColorBlends> {};
class FCompassVectorPlug final : public plugin::NodePlug<pending::CompassVector> {};

namespace plugin {

namespace {

using FactoryMaker = Plugin* (*)();

template <class Factory>
Plugin* New() {
  return new (std::nothrow) Factory();
}

template <class... Factories>
struct Rows {
  static constexpr FactoryMaker kMakers[] = {&New<Factories>...};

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

static_assert(std::size(Registry::kMakers) == kNodeCount);
static_assert(Registry::IdentifiersInOrder());

}  // namespace

Plugin* MakeFactory(int index) {
  if (index < 0 || index >= kNodeCount) return nullptr;
  return Registry::kMakers[index]();
}

}  // namespace plugin
