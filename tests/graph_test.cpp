// Graphs as files: ids and refs (a shared node gives what the graph written out
// twice gives; cycles, unknown and duplicate ids and runaway sharing are
// refused), the host's length sources, and the example graphs, each of which
// renders, the built-in one to what the program draws by default.
#include <cctype>
#include <cmath>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hostkit/errors.h"
#include "hostkit/graph.h"
#include "hostkit/planet.h"
#include "hostkit/json.h"
#include "hostkit/outputs.h"
#include "picture/default_graph.h"
#include "picture/gallery.h"
#include "picture/render.h"
#include "standin/core.h"
#include "standin/fun_context.h"

namespace {

using nodehost::Json;
using ::testing::HasSubstr;

constexpr double kRadius = 6371000.0;

// The built-in planet installed, and a builder of graphs on the plug-in.
class GraphTest : public ::testing::Test {
 protected:
  GraphTest() : module_(nodehost::PluginModule::Load(VN_PLUGIN_PATH)), field_(planet_, 1e9), scope_(&planet_, &field_) {}

  Function* Build(const Json& description) { return builder_.Build(description); }
  // The message a build fails with, or "" when it builds.
  std::string BuildError(const std::string& text) {
    nodehost::Graph graph;
    FunContext context;
    nodehost::GraphBuilder builder(module_, graph, &context);
    try {
      builder.Build(Json::parse(text));
    } catch (const nodehost::Failure& e) {
      return e.what();
    }
    return "";
  }
  double Double(Function& node, FunContext context = {}) {
    return std::get<double>(nodehost::Evaluate(node, nodehost::OutputType::Double, &context));
  }
  nodehost::Image Render(const Json& description, int width, int height) {
    return nodehost::RenderColors(*Build(description), kRadius, {width, height, 4, {}, {}});
  }

  const nodehost::PluginModule& module_;
  const nodehost::NoisePlanet planet_{{1, kRadius, 0.0}};
  nodehost::PlanetField field_;
  const standin::PlanetScope scope_;
  nodehost::Graph graph_;
  FunContext editContext_;
  nodehost::GraphBuilder builder_{module_, graph_, &editContext_};
};

Json ReadJson(const std::filesystem::path& path) {
  std::ifstream file(path);
  return Json::parse(file);
}

// The graph with every ref replaced by a copy of the node it names, and no ids.
Json WrittenOut(const Json& description, const std::map<std::string, Json>& ids) {
  if (description.contains("ref")) return WrittenOut(ids.at(description.at("ref").get<std::string>()), ids);
  Json copy = description;
  copy.erase("id");
  if (copy.contains("set"))
    for (auto& [param, value] : copy["set"].items())
      if (value.is_object()) value = WrittenOut(value, ids);
  return copy;
}

void CollectIds(const Json& description, std::map<std::string, Json>& ids) {
  if (description.contains("id")) ids[description.at("id").get<std::string>()] = description;
  if (description.contains("set"))
    for (const auto& [param, value] : description.at("set").items())
      if (value.is_object()) CollectIds(value, ids);
}

bool SameImage(const nodehost::Image& a, const nodehost::Image& b) {
  if (a.pixels.size() != b.pixels.size()) return false;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b)
      return false;
  return true;
}

// "n0", "n1", ...: built by appending, which GCC 12's -Wrestrict misreads
// less than operator+ on a temporary.
std::string Id(char prefix, int i) {
  std::string id(1, prefix);
  id.append(std::to_string(i));
  return id;
}

std::vector<std::filesystem::path> ExampleGraphs() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(VN_EXAMPLE_GRAPHS))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(GraphTest, ASharedNodeFeedsEveryParameterThatRefsIt) {
  // (5 / 10) ^ (5 / 10), from one remap node; the ref comes before its node.
  Function* root = Build(Json::parse(R"({"node": "Real Power", "set": {
      "Exponent": {"ref": "half"},
      "Base": {"id": "half", "source": "remap", "set": {"Value": 5, "Span": 10}}}})"));
  EXPECT_EQ(Double(*root), std::pow(0.5, 0.5));
  EXPECT_EQ(graph_.Size(), 2u);
}

