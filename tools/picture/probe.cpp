/*
 * Asks each node for its double and its Color at one point and keeps the answers as plain values,
 * which are then written either as an aligned table or as JSON. Both writers work from the
 * finished result and evaluate nothing.
 */
#include "picture/probe.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "standin/fun_context.h"
#include "hostkit/json.h"
#include "hostkit/numbers.h"

namespace nodehost {

ProbeResult Probe(const std::vector<GraphBuilder::Made>& nodes, LonLat at, const FunContext& context) {
  // The pixel stays unset here, since a context does not tell which pixel it came from; a caller
  // that probes a map's pixel fills it in. The position is read from the context, and `at` is
  // recorded as given, so the two must agree.
  ProbeResult result{at, std::nullopt, standin::Position(context), context.minimumArea, {}};
  for (const GraphBuilder::Made& made : nodes) {
    // A copy for each evaluation, as a render gives each pixel its own.
    FunContext valueContext = context;
    double value = 0.0;
    made.node->Eval(&value, &valueContext);
    FunContext colorContext = context;
    Color color;
    made.node->Eval(&color, &colorContext);
    // The label and name are stored as strings of the result, so it can be printed without the
    // nodes.
    result.nodes.push_back({made.id.empty() ? (made.path.empty() ? "/" : made.path) : made.id, made.node->GetName(),
                            value, color});
  }
  return result;
}

void PrintProbe(const ProbeResult& result, std::ostream& out) {
  out << "longitude " << NumberText(result.at.longitude) << ", latitude " << NumberText(result.at.latitude);
  if (result.pixel) out << " (the centre of pixel " << result.pixel->first << "," << result.pixel->second << ")";
  out << "\nposition " << NumberText(result.position.x) << "," << NumberText(result.position.y) << ","
      << NumberText(result.position.z) << ", minimum area " << NumberText(result.minimumArea) << '\n';
  // The widths start at 4, the length of the headings "node" and "name", so that short entries do
  // not make a column narrower than its heading.
  std::size_t label = 4, name = 4;
  for (const ProbeValue& node : result.nodes) {
    label = std::max(label, node.label.size());
    name = std::max(name, node.node.size());
  }
  const int labelWidth = static_cast<int>(label) + 2, nameWidth = static_cast<int>(name) + 2;
  // The left alignment stays in force for the rows below, whereas setw holds for one item and is
  // repeated. A longest label of 9 characters gives a column of 11.
  out << std::left << std::setw(labelWidth) << "node" << std::setw(nameWidth) << "name" << std::setw(24) << "double"
      << "Color\n";
  for (const ProbeValue& node : result.nodes)
    out << std::setw(labelWidth) << node.label << std::setw(nameWidth) << node.node << std::setw(24)
        << NumberText(node.value) << NumberText(node.color.r) << "," << NumberText(node.color.g) << ","
        << NumberText(node.color.b) << '\n';
}

Json ProbeJson(const ProbeResult& result) {
  Json json;
  json["longitude"] = NumberJson(result.at.longitude);
  json["latitude"] = NumberJson(result.at.latitude);
  // The key is left out, rather than set to null, when the point was not a pixel's.
  if (result.pixel) json["pixel"] = {result.pixel->first, result.pixel->second};
  json["position"] = {NumberJson(result.position.x), NumberJson(result.position.y), NumberJson(result.position.z)};
  json["minimumArea"] = NumberJson(result.minimumArea);
  // Made before the loop, so that a result without nodes still carries an empty list.
  json["nodes"] = Json::array();
  for (const ProbeValue& node : result.nodes)
    json["nodes"].push_back({{"node", node.label},
                             {"name", node.node},
                             {"double", NumberJson(node.value)},
                             {"Color", {NumberJson(node.color.r), NumberJson(node.color.g), NumberJson(node.color.b)}}});
  return json;
}

}  // namespace nodehost
