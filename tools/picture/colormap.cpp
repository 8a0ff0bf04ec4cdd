/*
 * Turns a value into a false colour and draws the strip that explains the colours. MapColor takes
 * the value's place in the range from GreyLevel, scales it to 0 to 1, calls the map's function and
 * passes the result to ToRgb, which holds the channels in bounds. Legend calls the same function
 * for each column of its bar. The maps sit in one constant table, which both the lookup by name
 * and the list of names walk, so an entry added there reaches both.
 */
#include "picture/colormap.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "hostkit/numbers.h"
#include "picture/render.h"

namespace nodehost {

namespace {

// Seven-term polynomial fit of viridis, each channel a polynomial in t.
Color Viridis(double t) {
  constexpr std::array<std::array<double, 3>, 7> c{{
      {0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
      {0.1050930431085774, 1.404613529898575, 1.384590162594685},
      {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
      {-4.634230498983486, -5.799100973351585, -19.33244095627987},
      {6.228269936347081, 14.17993336680509, 56.69055260068105},
      {4.776384997670288, -13.74514537774601, -65.35303263337234},
      {-5.435455855934631, 4.645852612178535, 26.3124352495832},
  }};
  // Horner's scheme: starts from the coefficients of t to the sixth and folds in one lower row per
  // pass, so t = 0 gives just c[0].
  std::array<double, 3> v = c[6];
  for (int i = 5; i >= 0; --i)
    for (int k = 0; k < 3; ++k) v[k] = c[i][k] + t * v[k];
  return {v[0], v[1], v[2]};
}

struct Stop {
  double t;
  Color color;
};

template <std::size_t N>
Color Between(const std::array<Stop, N>& stops, double t) {
  // Starts at 1 and ends at N - 1 at most, so that a pair of stops exists for any t. Terrain at
  // 0.2 passes the stop at 0.15, halts at 0.25 and gets f = 0.5: (0, 0.7, 0.7).
  std::size_t i = 1;
  while (i + 1 < N && t > stops[i].t) ++i;
  const Stop& a = stops[i - 1];
  const Stop& b = stops[i];
  // The clamp holds t outside the stops at the end colours. Neighbouring stops need different t,
  // or this divides by zero.
  const double f = std::clamp((t - a.t) / (b.t - a.t), 0.0, 1.0);
  return {a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
          a.color.b + (b.color.b - a.color.b) * f};
}

// Blue (59, 76, 192) through light grey (221, 221, 221) to red (180, 4, 38),
// with two stops on each side so that the lightness runs evenly.
Color CoolWarm(double t) {
  constexpr std::array<Stop, 5> stops{{
      {0.0, {0.230, 0.299, 0.754}},
      {0.25, {0.552, 0.690, 0.996}},
      {0.5, {0.865, 0.865, 0.865}},
      {0.75, {0.958, 0.603, 0.482}},
      {1.0, {0.706, 0.016, 0.150}},
  }};
  return Between(stops, t);
}

Color Terrain(double t) {
  constexpr std::array<Stop, 6> stops{{
      {0.0, {0.2, 0.2, 0.6}},
      {0.15, {0.0, 0.6, 1.0}},
      {0.25, {0.0, 0.8, 0.4}},
      {0.5, {1.0, 1.0, 0.6}},
      {0.75, {0.5, 0.36, 0.33}},
      {1.0, {1.0, 1.0, 1.0}},
  }};
  return Between(stops, t);
}

constexpr std::array<Colormap, 3> kColormaps{{{"viridis", Viridis}, {"coolwarm", CoolWarm}, {"terrain", Terrain}}};

constexpr Rgb kPaper{250, 250, 247};
constexpr Rgb kInk{30, 30, 34};

}  // namespace

const Colormap* FindColormap(std::string_view name) {
  for (const Colormap& map : kColormaps)
    if (name == map.name) return &map;
  return nullptr;
}

std::string ColormapNames() {
  std::string names;
  for (const Colormap& map : kColormaps) {
    if (!names.empty()) names += ", ";
    names += map.name;
  }
  return names;
}

Rgb MapColor(const Colormap& map, double value, const GreyRange& range) {
  if (std::isnan(value)) return {};
  // The 16-bit grey level's place, so that a colour map and a grey map of the
  // same range agree on where each value lies.
  constexpr unsigned kTop = 65535;
  return ToRgb(map.at(GreyLevel(value, range, kTop) / static_cast<double>(kTop)));
}

Image Legend(const Colormap& map, const GreyRange& range, int width) {
  constexpr int kMargin = 6, kBar = 14, kScale = 1;
  const int text = TextHeight(kScale);
  Image strip(width, kMargin + kBar + 4 + text + kMargin);
  FillRect(strip, 0, 0, strip.width, strip.height, kPaper);
  // At least 1, since the loop divides by it. A width of 100 gives a bar of 88 from column 6; a
  // width of 12 gives one column at 0.
  const int barWidth = std::max(width - 2 * kMargin, 1);
  const int left = width > 2 * kMargin ? kMargin : 0;
  for (int x = 0; x < barWidth && left + x < width; ++x)
    FillRect(strip, left + x, kMargin, 1, kBar, ToRgb(map.at((x + 0.5) / barWidth)));
  const std::string low = NumberText(range.low), high = NumberText(range.high);
  const int y = kMargin + kBar + 4;
  // Both numbers or neither: they need the margins and 8 pixels between them.
  if (TextWidth(low, kScale) + TextWidth(high, kScale) + 2 * kMargin + 8 <= width) {
    DrawText(strip, left, y, low, kScale, kInk);
    DrawText(strip, left + barWidth - TextWidth(high, kScale), y, high, kScale, kInk);
  }
  return strip;
}

}  // namespace nodehost