TEST_F(GraphTest, ASharedNodeGivesWhatTheGraphWrittenOutTwiceGives) {
  for (const char* name : {"planet.json", "hillshade.json"}) {
    SCOPED_TRACE(name);
    const Json shared = ReadJson(std::filesystem::path(VN_EXAMPLE_GRAPHS) / name);
    std::map<std::string, Json> ids;
    CollectIds(shared, ids);
    ASSERT_FALSE(ids.empty()) << "the example shares no node";
    const Json twice = WrittenOut(shared, ids);
    ASSERT_EQ(twice.dump().find("\"ref\""), std::string::npos);

    const std::size_t before = graph_.Size();
    const nodehost::Image a = Render(shared, 96, 48);
    const std::size_t sharedNodes = graph_.Size() - before;
    const nodehost::Image b = Render(twice, 96, 48);
    EXPECT_LT(sharedNodes, graph_.Size() - before - sharedNodes);
    EXPECT_TRUE(SameImage(a, b));
  }
}

TEST_F(GraphTest, RefusesCyclesUnknownAndDuplicateIdsAndRunawaySharing) {
  // Sharing that doubles at every level: 2^20 evaluations for each point.
  Json doubling = {{"id", Id('d', 0)}, {"source", "position"}};
  for (int i = 1; i <= 20; ++i)
    doubling = {{"id", Id('d', i)},
                {"source", "offset"},
                {"set", {{"Position", doubling}, {"Direction", {{"ref", Id('d', i - 1)}}}}}};
  // A chain of 100 refs, each node of which sits only a few levels deep in the
  // text: ramps of ramps, the chain's nodes on their number parameters.
  constexpr int kChain = 100;
  int next = 0;
  const auto link = [&] {
    const int i = next++;
    if (i >= kChain) return Json(0.0);
    const Json base = i + 1 < kChain ? Json{{"ref", Id('n', i + 1)}} : Json(1.0);
    return Json{{"id", Id('n', i)}, {"node", "Real Power"}, {"set", {{"Base", base}}}};
  };
  const std::function<Json(int)> ramps = [&](int levels) {
    Json set;
    for (const char* param : {"Value", "Stop 1", "Stop 2", "Stop 3", "Stop 4", "Stop 5"})
      set[param] = levels == 0 ? link() : ramps(levels - 1);
    return Json{{"source", "ramp"}, {"set", set}};
  };
  const Json chain = ramps(2);
  ASSERT_GE(next, kChain);

  const std::tuple<std::string, std::string> cases[] = {
      {R"({"id": "a", "node": "Real Power", "set": {"Base": {"id": "b", "node": "Real Power",
          "set": {"Base": {"ref": "a"}}}}})",
       R"(cycle: "a" -> "b" -> "a")"},
      {R"({"id": "self", "node": "Real Power", "set": {"Base": {"ref": "self"}}})", R"(cycle: "self" -> "self")"},
      {R"({"node": "Real Power", "set": {"Base": {"ref": "nowhere"}}})", R"({"ref": "nowhere"} names no node)"},
      {R"({"node": "Real Power", "set": {"Base": {"id": "x", "source": "position"},
          "Exponent": {"id": "x", "source": "position"}}})",
       R"(id "x" is given to two node objects)"},
      {R"({"node": "Real Power", "set": {"Base": {"ref": "x", "set": {}}, "Exponent": {"id": "x", "source": "position"}}})",
       "{\"ref\": ID} alone"},
      {R"({"id": 3, "node": "Real Power"})", "\"id\" is a text, not a number"},
      {R"({"node": "Real Power", "set": {"Base": {"ref": 3}}})", "\"ref\" is the text of an id"},
      {Json{{"node", "Real Power"}, {"set", {{"Base", doubling}}}}.dump(), "more than 100000 nodes for each point"},
  };
  for (const auto& [text, mention] : cases) {
    SCOPED_TRACE(text);
    EXPECT_THAT(BuildError(text), HasSubstr(mention));
  }
  EXPECT_THAT(BuildError(chain.dump()), HasSubstr("nested deeper than 64"));
}

