// Where a map's pixels lie and what they show: a rendered 16-bit map against
// `eval` at the pixel centres and areas that docs/host.md gives, for the whole
// planet and for regions; the probe against the same pixels; one node of a
// graph drawn by its id; graphs read from standard input; the colormaps, their
// legend and the statistics of a value map.
#include <cmath>
#include <limits>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "file_bytes.h"
#include "hostkit/json.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"
#include "nodehost_run.h"
#include "picture/colormap.h"
#include "picture/map_stats.h"
#include "picture/render.h"

namespace {

using nodehost::Json;
using testing_files::FileBytes;
using testing_nodehost::Nodehost;
using testing_nodehost::Outcome;
using ::testing::HasSubstr;

constexpr double kRadius = 6371000.0;
constexpr double kPi = std::numbers::pi;

// The slope smooths over the minimum area and changes from point to point, so
// that a wrong pixel centre, row order or area shows.
const char* const kSlopeGraph =
    R"({"id": "ratio", "node": "Slope Ratio", "output": "double", "set": {"Slope": {"id": "slope",
        "node": "Planet Slope", "set": {"Position": {"source": "position"}}}}})";

struct Samples {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned> values;
};

Samples ReadPng(const std::string& path) {
  const std::string bytes = FileBytes(path);
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  Samples png;
  if (stbi_is_16_bit_from_memory(data, length)) {
    stbi_us* pixels = stbi_load_16_from_memory(data, length, &png.width, &png.height, &png.channels, 0);
    if (pixels != nullptr) png.values.assign(pixels, pixels + static_cast<std::size_t>(png.width) * png.height * png.channels);
    stbi_image_free(pixels);
  } else {
    stbi_uc* pixels = stbi_load_from_memory(data, length, &png.width, &png.height, &png.channels, 0);
    if (pixels != nullptr) png.values.assign(pixels, pixels + static_cast<std::size_t>(png.width) * png.height * png.channels);
    stbi_image_free(pixels);
  }
  return png;
}

// The range a render printed: "... span LOW to HIGH ...".
nodehost::GreyRange PrintedRange(const std::string& out) {
  std::smatch match;
  const std::regex span(" span (\\S+) to (\\S+) ");
  if (!std::regex_search(out, match, span)) return {};
  return {*nodehost::NumberFromText(match[1].str()), *nodehost::NumberFromText(match[2].str())};
}

// A pixel's point and area by the rule docs/host.md states, worked out here
// apart from the renderer.
struct DocumentedPixel {
  double longitude, latitude;  // degrees
  double x, y, z, area;
};
DocumentedPixel Documented(int px, int py, int width, int height, double west, double south, double east,
                           double north) {
  DocumentedPixel p{};
  p.longitude = west + (px + 0.5) / width * (east - west);
  p.latitude = north - (py + 0.5) / height * (north - south);
  const double lon = p.longitude / 180.0 * kPi, lat = p.latitude / 180.0 * kPi;
  p.x = kRadius * std::cos(lat) * std::cos(lon);
  p.y = kRadius * std::cos(lat) * std::sin(lon);
  p.z = kRadius * std::sin(lat);
  p.area = (kRadius * (east - west) / 180.0 * kPi / width) * (kRadius * (north - south) / 180.0 * kPi / height);
  return p;
}

double EvalSlopeRatio(const DocumentedPixel& p) {
  using nodehost::NumberText;
  const Outcome run = Nodehost({"eval", "Slope Ratio", "--set",
                                R"(Slope={"node": "Planet Slope", "set": {"Position": {"source": "position"}}})", "--at",
                                NumberText(p.x) + "," + NumberText(p.y) + "," + NumberText(p.z), "--min-area",
                                NumberText(p.area)});
  EXPECT_EQ(run.status, 0) << run.err;
  return nodehost::NumberFromText(run.out.substr(0, run.out.find('\n'))).value_or(-1.0);
}

class RenderGeometry : public testing_nodehost::TempFiles {
 protected:
  std::string Graph(const std::string& text) {
    const std::string path = Temp("graph" + std::to_string(++graphs_) + ".json").string();
    std::ofstream(path) << text;
    return path;
  }
  int graphs_ = 0;
};

