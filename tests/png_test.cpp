// The PNG writer: a map compressed in bands on many threads is one valid PNG
// (every chunk's CRC, one zlib stream whose Adler-32 zlib checks while
// inflating it) that decodes to the very pixels given, in each pixel format,
// with a last band shorter than the rest, and with rows written one by one
// after the bands (as a legend below a map is); and it is the same file, byte
// for byte, as the one written row by row on one thread.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "file_bytes.h"
#include "hostkit/output_file.h"
#include "picture/image.h"
#include "picture/render.h"

namespace {

using nodehost::PixelFormat;
using nodehost::PngStream;

struct Case {
  PixelFormat format;
  int width, height;
  int tail = 0;  // the last rows, written one by one after the bands
};

// Smooth gradients with noise on part of the rows, so that every filter wins
// somewhere; 16-bit levels in the host's byte order, as the render gives them.
std::vector<std::uint8_t> Pixels(const Case& c) {
  const std::size_t rowBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(BytesPerPixel(c.format));
  std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(c.height));
  std::mt19937 random(7);
  for (int y = 0; y < c.height; ++y)
    for (std::size_t i = 0; i < rowBytes; ++i)
      pixels[static_cast<std::size_t>(y) * rowBytes + i] =
          static_cast<std::uint8_t>((y % 7 == 3) ? random() : (i * 3 + static_cast<std::size_t>(y) * 5) / 4);
  return pixels;
}

std::string WriteInBands(const Case& c, const std::vector<std::uint8_t>& pixels, const std::string& path,
                         int threads) {
  nodehost::OutputFile file(path);
  PngStream png(file, c.width, c.height, c.format, {{"Range", "0 1"}});
  const std::size_t rowBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(BytesPerPixel(c.format));
  const int banded = c.height - c.tail;
  std::vector<PngStream::Band> bands(
      static_cast<std::size_t>(nodehost::StreamSlots(banded, png.BandRows(), rowBytes, threads)));
  nodehost::StreamBands(
      banded, png.BandRows(), rowBytes, threads,
      [&](int row, std::uint8_t* bytes) {
        std::memcpy(bytes, pixels.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
      },
      [&](int slot, int first, int count, const std::uint8_t* rows) {
        png.CompressBand(rows, first, count, bands[static_cast<std::size_t>(slot)]);
      },
      [&](int slot, int, int, const std::uint8_t*) { png.WriteBand(bands[static_cast<std::size_t>(slot)]); },
      nullptr);
  for (int y = banded; y < c.height; ++y) png.Row(pixels.data() + static_cast<std::size_t>(y) * rowBytes);
  png.Finish();
  file.Commit();
  return testing_files::FileBytes(path);
}

std::string WriteByRows(const Case& c, const std::vector<std::uint8_t>& pixels, const std::string& path) {
  nodehost::OutputFile file(path);
  PngStream png(file, c.width, c.height, c.format, {{"Range", "0 1"}});
  const std::size_t rowBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(BytesPerPixel(c.format));
  for (int y = 0; y < c.height; ++y) png.Row(pixels.data() + static_cast<std::size_t>(y) * rowBytes);
  png.Finish();
  file.Commit();
  return testing_files::FileBytes(path);
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8) | static_cast<std::uint8_t>(bytes[at + 3]);
}

// Every chunk's CRC checked; the image data of all IDAT chunks together.
std::string ImageData(const std::string& png) {
  std::string data;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const auto* typed = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    EXPECT_EQ(crc32(0, typed, 4 + length), BigEndian(png, at + 8 + length)) << type << " at " << at;
    if (type == "IDAT") data += png.substr(at + 8, length);
    at += 12 + length;
  }
  return data;
}

TEST(Png, BandsOnManyThreadsMakeOneValidPngOfTheSamePixels) {
  const Case cases[] = {{PixelFormat::Rgb8, 3000, 97},  {PixelFormat::Grey8, 4096, 131}, {PixelFormat::Grey16, 2500, 77},
                        {PixelFormat::Rgb8, 1, 1},     {PixelFormat::Rgb8, 2000, 90, 23}};
  // Named apart from other runs': other builds' suites may run at the same time.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vn_png_test_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " of " +
                 std::to_string(BytesPerPixel(c.format)) + " bytes a pixel, " + std::to_string(c.tail) + " rows after the bands");
    const std::vector<std::uint8_t> pixels = Pixels(c);
    const std::string png = WriteInBands(c, pixels, (dir / "bands.png").string(), 6);
    if (c.tail == 0) {
      EXPECT_EQ(png, WriteByRows(c, pixels, (dir / "rows.png").string()));
    }

    // One zlib stream, inflated whole: zlib fails on a wrong Adler-32.
    const std::size_t rowBytes = pixels.size() / static_cast<std::size_t>(c.height);
    const std::string data = ImageData(png);
    std::vector<Bytef> raw(pixels.size() + static_cast<std::size_t>(c.height) + 1);
    uLongf rawLength = static_cast<uLongf>(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
              Z_OK);
    EXPECT_EQ(rawLength, (rowBytes + 1) * static_cast<std::size_t>(c.height));

    int width = 0, height = 0, channels = 0;
    const auto* bytes = reinterpret_cast<const stbi_uc*>(png.data());
    if (c.format == PixelFormat::Grey16) {
      stbi_us* decoded = stbi_load_16_from_memory(bytes, static_cast<int>(png.size()), &width, &height, &channels, 0);
      ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
      EXPECT_EQ(std::memcmp(decoded, pixels.data(), pixels.size()), 0);  // both in the host's order
      stbi_image_free(decoded);
    } else {
      stbi_uc* decoded = stbi_load_from_memory(bytes, static_cast<int>(png.size()), &width, &height, &channels, 0);
      ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
      EXPECT_EQ(std::memcmp(decoded, pixels.data(), pixels.size()), 0);
      stbi_image_free(decoded);
    }
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(channels, BytesPerPixel(c.format) == 3 ? 3 : 1);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