// Each cap of a graph at its exact boundary: accepted at the limit, refused
// one past it.
TEST_F(GraphTest, CapsHoldAtTheirExactBoundary) {
  // Node objects nested `levels` below the root.
  const auto nested = [](int levels) {
    Json node = {{"source", "position"}};
    for (int i = 0; i < levels; ++i) node = {{"node", "Real Power"}, {"set", {{"Base", node}}}};
    return node.dump();
  };
  EXPECT_EQ(BuildError(nested(nodehost::GraphBuilder::kMaxDepth)), "");
  EXPECT_THAT(BuildError(nested(nodehost::GraphBuilder::kMaxDepth + 1)), HasSubstr("nested deeper than 64"));

  // A graph that evaluates exactly `n` nodes for each point: a node over a
  // node of (n - 1) / 2 and a ref to it, or a ramp over a node of (n - 2) / 2,
  // a ref to it and a leaf; from 3 on, each halving the count.
  int ids = 0;
  const std::function<Json(std::uint64_t)> evaluating = [&](std::uint64_t n) -> Json {
    if (n == 1) return {{"source", "position"}};
    if (n == 2) return {{"node", "Real Power"}, {"set", {{"Base", {{"source", "position"}}}}}};
    std::string id(1, 'e');
    id += std::to_string(ids++);
    Json half = evaluating((n - 1) / 2);
    half["id"] = id;
    if (n % 2 == 1) return {{"node", "Real Power"}, {"set", {{"Base", half}, {"Exponent", {{"ref", id}}}}}};
    return {{"source", "ramp"},
            {"set", {{"Value", half}, {"Stop 1", {{"ref", id}}}, {"Stop 2", {{"source", "position"}}}}}};
  };
  constexpr std::uint64_t kMost = nodehost::GraphBuilder::kMaxEvaluations;
  EXPECT_EQ(BuildError(evaluating(kMost).dump()), "");
  EXPECT_THAT(BuildError(evaluating(kMost + 1).dump()), HasSubstr("more than 100000 nodes for each point"));
  // The count is taken from the description: a graph past the cap is refused
  // before any of its nodes is made, as a whole or connected to a node.
  nodehost::Graph graph;
  FunContext context;
  nodehost::GraphBuilder builder(module_, graph, &context);
  EXPECT_THROW(builder.Build(evaluating(kMost + 1)), nodehost::Failure);
  EXPECT_EQ(graph.Size(), 0u);
  Function* power = builder.Create("Real Power");
  EXPECT_THROW(builder.Set(*power, "Base", evaluating(kMost)), nodehost::Failure);
  EXPECT_EQ(graph.Size(), 1u);
  builder.Set(*power, "Base", evaluating(kMost - 1));
  EXPECT_GT(graph.Size(), 1u);
}

TEST_F(GraphTest, TheGalleryMapsAreTheShippedNodeGraphs) {
  // docs/nodes/*.png are drawn from these graphs: a reader can render each.
  const std::vector<nodehost::GalleryMap> maps = nodehost::GalleryMaps();
  EXPECT_EQ(maps.size(), 6u);
  for (const nodehost::GalleryMap& map : maps) {
    std::string file = map.name;
    for (char& c : file) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SCOPED_TRACE(file);
    Json shipped = ReadJson(std::filesystem::path(VN_EXAMPLE_GRAPHS) / "nodes" / (file + ".json"));
    EXPECT_EQ(shipped["output"], "double");
    shipped.erase("output");
    EXPECT_EQ(shipped, map.description);
  }
}

