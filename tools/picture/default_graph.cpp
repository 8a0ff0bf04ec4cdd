#include "picture/default_graph.h"

#include <numbers>

namespace nodehost {

namespace {

constexpr double kPi = std::numbers::pi;

Json Node(const char* name, Json set) { return Json{{"node", name}, {"set", std::move(set)}}; }
Json Source(const char* name, Json set) { return Json{{"source", name}, {"set", std::move(set)}}; }
Json Position() { return Json{{"source", "position"}}; }

Json Remap(Json value, Json from, double span, bool clamp) {
  return Source("remap", {{"Value", std::move(value)}, {"From", std::move(from)}, {"Span", span}, {"Clamp", clamp ? 1 : 0}});
}

struct Stop {
  double at;
  double r, g, b;
};

Json Ramp(Json value, const Stop (&stops)[5]) {
  Json set = {{"Value", std::move(value)}};
  for (int i = 0; i < 5; ++i) {
    set["Stop " + std::to_string(i + 1)] = stops[i].at;
    set["Color " + std::to_string(i + 1)] = {stops[i].r, stops[i].g, stops[i].b, 1.0};
  }
  return Source("ramp", std::move(set));
}

}  // namespace

Json DefaultGraph(const NoisePlanet& planet, int mapWidth) {
  const double relief = planet.Relief();
  const double pixel = 2.0 * kPi * planet.Radius() / mapWidth;

  // Depth below the sea surface; negative on land.
  const Json depth = Node("Smooth Ocean Depth", {{"Position", Position()}, {"Smoothing Area", 1.0}});

  // The sea by depth, from turquoise shallows to a deep navy; the square root
  // of Real Power gives the shallows more of the ramp.
  const Json seaDepth = Node("Real Power", {{"Base", Remap(depth, 0.0, 1.0 * relief, true)}, {"Exponent", 0.5}});
  const Json sea = Ramp(seaDepth, {{0.0, 0.33, 0.72, 0.74},
                                   {0.2, 0.11, 0.49, 0.68},
                                   {0.45, 0.05, 0.29, 0.55},
                                   {0.75, 0.03, 0.16, 0.38},
                                   {1.0, 0.01, 0.06, 0.2}});

  // The land by height above the sea: beach, lowland greens, highland browns
  // and snow on the peaks.
  const Json height = Remap(depth, 0.0, -0.7 * relief, true);
  const Json land = Ramp(height, {{0.0, 0.78, 0.72, 0.52},
                                  {0.03, 0.32, 0.52, 0.22},
                                  {0.3, 0.22, 0.38, 0.15},
                                  {0.6, 0.47, 0.39, 0.27},
                                  {0.85, 0.95, 0.95, 0.97}});

  // Bare rock blended in where the slope ratio (rise over run) is steep.
  const Json slope = Node("Planet Slope", {{"Position", Position()}, {"Smoothing Area", 1.0}});
  const Json ratio = Node("Slope Ratio", {{"Slope", slope}});
  const Json rocky = Node("Color Blends", {{"Base Color", land},
                                          {"Blend Color", {0.4, 0.36, 0.33, 1.0}},
                                          {"Opacity", Remap(ratio, 0.008, 0.008, true)},
                                          {"Blend Type", "Normal"}});

  // Light from the north-west: the ground a pixel towards the light, sampled
  // through dP, against the ground here. Darkening by an opacity below 0
  // brightens, since Color Blends extrapolates it.
  const Json towardsLight = Node("Compass Vector", {{"Position", Position()}, {"Compass Heading", 315.0}});
  const Json beside = Source("offset", {{"Position", Position()}, {"Direction", towardsLight}, {"Distance", pixel}});
  const Json ahead = Node("dP", {{"Position", beside}});
  const Json here = Node("dP", {{"Position", Position()}});
  const Json lit = Node("Color Blends", {{"Base Color", rocky},
                                        {"Blend Color", {0.0, 0.0, 0.0, 1.0}},
                                        {"Opacity", Remap(ahead, here, 12.0 * pixel * relief / planet.Radius(), false)},
                                        {"Blend Type", "Normal"}});

  // The sea over the land, with a sharp coast.
  const Json coast = Remap(depth, 0.0, 1e-4 * relief, true);
  return Node("Color Blends", {{"Base Color", lit}, {"Blend Color", sea}, {"Opacity", coast}, {"Blend Type", "Normal"}});
}

}  // namespace nodehost
