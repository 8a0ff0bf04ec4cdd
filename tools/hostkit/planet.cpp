#include "hostkit/planet.h"
#include "standin/core.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "hostkit/splitmix64.h"
#include "planet_noise.h"

namespace nodehost {

namespace {

// Relief as a share of the radius: about 10 km on an Earth-sized planet. The
// noise mostly lies within -1 and 1 relief of the radius, the highest ground
// about 0.7 relief above it.
constexpr double kReliefShare = 1.0 / 650.0;
// Lowers the ground so that the sea at the radius covers about three fifths of
// the planet.
constexpr double kSeaBias = 0.12;
using namespace planet_noise;

// A uniform offset in [-500, 500): far enough apart that seeds share no terrain.
double OffsetFrom(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0) * 1000.0 - 500.0;
}

// Gradient noise (Perlin's improved noise) in double precision, with its exact
// gradient. Each lattice point takes one of Perlin's sixteen gradients from a
// hash of its cell, so that no table limits the lattice: the finest octaves
// reach cells in the millions.
struct Gradient3 {
  double x, y, z;
};
constexpr Gradient3 kGradients[16] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                      {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
                                      {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

const Gradient3& GradientAt(std::uint64_t hx, std::uint64_t hy, std::uint64_t hz) {
  std::uint64_t h = hx ^ hy ^ hz;
  h ^= h >> 32;
  h *= kHashMix;
  h ^= h >> 32;
  return kGradients[h >> 60];
}

// The cell below a coordinate, exactly; false where the coordinate is not a
// finite number of a size that a cell index holds.
bool CellOf(double x, std::int64_t& cell) {
  if (!(std::fabs(x) < 0x1p62)) return false;
  cell = static_cast<std::int64_t>(x);
  if (static_cast<double>(cell) > x) --cell;
  return true;
}

struct NoiseValue {
  double value;
  glm::dvec3 gradient;  // left zero unless asked for
};

template <bool kGradient>
NoiseValue GradientNoise(double x, double y, double z) {
  std::int64_t ix = 0, iy = 0, iz = 0;
  if (!CellOf(x, ix) || !CellOf(y, iy) || !CellOf(z, iz)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, glm::dvec3(nan)};
  }
  const double tx = x - static_cast<double>(ix);
  const double ty = y - static_cast<double>(iy);
  const double tz = z - static_cast<double>(iz);
  const std::uint64_t x0 = static_cast<std::uint64_t>(ix) * kHashX, x1 = x0 + kHashX;
  const std::uint64_t y0 = static_cast<std::uint64_t>(iy) * kHashY, y1 = y0 + kHashY;
  const std::uint64_t z0 = static_cast<std::uint64_t>(iz) * kHashZ, z1 = z0 + kHashZ;
  const Gradient3& ga = GradientAt(x0, y0, z0);
  const Gradient3& gb = GradientAt(x1, y0, z0);
  const Gradient3& gc = GradientAt(x0, y1, z0);
  const Gradient3& gd = GradientAt(x1, y1, z0);
  const Gradient3& ge = GradientAt(x0, y0, z1);
  const Gradient3& gf = GradientAt(x1, y0, z1);
  const Gradient3& gg = GradientAt(x0, y1, z1);
  const Gradient3& gh = GradientAt(x1, y1, z1);
  const double sx = tx - 1.0, sy = ty - 1.0, sz = tz - 1.0;
  const double va = ga.x * tx + ga.y * ty + ga.z * tz;
  const double vb = gb.x * sx + gb.y * ty + gb.z * tz;
  const double vc = gc.x * tx + gc.y * sy + gc.z * tz;
  const double vd = gd.x * sx + gd.y * sy + gd.z * tz;
  const double ve = ge.x * tx + ge.y * ty + ge.z * sz;
  const double vf = gf.x * sx + gf.y * ty + gf.z * sz;
  const double vg = gg.x * tx + gg.y * sy + gg.z * sz;
  const double vh = gh.x * sx + gh.y * sy + gh.z * sz;
  // The quintic fade of each coordinate, and the trilinear blend of the eight
  // corner values written as a polynomial in the fades.
  const auto fade = [](double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); };
  const double u = fade(tx), v = fade(ty), w = fade(tz);
  const double k1 = vb - va, k2 = vc - va, k3 = ve - va;
  const double k4 = va - vb - vc + vd, k5 = va - vc - ve + vg, k6 = va - vb - ve + vf;
  const double k7 = -va + vb + vc - vd + ve - vf - vg + vh;
  NoiseValue result{va + u * k1 + v * k2 + w * k3 + u * v * k4 + v * w * k5 + w * u * k6 + u * v * w * k7,
                    glm::dvec3(0.0)};
  if constexpr (kGradient) {
    const auto slope = [](double t) { return 30.0 * t * t * (t * (t - 2.0) + 1.0); };
    const glm::dvec3 a(ga.x, ga.y, ga.z), b(gb.x, gb.y, gb.z), c(gc.x, gc.y, gc.z), d(gd.x, gd.y, gd.z),
        e(ge.x, ge.y, ge.z), f(gf.x, gf.y, gf.z), g(gg.x, gg.y, gg.z), h(gh.x, gh.y, gh.z);
    // The corner gradients blended as the values are, plus the fades' own slopes.
    result.gradient = a + u * (b - a) + v * (c - a) + w * (e - a) + u * v * (a - b - c + d) +
                      v * w * (a - c - e + g) + w * u * (a - b - e + f) + u * v * w * (-a + b + c - d + e - f - g + h);
    result.gradient.x += slope(tx) * (k1 + v * k4 + w * k6 + v * w * k7);
    result.gradient.y += slope(ty) * (k2 + w * k5 + u * k4 + w * u * k7);
    result.gradient.z += slope(tz) * (k3 + u * k6 + v * k5 + u * v * k7);
  }
  return result;
}

// One entry of a thread's noise and gradient cache: the key of a field computed.
struct CachedKey {
  std::uint64_t planet = 0;  // no planet has id 0
  std::uint64_t x = 0, y = 0, z = 0, area = 0;
  bool gradient = false;
};

std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

std::atomic<std::uint64_t> nextPlanetId{1};

thread_local std::uint64_t fieldsComputed = 0;

// A thread's row of prepared positions, the caller's, and, once one of them
// is asked, the fields of a stretch of them from there on, a component an
// array for the vector code: a stretch small enough to stay in the core's
// cache while the graph reads it, filled afresh when the queries pass its end.
constexpr std::size_t kStretch = 256;
struct PreparedRow {
  std::uint64_t planet = 0;  // none prepared
  std::uint64_t area = 0;
  const Vec3d* positions = nullptr;
  std::size_t count = 0;
  std::array<double, kStretch> x, y, z, noise, gradientX, gradientY, gradientZ;
  std::size_t from = 0, filled = 0;  // the stretch held: its first position and its length
  enum class Held { kNothing, kNoise, kGradient } held = Held::kNothing;
  std::size_t last = 0;        // the position answered last: the next query is there or just after it
  bool gradientAsked = false;  // on this row
  bool wantsGradient = false;  // the previous row asked for one
};
thread_local PreparedRow preparedRow;

}  // namespace