TEST_F(RenderGeometry, GreyMapHoldsEvalAtTheDocumentedPixelCentresAndAreas) {
  struct Case {
    const char* name;
    int width, height;
    double west, south, east, north;
  };
  const Case cases[] = {
      {"whole planet", 16, 8, -180, -90, 180, 90},
      {"a region, not square", 12, 6, -20, -10, 40, 30},
      {"across the antimeridian", 8, 4, 170, -5, 190, 5},
  };
  const std::string graph = Graph(kSlopeGraph);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = Temp("map.png").string();
    const std::string region = nodehost::NumberText(c.west) + "," + nodehost::NumberText(c.south) + "," +
                               nodehost::NumberText(c.east) + "," + nodehost::NumberText(c.north);
    const Outcome run = Nodehost({"render", graph, "-o", png, "--size",
                                  std::to_string(c.width) + "x" + std::to_string(c.height), "--region", region});
    ASSERT_EQ(run.status, 0) << run.err;
    const nodehost::GreyRange range = PrintedRange(run.out);
    ASSERT_LT(range.low, range.high) << run.out;
    const Samples map = ReadPng(png);
    ASSERT_EQ(map.channels, 1);
    ASSERT_EQ(map.width, c.width);
    ASSERT_EQ(map.height, c.height);
    int differing = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const DocumentedPixel p = Documented(x, y, c.width, c.height, c.west, c.south, c.east, c.north);
        const unsigned expected = nodehost::GreyLevel(EvalSlopeRatio(p), range, 65535);
        if (map.values[static_cast<std::size_t>(y * c.width + x)] != expected) ++differing;
      }
    EXPECT_EQ(differing, 0);

    // The probe at a pixel gives that pixel's point, area and value.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.width - 1, c.height / 2}}) {
      const Outcome probe = Nodehost({"probe", graph, "--pixel", std::to_string(x) + "," + std::to_string(y), "--size",
                                      std::to_string(c.width) + "x" + std::to_string(c.height), "--region", region,
                                      "--json"});
      ASSERT_EQ(probe.status, 0) << probe.err;
      const Json answer = Json::parse(probe.out);
      const DocumentedPixel p = Documented(x, y, c.width, c.height, c.west, c.south, c.east, c.north);
      EXPECT_DOUBLE_EQ(answer["longitude"].get<double>(), p.longitude);
      EXPECT_DOUBLE_EQ(answer["latitude"].get<double>(), p.latitude);
      EXPECT_NEAR(answer["minimumArea"].get<double>(), p.area, p.area * 1e-14);
      ASSERT_EQ(answer["nodes"][0]["node"], "ratio");
      EXPECT_EQ(nodehost::GreyLevel(answer["nodes"][0]["double"].get<double>(), range, 65535),
                map.values[static_cast<std::size_t>(y * c.width + x)]);
      EXPECT_EQ(answer["nodes"][1]["node"], "slope");
      EXPECT_EQ(answer["nodes"][2]["node"], "/set/Slope/set/Position");
    }
  }
}

