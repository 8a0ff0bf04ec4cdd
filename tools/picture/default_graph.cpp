#include "picture/default_graph.h"

namespace nodehost {

// examples/graphs/planet.json, built into the program (default_graph_text.cpp.in).
extern const char kDefaultGraphText[];

const char* DefaultGraphText() { return kDefaultGraphText; }

Json DefaultGraph() { return Json::parse(kDefaultGraphText); }

}  // namespace nodehost