NoisePlanet::NoisePlanet(const PlanetSettings& settings)
    : NoisePlanet(settings, settings.radius * kReliefShare) {}

NoisePlanet::NoisePlanet(const PlanetSettings& settings, double relief)
    : id_(nextPlanetId++), radius_(settings.radius), seaLevel_(settings.seaLevel), relief_(relief) {
  std::uint64_t state = settings.seed;
  for (auto& offset : offsets_)
    for (double& component : offset) component = OffsetFrom(SplitMix64(state));
  double frequency = kBaseFrequency;
  for (std::size_t k = 0; k < kOctaves; ++k) {
    for (std::size_t c = 0; c < 3; ++c) octaveOffsets_[c][k] = offsets_[k][c];
    frequencies_[k] = frequency;
    frequency *= kLacunarity;
  }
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
  double amplitude = 1.0;
  for (int k = 0; k < kOctaves; ++k) {
    const auto at = static_cast<std::size_t>(k);
    const double fade = footprint > 0.0 ? first - k * perOctave : 1.0;
    // Written so that not-a-number (an infinite footprint) counts as faded out.
    const double weight = fade >= 1.0 ? 1.0 : (fade > 0.0 ? fade : 0.0);
    octaves.weight[at] = weight;
    if (weight > 0.0) octaves.count = k + 1;
    octaves.amplitudeWeight[at] = weight * amplitude;
    octaves.frequencyWeight[at] = octaves.amplitudeWeight[at] * frequencies_[at];
    amplitude *= kGain;
  }
  return octaves;
}