TEST_F(RenderGeometry, ARegionResolvesFinerTerrainThanTheWholeMapAtTheSameSize) {
  // A pixel of a region 2 by 1 degrees drawn 256x128 is one of a whole map
  // 46080x23040: 1/32400 of the area of one of the whole map at 256x128.
  const std::string graph = Graph(kSlopeGraph);
  const Outcome whole = Nodehost({"probe", graph, "--lonlat", "10,20", "--size", "256x128", "--json"});
  const Outcome region = Nodehost({"probe", graph, "--lonlat", "10,20", "--size", "256x128", "--region", "9,19,11,20", "--json"});
  const Outcome big = Nodehost({"probe", graph, "--lonlat", "10,20", "--size", "46080x23040", "--json"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(region.status, 0) << region.err;
  const double wholeArea = Json::parse(whole.out)["minimumArea"].get<double>();
  const double regionArea = Json::parse(region.out)["minimumArea"].get<double>();
  EXPECT_NEAR(wholeArea / regionArea, 32400.0, 1e-9);
  EXPECT_NEAR(Json::parse(big.out)["minimumArea"].get<double>(), regionArea, regionArea * 1e-14);
  EXPECT_NE(Json::parse(whole.out)["nodes"][0]["double"], Json::parse(region.out)["nodes"][0]["double"]);
}

// The eval command line of a graph's root: its node or source, and each "set"
// as --set NAME=VALUE (a node object as its JSON, numbers joined by commas).
std::vector<std::string> EvalArguments(const Json& root) {
  std::vector<std::string> args{"eval", root.contains("node") ? root["node"].get<std::string>()
                                                              : root["source"].get<std::string>()};
  for (const auto& [name, value] : root["set"].items()) {
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_array()) {
      for (const Json& each : value) {
        if (!text.empty()) text += ',';
        text += each.dump();
      }
    } else {
      text = value.dump();
    }
    args.insert(args.end(), {"--set", name + "=" + text});
  }
  return args;
}

// A colour map's bytes against the Color output that eval gives at each
// documented pixel centre and area, each channel held to 0..1 and rounded to
// the nearest of 0 to 255, not-a-number as 0: through Color Blends and two
// gradients, and through a vector whose channels run past both ends.
TEST_F(RenderGeometry, ColourMapHoldsEvalsColourAtEachPixelCentre) {
  const char* const kHeight = R"({"source": "dot", "set": {"A": {"source": "position"}, "B": [0, 0, 1]}})";
  const char* const kEastWest = R"({"source": "dot", "set": {"A": {"source": "position"}, "B": [0, 1, 0]}})";
  const auto across = [](const char* value, double low, double high) {
    return std::string(R"({"source": "remap", "set": {"Value": )") + value +
           R"(, "From": -6371000, "Span": 12742000, "To Low": )" + nodehost::NumberText(low) + R"(, "To High": )" +
           nodehost::NumberText(high) + R"(, "Clamp": 0}})";
  };
  const std::string blends = std::string(R"({"node": "Color Blends", "set": {"Blend Type": "OverLay", "Opacity": 0.7,
      "Base Color": {"source": "gradient", "set": {"Preset": "terrain", "Value": )") + across(kHeight, 0, 1) + R"(}},
      "Blend Color": {"source": "gradient", "set": {"Preset": "heat", "Value": )" + across(kEastWest, 0, 1) + "}}}}";
  const std::string beyond = R"({"source": "vector", "set": {"X": )" + across(kHeight, -0.5, 1.5) +
                             R"(, "Y": )" + across(kEastWest, 1.5, -0.5) + R"(, "Z": "nan"}})";
  constexpr int kWidth = 8, kHeightPixels = 4;
  for (const auto& [text, clamps] : {std::pair{blends, false}, std::pair{beyond, true}}) {
    SCOPED_TRACE(text);
    const std::string png = Temp("colour.png").string();
    const Outcome run = Nodehost({"render", Graph(text), "-o", png, "--size", "8x4", "--threads", "3", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Samples map = ReadPng(png);
    ASSERT_EQ(map.channels, 3);
    ASSERT_EQ(map.width, kWidth);
    ASSERT_EQ(map.height, kHeightPixels);
    const std::vector<std::string> eval = EvalArguments(Json::parse(text));
    std::vector<unsigned> expected;
    std::set<unsigned> seen;
    for (int y = 0; y < kHeightPixels; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const DocumentedPixel p = Documented(x, y, kWidth, kHeightPixels, -180, -90, 180, 90);
        std::vector<std::string> args = eval;
        args.insert(args.end(), {"--at", nodehost::NumberText(p.x) + "," + nodehost::NumberText(p.y) + "," +
                                             nodehost::NumberText(p.z),
                                 "--min-area", nodehost::NumberText(p.area), "--output", "Color"});
        const Outcome value = Nodehost(args);
        ASSERT_EQ(value.status, 0) << value.err;
        std::istringstream channels(value.out);
        for (std::string channel; std::getline(channels, channel, ',');) {
          const double c = nodehost::NumberFromText(channel.substr(0, channel.find('\n'))).value();
          const unsigned byte = !(c > 0.0) ? 0u : c >= 1.0 ? 255u : static_cast<unsigned>(std::lround(c * 255.0));
          expected.push_back(byte);
          seen.insert(byte);
        }
      }
    EXPECT_EQ(map.values, expected);
    EXPECT_GE(seen.size(), 6u);  // the map varies
    if (clamps) {
      EXPECT_TRUE(seen.count(0) && seen.count(255)) << "channels below 0 and above 1";
    }
  }
}

TEST_F(RenderGeometry, DrawsOneNodeByItsIdInColourOrGrey) {
  const std::string graph = Graph(R"({"node": "Color Blends", "set": {"Base Color": [1, 0, 0],
      "Blend Color": {"id": "shade", "source": "ramp", "set": {"Value": {"id": "slope", "node": "Planet Slope",
      "set": {"Position": {"source": "position"}}}}}}})");
  const std::string alone = Graph(R"({"source": "ramp", "set": {"Value": {"node": "Planet Slope",
      "set": {"Position": {"source": "position"}}}}})");
  struct Case {
    const char* name;
    std::vector<std::string> byId, byItself;
  };
  const Case cases[] = {
      {"colour", {graph, "--node", "shade"}, {alone}},
      {"grey", {graph, "--node", "slope", "--type", "double", "--range", "0.9,1"},
       {alone, "--type", "double", "--range", "0.9,1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = Temp("a.png").string(), b = Temp("b.png").string();
    std::vector<std::string> first{"render", "-o", a, "--size", "32x16"}, second{"render", "-o", b, "--size", "32x16"};
    first.insert(first.end(), c.byId.begin(), c.byId.end());
    second.insert(second.end(), c.byItself.begin(), c.byItself.end());
    if (std::string(c.name) == "grey") second[second.size() - 5] = alone;
    ASSERT_EQ(Nodehost(first).status, 0);
    const Outcome run = Nodehost(second);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadPng(a).values, ReadPng(b).values);
  }
  const Outcome wrong = Nodehost({"render", graph, "--node", "shadow", "-o", Temp("c.png").string()});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.err, HasSubstr(R"(--node "shadow" is no id of the graph (one of "shade", "slope"; did you mean "shade"?))"));
}

