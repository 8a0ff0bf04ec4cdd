// The graph that render draws when it is given none: all seven plug-in nodes
// and the host's sources, making a map of land and sea coloured by depth, rock
// where the slope ratio is steep, and shading from the compass vector.
#pragma once

#include "hostkit/planet.h"
#include "hostkit/values.h"

namespace nodehost {

// Lengths in the graph follow the planet's relief and the map's pixel size.
Json DefaultGraph(const NoisePlanet& planet, int mapWidth);

}  // namespace nodehost