template <bool kGradient>
NoisePlanet::Field NoisePlanet::Noise(const Vec3d& p, const Octaves& octaves) const {
  Field field{0.0, {0.0, 0.0, 0.0}};
  if (octaves.count == 0) return field;
  // Positions on the unit sphere, warped by a low-frequency field.
  const glm::dvec3 unit = glm::dvec3(p.x, p.y, p.z) / radius_;
  const glm::dvec3 at = unit * kWarpFrequency;
  const auto& o = offsets_[kOctaves];
  const NoiseValue warpX = GradientNoise<kGradient>(at.x + o[0], at.y, at.z);
  const NoiseValue warpY = GradientNoise<kGradient>(at.x, at.y + o[1], at.z);
  const NoiseValue warpZ = GradientNoise<kGradient>(at.x, at.y, at.z + o[2]);
  const glm::dvec3 warped = unit + kWarpStrength * glm::dvec3(warpX.value, warpY.value, warpZ.value);
  double sum = 0.0;
  glm::dvec3 gradient(0.0);  // of the sum, by the warped position
  double amplitude = 1.0;
  double frequency = kBaseFrequency;
  for (int k = 0; k < octaves.count; ++k) {
    const auto& offset = offsets_[static_cast<std::size_t>(k)];
    const double weight = octaves.weight[static_cast<std::size_t>(k)] * amplitude;
    const NoiseValue n = GradientNoise<kGradient>(warped.x * frequency + offset[0], warped.y * frequency + offset[1],
                                                  warped.z * frequency + offset[2]);
    sum += weight * n.value;
    if constexpr (kGradient) gradient += (weight * frequency) * n.gradient;
    amplitude *= kGain;
    frequency *= kLacunarity;
  }
  field.noise = sum;
  if constexpr (kGradient) {
    // Through the warp (its Jacobian, transposed) and from the unit sphere back
    // to metres.
    const double warpScale = kWarpStrength * kWarpFrequency;
    const glm::dvec3 byUnit = gradient + warpScale * (gradient.x * warpX.gradient + gradient.y * warpY.gradient +
                                                      gradient.z * warpZ.gradient);
    const glm::dvec3 byMetre = byUnit / radius_;
    field.gradient = {byMetre.x, byMetre.y, byMetre.z};
  }
  return field;
}

const NoisePlanet::Field& NoisePlanet::FieldAt(const Vec3d& p, double area, bool gradient) const {
  // The last two fields computed on this thread, the more recent one first: a
  // pixel's nodes ask its own point several times, with a query one pixel
  // ahead (dP's neighbour) in between, which one entry alone would lose it to.
  thread_local std::array<CachedKey, 2> keys;
  thread_local std::array<Field, 2> fields;
  const CachedKey wanted{id_, Bits(p.x), Bits(p.y), Bits(p.z), Bits(area), gradient};
  const auto matches = [&](const CachedKey& key) {
    return key.planet == wanted.planet && key.x == wanted.x && key.y == wanted.y && key.z == wanted.z &&
           key.area == wanted.area;
  };
  if (matches(keys[0])) {
    if (keys[0].gradient || !gradient) return fields[0];
  } else if (matches(keys[1])) {
    // Brought to the front; computed again below only where the gradient lacks.
    std::swap(keys[0], keys[1]);
    std::swap(fields[0], fields[1]);
    if (keys[0].gradient || !gradient) return fields[0];
  } else {
    // The older entry makes room.
    keys[1] = keys[0];
    fields[1] = fields[0];
  }
  // A render asks at one area for many positions: the weights follow the area
  // alone, so they are worked out again only when it (or the planet) changes.
  thread_local std::uint64_t octavesPlanet = 0;
  thread_local std::uint64_t octavesArea = 0;
  thread_local Octaves octaves{};
  if (octavesPlanet != id_ || octavesArea != Bits(area)) {
    octaves = OctavesFor(area);
    octavesPlanet = id_;
    octavesArea = Bits(area);
  }
  if (FromRow(p, area, gradient, octaves, fields[0])) {
    keys[0] = wanted;
    return fields[0];
  }
  // The noise is the same arithmetic with or without the gradient, so a cached
  // answer is the one a fresh query gives.
  const VectorTarget* chosen = ChosenTarget();
  fields[0] = PointField(p, octaves, gradient, chosen != nullptr ? chosen->point : nullptr);
  ++fieldsComputed;
  keys[0] = wanted;
  return fields[0];
}

