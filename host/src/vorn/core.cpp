/*
 * Answers planet queries through one replaceable model: each query method records its call while a
 * thread is recording, then forwards to the PlanetModel behind planet_. Until SetPlanet installs
 * another, that is a constant sphere of radius 1, so queries work as soon as the Core exists.
 * globalCore points at a Core with static storage defined here, which nobody has to create or
 * delete.
 */
#include "vorn/core.h"

#include "standin/access.h"
#include "recording.h"
#include "standin/core.h"

namespace {

// The planet a core answers from until a host installs its own.
class BareSphere final : public standin::PlanetModel {
 public:
  double Radius() const override { return 1.0; }
  double SeaLevel() const override { return 0.0; }
  double Height(const Vec3d&, double) const override { return 1.0; }
  double Slope(const Vec3d&, double) const override { return 1.0; }
};

const BareSphere kBareSphere;
FunContext defaultContextStorage;
Core coreStorage = standin::Access::MakeCore();

}  // namespace

PlanetObject::~PlanetObject() = default;
standin::PlanetModel::~PlanetModel() = default;

// A new context evaluates at the origin, with the core and the smallest area.
FunContext::FunContext() : coreBypass(0), minimumArea(0.0) {}

Core::Core() : defaultContext(&defaultContextStorage), planetObject(nullptr), planet_(&kBareSphere) {}

double Core::PlanetHeight(Vec3d position, double area) {
  standin::internal::Note("PlanetHeight");
  return planet_->Height(position, area);
}
double Core::PlanetSlope(Vec3d position, double area) {
  standin::internal::Note("PlanetSlope");
  return planet_->Slope(position, area);
}
double Core::PlanetRadius() {
  const auto query = [this] { return planet_->Radius(); };
  if (standin::internal::Recording()) [[unlikely]] return standin::internal::RecordThen("PlanetRadius", {}, query);
  return query();
}
double Core::SeaLevel() {
  const auto query = [this] { return planet_->SeaLevel(); };
  if (standin::internal::Recording()) [[unlikely]] return standin::internal::RecordThen("SeaLevel", {}, query);
  return query();
}

void standin::SetPlanet(Core& core, const PlanetModel* model) {
  // Null brings back the built-in sphere, which is what lets the queries follow planet_ without a
  // test. Only the pointer is kept, so a caller's model must live as long as it is installed.
  Access::Planet(core) = model != nullptr ? model : &kBareSphere;
}

Core* globalCore = &coreStorage;
