// What the stand-in adds to the planet core: the planet model that answers its
// queries, and the scope in which a host or a test installs it and the planet
// object.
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
// which every core starts with. The core does not own the model. Hosts and tests
// install a planet through PlanetScope below, which puts the last one back.
VORN_API void SetPlanet(Core& core, const PlanetModel* model);
// The planet that answers the queries of `core`: the one installed, or the bare
// sphere.
inline const PlanetModel* Planet(Core& core) { return Access::Planet(core); }

// Installs a planet, a planet object or both on the global core for the life of
// the scope, and then puts back what was installed before, so that scopes nest:
// the one way a host, a test or a benchmark swaps them. A null planet is the bare
// sphere, a null object none; what a scope is not given stays as it is. The
// scope owns neither; one left unnamed would end at once, which the compiler
// reports.
class PlanetScope {
 public:
  [[nodiscard]] PlanetScope(const PlanetModel* model, PlanetObject* object) : PlanetScope(true, model, true, object) {}
  [[nodiscard]] explicit PlanetScope(const PlanetModel* model) : PlanetScope(true, model, false, nullptr) {}
  [[nodiscard]] explicit PlanetScope(PlanetObject* object) : PlanetScope(false, nullptr, true, object) {}
  ~PlanetScope() {
    if (setsObject_) core_.planetObject = previousObject_;
    if (setsPlanet_) SetPlanet(core_, previousPlanet_);
  }
  PlanetScope(const PlanetScope&) = delete;
  PlanetScope& operator=(const PlanetScope&) = delete;

 private:
  PlanetScope(bool setsPlanet, const PlanetModel* model, bool setsObject, PlanetObject* object)
      : core_(*globalCore),
        setsPlanet_(setsPlanet),
        setsObject_(setsObject),
        previousPlanet_(Planet(core_)),
        previousObject_(core_.planetObject) {
    if (setsPlanet_) SetPlanet(core_, model);
    if (setsObject_) core_.planetObject = object;
  }

  Core& core_;
  bool setsPlanet_;
  bool setsObject_;
  const PlanetModel* previousPlanet_;
  PlanetObject* previousObject_;
};

}  // namespace standin
