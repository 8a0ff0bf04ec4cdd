// Evaluating a graph over an equirectangular map of the planet: one point per
// pixel, at the pixel's longitude and latitude on the sphere of the planet's
// radius, spread over a pool of threads by rows. A map is either held whole, or
// streamed: evaluated in a band of rows at a time and written as a PNG row by
// row, so that its size is bounded by the disk rather than by memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hostkit/planet.h"
#include "picture/image.h"
#include "vorn/function.h"

namespace nodehost {

struct MapOptions {
  int width = 2048;
  int height = 1024;
  int threads = 1;
  // Called on the calling thread a few times a second with the rows done.
  std::function<void(int)> progress;
};

// The context of pixel (x, y): its point on the sphere, and the area of a pixel
// at the equator as the smallest smoothing area, so that the terrain carries as
// much detail as the map resolves.
FunContext MapContext(int x, int y, int width, int height, double radius);

// Runs work(row) for every row on `threads` threads; rethrows the first exception.
void ParallelRows(int rows, int threads, const std::function<void(int)>& work,
                  const std::function<void(int)>& progress);

// Runs visit(x, y, context) for every pixel of the map, rows in parallel.
template <class Visit>
void ForEachPixel(double radius, const MapOptions& options, const Visit& visit) {
  ParallelRows(
      options.height, options.threads,
      [&](int y) {
        for (int x = 0; x < options.width; ++x) {
          FunContext context = MapContext(x, y, options.width, options.height, radius);
          visit(x, y, context);
        }
      },
      options.progress);
}

// Runs produce(row, bytes) for every row on `threads` threads, each row into a
// buffer of `rowBytes`, and hands the finished rows in order, top to bottom, to
// consume(row, bytes) on the calling thread. At most a band of a few rows per
// thread is held at once: a thread waits while the row it would take is more
// than a band ahead of the last one consumed. Rethrows the first exception of
// either side, after stopping the rest.
void StreamRows(int rows, std::size_t rowBytes, int threads, const std::function<void(int, std::uint8_t*)>& produce,
                const std::function<void(int, const std::uint8_t*)>& consume, const std::function<void(int)>& progress);

// The graph's Color output at every pixel.
Image RenderColors(Function& root, double radius, const MapOptions& options);
// The graph's double output at every pixel, row by row.
std::vector<double> RenderScalars(Function& root, double radius, const MapOptions& options);

// How a double becomes a grey level from 0 to `top`: `low` is level 0 and
// `high` level `top`, values between round to the nearest level, values outside
// clamp to the ends (infinities too), and not-a-number is level 0. A range of
// one value (low == high) gives level 0 to that value.
struct GreyRange {
  double low = 0.0;
  double high = 1.0;
};
unsigned GreyLevel(double value, GreyRange range, unsigned top);

// The lowest and highest finite value of the graph's double output over the map,
// evaluated once; none where no value is finite.
std::optional<GreyRange> FindRange(Function& root, double radius, const MapOptions& options);

// Streams the map into `png`: the Color output as RGB for PixelFormat::Rgb8, the
// double output as grey levels over `range` for the greyscale formats.
void RenderPng(Function& root, double radius, const MapOptions& options, PixelFormat format, GreyRange range,
               PngStream& png);

}  // namespace nodehost
