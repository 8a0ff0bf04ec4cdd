// A model of the Color Blends evaluation, written from the rules of the blend
// types and of the mix alone, to check the node against on inputs that no table of
// cases lists. It shares no code with the node: it looks blend types up by name and
// computes each channel in a loop of its own. Only the host's HSV conversions are
// common to both, as they are to every user of the host.
#pragma once

#include <cmath>
#include <numbers>
#include <string_view>

#include "vornutil/value_types.h"

namespace color_blends_model {

// The choice list, in index order.
inline constexpr std::string_view kNames[] = {
    "Normal",     "Screen",      "OverLay",    "Soft Light",    "Hard Light", "Color Dodge", "Color Burn",
    "Soft Dodge", "Soft Burn",   "Darken",     "Lighten",       "Reflect",    "Freeze",      "Interpolation",
    "Red",        "Green",       "Blue",       "Hue",           "Saturation", "Color",       "Luminosity",
};
inline constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);

// The rule of a separable blend type for one channel, base a and blend b.
inline double Channel(std::string_view name, double a, double b) {
  if (name == "Normal") return b;
  if (name == "Screen") return 1.0 - (1.0 - a) * (1.0 - b);
  if (name == "OverLay") {
    if (a < 0.5) return 2.0 * a * b;
    return 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
  }
  if (name == "Soft Light") return a * a + 2.0 * a * b - 2.0 * a * a * b;
  if (name == "Hard Light") {
    if (b < 0.5) return 2.0 * a * b;
    return 1.0 - 2.0 * (1.0 - a) * (1.0 - b);
  }
  if (name == "Color Dodge") {
    if (b == 1.0) return 1.0;
    return a / (1.0 - b);
  }
  if (name == "Color Burn") {
    if (b == 0.0) return 0.0;
    return 1.0 - (1.0 - a) / b;
  }
  if (name == "Soft Dodge") {
    if (a + b < 1.0) {
      if (b == 1.0) return 1.0;
      return 0.5 * a / (1.0 - b);
    }
    if (a == 0.0) return 0.0;
    return 1.0 - 0.5 * (1.0 - b) / a;
  }
  if (name == "Soft Burn") {
    if (a + b < 1.0) {
      if (a == 1.0) return 1.0;
      return 0.5 * b / (1.0 - a);
    }
    if (b == 0.0) return 0.0;
    return 1.0 - 0.5 * (1.0 - a) / b;
  }
  if (name == "Darken") {
    if (a >= b) return b;
    return a;
  }
  if (name == "Lighten") {
    if (a <= b) return b;
    return a;
  }
  if (name == "Reflect") {
    if (b == 1.0) return 1.0;
    return a * a / (1.0 - b);
  }
  if (name == "Freeze") {
    if (b == 0.0) return 0.0;
    return 1.0 - (1.0 - a) * (1.0 - a) / b;
  }
  // Interpolation
  const double pi = std::numbers::pi;
  return 0.5 - 0.25 * std::cos(pi * a) - 0.25 * std::cos(pi * b);
}

inline double& At(Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }
inline double At(const Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// The blend result R of the type with index t.
inline Color Blend(int t, const Color& a, const Color& b) {
  if (t < 0 || t >= kCount) return a;
  const std::string_view name = kNames[t];
  Color r = a;
  if (name == "Red" || name == "Green" || name == "Blue") {
    const int k = name == "Red" ? 0 : name == "Green" ? 1 : 2;
    At(r, k) = At(b, k);
    return r;
  }
  if (name == "Hue" || name == "Saturation" || name == "Color" || name == "Luminosity") {
    Color hsvA = a;
    hsvA.RGBtoHSV();
    Color hsvB = b;
    hsvB.RGBtoHSV();
    // hue, saturation, value: true where the blend colour gives it
    bool fromB[3] = {false, false, false};
    if (name == "Hue") fromB[0] = true;
    if (name == "Saturation") fromB[1] = true;
    if (name == "Color") fromB[0] = fromB[1] = true;
    if (name == "Luminosity") fromB[0] = fromB[2] = true;
    for (int k = 0; k < 3; ++k) At(r, k) = fromB[k] ? At(hsvB, k) : At(hsvA, k);
    r.HSVtoRGB();
    return r;
  }
  for (int k = 0; k < 3; ++k) At(r, k) = Channel(name, At(a, k), At(b, k));
  return r;
}

struct Result {
  Color blend;   // R
  Color mixed;   // M, before negative channels are removed
  Color output;  // the Color output
};

inline Result Evaluate(int t, const Color& a, const Color& b, double o) {
  Result res;
  res.blend = Blend(t, a, b);
  // M = a + (R - a) o, except that o = 0 gives a even where R is infinite.
  for (int k = 0; k < 3; ++k) At(res.mixed, k) = o == 0.0 ? At(a, k) : At(a, k) + (At(res.blend, k) - At(a, k)) * o;
  Color c = res.mixed;
  for (int k = 0; k < 3; ++k)
    if (At(c, k) < 0.0) At(c, k) = 0.0;
  c.RGBtoHSV();
  for (int k = 0; k < 3; ++k) {
    if (At(c, k) < 0.0) At(c, k) = 0.0;
    if (At(c, k) > 1.0) At(c, k) = 1.0;
  }
  c.HSVtoRGB();
  res.output = c;
  return res;
}

}  // namespace color_blends_model
