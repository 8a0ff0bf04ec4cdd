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
#include "picture/map_geometry.h"
#include "vorn/function.h"

namespace nodehost {

struct MapOptions {
  int width = 2048;
  int height = 1024;
  int threads = 1;
  // Called on the calling thread a few times a second with the rows done.
  std::function<void(int)> progress;
  // The part of the planet the map shows (map_geometry.h).
  Region region;

  MapGeometry Geometry() const { return {width, height, region}; }
};

// The context of pixel (x, y) of a map of the whole planet (map_geometry.h).
FunContext MapContext(int x, int y, int width, int height, double radius);

// Evaluates the map a row at a time: the one loop over a row's pixels that the
// images in memory, the range pass, the PNG and the gallery share. T is the
// output asked of the node: double, Color, Vec3d ...
// The first step of every row: the positions of the row's pixels, left on the
// calling thread until its next row, and handed with the row's area to the
// installed planet, where it is the built-in one, which then computes their
// fields in batches when the graph first asks for one of them.
struct RowPoints {
  const Vec3d* positions;
  double area;
};
RowPoints PrepareRow(const MapGeometry& map, int y, double radius);
// The context of a pixel of the row, as MapGeometry::Context gives it.
FunContext ContextOf(const RowPoints& row, int x);

class RowEvaluator {
 public:
  RowEvaluator(Function& root, const MapGeometry& map, double radius) : root_(root), map_(map), radius_(radius) {}

  template <class T>
  void Row(int y, T* values) const {
    const RowPoints points = PrepareRow(map_, y, radius_);
    for (int x = 0; x < map_.width; ++x) {
      FunContext context = ContextOf(points, x);
      values[x] = T{};
      root_.Eval(&values[x], &context);
    }
  }

  const MapGeometry& Map() const { return map_; }

 private:
  Function& root_;
  MapGeometry map_;
  double radius_;
};

// Runs work(row) for every row on `threads` threads; rethrows the first exception.
void ParallelRows(int rows, int threads, const std::function<void(int)>& work,
                  const std::function<void(int)>& progress);

// The map's values of type T, row by row, the rows in parallel.
template <class T>
std::vector<T> RenderValues(Function& root, double radius, const MapOptions& options) {
  const RowEvaluator rows(root, options.Geometry(), radius);
  std::vector<T> values(static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height));
  ParallelRows(
      options.height, options.threads,
      [&](int y) { rows.Row(y, values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(options.width)); },
      options.progress);
  return values;
}

// Runs produce(row, bytes) for every row on `threads` threads, each row into a
// buffer of `rowBytes`, and hands the finished rows in order, top to bottom, to
// consume(row, bytes) on the calling thread. At most a band of a few rows per
// thread is held at once: a thread waits while the row it would take is more
// than a band ahead of the last one consumed. Rethrows the first exception of
// either side, after stopping the rest.
void StreamRows(int rows, std::size_t rowBytes, int threads, const std::function<void(int, std::uint8_t*)>& produce,
                const std::function<void(int, const std::uint8_t*)>& consume, const std::function<void(int)>& progress);

// StreamRows in bands of `bandRows` rows (the last may hold fewer): once every
// row of a band is produced, the thread that made its last one runs
// finish(slot, firstRow, count, bytes) on it, and the calling thread then runs
// consume with the same arguments, band by band in order. `slot` tells apart
// the bands held at once, from 0 to StreamSlots(...) - 1, so that the two
// steps can keep what they share per slot.
using BandVisit = std::function<void(int slot, int firstRow, int count, const std::uint8_t* bytes)>;
int StreamSlots(int rows, int bandRows, std::size_t rowBytes, int threads);
void StreamBands(int rows, int bandRows, std::size_t rowBytes, int threads,
                 const std::function<void(int, std::uint8_t*)>& produce, const BandVisit& finish,
                 const BandVisit& consume, const std::function<void(int)>& progress);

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

struct Colormap;
class MapStats;

// How the map's rows become the PNG's pixels, chosen once for the whole map:
// the Color output as RGB (Rgb8 without a colormap), or the double output as
// grey levels over `range` (Grey8, Grey16) or in the colours of `colormap` over
// it (Rgb8).
struct PngPixels {
  PixelFormat format = PixelFormat::Rgb8;
  GreyRange range;
  const Colormap* colormap = nullptr;
};

// Streams the map's rows into `png`, which the caller finishes (after rows of
// its own, such as a legend). The double values of every row go to `stats`
// where given.
void RenderPng(Function& root, double radius, const MapOptions& options, const PngPixels& pixels, PngStream& png,
               MapStats* stats = nullptr);

}  // namespace nodehost
