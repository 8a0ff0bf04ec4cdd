#include "vornutil/value_types.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recording.h"

void Color::RGBtoHSV() {
  standin::internal::Note("RGBtoHSV");
  const double maxC = std::max(r, std::max(g, b));
  const double minC = std::min(r, std::min(g, b));
  const double delta = maxC - minC;

  double hue = 0.0;
  if (delta != 0.0 && !std::isnan(delta)) {
    if (maxC == r) {
      hue = (g - b) / delta;
      if (hue < 0.0) hue += 6.0;
    } else if (maxC == g) {
      hue = (b - r) / delta + 2.0;
    } else {
      hue = (r - g) / delta + 4.0;
    }
    hue /= 6.0;
    // A tiny negative sector rounds up to a full turn; a full turn is hue 0.
    if (hue >= 1.0) hue -= 1.0;
  }
  // Where the largest channel is 0 the ratio has no value. Black keeps saturation
  // 0; a colour with a negative channel keeps its extent as -(max - min), which
  // HSVtoRGB reads back at value 0, so that the negative channels are not lost.
  double saturation = 0.0;
  if (maxC != 0.0) {
    saturation = delta / maxC;
  } else if (delta > 0.0 && std::isfinite(delta)) {
    saturation = -delta;
  }

  r = hue;
  g = saturation;
  b = maxC;
}

void Color::HSVtoRGB() {
  standin::internal::Note("HSVtoRGB");
  const double hue = r;
  const double saturation = g;
  const double value = b;

  if (saturation == 0.0) {
    r = g = b = value;
    return;
  }
  double sector = hue * 6.0;
  // Hues outside one turn wrap around; values inside it are left bit for bit.
  if (!(sector >= 0.0 && sector < 6.0)) sector -= 6.0 * std::floor(sector / 6.0);
  if (sector >= 6.0) sector = 0.0;
  if (!(sector >= 0.0)) {  // not a number: no hue to place the colour by
    r = g = b = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const int i = static_cast<int>(sector);
  const double f = sector - i;
  double p = value * (1.0 - saturation);
  double q = value * (1.0 - saturation * f);
  double t = value * (1.0 - saturation * (1.0 - f));
  if (value == 0.0 && saturation < 0.0) {  // -(max - min) of a colour whose largest channel is 0
    p = value + saturation;
    q = value + saturation * f;
    t = value + saturation * (1.0 - f);
  }
  switch (i) {
    case 0: r = value; g = t; b = p; break;
    case 1: r = q; g = value; b = p; break;
    case 2: r = p; g = value; b = t; break;
    case 3: r = p; g = q; b = value; break;
    case 4: r = t; g = p; b = value; break;
    default: r = value; g = p; b = q; break;
  }
}

void Matrix::SetAxisAngle(double angle, const Vec3d& axis) {
  standin::internal::Note("SetAxisAngle");
  // Scale by the largest component first so that huge axes do not overflow and
  // tiny ones do not underflow while being normalised.
  const double scale = std::max(std::fabs(axis.x), std::max(std::fabs(axis.y), std::fabs(axis.z)));
  if (!(scale > 0.0) || !std::isfinite(scale)) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
    return;
  }
  double x = axis.x / scale;
  double y = axis.y / scale;
  double z = axis.z / scale;
  const double length = std::sqrt(x * x + y * y + z * z);
  x /= length;
  y /= length;
  z /= length;

  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double k = 1.0 - c;
  m[0][0] = c + x * x * k;
  m[0][1] = x * y * k - z * s;
  m[0][2] = x * z * k + y * s;
  m[1][0] = y * x * k + z * s;
  m[1][1] = c + y * y * k;
  m[1][2] = y * z * k - x * s;
  m[2][0] = z * x * k - y * s;
  m[2][1] = z * y * k + x * s;
  m[2][2] = c + z * z * k;
}

Vec3d Matrix::operator*(const Vec3d& v) const {
  const auto product = [&]() -> Vec3d {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  };
  if (standin::internal::Recording()) [[unlikely]] return standin::internal::RecordThen("operator*", {}, product);
  return product();
}
