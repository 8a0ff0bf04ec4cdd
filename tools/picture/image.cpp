#include "picture/image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <spng.h>
#include <stb/stb_easy_font.h>

#include "hostkit/errors.h"
#include "hostkit/output_file.h"

namespace nodehost {

namespace {

// zlib's level 2 rather than its default 6: files about 14 % larger, and the one
// thread that writes a streamed map compresses 2.5 times as fast (30 MB/s of
// pixels here), faster than 15 threads render.
constexpr int kCompressionLevel = 2;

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
  std::vector<unsigned char> vertices(buffer.size() * 400 + 64);
  const int count = stb_easy_font_print(0.0f, 0.0f, buffer.data(), nullptr, vertices.data(), static_cast<int>(vertices.size()));
  std::vector<Quad> quads;
  for (int q = 0; q < count; ++q) {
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

void FillRect(Image& image, int x, int y, int width, int height, Rgb color) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + width, image.width), y1 = std::min(y + height, image.height);
  for (int row = y0; row < y1; ++row)
    for (int column = x0; column < x1; ++column) image.at(column, row) = color;
}

void DrawText(Image& image, int x, int y, const std::string& text, int scale, Rgb color) {
  for (const Quad& q : FontQuads(text)) {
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

PngStream::PngStream(OutputFile& file, int width, int height, PixelFormat format,
                     const std::vector<std::pair<std::string, std::string>>& texts)
    : file_(file),
      context_(spng_ctx_new(SPNG_CTX_ENCODER)),
      rowBytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(format))) {
  if (context_ == nullptr) throw Failure("cannot start a PNG encoder: out of memory");
  spng_ihdr header = {};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = format == PixelFormat::Grey16 ? 16 : 8;
  header.color_type = format == PixelFormat::Rgb8 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_GRAYSCALE;
  std::vector<spng_text> chunks;
  for (const auto& [keyword, text] : texts) {
    spng_text chunk = {};
    keyword.copy(chunk.keyword, sizeof chunk.keyword - 1);
    chunk.type = SPNG_TEXT;
    chunk.length = text.size();
    chunk.text = const_cast<char*>(text.c_str());
    chunks.push_back(chunk);
  }
  int error = spng_set_png_stream(context_, &PngStream::Write, this);
  if (error == 0) error = spng_set_ihdr(context_, &header);
  if (error == 0 && !chunks.empty()) error = spng_set_text(context_, chunks.data(), static_cast<std::uint32_t>(chunks.size()));
  if (error == 0) error = spng_set_option(context_, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
  if (error == 0) error = spng_encode_image(context_, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE);
  if (error != 0) Fail(error);
}

PngStream::~PngStream() { spng_ctx_free(context_); }

int PngStream::Write(spng_ctx*, void* self, void* data, std::size_t length) {
  auto& stream = *static_cast<PngStream*>(self);
  errno = 0;
  if (std::fwrite(data, 1, length, stream.file_.Stream()) == length) return 0;
  stream.writeError_ = errno != 0 ? errno : EIO;
  return SPNG_IO_ERROR;
}

void PngStream::Fail(int error) {
  spng_ctx_free(context_);
  context_ = nullptr;
  if (writeError_ != 0) file_.Fail(writeError_);
  throw Failure("cannot encode " + QuotedPath(file_.Path()) + " as PNG: " + spng_strerror(error));
}

void PngStream::Row(const std::uint8_t* pixels) {
  const int error = spng_encode_row(context_, pixels, rowBytes_);
  // The last row ends the image data.
  if ((error != 0 && error != SPNG_EOI) || writeError_ != 0) Fail(error);
}

void PngStream::Finish() {
  const int error = spng_encode_chunks(context_);
  if (error != 0 || writeError_ != 0) Fail(error);
}

void WritePng(const std::string& path, const Image& image) {
  static_assert(sizeof(Rgb) == 3);
  OutputFile file(path);
  PngStream png(file, image.width, image.height, PixelFormat::Rgb8);
  for (int y = 0; y < image.height; ++y)
    png.Row(reinterpret_cast<const std::uint8_t*>(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)));
  png.Finish();
  file.Commit();
}

}  // namespace nodehost
