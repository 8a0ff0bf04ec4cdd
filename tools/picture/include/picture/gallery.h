// The gallery: a sheet of the blend types of Color Blends as labelled swatches,
// and maps of the plug-in's scalar nodes over the planet.
#pragma once

#include <string>
#include <vector>

#include "hostkit/json.h"
#include "hostkit/planet.h"
#include "hostkit/plugin_host.h"

namespace nodehost {

// The scalar maps' width, twice their height: enough to see the terrain, small
// enough to keep.
inline constexpr int kGalleryMapWidth = 768;

// A scalar map of the gallery: the double output of its graph. The same graphs
// ship as examples/graphs/nodes/FILE.json, FILE the name in lower case with '_'
// for ' ', with "output": "double".
struct GalleryMap {
  std::string name;
  std::string title;
  Json description;
};
std::vector<GalleryMap> GalleryMaps();

// Writes the PNG files into `directory`, made if missing; returns their paths.
std::vector<std::string> WriteGallery(const PluginModule& module, const NoisePlanet& planet,
                                      const std::string& directory, int threads, int mapWidth = kGalleryMapWidth);

}  // namespace nodehost
