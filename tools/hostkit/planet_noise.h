// What the built-in planet's scalar and vector code share: the fractal's
// constants and the batch of points that the vector code fills.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/planet.h"

namespace nodehost::planet_noise {

// Octave 0 has this many wavelengths around a unit sphere; each next octave a
// little under twice as many, so that the octaves' lattices never line up.
inline constexpr double kBaseFrequency = 1.4;
inline constexpr double kLacunarity = 1.97;
inline constexpr double kGain = 0.5;
// The domain warp that bends the coasts: frequency and strength.
inline constexpr double kWarpFrequency = 0.9;
inline constexpr double kWarpStrength = 0.2;

// The hash of a cell is the exclusive or of its coordinates, each times its own
// odd constant, mixed: the products for the cell and the next one along each
// axis are taken once for all eight corners.
inline constexpr std::uint64_t kHashX = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint64_t kHashY = 0xC2B2AE3D27D4EB4Full;
inline constexpr std::uint64_t kHashZ = 0x165667B19E3779F9ull;
inline constexpr std::uint64_t kHashMix = 0xD6E8FEB86659FD93ull;

// One planet's fractal at one area: the octaves that count and their weights,
// and the offsets of the octaves and (last) of the warp.
struct Fractal {
  double radius;
  const std::array<std::array<double, 3>, 25>* offsets;
  int count;  // at least 1
  // Per octave, as the scalar octave loop computes them: the offsets a
  // component an array (for the octaves side by side in the lanes), the
  // frequency, weight times amplitude and that times the frequency.
  const double* offsetX;
  const double* offsetY;
  const double* offsetZ;
  const double* frequencies;
  const double* amplitudeWeights;
  const double* frequencyWeights;
};

// Positions in, fields out, a component an array: `count` points. Without
// gradient arrays (null) only the noise is computed.
struct Batch {
  std::size_t count;
  const double *x, *y, *z;
  double* noise;
  double *gradientX, *gradientY, *gradientZ;
};

// A vector target that this build has and the processor runs.
struct VectorTarget {
  std::int64_t id;
  std::string name;
  FillFunction fill;
  PointFunction point;
};
// The best first; empty where the build has none (no Highway) or the processor
// runs none of them.
const std::vector<VectorTarget>& VectorTargets();
// The one the planet computes with: the best of them that is faster than the
// scalar code; none where none is.
const VectorTarget* ChosenTarget();

}  // namespace nodehost::planet_noise
