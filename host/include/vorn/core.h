// The planet core: what nodes may ask of the planet being built.
#pragma once

#include "vorn/export.h"
#include "vorn/fun_context.h"
#include "vornutil/value_types.h"

// A host object that can be sampled at a position.
class VORN_API PlanetObject {
 public:
  virtual ~PlanetObject();
  virtual double SampleAt(Vec3d position) = 0;
};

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

class VORN_API Core {
 public:
  Core();

  double PlanetHeight(Vec3d position, double area);
  double PlanetSlope(Vec3d position, double area);
  double PlanetRadius();
  double SeaLevel();

  // Installs the planet that answers the queries; null restores the built-in bare
  // sphere (radius 1, sea level 0, height 1 and slope 1 everywhere). The core does
  // not own the model.
  void SetPlanet(const PlanetModel* model);

  FunContext* defaultContext;
  PlanetObject* planetObject = nullptr;

 private:
  const PlanetModel* planet_;
};

// The current core; never null. It starts at a core with the bare sphere.
extern VORN_API Core* globalCore;
