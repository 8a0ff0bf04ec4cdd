// What the stand-in adds to the planet core: the planet model that answers its
// queries, which a host or a test installs.
#pragma once

#include "standin/access.h"
#include "vorn/core.h"
#include "vorn/export.h"
#include "vornutil/value_types.h"

namespace standin {

// The planet that answers the core's queries. The reference host installs a noise
// planet; tests install models that record what they are asked. Implementations
// must allow concurrent calls when the host evaluates on several threads.
class VORN_API PlanetModel {
 public:
  virtual ~PlanetModel();
  virtual double Radius() const = 0;
  virtual double SeaLevel() const = 0;
  virtual double Height(const Vec3d& position, double area) const = 0;
  virtual double Slope(const Vec3d& position, double area) const = 0;
};

// Installs the planet that answers the queries of `core`; null restores the
// built-in bare sphere (radius 1, sea level 0, height 1 and slope 1 everywhere),
// which every core starts with. The core does not own the model.
VORN_API void SetPlanet(Core& core, const PlanetModel* model);
// The planet that answers the queries of `core`: the one installed, or the bare
// sphere.
inline const PlanetModel* Planet(Core& core) { return Access::Planet(core); }

}  // namespace standin
