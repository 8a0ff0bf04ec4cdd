// A tile's pixels, evaluated by the region render of its edges, and the tile as
// a PNG in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/planet.h"
#include "hostkit/outputs.h"
#include "picture/colormap.h"
#include "picture/render.h"
#include "serve/tiles.h"
#include "vorn/function.h"

namespace nodehost {

// The planet object that a render installs samples at the area of the map's
// pixel; tiles of every zoom are rendered at once, so this one answers with the
// field that the calling thread chose for the tile it renders.
class TileField final : public PlanetObject {
 public:
  explicit TileField(const NoisePlanet& planet) : planet_(planet) {}
  double SampleAt(Vec3d position) override;

  // Makes the calling thread's samples those of a field of this area while it lives.
  class Use {
   public:
    Use(const TileField& field, double area);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    PlanetField field_;
    PlanetField* previous_;
  };

 private:
  const NoisePlanet& planet_;
};

// How a layer is drawn: the Color output as it is (no colormap), or the double
// output in a colormap's colours over `range`, as render --colormap draws it.
struct TileLook {
  const Colormap* colormap = nullptr;
  GreyRange range;
};

// The tile's 8-bit RGB pixels, rows from the top.
std::vector<std::uint8_t> RenderTile(Function& node, const TileAddress& tile, const TileLook& look, double radius);

// RGB pixels as a PNG file's bytes.
std::string EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace nodehost
