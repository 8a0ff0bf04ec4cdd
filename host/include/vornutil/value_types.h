// The value types that nodes exchange with the framework. Every component is a
// double, stored in the order declared; nodes address components by position.
//
// Only the operations that VornUtil defines are exported; the types themselves
// carry no import decoration, so that their inline members (the constructors
// among them) are compiled where they are used and never imported.
#pragma once

#include "vornutil/export.h"

struct Vec2d {
  double x = 0.0;
  double y = 0.0;
};

struct Vec3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct Vec4d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;
};

struct Quaternion {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;
};

// A colour, nominally in [0, 1] per channel. After RGBtoHSV the three channels hold
// hue (a fraction of a full turn, in [0, 1)), saturation and value, in that order.
struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;

  // Hexcone model: value = max, saturation = (max - min) / max, hue from the sector
  // of the largest channel. Where max is 0 the saturation is 0 for black and
  // -(max - min) for a colour with a negative channel, which HSVtoRGB reads as such
  // at value 0. HSVtoRGB is the inverse, up to rounding, for every finite colour.
  VORNUTIL_API void RGBtoHSV();
  VORNUTIL_API void HSVtoRGB();
};

struct ColorA {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 1.0;
};

// A 3 x 3 rotation matrix, row major.
class Matrix {
 public:
  // Makes this the right-handed rotation by `angle` radians about `axis`: a positive
  // angle turns counter-clockwise seen from the tip of the axis. Only the axis's
  // direction counts. A zero or non-finite axis has no direction and gives the
  // identity. Every element is written, so the matrix needs no prior set-up.
  VORNUTIL_API void SetAxisAngle(double angle, const Vec3d& axis);

  VORNUTIL_API Vec3d operator*(const Vec3d& v) const;

  double m[3][3];
};