void NoisePlanet::PrepareRow(const Vec3d* positions, std::size_t count, double area) const {
  if (ChosenTarget() == nullptr) return;  // the per-point path is as fast
  PreparedRow& row = preparedRow;
  row.wantsGradient = row.gradientAsked;
  row.gradientAsked = false;
  row.planet = id_;
  row.area = Bits(area);
  row.held = PreparedRow::Held::kNothing;
  row.from = row.filled = 0;
  row.last = 0;
  row.positions = positions;
  row.count = count;
}

bool NoisePlanet::FromRow(const Vec3d& p, double area, bool gradient, const Octaves& octaves, Field& field) const {
  PreparedRow& row = preparedRow;
  if (row.planet != id_ || row.area != Bits(area)) return false;
  const auto holds = [&](std::size_t i) {
    return i < row.count && Bits(row.positions[i].x) == Bits(p.x) && Bits(row.positions[i].y) == Bits(p.y) &&
           Bits(row.positions[i].z) == Bits(p.z);
  };
  std::size_t i = row.last;
  if (!holds(i) && !holds(++i)) return false;
  row.last = i;
  // Once the row has asked for a gradient, its later stretches hold them too.
  const bool withGradient = gradient || row.wantsGradient || row.gradientAsked;
  row.gradientAsked = row.gradientAsked || gradient;
  const bool inStretch = row.held != PreparedRow::Held::kNothing && i - row.from < row.filled;
  if (!inStretch || (gradient && row.held != PreparedRow::Held::kGradient)) {
    row.from = i;
    row.filled = std::min(kStretch, row.count - i);
    for (std::size_t k = 0; k < row.filled; ++k) {
      row.x[k] = row.positions[i + k].x;
      row.y[k] = row.positions[i + k].y;
      row.z[k] = row.positions[i + k].z;
    }
    FillBatch(Batch{row.filled, row.x.data(), row.y.data(), row.z.data(), row.noise.data(),
                    withGradient ? row.gradientX.data() : nullptr, row.gradientY.data(), row.gradientZ.data()},
              octaves, ChosenTarget()->fill);
    row.held = withGradient ? PreparedRow::Held::kGradient : PreparedRow::Held::kNoise;
  }
  const std::size_t at = i - row.from;
  field.noise = row.noise[at];
  if (row.held == PreparedRow::Held::kGradient) {
    field.gradient = {row.gradientX[at], row.gradientY[at], row.gradientZ[at]};
  } else {
    field.gradient = {0.0, 0.0, 0.0};
  }
  return true;
}

NoisePlanet::Field NoisePlanet::PointField(const Vec3d& p, const Octaves& octaves, bool gradient,
                                           PointFunction point) const {
  if (point == nullptr || octaves.count == 0) return gradient ? Noise<true>(p, octaves) : Noise<false>(p, octaves);
  const double position[3] = {p.x, p.y, p.z};
  double out[4] = {0.0, 0.0, 0.0, 0.0};
  point(FractalOf(octaves), position, gradient, out);
  return {out[0], {out[1], out[2], out[3]}};
}

