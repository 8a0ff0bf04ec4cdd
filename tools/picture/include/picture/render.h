// Evaluating a graph over an equirectangular map of the planet: one point per
// pixel, at the pixel's longitude and latitude on the sphere of the planet's
// radius, spread over a pool of threads by rows.
#pragma once

#include <functional>
#include <vector>

#include "hostkit/planet.h"
#include "picture/image.h"
#include "vorn/function.h"

namespace nodehost {

struct MapOptions {
  int width = 2048;
  int height = 1024;
  int threads = 1;
  // Called on the calling thread now and then with the share of rows done.
  std::function<void(double)> progress;
};

// The context of pixel (x, y): its point on the sphere, and the area of a pixel
// at the equator as the smallest smoothing area, so that the terrain carries as
// much detail as the map resolves.
FunContext MapContext(int x, int y, int width, int height, double radius);

// Runs work(row) for every row on `threads` threads; rethrows the first exception.
void ParallelRows(int rows, int threads, const std::function<void(int)>& work,
                  const std::function<void(double)>& progress);

// The graph's Color output at every pixel.
Image RenderColors(Function& root, double radius, const MapOptions& options);
// The graph's double output at every pixel, row by row.
std::vector<double> RenderScalars(Function& root, double radius, const MapOptions& options);

}  // namespace nodehost
