// An 8-bit RGB image, the little drawing the gallery needs, and PNG writing:
// whole images, or row by row for maps larger than memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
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

class OutputFile;

// The pixels of a PNG: 8-bit RGB, or 8-bit or 16-bit greyscale, whose 16-bit
// levels a row holds in the host's byte order.
enum class PixelFormat { Rgb8, Grey8, Grey16 };
int BytesPerPixel(PixelFormat format);

// A PNG encoded row by row into an output file, top row first. Throws Failure
// with the system's reason when a write fails.
class PngStream {
 public:
  // `texts` are tEXt chunks (keyword, text), written before the pixels.
  PngStream(OutputFile& file, int width, int height, PixelFormat format,
            const std::vector<std::pair<std::string, std::string>>& texts = {});
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // The next row: width × BytesPerPixel bytes.
  void Row(const std::uint8_t* pixels);
  // After the last row: ends the image.
  void Finish();

  // The same image in bands, which many threads may compress at once: the
  // rows of a band (BandRows() of them, fewer in the last band) go to
  // CompressBand, on any thread, and the bands, in order from the top, to
  // WriteBand; then Finish. Rows may follow the bands, as the last bands.
  struct Band {
    std::vector<std::uint8_t> deflated;  // the filtered rows, deflated
    std::uint32_t adler = 1;             // of the filtered rows
    std::size_t length = 0;              // of the filtered rows
    int rows = 0;
  };
  int BandRows() const { return bandRows_; }
  void CompressBand(const std::uint8_t* rows, int firstRow, int count, Band& band) const;
  void WriteBand(const Band& band);

 private:
  void Chunk(const char* type, const std::uint8_t* data, std::size_t length);
  void Put(const void* data, std::size_t length);

  OutputFile& file_;
  PixelFormat format_;
  int height_;
  std::size_t rowBytes_;
  int bandRows_;
  std::uint32_t adler_ = 1;    // of the bands written
  std::vector<std::uint8_t> pending_;  // Row's rows, until a band is full
  int pendingRows_ = 0;
  int rowsDone_ = 0;  // in the bands written
  Band band_;
};

// Writes `image` as a PNG file at the UTF-8 path, in its place only once it is
// whole; throws Failure when it cannot.
void WritePng(const std::string& path, const Image& image);

}  // namespace nodehost
