/*
 * Each row is tallied into locals and merged into the shared totals under one lock, so that
 * threads meet once a row rather than once a value. The reading methods take no lock and belong
 * after the last AddRow has returned. Lowest, highest and mean come from the values themselves,
 * the percentiles and the drawn bars from the bins.
 */
#include "picture/map_stats.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "hostkit/numbers.h"

namespace nodehost {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Six significant digits: enough to read a histogram's edges by.
std::string Short(double value) {
  // A stream of its own, so that the precision Print sets for its percentages does not reach the
  // edges.
  std::ostringstream text;
  text << std::setprecision(6) << value;
  return text.str();
}

}  // namespace

int MapStats::Bin(double value) const {
  // The 16-bit grey level's place, as the map itself draws the value.
  constexpr unsigned kTop = 65535;
  // 64 grey levels share a bin: level 32768 falls in bin 512 and level 65535 in bin 1023, the
  // last. Values outside the range are clamped by GreyLevel and so count in the end bins.
  return static_cast<int>(GreyLevel(value, range_, kTop) * static_cast<std::uint64_t>(kBins) / (kTop + 1));
}

void MapStats::AddRow(const double* values, int count) {
  std::array<std::uint64_t, kBins> bins{};
  std::uint64_t finite = 0, nan = 0;
  double sum = 0.0;
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  for (int i = 0; i < count; ++i) {
    const double v = values[i];
    if (std::isnan(v)) {
      ++nan;
      continue;
    }
    // Infinities enter the total count alone; Print finds their number by subtraction.
    if (!std::isfinite(v)) continue;
    ++finite;
    sum += v;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    ++bins[static_cast<std::size_t>(Bin(v))];
  }
  const std::lock_guard lock(mutex_);
  // A row without finite values still holds the starting infinities, which must not reach the
  // members. The members start at 0, which is no value seen, so the first finite row replaces
  // them; this has to be decided before finite_ grows below.
  if (finite > 0) {
    lowest_ = finite_ == 0 ? lowest : std::min(lowest_, lowest);
    highest_ = finite_ == 0 ? highest : std::max(highest_, highest);
  }
  count_ += static_cast<std::uint64_t>(count);
  finite_ += finite;
  nan_ += nan;
  // Rows arrive in whatever order the threads finish, so the rounding of the sum, and the mean's
  // last digits, can differ between runs.
  sum_ += sum;
  for (int b = 0; b < kBins; ++b) bins_[static_cast<std::size_t>(b)] += bins[static_cast<std::size_t>(b)];
}

double MapStats::Lowest() const { return finite_ > 0 ? lowest_ : kNan; }
double MapStats::Highest() const { return finite_ > 0 ? highest_ : kNan; }
double MapStats::Mean() const { return finite_ > 0 ? sum_ / static_cast<double>(finite_) : kNan; }

double MapStats::Percentile(double share) const {
  if (finite_ == 0) return kNan;
  const double wanted = std::clamp(share, 0.0, 1.0) * static_cast<double>(finite_);
  double below = 0.0;
  const double width = (range_.high - range_.low) / kBins;
  for (int b = 0; b < kBins; ++b) {
    const auto in = static_cast<double>(bins_[static_cast<std::size_t>(b)]);
    // Skipping empty bins avoids a division by zero and lets a share of 0 stop at the first bin in
    // use. With ten values, all in bin 3, a share of 0.5 wants 5 of them and gives the point 3.5
    // bins above the low end.
    if (in > 0.0 && below + in >= wanted) {
      // Spread evenly through the bin, and never outside what was seen.
      const double value = range_.low + (b + (wanted - below) / in) * width;
      return std::clamp(value, lowest_, highest_);
    }
    below += in;
  }
  return highest_;
}

void MapStats::Print(std::ostream& out) const {
  out << "values: " << count_ << ", finite " << finite_ << ", not-a-number " << nan_ << ", infinite "
      << count_ - finite_ - nan_ << '\n';
  // The percentages below divide by the finite count.
  if (finite_ == 0) return;
  out << "lowest " << NumberText(Lowest()) << ", highest " << NumberText(Highest()) << ", mean "
      << NumberText(Mean()) << '\n';
  out << "percentiles (within " << NumberText((range_.high - range_.low) / kBins) << "):";
  for (const double p : {1.0, 5.0, 25.0, 50.0, 75.0, 95.0, 99.0})
    out << ' ' << NumberText(p) << "% " << NumberText(Percentile(p / 100.0));
  out << '\n';
  // Sixteen bars over the range, each the share of the finite values in it.
  constexpr int kBars = 16, kLength = 40;
  std::array<std::uint64_t, kBars> bars{};
  for (int b = 0; b < kBins; ++b) bars[static_cast<std::size_t>(b * kBars / kBins)] += bins_[static_cast<std::size_t>(b)];
  const std::uint64_t most = *std::max_element(bars.begin(), bars.end());
  for (int i = 0; i < kBars; ++i) {
    const double from = range_.low + (range_.high - range_.low) * i / kBars;
    const std::uint64_t in = bars[static_cast<std::size_t>(i)];
    // Rounded up, so that a bar with any value shows at least one mark: 1 against a fullest bar of
    // 1000 gives (40 + 999) / 1000 = 1. Lengths are relative to the fullest bar, percentages to
    // all finite values.
    const int length = most > 0 ? static_cast<int>((in * kLength + most - 1) / most) : 0;
    out << std::setw(12) << Short(from) << " | " << std::string(static_cast<std::size_t>(length), '#')
        << (length > 0 ? " " : "") << std::fixed << std::setprecision(1)
        << 100.0 * static_cast<double>(in) / static_cast<double>(finite_) << "%\n"
        << std::defaultfloat;
  }
}

}  // namespace nodehost
