// The value types that nodes exchange with the framework. Every component is a
// double, stored in the order declared; nodes address components by position.
// The defaults are the host's: all 0, and alpha 1.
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

// A colour, nominally in [0, 1] per channel.
struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;

  // Convert the colour in place. After RGBtoHSV the first component holds hue,
  // the second saturation and the third value, and HSVtoRGB is its inverse. For a
  // colour whose channels lie in [0, 1], hue, saturation and value each lie in
  // [0, 1], hue as a fraction of a full turn.
  VORNUTIL_API void RGBtoHSV();
  VORNUTIL_API void HSVtoRGB();
};

struct ColorA {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 1.0;
};

// A rotation matrix. Its elements are the library's own: a node sets it up with
// SetAxisAngle and applies it with operator*.
class Matrix {
 public:
  // Sets every element (the matrix needs no prior set-up) to a rotation by
  // `angle` radians about `axis`; the axis need not have unit length, only its
  // direction counts.
  VORNUTIL_API void SetAxisAngle(double angle, const Vec3d& axis);

  // The rotated vector.
  VORNUTIL_API Vec3d operator*(const Vec3d& v) const;

 private:
  // The stand-in's storage, which fixes the size a node reserves for a Matrix.
  double m[3][3];
};
