// The probe: what every node of a graph gives at one point of the planet, with
// the minimum area that a map's pixel there has, so that its values are those
// of a render at that pixel's centre.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/graph.h"
#include "hostkit/json.h"
#include "picture/map_geometry.h"

namespace nodehost {

struct ProbeValue {
  std::string label;  // the node's id, else its path in the graph ("/" for the root)
  std::string node;   // its display or source name
  double value;       // its double output
  Color color;        // its Color output
};

struct ProbeResult {
  LonLat at;
  std::optional<std::pair<int, int>> pixel;  // when probed at a map's pixel
  Vec3d position;
  double minimumArea;
  std::vector<ProbeValue> nodes;
};

// Evaluates each node in `context` (a map pixel's, MapGeometry::Context, or
// ContextAt a longitude and latitude), in the order the builder made them;
// `at` is where that context lies.
ProbeResult Probe(const std::vector<GraphBuilder::Made>& nodes, LonLat at, const FunContext& context);

// One line for the point, then one per node: label, name, double and colour.
void PrintProbe(const ProbeResult& result, std::ostream& out);
Json ProbeJson(const ProbeResult& result);

}  // namespace nodehost
