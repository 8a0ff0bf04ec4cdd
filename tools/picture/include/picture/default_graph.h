// The graph that render draws when it is given none, examples/graphs/planet.json:
// all seven plug-in nodes and the host's sources, making a map of land and sea
// coloured by depth, rock where the slope ratio is steep, and shading from the
// compass vector. The file is built into the program, so that the program never
// depends on finding it; its lengths follow the planet's relief and the map's
// pixel through the sources "relief", "radius" and "pixel".
#pragma once

#include "hostkit/json.h"

namespace nodehost {

// The file's text, as it was when the program was built.
const char* DefaultGraphText();
Json DefaultGraph();

}  // namespace nodehost
