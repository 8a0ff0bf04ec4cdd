// Statistics of a value map, gathered row by row as the map is rendered: the
// lowest, highest and mean finite value, how many values are not finite, and a
// histogram over a range known beforehand, from which the percentiles are read
// (each within one bin, 1/1024 of the range).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <mutex>

#include "picture/render.h"

namespace nodehost {

class MapStats {
 public:
  static constexpr int kBins = 1024;

  explicit MapStats(GreyRange range) : range_(range) {}

  // Adds a row of values; safe to call from several threads at once.
  void AddRow(const double* values, int count);

  std::uint64_t Count() const { return count_; }
  std::uint64_t Finite() const { return finite_; }
  std::uint64_t NotANumber() const { return nan_; }
  // Of the finite values; not-a-number when there is none.
  double Lowest() const;
  double Highest() const;
  double Mean() const;
  // The value below which `share` (0 to 1) of the finite values lie, read from
  // the histogram; not-a-number when there is no finite value.
  double Percentile(double share) const;

  // Lowest, highest, mean, the percentiles 1, 5, 25, 50, 75, 95 and 99, and a
  // histogram of a few lines drawn in text.
  void Print(std::ostream& out) const;

 private:
  int Bin(double value) const;

  GreyRange range_;
  std::mutex mutex_;
  std::uint64_t count_ = 0, finite_ = 0, nan_ = 0;
  double sum_ = 0.0;
  double lowest_ = 0.0, highest_ = 0.0;
  std::array<std::uint64_t, kBins> bins_{};
};

}  // namespace nodehost
