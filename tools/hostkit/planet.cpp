#include "hostkit/planet.h"
#include "standin/core.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/noise.hpp>
#include <glm/vec3.hpp>

namespace nodehost {

namespace {

// Relief as a share of the radius: about 10 km on an Earth-sized planet. The
// noise mostly lies within -1 and 1 relief of the radius, the highest ground
// about 0.7 relief above it.
constexpr double kReliefShare = 1.0 / 650.0;
// Lowers the ground so that the sea at the radius covers about three fifths of
// the planet.
constexpr double kSeaBias = 0.12;
// Octave 0 has this many wavelengths around a unit sphere; each next octave a
// little under twice as many, so that the octaves' lattices never line up.
constexpr double kBaseFrequency = 1.4;
constexpr double kLacunarity = 1.97;
constexpr double kGain = 0.5;
// The domain warp that bends the coasts: frequency and strength.
constexpr double kWarpFrequency = 0.9;
constexpr double kWarpStrength = 0.2;

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A uniform offset in [-500, 500): far enough apart that seeds share no terrain.
double OffsetFrom(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0) * 1000.0 - 500.0;
}

// Perlin noise in double precision: GLM's simplex noise is made for single
// precision and overshoots its range several times over in double.
double Gradient(double x, double y, double z) { return glm::perlin(glm::dvec3(x, y, z)); }

}  // namespace

NoisePlanet::NoisePlanet(const PlanetSettings& settings)
    : NoisePlanet(settings, settings.radius * kReliefShare) {}

NoisePlanet::NoisePlanet(const PlanetSettings& settings, double relief)
    : radius_(settings.radius), seaLevel_(settings.seaLevel), relief_(relief) {
  std::uint64_t state = settings.seed;
  for (auto& offset : offsets_)
    for (double& component : offset) component = OffsetFrom(SplitMix64(state));
}

NoisePlanet::Octaves NoisePlanet::OctavesFor(double area) const {
  // The finest length the area resolves; an octave fades out as its wavelength
  // falls from twice that length to the length itself. Not-a-number and
  // negative areas resolve everything, as a zero area does.
  const double footprint = area > 0.0 ? std::sqrt(area) : 0.0;
  // fade(k) = log2(wavelength(k) / footprint), falling by log2(lacunarity) an octave.
  const double first = footprint > 0.0 ? std::log2(radius_ / kBaseFrequency / footprint) : 0.0;
  const double perOctave = std::log2(kLacunarity);
  Octaves octaves{};
  for (int k = 0; k < kOctaves; ++k) {
    const double fade = footprint > 0.0 ? first - k * perOctave : 1.0;
    // Written so that not-a-number (an infinite footprint) counts as faded out.
    const double weight = fade >= 1.0 ? 1.0 : (fade > 0.0 ? fade : 0.0);
    octaves.weight[static_cast<std::size_t>(k)] = weight;
    if (weight > 0.0) octaves.count = k + 1;
  }
  return octaves;
}

double NoisePlanet::Noise(double x, double y, double z, const Octaves& octaves) const {
  if (octaves.count == 0) return 0.0;
  // Positions on the unit sphere, warped by a low-frequency field.
  x /= radius_;
  y /= radius_;
  z /= radius_;
  const auto& w = offsets_[kOctaves];
  const double wx = x + kWarpStrength * Gradient(x * kWarpFrequency + w[0], y * kWarpFrequency, z * kWarpFrequency);
  const double wy = y + kWarpStrength * Gradient(x * kWarpFrequency, y * kWarpFrequency + w[1], z * kWarpFrequency);
  const double wz = z + kWarpStrength * Gradient(x * kWarpFrequency, y * kWarpFrequency, z * kWarpFrequency + w[2]);
  double sum = 0.0;
  double amplitude = 1.0;
  double frequency = kBaseFrequency;
  for (int k = 0; k < octaves.count; ++k) {
    const auto& o = offsets_[static_cast<std::size_t>(k)];
    sum += octaves.weight[static_cast<std::size_t>(k)] * amplitude *
           Gradient(wx * frequency + o[0], wy * frequency + o[1], wz * frequency + o[2]);
    amplitude *= kGain;
    frequency *= kLacunarity;
  }
  return sum;
}

double NoisePlanet::Height(const Vec3d& p, double area) const {
  return radius_ + relief_ * (Noise(p.x, p.y, p.z, OctavesFor(area)) - kSeaBias);
}

double NoisePlanet::Slope(const Vec3d& p, double area) const {
  const Octaves octaves = OctavesFor(area);
  if (octaves.count == 0 || relief_ == 0.0) return 1.0;
  // Central differences along two directions of the tangent plane, a small part
  // of the finest wavelength apart.
  const double finest = radius_ / (kBaseFrequency * std::pow(kLacunarity, octaves.count - 1));
  const double step = finest / 16.0;
  const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  glm::dvec3 n(0.0, 0.0, 1.0);
  if (length > 0.0) n = glm::dvec3(p.x, p.y, p.z) / length;
  const glm::dvec3 helper = std::abs(n.z) < 0.9 ? glm::dvec3(0.0, 0.0, 1.0) : glm::dvec3(1.0, 0.0, 0.0);
  glm::dvec3 t1 = glm::cross(helper, n);
  const double t1Length = glm::length(t1);
  if (t1Length > 0.0) t1 /= t1Length;
  const glm::dvec3 t2 = glm::cross(n, t1);
  const glm::dvec3 centre(p.x, p.y, p.z);
  const auto height = [&](const glm::dvec3& q) { return relief_ * Noise(q.x, q.y, q.z, octaves); };
  const double g1 = (height(centre + step * t1) - height(centre - step * t1)) / (2.0 * step);
  const double g2 = (height(centre + step * t2) - height(centre - step * t2)) / (2.0 * step);
  return 1.0 / std::sqrt(1.0 + g1 * g1 + g2 * g2);
}

double PlanetField::SampleAt(Vec3d position) {
  return planet_.Height(position, area_) - (planet_.Radius() + planet_.SeaLevel());
}

PlanetScope::PlanetScope(const NoisePlanet& planet, PlanetObject* object) {
  standin::SetPlanet(*globalCore, &planet);
  globalCore->planetObject = object;
}

PlanetScope::~PlanetScope() {
  standin::SetPlanet(*globalCore, nullptr);
  globalCore->planetObject = nullptr;
}

}  // namespace nodehost
