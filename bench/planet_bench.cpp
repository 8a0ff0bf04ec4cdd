// The built-in planet's noise per octave-point: the fractal at 4096 points on
// the sphere with every octave (area 0: 24 octaves and the warp's 3 noise
// evaluations a point), by the scalar code and by each vector target that this
// build has and the processor runs, in batches of points and a point at a time,
// with and without the gradient. The counter per_octave_point is the time of
// one noise evaluation at one point; the vector targets' results are the scalar
// code's, bit for bit (tests/planet_noise_test.cpp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hostkit/planet.h"

namespace {

using nodehost::NoisePlanet;

constexpr double kRadius = 6371000.0;
constexpr std::size_t kPoints = 4096;
// Noise evaluations a point at area 0: every octave and the warp's three axes.
constexpr double kEvaluations = NoisePlanet::kOctaves + 3;

std::vector<Vec3d> Points() {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> longitude(-3.14159, 3.14159), sine(-1.0, 1.0);
  std::vector<Vec3d> points(kPoints);
  for (Vec3d& p : points) {
    const double z = sine(random), l = longitude(random), r = std::sqrt(1.0 - z * z);
    p = {kRadius * r * std::cos(l), kRadius * r * std::sin(l), kRadius * z};
  }
  return points;
}

void Noise(benchmark::State& state, std::int64_t target, NoisePlanet::FractalPath path, bool gradient) {
  const NoisePlanet planet({1, kRadius, 0.0});
  const std::vector<Vec3d> points = Points();
  std::vector<double> noise(kPoints), x(kPoints), y(kPoints), z(kPoints);
  for (auto _ : state) {
    planet.FractalAt(points.data(), points.size(), 0.0, target, path, noise.data(), gradient ? x.data() : nullptr,
                     y.data(), z.data());
    benchmark::DoNotOptimize(noise.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_octave_point"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPoints * kEvaluations,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
  using Path = NoisePlanet::FractalPath;
  for (const bool gradient : {false, true}) {
    const std::string kind = gradient ? "/gradient" : "/value";
    benchmark::RegisterBenchmark(("Noise/scalar" + kind).c_str(), Noise, NoisePlanet::kScalarTarget, Path::kPoint,
                                 gradient);
    for (const auto& target : NoisePlanet::NoiseTargets()) {
      benchmark::RegisterBenchmark(("Noise/" + target.name + kind + "/batch").c_str(), Noise, target.id, Path::kBatch,
                                   gradient);
      benchmark::RegisterBenchmark(("Noise/" + target.name + kind + "/point").c_str(), Noise, target.id, Path::kPoint,
                                   gradient);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
