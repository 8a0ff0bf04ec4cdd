/*
 * Turns numbers, vectors and colours into text, and gives the widest finite range of the numeric
 * types. Each convert clears out before appending, so the caller can reuse one string.
 */
#include "vornutil/converter.h"

#include <charconv>
#include <limits>

namespace {

void AppendShortest(std::string& out, double value) {
  // The shortest text that reads back as the same double needs at most 24 characters, as in
  // -2.2250738585072014e-308, so the conversion cannot run out of room. No terminator is written;
  // result.ptr marks the end.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendComponents(std::string& out, std::initializer_list<double> components) {
  bool first = true;
  for (double component : components) {
    if (!first) out += ", ";
    AppendShortest(out, component);
    first = false;
  }
}

}  // namespace

void Converter::convert(double value, std::string& out) {
  out.clear();
  AppendShortest(out, value);
}

void Converter::convert(Vec3d value, std::string& out) {
  out.clear();
  AppendComponents(out, {value.x, value.y, value.z});
}

void Converter::convert(const ColorA& value, std::string& out) {
  out.clear();
  AppendComponents(out, {value.r, value.g, value.b, value.a});
}

void ExtremeHelper::GetExtremes(double& lowest, double& highest) {
  // For a double, min() would be the smallest positive normal value, not the most negative one.
  lowest = std::numeric_limits<double>::lowest();
  highest = std::numeric_limits<double>::max();
}

void ExtremeHelper::GetExtremes(Vec3d& lowest, Vec3d& highest) {
  double lo = 0.0;
  double hi = 0.0;
  GetExtremes(lo, hi);
  lowest = {lo, lo, lo};
  highest = {hi, hi, hi};
}

void ExtremeHelper::GetExtremes(ColorA& lowest, ColorA& highest) {
  double lo = 0.0;
  double hi = 0.0;
  GetExtremes(lo, hi);
  lowest = {lo, lo, lo, lo};
  highest = {hi, hi, hi, hi};
}

void ExtremeHelper::GetExtremes(std::string& lowest, std::string& highest) {
  lowest.clear();
  highest.clear();
}