TEST_F(RenderGeometry, ReadsTheGraphFromStandardInput) {
  const std::string fromFile = Temp("file.png").string(), fromInput = Temp("input.png").string();
  ASSERT_EQ(Nodehost({"render", Graph(kSlopeGraph), "-o", fromFile, "--size", "24x12"}).status, 0);
  const Outcome run = Nodehost({"render", "-", "-o", fromInput, "--size", "24x12"}, kSlopeGraph);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadPng(fromFile).values, ReadPng(fromInput).values);
  const Outcome bad = Nodehost({"render", "-", "-o", fromInput}, "{\"node\": ");
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("the graph on standard input: "));
}

TEST_F(RenderGeometry, RefusesRegionsAndColormapsItCannotDraw) {
  const std::string graph = Graph(kSlopeGraph), png = Temp("x.png").string();
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--region", "0,0,10"}, "--region takes LON0,LAT0,LON1,LAT1 in degrees"},
      {{"--region", "10,0,0,10"}, "the west edge lies below the east"},
      {{"--region", "0,-91,10,10"}, "latitudes lie within -90 and 90"},
      {{"--region", "0,0,10,inf"}, "each bound is a finite number"},
      {{"--colormap", "jet"}, "--colormap takes one of viridis, coolwarm, terrain, not \"jet\""},
      {{"--colormap", "viridis", "--depth", "8"}, "--depth is for a grey map"},
      {{"--type", "Color", "--colormap", "viridis"}, "are for a double output"},
      {{"--type", "Color", "--stats"}, "are for a double output"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"render", graph, "-o", png};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Nodehost(args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_THAT(run.err, HasSubstr(c.error));
  }
  EXPECT_THAT(Nodehost({"probe", graph}).err, HasSubstr("probe takes one of --lonlat and --pixel"));
  EXPECT_THAT(Nodehost({"probe", graph, "--pixel", "16,0", "--size", "16x8"}).err,
              HasSubstr("--pixel takes X,Y, whole numbers within the --size 16x8"));
}