planet_noise::Fractal NoisePlanet::FractalOf(const Octaves& octaves) const {
  return {radius_,
          &offsets_,
          octaves.count,
          octaveOffsets_[0].data(),
          octaveOffsets_[1].data(),
          octaveOffsets_[2].data(),
          frequencies_.data(),
          octaves.amplitudeWeight.data(),
          octaves.frequencyWeight.data()};
}

void NoisePlanet::FillBatch(const Batch& batch, const Octaves& octaves, FillFunction fill) const {
  if (octaves.count == 0) {
    // No octave: the scalar code's zero noise and gradient.
    std::fill_n(batch.noise, batch.count, 0.0);
    if (batch.gradientX != nullptr)
      for (double* component : {batch.gradientX, batch.gradientY, batch.gradientZ}) std::fill_n(component, batch.count, 0.0);
    return;
  }
  fill(FractalOf(octaves), batch);
}

std::vector<NoisePlanet::NoiseTarget> NoisePlanet::NoiseTargets() {
  std::vector<NoiseTarget> targets;
  for (const VectorTarget& target : VectorTargets()) targets.push_back({target.id, target.name});
  return targets;
}

std::string NoisePlanet::NoiseTargetInUse() {
  const VectorTarget* chosen = ChosenTarget();
  return chosen != nullptr ? chosen->name : std::string();
}

void NoisePlanet::FractalAt(const Vec3d* positions, std::size_t count, double area, std::int64_t target,
                            FractalPath path, double* noise, double* gradientX, double* gradientY,
                            double* gradientZ) const {
  const Octaves octaves = OctavesFor(area);
  const bool gradient = gradientX != nullptr;
  const auto& targets = VectorTargets();
  const auto chosen = std::find_if(targets.begin(), targets.end(), [&](const VectorTarget& t) { return t.id == target; });
  if (target != kScalarTarget && chosen == targets.end())
    throw std::out_of_range("no such vector target in this build or processor");
  if (target == kScalarTarget || path == FractalPath::kPoint) {
    PointFunction point = target == kScalarTarget ? nullptr : chosen->point;
    for (std::size_t i = 0; i < count; ++i) {
      const Field field = PointField(positions[i], octaves, gradient, point);
      noise[i] = field.noise;
      if (!gradient) continue;
      gradientX[i] = field.gradient[0];
      gradientY[i] = field.gradient[1];
      gradientZ[i] = field.gradient[2];
    }
    return;
  }
  std::vector<double> x(count), y(count), z(count);
  for (std::size_t i = 0; i < count; ++i) {
    x[i] = positions[i].x;
    y[i] = positions[i].y;
    z[i] = positions[i].z;
  }
  FillBatch(Batch{count, x.data(), y.data(), z.data(), noise, gradientX, gradientY, gradientZ}, octaves, chosen->fill);
}

std::uint64_t NoisePlanet::FieldsComputed() { return fieldsComputed; }

double NoisePlanet::Height(const Vec3d& p, double area) const {
  return radius_ + relief_ * (FieldAt(p, area, false).noise - kSeaBias);
}

double NoisePlanet::Slope(const Vec3d& p, double area) const {
  // With no octave left the gradient is zero and the slope 1.
  if (relief_ == 0.0) return 1.0;
  const auto& g = FieldAt(p, area, true).gradient;
  // The height's gradient, less its part along the vertical: the slope of the
  // ground in the tangent plane.
  const glm::dvec3 rise = relief_ * glm::dvec3(g[0], g[1], g[2]);
  const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  glm::dvec3 n(0.0, 0.0, 1.0);
  if (length > 0.0) n = glm::dvec3(p.x, p.y, p.z) / length;
  const glm::dvec3 tangent = rise - glm::dot(rise, n) * n;
  return 1.0 / std::sqrt(1.0 + glm::dot(tangent, tangent));
}

double PlanetField::SampleAt(Vec3d position) {
  return planet_.Height(position, area_) - (planet_.Radius() + planet_.SeaLevel());
}

}  // namespace nodehost