TEST_F(GraphTest, ErrorsNameTheirPlaceAndSuggestTheClosestName) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"node": "Color Blends", "set": {"Base Color": {"source": "remap", "set": {"From": "x"}}}})",
       R"(at /set/Base Color/set/From: parameter "From" of "remap" takes a number, not the text "x")"},
      {R"({"node": "Smooth Ocean Dept"})", R"(at /node: unknown node "Smooth Ocean Dept" (one of "Planet Slope", )"},
      {R"({"node": "Smooth Ocean Dept"})", R"(; did you mean "Smooth Ocean Depth"?))"},
      {R"({"node": "Slope Ratio", "set": {"Slope": {"source": "remapp"}}})",
       R"(at /set/Slope/source: unknown source "remapp" (one of "position", )"},
      {R"({"source": "remapp"})", R"(did you mean "remap"?))"},
      {R"({"node": "Slope Ratio", "set": {"Slop": 1}})",
       R"(at /set/Slop: unknown parameter "Slop" of "Slope Ratio" (one of "Slope", "Floor", "Cieling"; did you mean "Slope"?))"},
      {R"({"node": "Color Blends", "set": {"Blend Type": "Scren"}})", R"(at /set/Blend Type: unknown choice "Scren")"},
      {R"({"node": "Color Blends", "set": {"Blend Type": "Scren"}})", R"(did you mean "Screen"?))"},
      {R"({"node": "Slope Ratio", "set": {"Slope": {"node": "dP", "outputs": 1}}})",
       R"(at /set/Slope/outputs: unknown key "outputs")"},
      {R"({"node": "Slope Ratio", "set": {"Slope": {"node": "dP", "set": {"Position": [1, 2]}}}})",
       R"(at /set/Slope/set/Position: parameter "Position" of "dP" takes an array of 3 numbers)"},
      {R"({"node": "Slope Ratio", "set": {"Slope": {"ref": "b"}}})", R"(at /set/Slope/ref: {"ref": "b"} names no node)"},
      {R"({"node": "Slope Ratio", "set": {"Slope": {"node": "dP", "id": "a"}, "Floor": {"id": "a", "node": "dP"}}})",
       R"(at /set/Floor/id: id "a" is given to two node objects (the other at /set/Slope))"},
      {R"({"node": "Slope Ratio", "set": {"a/b~c": 1}})", R"(at /set/a~1b~0c: unknown parameter)"},
      {R"({"node": "Slope Ratio", "set": 3})", R"(at /set: "set" is an object of parameter values, not a number)"},
      {R"({"set": {}})", R"(at /: a node object names either "node" or "source")"},
      // A name far from every other gets the list alone.
      {R"({"node": "Terrain"})", R"(unknown node "Terrain" (one of "Planet Slope", "Smooth Ocean Depth", "Real Power", )"
                                 R"("dP", "Slope Ratio", "Color Blends", "Compass Vector"))"},
  };
  for (const auto& [text, error] : cases) EXPECT_THAT(BuildError(text), HasSubstr(error)) << text;
  EXPECT_EQ(nodehost::ClosestName("smooth ocean depth", {"Smooth Ocean Depth", "Planet Slope"}), "Smooth Ocean Depth");
  EXPECT_EQ(nodehost::ClosestName("Terrain", {"Smooth Ocean Depth", "Planet Slope"}), "");
}

TEST_F(GraphTest, LengthSourcesFollowThePlanetAndTheArea) {
  const auto source = [&](const char* name, double times) {
    return Build({{"source", name}, {"set", {{"Times", times}}}});
  };
  FunContext context;
  context.minimumArea = 2500.0;
  EXPECT_EQ(Double(*source("relief", -0.7)), -0.7 * planet_.Relief());
  EXPECT_GT(planet_.Relief(), 0.0);
  EXPECT_EQ(Double(*source("radius", 2.0)), 2.0 * kRadius);
  EXPECT_EQ(Double(*source("pixel", 3.0), context), 150.0);
  EXPECT_EQ(Double(*source("pixel", 3.0)), 0.0);  // no area: no pixel
  // Times left out is 1; not-a-number passes, and an area that is not a number
  // gives no pixel.
  const auto unset = [&](const char* name) { return Build({{"source", name}}); };
  EXPECT_EQ(Double(*unset("relief")), planet_.Relief());
  EXPECT_EQ(Double(*unset("radius")), kRadius);
  EXPECT_EQ(Double(*unset("pixel"), context), 50.0);
  EXPECT_TRUE(std::isnan(Double(*Build({{"source", "radius"}, {"set", {{"Times", "nan"}}}}))));
  FunContext notANumber;
  notANumber.minimumArea = std::nan("");
  EXPECT_EQ(Double(*unset("pixel"), notANumber), 0.0);
  // The map's context gives a pixel at the equator as its area: its side.
  const FunContext pixel = nodehost::MapContext(0, 0, 2048, 1024, kRadius);
  EXPECT_EQ(Double(*source("pixel", 1.0), pixel), 2.0 * 3.141592653589793 * kRadius / 2048);
}

TEST_F(GraphTest, EveryExampleGraphRendersAMapOfMoreThanOneColour) {
  const std::vector<std::filesystem::path> files = ExampleGraphs();
  EXPECT_GE(files.size(), 4u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const nodehost::Image image = Render(ReadJson(file), 64, 32);
    std::set<std::tuple<int, int, int>> colours;
    for (const nodehost::Rgb& p : image.pixels) colours.insert({p.r, p.g, p.b});
    EXPECT_GT(colours.size(), 8u);
  }
  // The program draws the file as it is now.
  EXPECT_EQ(nodehost::DefaultGraph(), ReadJson(std::filesystem::path(VN_EXAMPLE_GRAPHS) / "planet.json"));
}

}  // namespace