TEST_F(RenderGeometry, EdgesOfAMapAreAsDocumented) {
  struct Case {
    const char* name;
    const char* graph;
    std::vector<std::string> args;
    const char* printed;
    std::vector<unsigned> first;  // the first pixel's samples
  };
  const Case cases[] = {
      // A map of one value: the range is that value, every level 0, black.
      {"constant", R"({"node": "Real Power", "set": {"Base": 0.5}, "output": "double"})", {}, " span 0.5 to 0.5 ", {0}},
      // No finite value: the range "0 to 0", level 0.
      {"all not-a-number", R"({"node": "Real Power", "set": {"Base": "nan"}, "output": "double"})", {},
       " span 0 to 0 ", {0}},
      // A colour map: not-a-number is black, each channel clamped to 0..1.
      {"colour", R"({"source": "vector", "set": {"X": "nan", "Y": 2, "Z": -1}})", {}, "wrote ", {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = Temp("edge.png").string();
    std::vector<std::string> args{"render", Graph(c.graph), "-o", png, "--size", "8x4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Nodehost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.printed));
    const Samples map = ReadPng(png);
    ASSERT_EQ(map.values.size(), 8u * 4u * c.first.size());
    for (std::size_t i = 0; i < map.values.size(); ++i) EXPECT_EQ(map.values[i], c.first[i % c.first.size()]) << i;
  }
}

TEST(EvalEdges, AreAsDocumented) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      // remap holds t to 0..1 but passes not-a-number through.
      {{"eval", "remap", "--set", "Value=nan"}, "nan\n"},
      // Real Power computes every type itself: its ColorA of a base 3 is 3 in
      // every channel, alpha too.
      {{"eval", "Real Power", "--set", "Base=3", "--output", "ColorA"}, "3,3,3,3\n"},
      // Slope Ratio: a slope that is not a number gives the Floor, also where a
      // connected Floor exceeds the Cieling, as a slope of 1 does.
      {{"eval", "Slope Ratio", "--set", "Slope=nan"}, "1e-04\n"},
      {{"eval", "Slope Ratio", "--set", R"(Floor={"node": "Real Power", "set": {"Base": 5000}})", "--set", "Slope=nan"},
       "5000\n"},
      {{"eval", "Slope Ratio", "--set", R"(Floor={"node": "Real Power", "set": {"Base": 5000}})", "--set", "Slope=1"},
       "5000\n"},
      {{"eval", "Slope Ratio", "--set", R"(Floor={"node": "Real Power", "set": {"Base": 5000}})", "--set", "Slope=0.5"},
       "1000\n"},
      // Compass Vector: the zero vector for a heading that is not finite, and
      // close to the equator's |x| = |y| points, not only on them.
      {{"eval", "Compass Vector", "--set", "Position=1,2,3", "--set", "Compass Heading=nan", "--output", "Vec3d"},
       "0,0,0\n"},
      {{"eval", "Compass Vector", "--set", "Position=1,2,3", "--set", R"(Compass Heading={"source": "max", "set": {"B": "inf"}})",
        "--output", "Vec3d"},
       "0,0,0\n"},
      {{"eval", "Compass Vector", "--set", "Position=6371000,6371000.2,0", "--output", "Vec3d"}, "0,0,0\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = Nodehost(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.printed) << c.args[1] << " " << c.args[3];
  }
  // Half a unit further from that point, the vector is no longer zero.
  EXPECT_NE(Nodehost({"eval", "Compass Vector", "--set", "Position=6371000,6371000.5,0", "--output", "Vec3d"}).out,
            "0,0,0\n");
}

// CIE L* of an sRGB colour, 0 (black) to 100 (white).
double Lightness(nodehost::Rgb rgb) {
  const auto linear = [](std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double y = 0.2126 * linear(rgb.r) + 0.7152 * linear(rgb.g) + 0.0722 * linear(rgb.b);
  return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

TEST(Colormaps, SequentialRisesInLightnessAndDivergingPeaksInTheMiddle) {
  const nodehost::GreyRange range{0.0, 1.0};
  const nodehost::Colormap& viridis = *nodehost::FindColormap("viridis");
  const nodehost::Colormap& coolwarm = *nodehost::FindColormap("coolwarm");
  double last = -1.0;
  for (int i = 0; i <= 64; ++i) {
    const double lightness = Lightness(nodehost::MapColor(viridis, i / 64.0, range));
    EXPECT_GT(lightness, last) << i;
    last = lightness;
  }
  const double middle = Lightness(nodehost::MapColor(coolwarm, 0.5, range));
  for (int i = 0; i < 32; ++i) {
    EXPECT_LT(Lightness(nodehost::MapColor(coolwarm, i / 64.0, range)), middle);
    EXPECT_LT(Lightness(nodehost::MapColor(coolwarm, 1.0 - i / 64.0, range)), middle);
  }
  EXPECT_NEAR(Lightness(nodehost::MapColor(coolwarm, 0.0, range)), Lightness(nodehost::MapColor(coolwarm, 1.0, range)), 5.0);
  // The ends clamp; not-a-number is black.
  for (const char* name : {"viridis", "coolwarm", "terrain"}) {
    const nodehost::Colormap& map = *nodehost::FindColormap(name);
    const auto same = [](nodehost::Rgb a, nodehost::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(same(nodehost::MapColor(map, -5.0, range), nodehost::MapColor(map, 0.0, range))) << name;
    EXPECT_TRUE(same(nodehost::MapColor(map, std::numeric_limits<double>::infinity(), range), nodehost::MapColor(map, 1.0, range))) << name;
    EXPECT_TRUE(same(nodehost::MapColor(map, std::numeric_limits<double>::quiet_NaN(), range), nodehost::Rgb{})) << name;
  }
  EXPECT_EQ(nodehost::FindColormap("Viridis"), nullptr);
}

TEST_F(RenderGeometry, ColormapMapShowsEachValueWithALegendBelow) {
  const std::string png = Temp("colours.png").string(), grey = Temp("grey.png").string();
  const std::string graph = Graph(kSlopeGraph);
  const Outcome run = Nodehost({"render", graph, "-o", png, "--size", "64x32", "--colormap", "terrain"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Nodehost({"render", graph, "-o", grey, "--size", "64x32"}).status, 0);
  const nodehost::GreyRange range = PrintedRange(run.out);
  const Samples colours = ReadPng(png), levels = ReadPng(grey);
  ASSERT_EQ(colours.channels, 3);
  EXPECT_EQ(colours.height, 32 + nodehost::Legend(*nodehost::FindColormap("terrain"), range, 64).height);
  // Each map pixel is the colour of its grey level's place in the range.
  int differing = 0;
  const nodehost::Colormap& terrain = *nodehost::FindColormap("terrain");
  for (std::size_t i = 0; i < 64 * 32; ++i) {
    const nodehost::Rgb want = nodehost::ToRgb(terrain.at(levels.values[i] / 65535.0));
    if (colours.values[3 * i] != want.r || colours.values[3 * i + 1] != want.g || colours.values[3 * i + 2] != want.b)
      ++differing;
  }
  EXPECT_EQ(differing, 0);
}

TEST(MapStats, CountsAndReadsPercentilesWithinABin) {
  std::vector<double> values;
  for (int i = 0; i < 1000; ++i) values.push_back(i);
  values.push_back(std::numeric_limits<double>::quiet_NaN());
  values.push_back(std::numeric_limits<double>::infinity());
  nodehost::MapStats stats({0.0, 999.0});
  stats.AddRow(values.data(), 600);
  stats.AddRow(values.data() + 600, static_cast<int>(values.size()) - 600);
  EXPECT_EQ(stats.Count(), 1002u);
  EXPECT_EQ(stats.Finite(), 1000u);
  EXPECT_EQ(stats.NotANumber(), 1u);
  EXPECT_EQ(stats.Lowest(), 0.0);
  EXPECT_EQ(stats.Highest(), 999.0);
  EXPECT_DOUBLE_EQ(stats.Mean(), 499.5);
  const double bin = 999.0 / nodehost::MapStats::kBins;
  for (const double share : {0.01, 0.25, 0.5, 0.99}) EXPECT_NEAR(stats.Percentile(share), share * 1000.0, 2 * bin) << share;
  std::ostringstream text;
  stats.Print(text);
  EXPECT_THAT(text.str(), HasSubstr("values: 1002, finite 1000, not-a-number 1, infinite 1"));
  EXPECT_THAT(text.str(), HasSubstr("lowest 0, highest 999, mean 499.5"));
  EXPECT_TRUE(std::isnan(nodehost::MapStats({0.0, 1.0}).Mean()));
}

}  // namespace
