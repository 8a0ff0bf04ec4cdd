// The built-in planet: a sphere whose height is fractal gradient noise sampled in
// 3-D, deterministic for a seed. A larger smoothing area drops the fine octaves,
// so the height gets smoother; the slope is the exact gradient of that same
// height field, computed together with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/core.h"
#include "vorn/core.h"

namespace nodehost {

namespace planet_noise {
struct Fractal;
struct Batch;
using FillFunction = void (*)(const Fractal& fractal, const Batch& batch);
using PointFunction = void (*)(const Fractal& fractal, const double* position, bool gradient, double* out);
}  // namespace planet_noise

struct PlanetSettings {
  std::uint64_t seed = 1;
  double radius = 6371000.0;
  // Above the radius; the sea surface lies at radius + sea level.
  double seaLevel = 0.0;
};

class NoisePlanet final : public standin::PlanetModel {
 public:
  static constexpr int kOctaves = 24;
  // The version of the terrain itself: raised whenever the heights or slopes
  // that a seed gives change, so that pictures and stored values can say which
  // terrain they show. 1 was GLM's Perlin noise with slopes by central
  // differences.
  static constexpr int kVersion = 2;

  // The relief, the scale of the noise's heights about the radius, defaults to
  // a fixed share of the radius, so that slopes do not depend on the planet's
  // size. A relief of 0 makes a smooth sphere.
  explicit NoisePlanet(const PlanetSettings& settings);
  NoisePlanet(const PlanetSettings& settings, double relief);

  double Radius() const override { return radius_; }
  double SeaLevel() const override { return seaLevel_; }
  // radius + relief * noise: the distance of the ground from the centre.
  // Octaves finer than the area resolves are left out.
  double Height(const Vec3d& position, double area) const override;
  // The cosine of the ground's inclination: 1 on flat ground, towards 0 where it
  // is steep.
  double Slope(const Vec3d& position, double area) const override;

  double Relief() const { return relief_; }

  // Readies a row of positions at one area on the calling thread: a query at
  // one of them computes a stretch of the row from there in batches on the
  // vector units (with the gradients where this row or the previous one asked
  // for one), and the queries of its positions that follow read it, until the
  // next row. Other positions and areas take the per-point path. Does nothing
  // where no vector target runs. The answers are the per-point ones, bit for
  // bit. The planet reads the positions where they are: they stay as they are
  // while the row's queries run.
  void PrepareRow(const Vec3d* positions, std::size_t count, double area) const;

  // How many times the calling thread has computed the fractal at one point,
  // for every planet (a row's batches not counted): what the cache and the rows
  // save shows in tests and benchmarks.
  static std::uint64_t FieldsComputed();

  // The vector targets that this build has and the processor runs, best first:
  // a Highway target's id and name. Empty where there are none.
  struct NoiseTarget {
    std::int64_t id;
    std::string name;
  };
  static std::vector<NoiseTarget> NoiseTargets();
  // The name of the one the planet computes with, the best that is faster than
  // the scalar code; empty where it keeps the scalar code.
  static std::string NoiseTargetInUse();
  // The fractal (the noise before relief and bias) at `count` positions and one
  // area, and with non-null gradient arrays its gradient per metre: by the
  // vector code of the target `target` (an id of NoiseTargets()), in batches
  // of points or a point at a time (its octaves side by side), or by the
  // scalar code with kScalarTarget. For tests and benchmarks.
  static constexpr std::int64_t kScalarTarget = 0;
  enum class FractalPath { kBatch, kPoint };
  void FractalAt(const Vec3d* positions, std::size_t count, double area, std::int64_t target, FractalPath path,
                 double* noise, double* gradientX, double* gradientY, double* gradientZ) const;

 private:
  struct Octaves {
    std::array<double, kOctaves> weight;
    int count;  // octaves with a nonzero weight
    // weight * amplitude and that * frequency, octave by octave, for the
    // vector code's octaves side by side.
    std::array<double, kOctaves> amplitudeWeight;
    std::array<double, kOctaves> frequencyWeight;
  };
  // The noise at a position and, where asked, its gradient per metre.
  struct Field {
    double noise;
    std::array<double, 3> gradient;
  };
  Octaves OctavesFor(double area) const;
  template <bool kGradient>
  Field Noise(const Vec3d& position, const Octaves& octaves) const;
  // The field at a position and area, through a cache of the last two queries
  // on the calling thread: the nodes of one graph ask the same point and area
  // for heights and slopes several times per evaluation, and a point nearby
  // (dP's neighbour) in between.
  const Field& FieldAt(const Vec3d& position, double area, bool gradient) const;
  // The field from the calling thread's prepared row, computing the row where
  // it is not yet; false where the row does not hold the position and area.
  bool FromRow(const Vec3d& position, double area, bool gradient, const Octaves& octaves, Field& field) const;
  planet_noise::Fractal FractalOf(const Octaves& octaves) const;
  void FillBatch(const planet_noise::Batch& batch, const Octaves& octaves, planet_noise::FillFunction fill) const;
  // One point's field, by the vector code's `point` or, where null, the scalar code.
  Field PointField(const Vec3d& position, const Octaves& octaves, bool gradient, planet_noise::PointFunction point) const;

  std::uint64_t id_;  // tells the planets apart in the cache
  double radius_;
  double seaLevel_;
  double relief_;
  std::array<std::array<double, 3>, kOctaves + 1> offsets_;
  // The octaves' offsets a component an array, and their frequencies.
  std::array<std::array<double, kOctaves>, 3> octaveOffsets_;
  std::array<double, kOctaves> frequencies_;
};

// The planet object that the dP node samples: the ground's height above the sea
// surface (negative under the sea), at a smoothing area of the host's choice.
class PlanetField final : public PlanetObject {
 public:
  PlanetField(const NoisePlanet& planet, double area) : planet_(planet), area_(area) {}
  double SampleAt(Vec3d position) override;

 private:
  const NoisePlanet& planet_;
  double area_;
};

}  // namespace nodehost
