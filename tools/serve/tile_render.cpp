/*
 * Draws the pixels of one tile by evaluating a graph node row by row, and encodes them as PNG.
 * While a TileField::Use lives, sampling on its thread goes to a field made for that tile's pixel
 * area, so the Use must surround the rendering on the same thread.
 */
#include "serve/tile_render.h"

#include <spng.h>

#include "hostkit/errors.h"
#include "picture/image.h"
#include "vorn/core.h"

namespace nodehost {

namespace {

// The field of the tile the calling thread renders; none outside a tile.
thread_local PlanetField* currentField = nullptr;

// Tiles are made while one waits: a quick compression, about as small as the default.
constexpr int kTileCompressionLevel = 3;

}  // namespace

double TileField::SampleAt(Vec3d position) {
  // With no Use on this thread, a field is built for this one call, with the pixel area of a
  // default TileAddress.
  if (currentField != nullptr) return currentField->SampleAt(position);
  PlanetField coarse(planet_, GeometryOf({}).PixelArea(planet_.Radius()));
  return coarse.SampleAt(position);
}

// The field in force before is remembered and put back at the end, so Uses may nest but must end
// in reverse order.
TileField::Use::Use(const TileField& field, double area) : field_(field.planet_, area), previous_(currentField) {
  currentField = &field_;
}

TileField::Use::~Use() { currentField = previous_; }

std::vector<std::uint8_t> RenderTile(Function& node, const TileAddress& tile, const TileLook& look, double radius) {
  const RowEvaluator rows(node, GeometryOf(tile), radius);
  const auto side = static_cast<std::size_t>(tile.size);
  // Three bytes a pixel, row after row without padding: a side of 256 takes 196608.
  std::vector<std::uint8_t> rgb(side * side * 3);
  std::uint8_t* out = rgb.data();
  const auto put = [&](Rgb pixel) {
    *out++ = pixel.r;
    *out++ = pixel.g;
    *out++ = pixel.b;
  };
  if (look.colormap == nullptr) {
    std::vector<Color> colors(side);
    for (int y = 0; y < tile.size; ++y) {
      rows.Row(y, colors.data());
      for (const Color& color : colors) put(ToRgb(color));
    }
  } else {
    std::vector<double> values(side);
    for (int y = 0; y < tile.size; ++y) {
      rows.Row(y, values.data());
      for (const double value : values) put(MapColor(*look.colormap, value, look.range));
    }
  }
  return rgb;
}

std::string EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height) {
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  if (context == nullptr) throw Failure("cannot start a PNG encoder: out of memory");
  spng_ihdr header = {};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  // Each step runs only if those before it succeeded, so the first error is kept and the context
  // is freed in one place before the throw.
  int error = spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  if (error == 0) error = spng_set_ihdr(context, &header);
  if (error == 0) error = spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, kTileCompressionLevel);
  // The size must match the width, height and three 8-bit channels of the header, or the encoder
  // refuses it.
  if (error == 0) error = spng_encode_image(context, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::string png;
  if (error == 0) {
    std::size_t length = 0;
    void* bytes = spng_get_png_buffer(context, &length, &error);
    if (bytes != nullptr) {
      png.assign(static_cast<const char*>(bytes), length);
      // The buffer belongs to the caller once fetched and was allocated with malloc.
      std::free(bytes);
    }
  }
  spng_ctx_free(context);
  if (error != 0) throw Failure(std::string("cannot encode a tile as PNG: ") + spng_strerror(error));
  return png;
}

}  // namespace nodehost
