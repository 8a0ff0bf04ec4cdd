// The planet core: what nodes may ask of the planet being built.
#pragma once

#include "vorn/export.h"
#include "vorn/fun_context.h"
#include "vornutil/value_types.h"

namespace standin {
class Access;
class PlanetModel;
}  // namespace standin

// The type of Core::planetObject. Nodes reach it only through that member: its
// name is the stand-in's, not one the host gives.
class VORN_API PlanetObject {
 public:
  virtual ~PlanetObject();
  virtual double SampleAt(Vec3d position) = 0;
};

// The host makes the core; a node reaches it through globalCore.
class VORN_API Core {
 public:
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  double PlanetHeight(Vec3d position, double area);
  double PlanetSlope(Vec3d position, double area);
  // In the length unit of PlanetHeight.
  double PlanetRadius();
  double SeaLevel();

  FunContext* defaultContext;
  // May be null.
  PlanetObject* planetObject;

 private:
  // The stand-in's own: its constructor, and the planet that answers the queries
  // (standin/core.h).
  friend class standin::Access;
  Core();
  const standin::PlanetModel* planet_;
};

// The current core; never null while nodes evaluate.
extern VORN_API Core* globalCore;
