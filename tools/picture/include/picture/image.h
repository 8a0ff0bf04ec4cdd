// An 8-bit RGB image, the little drawing the gallery needs, and PNG writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vornutil/value_types.h"

namespace nodehost {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct Image {
  Image(int width_, int height_) : width(width_), height(height_), pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }

  int width;
  int height;
  std::vector<Rgb> pixels;
};

// A colour on the 0 to 255 scale: each channel held in [0, 1] and rounded;
// not-a-number is black.
Rgb ToRgb(const Color& color);

void FillRect(Image& image, int x, int y, int width, int height, Rgb color);
// ASCII text with its top left corner at (x, y), each font pixel `scale` wide.
void DrawText(Image& image, int x, int y, const std::string& text, int scale, Rgb color);
int TextWidth(const std::string& text, int scale);
int TextHeight(int scale);

// Writes `image` as a PNG file at the UTF-8 path; throws Failure when it cannot.
void WritePng(const std::string& path, const Image& image);

}  // namespace nodehost
