/*
 * Converts colours to bytes and draws rectangles and text into an image in memory. Text becomes
 * rectangles too: FontQuads has stb_easy_font lay out the string, and DrawText scales each quad
 * and passes it to FillRect, which clips to the image. Callers may therefore draw partly or wholly
 * outside it.
 */
#include "picture/image.h"

#include <algorithm>
#include <cmath>

#include <stb/stb_easy_font.h>

namespace nodehost {

namespace {

// The range tests come before the cast, which is undefined for values a byte cannot hold. Adding
// 0.5 rounds: 0.5 gives 128.
std::uint8_t ToByte(double channel) {
  if (!(channel > 0.0)) return 0;  // not-a-number too
  if (channel >= 1.0) return 255;
  return static_cast<std::uint8_t>(channel * 255.0 + 0.5);
}

// The font's quads for `text`, as four vertices of 16 bytes each (x, y, z as
// floats and a colour).
struct Quad {
  float x0, y0, x1, y1;
};

std::vector<Quad> FontQuads(const std::string& text) {
  std::string buffer = text;
  // 400 bytes a character hold six quads of 64 bytes.
  std::vector<unsigned char> vertices(buffer.size() * 400 + 64);
  const int count = stb_easy_font_print(0.0f, 0.0f, buffer.data(), nullptr, vertices.data(), static_cast<int>(vertices.size()));
  std::vector<Quad> quads;
  for (int q = 0; q < count; ++q) {
    // Takes only x and y, the first 8 bytes of each vertex. The minima and maxima below make the
    // corners' order irrelevant.
    float corner[4][2];
    for (int v = 0; v < 4; ++v)
      std::copy_n(vertices.data() + (static_cast<std::size_t>(q) * 4 + static_cast<std::size_t>(v)) * 16,
                  sizeof corner[v], reinterpret_cast<unsigned char*>(corner[v]));
    quads.push_back({std::min({corner[0][0], corner[1][0], corner[2][0], corner[3][0]}),
                     std::min({corner[0][1], corner[1][1], corner[2][1], corner[3][1]}),
                     std::max({corner[0][0], corner[1][0], corner[2][0], corner[3][0]}),
                     std::max({corner[0][1], corner[1][1], corner[2][1], corner[3][1]})});
  }
  return quads;
}

}  // namespace

Rgb ToRgb(const Color& color) { return {ToByte(color.r), ToByte(color.g), ToByte(color.b)}; }

// An x of -3 with width 10 fills columns 0 to 6; a width or height of zero or less fills nothing.
void FillRect(Image& image, int x, int y, int width, int height, Rgb color) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + width, image.width), y1 = std::min(y + height, image.height);
  for (int row = y0; row < y1; ++row)
    for (int column = x0; column < x1; ++column) image.at(column, row) = color;
}

void DrawText(Image& image, int x, int y, const std::string& text, int scale, Rgb color) {
  for (const Quad& q : FontQuads(text)) {
    // Rounds edges, not sizes, so that quads sharing an edge still meet after scaling.
    const int x0 = x + static_cast<int>(std::lround(q.x0 * static_cast<float>(scale)));
    const int y0 = y + static_cast<int>(std::lround(q.y0 * static_cast<float>(scale)));
    const int x1 = x + static_cast<int>(std::lround(q.x1 * static_cast<float>(scale)));
    const int y1 = y + static_cast<int>(std::lround(q.y1 * static_cast<float>(scale)));
    FillRect(image, x0, y0, x1 - x0, y1 - y0, color);
  }
}

int TextWidth(const std::string& text, int scale) {
  std::string buffer = text;
  return stb_easy_font_width(buffer.data()) * scale;
}

int TextHeight(int scale) { return 7 * scale; }

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb8: return 3;
    case PixelFormat::Grey8: return 1;
    case PixelFormat::Grey16: return 2;
  }
  return 3;
}

}  // namespace nodehost
