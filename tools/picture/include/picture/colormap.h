// Colormaps: how a value map shows in false colour, and the legend strip that
// gives its range.
//   viridis   perceptual and sequential, dark violet to yellow, lightness rising
//             all the way (a polynomial fit of matplotlib's viridis)
//   coolwarm  diverging, blue through a light grey to red, lightness highest in
//             the middle and alike at both ends
//   terrain   deep blue sea, green lowlands, sand, brown hills and white peaks
#pragma once

#include <string>
#include <string_view>

#include "picture/image.h"
#include "vornutil/value_types.h"

namespace nodehost {

struct GreyRange;

struct Colormap {
  const char* name;
  // The colour at t from 0 (low end) to 1 (high end).
  Color (*at)(double t);
};

// The colormap of that name, or null.
const Colormap* FindColormap(std::string_view name);
// "viridis, coolwarm, terrain", for messages and help.
std::string ColormapNames();

// The colour a value shows in: its place in the range as GreyLevel gives it
// (clamped at the ends), not-a-number black.
Rgb MapColor(const Colormap& map, double value, const GreyRange& range);

// A strip `width` wide to go below a map: the colours from low to high and,
// where the strip is wide enough, the range's two ends as numbers.
Image Legend(const Colormap& map, const GreyRange& range, int width);

}  // namespace nodehost
