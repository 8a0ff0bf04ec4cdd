// How a node that computes one value delivers the other output types. A node
// calls its own native Eval through the node interface and hands the result to
// the overload for the output it was asked for; these functions only convert.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "vornutil/converter.h"
#include "vornutil/value_types.h"

namespace nodes {

// Toward zero inside the int range; 0 for not-a-number; the int's ends beyond it.
inline int TruncateToInt(double d) {
  // Every double strictly between the two bounds, both exact, truncates to an
  // int: one test on the common path, which not-a-number fails.
  if (d > -2147483649.0 && d < 2147483648.0) [[likely]] return static_cast<int>(d);
  if (std::isnan(d)) return 0;
  return d < 0.0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

// From a double d: d in every component, except the Quaternion (0, 0, 0, d) and
// the alpha of a ColorA, which is 1.
inline void FromDouble(double d, std::string* out) { Converter::convert(d, *out); }
inline void FromDouble(double d, ColorA* out) { *out = {d, d, d, 1.0}; }
inline void FromDouble(double d, Color* out) { *out = {d, d, d}; }
inline void FromDouble(double d, Quaternion* out) { *out = {0.0, 0.0, 0.0, d}; }
inline void FromDouble(double d, Vec4d* out) { *out = {d, d, d, d}; }
inline void FromDouble(double d, Vec3d* out) { *out = {d, d, d}; }
inline void FromDouble(double d, Vec2d* out) { *out = {d, d}; }
inline void FromDouble(double d, int* out) { *out = TruncateToInt(d); }

// From a colour c = (r, g, b). The two thirds are decimal constants, not 1/3,
// and differ between the double and the int output; saved planets rest on both.
inline void FromColor(const Color& c, ColorA* out) { *out = {c.r, c.g, c.b, 1.0}; }
inline void FromColor(const Color& c, Quaternion* out) { *out = {c.r, c.g, c.b, 0.0}; }
inline void FromColor(const Color& c, Vec4d* out) { *out = {c.r, c.g, c.b, 0.0}; }
inline void FromColor(const Color& c, Vec3d* out) { *out = {c.r, c.g, c.b}; }
inline void FromColor(const Color& c, Vec2d* out) { *out = {c.r, c.g}; }
inline void FromColor(const Color& c, double* out) { *out = (c.r + c.g + c.b) * 0.3333333333333; }
inline void FromColorA(const ColorA& c, std::string* out) { Converter::convert(c, *out); }
inline void FromColorA(const ColorA& c, int* out) {
  *out = TruncateToInt((c.r + c.g + c.b) * 0.33333333333333 * 255.0 * c.a);
}

// From a vector v = (x, y, z). The Quaternion's fourth component is left as the
// caller passed it.
inline void FromVec3d(const Vec3d& v, std::string* out) { Converter::convert(v, *out); }
inline void FromVec3d(const Vec3d& v, ColorA* out) { *out = {v.x, v.y, v.z, 1.0}; }
inline void FromVec3d(const Vec3d& v, Color* out) { *out = {v.x, v.y, v.z}; }
inline void FromVec3d(const Vec3d& v, Quaternion* out) {
  out->x = v.x;
  out->y = v.y;
  out->z = v.z;
}
inline void FromVec3d(const Vec3d& v, Vec4d* out) { *out = {v.x, v.y, v.z, 0.0}; }
inline void FromVec3d(const Vec3d& v, Vec2d* out) { *out = {v.x, v.y}; }
inline void FromVec3d(const Vec3d& v, double* out) { *out = v.x; }
inline void FromVec3d(const Vec3d& v, int* out) { *out = TruncateToInt(v.x); }

// The output from which output T of a node computing Native is derived: the
// native one, but for a colour node's text and int, which take its ColorA output.
template <class Native, class T>
using DerivedSource = std::conditional_t<
    std::is_same_v<Native, Color> && (std::is_same_v<T, std::string> || std::is_same_v<T, int>), ColorA, Native>;

// Output T from the value of its DerivedSource.
template <class T>
void Derive(double d, T* out) {
  FromDouble(d, out);
}
template <class T>
void Derive(const Color& c, T* out) {
  FromColor(c, out);
}
template <class T>
void Derive(const ColorA& c, T* out) {
  FromColorA(c, out);
}
template <class T>
void Derive(const Vec3d& v, T* out) {
  FromVec3d(v, out);
}

}  // namespace nodes
