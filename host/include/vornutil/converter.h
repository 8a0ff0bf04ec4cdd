// Text forms of values, and the extreme values of each parameter type.
#pragma once

#include <string>

#include "vornutil/export.h"
#include "vornutil/value_types.h"

// Writes a text form of a value into `out`. The form is the library's.
class VORNUTIL_API Converter {
 public:
  static void convert(double value, std::string& out);
  static void convert(Vec3d value, std::string& out);
  static void convert(const ColorA& value, std::string& out);
};

// Fills two values of one type with that type's smallest and largest values,
// minimum first. Which values those are is the library's.
class VORNUTIL_API ExtremeHelper {
 public:
  static void GetExtremes(double& lowest, double& highest);
  static void GetExtremes(Vec3d& lowest, Vec3d& highest);
  static void GetExtremes(ColorA& lowest, ColorA& highest);
  static void GetExtremes(std::string& lowest, std::string& highest);
};
