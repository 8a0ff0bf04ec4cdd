// Text forms of values, and the extreme values of each parameter type.
#pragma once

#include <string>

#include "vornutil/export.h"
#include "vornutil/value_types.h"

// A double is written as the shortest text that reads back to the same double
// ("0.1", "1e+50", "-0", "inf", "-inf", "nan"); vectors and colours as their
// components in that form, separated by ", ". The output string is replaced.
class VORNUTIL_API Converter {
 public:
  static void convert(double value, std::string& out);
  static void convert(Vec3d value, std::string& out);
  static void convert(const ColorA& value, std::string& out);
};

// The lowest and highest finite double for each component; for texts, two empty
// strings. Minimum first.
class VORNUTIL_API ExtremeHelper {
 public:
  static void GetExtremes(double& lowest, double& highest);
  static void GetExtremes(Vec3d& lowest, Vec3d& highest);
  static void GetExtremes(ColorA& lowest, ColorA& highest);
  static void GetExtremes(std::string& lowest, std::string& highest);
};
