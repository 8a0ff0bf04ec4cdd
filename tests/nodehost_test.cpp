// The reference host: its built-in planet (deterministic, smoother with a larger
// area, flat when it has no relief), and its command-line contract as a user
// meets it: batch answers line for line with errors and exit status 1, nested
// graphs and the position source, the "all" output, core requests, numbers that
// read back exactly, bad usage with exit status 2 and a bad plug-in path with 1;
// the gallery, which makes every picture of the docs but the planet; render's
// streamed PNGs, colour and grey, against the nodes' own values, and its output
// errors. The commands run in-process on the built plug-in module.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "file_bytes.h"
#include "hostkit/graph.h"
#include "hostkit/planet.h"
#include "hostkit/json.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"
#include "nodehost/cli.h"
#include "nodehost_run.h"
#include "picture/default_graph.h"
#include "picture/gallery.h"
#include "picture/render.h"
#include "standin/core.h"

namespace {

using nodehost::Json;
using testing_files::FileBytes;
using ::testing::HasSubstr;

constexpr double kRadius = 6371000.0;

// ---------------------------------------------------------------------------
// The built-in planet

Vec3d OnSphere(double longitude, double latitude, double radius = kRadius) {
  return {radius * std::cos(latitude) * std::cos(longitude), radius * std::cos(latitude) * std::sin(longitude),
          radius * std::sin(latitude)};
}

// Mean absolute second difference of the height along a parallel, with points
// `spacing` apart: large where fine detail is present.
double Roughness(const nodehost::NoisePlanet& planet, double area, double spacing) {
  double sum = 0.0;
  constexpr int kPoints = 400;
  double h[3];
  for (int i = 0; i < kPoints + 2; ++i) {
    h[i % 3] = planet.Height(OnSphere(0.3 + i * spacing / kRadius, 0.2), area);
    if (i >= 2) sum += std::abs(h[i % 3] - 2.0 * h[(i + 2) % 3] + h[(i + 1) % 3]);
  }
  return sum / kPoints;
}

TEST(Planet, IsDeterministicForASeedAndDiffersBetweenSeeds) {
  const nodehost::NoisePlanet a({7, kRadius, 0.0});
  const nodehost::NoisePlanet b({7, kRadius, 0.0});
  const nodehost::NoisePlanet other({8, kRadius, 0.0});
  int differing = 0;
  for (int i = 0; i < 20; ++i) {
    const Vec3d p = OnSphere(i * 0.31, -1.2 + i * 0.12);
    EXPECT_EQ(a.Height(p, 1.0), b.Height(p, 1.0));
    EXPECT_EQ(a.Slope(p, 1.0), b.Slope(p, 1.0));
    if (a.Height(p, 1.0) != other.Height(p, 1.0)) ++differing;
  }
  EXPECT_EQ(differing, 20);
}

TEST(Planet, GetsSmootherAsTheAreaGrows) {
  const nodehost::NoisePlanet planet({1, kRadius, 0.0});
  // Footprints of 10 m, 1 km, 100 km and 10 000 km, measured at 500 m spacing.
  const double areas[] = {1e2, 1e6, 1e10, 1e14};
  double previous = std::numeric_limits<double>::infinity();
  for (double area : areas) {
    SCOPED_TRACE(area);
    const double roughness = Roughness(planet, area, 500.0);
    EXPECT_LT(roughness, 0.5 * previous);
    previous = roughness;
  }
  // The slope follows: smoother ground is flatter.
  double fine = 0.0, coarse = 0.0;
  for (int i = 0; i < 50; ++i) {
    fine += planet.Slope(OnSphere(i * 0.1, 0.5), 1e4);
    coarse += planet.Slope(OnSphere(i * 0.1, 0.5), 1e12);
  }
  EXPECT_LT(fine, coarse);
  // An infinite area leaves no octave at all: a smooth sphere, flat everywhere.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(planet.Height(OnSphere(1, 1), inf), planet.Height(OnSphere(2, -0.5), inf));
  EXPECT_EQ(planet.Slope(OnSphere(1, 1), inf), 1.0);
}

TEST(Planet, WithoutReliefIsASphereWithSlopeOne) {
  const nodehost::NoisePlanet flat({3, 1000.0, 5.0}, 0.0);
  for (const Vec3d& p : {OnSphere(0.5, 0.5, 1000.0), OnSphere(2.0, -1.5, 1000.0), Vec3d{}}) {
    EXPECT_EQ(flat.Height(p, 0.0), 1000.0);
    EXPECT_EQ(flat.Slope(p, 0.0), 1.0);
  }
  EXPECT_EQ(flat.SeaLevel(), 5.0);
}

TEST(Planet, SlopeIsACosineAndTheObjectSamplesHeightAboveTheSea) {
  const nodehost::NoisePlanet planet({1, kRadius, 120.0});
  nodehost::PlanetField field(planet, 1e6);
  double lowest = 1.0;
  for (int i = 0; i < 200; ++i) {
    const Vec3d p = OnSphere(i * 0.05, std::sin(i * 0.7));
    const double slope = planet.Slope(p, 1e6);
    EXPECT_GT(slope, 0.0);
    EXPECT_LE(slope, 1.0);
    lowest = std::min(lowest, slope);
    EXPECT_EQ(field.SampleAt(p), planet.Height(p, 1e6) - (kRadius + 120.0));
  }
  EXPECT_LT(lowest, 1.0);  // not flat everywhere
}

// The slope is the exact one of the height field: against central differences of
// the height along two tangent directions, at a step far below the finest
// wavelength.
TEST(Planet, SlopeIsTheHeightFieldsOwn) {
  const nodehost::NoisePlanet planet({4, kRadius, 0.0});
  for (const double area : {1e4, 1e8}) {
    for (int i = 0; i < 40; ++i) {
      const double longitude = i * 0.37, latitude = std::sin(i * 1.3);
      const Vec3d p = OnSphere(longitude, latitude);
      const double step = 0.05;
      // Along the parallel and along the meridian, on the sphere of p.
      const double east = (planet.Height(OnSphere(longitude + step / (kRadius * std::cos(latitude)), latitude), area) -
                           planet.Height(OnSphere(longitude - step / (kRadius * std::cos(latitude)), latitude), area)) /
                          (2.0 * step);
      const double north = (planet.Height(OnSphere(longitude, latitude + step / kRadius), area) -
                            planet.Height(OnSphere(longitude, latitude - step / kRadius), area)) /
                           (2.0 * step);
      SCOPED_TRACE(testing::Message() << "area " << area << ", point " << i);
      EXPECT_NEAR(planet.Slope(p, area), 1.0 / std::sqrt(1.0 + east * east + north * north), 1e-6);
    }
  }
}

// The planet keeps its last answers per thread: asking in any order, on any
// thread, and between two planets, gives the answers of a fresh query.
TEST(Planet, AnswersAlikeInAnyOrderAndOnAnyThread) {
  const nodehost::NoisePlanet a({1, kRadius, 0.0});
  const nodehost::NoisePlanet b({2, kRadius, 0.0});
  const Vec3d p = OnSphere(0.8, 0.3);
  struct Answers {
    double heightA, slopeA, heightB, slopeB;
  };
  Answers fresh{};
  std::thread([&] { fresh.heightA = a.Height(p, 1e6); }).join();
  std::thread([&] { fresh.slopeA = a.Slope(p, 1e6); }).join();
  std::thread([&] { fresh.heightB = b.Height(p, 1e6); }).join();
  std::thread([&] { fresh.slopeB = b.Slope(p, 1e6); }).join();
  // Height then slope, slope then height, and the two planets in turn at one point.
  EXPECT_EQ(a.Height(p, 1e6), fresh.heightA);
  EXPECT_EQ(a.Slope(p, 1e6), fresh.slopeA);
  EXPECT_EQ(b.Slope(p, 1e6), fresh.slopeB);
  EXPECT_EQ(b.Height(p, 1e6), fresh.heightB);
  EXPECT_EQ(a.Slope(p, 1e6), fresh.slopeA);
  EXPECT_EQ(b.Height(p, 1e6), fresh.heightB);
  EXPECT_EQ(a.Height(p, 1e6), fresh.heightA);
  // Another area at the same point is another answer.
  EXPECT_NE(a.Height(p, 1e10), fresh.heightA);
  EXPECT_EQ(a.Height(p, 1e6), fresh.heightA);
}

TEST(Planet, AnswersNonFiniteInputsWithoutFailing) {
  const nodehost::NoisePlanet planet({1, kRadius, 0.0});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Vec3d p = OnSphere(0.4, 0.4);
  // A not-a-number or negative area resolves everything, as 0 does.
  EXPECT_EQ(planet.Height(p, nan), planet.Height(p, 0.0));
  EXPECT_EQ(planet.Height(p, -5.0), planet.Height(p, 0.0));
  EXPECT_TRUE(std::isnan(planet.Height({nan, 0.0, 0.0}, 1.0)));
  EXPECT_TRUE(std::isnan(planet.Slope({inf, 0.0, 0.0}, 1.0)));
}

// ---------------------------------------------------------------------------
// The command line

using testing_nodehost::Lines;
using testing_nodehost::Nodehost;
using testing_nodehost::Outcome;

// One error line on standard error, and nothing on standard output.
void ExpectOneLineError(const Outcome& run, int status, const std::string& mention) {
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.out, "");
  ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_THAT(run.err, HasSubstr(mention));
}

struct BatchCase {
  const char* request;
  const char* answer;
};

// Exact answers, worked out from what each node computes.
const BatchCase kAnswers[] = {
    // Real Power's signed power.
    {R"({"node": "Real Power", "set": {"Base": -2, "Exponent": 2}})", R"({"value":-4.0})"},
    // A nested graph: (-3)^2 signed is -9, and -9 cubed is -729.
    {R"({"node": "Real Power", "set": {"Base": {"node": "Real Power", "set": {"Base": -3, "Exponent": 2}},
        "Exponent": 3}})",
     R"({"value":-729.0})"},
    // The position source, read as a double: its x.
    {R"({"node": "Real Power", "set": {"Base": {"source": "position"}}, "context": {"position": [0.25, 1, 2]}})",
     R"({"value":0.25})"},
    // Host nodes nest like plug-in nodes: (5 - 0) / 10 on 0..1.
    {R"({"node": "Real Power", "set": {"Base": {"source": "remap", "set": {"Value": 5, "Span": 10}}}})",
     R"({"value":0.5})"},
    // Halfway between the default ramp's stops 0.25 and 0.5, whose greys are
    // the stops themselves; a point moved 2 along x, read as its x.
    {R"({"node": "Real Power", "set": {"Base": {"source": "ramp", "set": {"Value": 0.375}}}})",
     R"({"value":0.375})"},
    {R"({"node": "Real Power", "set": {"Base": {"source": "offset", "set": {"Position": [1, 2, 3],
        "Direction": [1, 0, 0], "Distance": 2}}}})",
     R"({"value":3.0})"},
    // Non-finite values as texts, in and out.
    {R"({"node": "Real Power", "set": {"Base": "-inf"}})", R"({"value":"-inf"})"},
    {R"({"node": "Real Power", "set": {"Base": "nan"}, "output": "Vec2d"})", R"({"value":["nan","nan"]})"},
    // Every output at once, by type name in interface order. The double base
    // spreads over every component; the int output powers int(0.25) = 0.
    {R"({"node": "Real Power", "set": {"Base": 0.25}, "output": "all"})",
     R"({"value":{"string":"0.25","ColorA":[0.25,0.25,0.25,0.25],"Color":[0.25,0.25,0.25],)"
     R"("Quaternion":[0.25,0.25,0.25,0.25],"Vec4d":[0.25,0.25,0.25,0.25],"Vec3d":[0.25,0.25,0.25],)"
     R"("Vec2d":[0.25,0.25],"double":0.25,"int":0}})"},
    // A bare blend-type name selects it, through Update: Screen of two greys.
    {R"({"node": "Color Blends", "set": {"Blend Type": "Screen", "Base Color": [0.5, 0.5, 0.5],
        "Blend Color": [0.5, 0.5, 0.5, 1]}, "output": "Color"})",
     R"({"value":[0.75,0.75,0.75]})"},
    // The core bypass, and dP without a planet object (its double is left as
    // the host set it, 0).
    {R"({"node": "Planet Slope", "context": {"coreBypass": 1}})", R"({"value":0.0})"},
    {R"({"node": "dP", "set": {"Position": [1, 2, 3]}, "planetObject": false})", R"({"value":0.0})"},
};

TEST(NodehostBatch, AnswersEachRequestLineInOrder) {
  std::string input;
  for (const BatchCase& c : kAnswers) {
    std::string request = c.request;
    std::replace(request.begin(), request.end(), '\n', ' ');
    input += request + "\n";
  }
  const Outcome run = Nodehost({"batch"}, input);
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(kAnswers));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kAnswers[i].answer) << kAnswers[i].request;
}

TEST(NodehostBatch, AnswersABadLineWithAnErrorAndGoesOn) {
  const std::pair<const char*, const char*> bad[] = {
      {"not json", "not JSON"},
      {"", "empty"},
      {"[1, 2]", "JSON object"},
      {R"({"node": "Nope"})", "\\\"Nope\\\""},
      {R"({"node": "Real Power", "set": {"Bse": 1}})", "\\\"Bse\\\""},
      {R"({"node": "Real Power", "set": {"Base": [1, 2]}})", "array of 2"},
      {R"({"node": "Real Power", "set": {"Base": "two"}})", "takes a number"},
      {R"({"node": "dP", "set": {"Position": [1, 2, 3, 4]}})", "array of 3 numbers"},
      {R"({"node": "Color Blends", "set": {"Base Color": [1, 0]}})", "3 or 4 numbers"},
      {R"({"node": "Color Blends", "set": {"Blend Type": "Scren"}})", "\\\"Scren\\\""},
      {R"({"node": "Real Power", "output": "float"})", "\\\"float\\\""},
      {R"({"node": "Real Power", "colour": 1})", "\\\"colour\\\""},
      {R"({"node": "Real Power", "set": {"Base": {"source": "elsewhere"}}})", "\\\"elsewhere\\\""},
      {R"({"node": "Real Power", "context": {"position": [0, 0]}})", "\"position\\\""},
      {R"({"node": "Real Power", "planetObject": "yes"})", "planetObject"},
      {R"({"core": {"position": [0, 0, "x"]}})", "\"position\\\""},
  };
  std::string input;
  for (const auto& [request, mention] : bad) input += std::string(request) + "\n";
  input += R"({"node": "Real Power", "set": {"Base": 3}})" "\n";
  const Outcome run = Nodehost({"batch"}, input);
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(bad) + 1);
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE(bad[i].first);
    const Json answer = Json::parse(lines[i]);
    ASSERT_TRUE(answer.contains("error"));
    EXPECT_THAT(lines[i], HasSubstr(bad[i].second));
  }
  EXPECT_EQ(lines.back(), R"({"value":3.0})");
}

TEST(NodehostBatch, RefusesGraphsNestedTooDeeplyAndSurvivesDeepJson) {
  std::string deep = R"({"source": "position"})";
  for (int i = 0; i < 100; ++i) deep = R"({"node": "Real Power", "set": {"Base": )" + deep + "}}";
  const std::string arrays = std::string(100000, '[') + std::string(100000, ']');
  const Outcome run = Nodehost({"batch"}, deep + "\n" + arrays + "\n");
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("nested deeper"));
  EXPECT_THAT(lines[1], HasSubstr("error"));
}

TEST(NodehostBatch, NumbersReadBackToTheSameDouble) {
  // Real Power with the default exponent 1 passes its base on (a -0.0 would
  // come back as 0, which counts as not negative there).
  const double values[] = {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -2.5e-300, 123456789.123456789, 2.5e-17};
  std::string input;
  for (double v : values) input += Json{{"node", "Real Power"}, {"set", {{"Base", v}}}}.dump() + "\n";
  const Outcome run = Nodehost({"batch"}, input);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(values));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double back = Json::parse(lines[i]).at("value").get<double>();
    EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << lines[i];
  }
}

TEST(NodehostBatch, CoreRequestsAnswerFromTheInstalledPlanet) {
  const Outcome run = Nodehost({"--seed", "5", "--sea-level", "250", "batch"},
                           R"({"core": {"position": [6371000, 10, 20], "area": 1e6}})" "\n");
  ASSERT_EQ(run.status, 0) << run.out;
  const Json value = Json::parse(run.out).at("value");
  const nodehost::NoisePlanet planet({5, kRadius, 250.0});
  const Vec3d p{6371000, 10, 20};
  EXPECT_EQ(value.at("radius").get<double>(), kRadius);
  EXPECT_EQ(value.at("seaLevel").get<double>(), 250.0);
  EXPECT_EQ(value.at("height").get<double>(), planet.Height(p, 1e6));
  EXPECT_EQ(value.at("slope").get<double>(), planet.Slope(p, 1e6));
  // The batch's planet object samples at the finest detail.
  EXPECT_EQ(value.at("sample").get<double>(), planet.Height(p, 0.0) - (kRadius + 250.0));
}

TEST(NodehostCommands, EvalPrintsReadably) {
  const Outcome blend = Nodehost({"eval", "Color Blends", "--set", "Base Color=1,0,0", "--set", "Blend Color=0,0,1",
                              "--set", "Opacity=0.5", "--output", "ColorA"});
  EXPECT_EQ(blend.status, 0) << blend.err;
  EXPECT_EQ(blend.out, "0.5,0,0.5,1\n");
  const Outcome nested = Nodehost({"eval", "Real Power", "--set", R"(Base={"source": "position"})", "--at", "3,0,0"});
  EXPECT_EQ(nested.out, "3\n");
  const Outcome all = Nodehost({"eval", "Slope Ratio", "--set", "Slope=0.6", "--output", "all"});
  EXPECT_THAT(all.out, HasSubstr("int:        1\n"));
  EXPECT_EQ(Lines(all.out).size(), 9u);
}

TEST(NodehostCommands, ListsTheModuleAsJson) {
  const Outcome run = Nodehost({"list", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json list = Json::parse(run.out);
  EXPECT_EQ(list.at("version"), "v3.0.0");
  EXPECT_EQ(list.at("versionNumber"), 3.0);
  ASSERT_EQ(list.at("nodes").size(), 7u);
  const Json& dp = list.at("nodes").at(3);
  EXPECT_EQ(dp.at("typeId"), "0x80000603");
  EXPECT_EQ(dp.at("name"), "dP");
  const Json& exponent = list.at("nodes").at(2).at("params").at(1);
  EXPECT_EQ(exponent, Json::parse(R"({"index": 1, "name": "Exponent", "type": "double", "default": 1.0,
                                     "flag": 1, "kind": 11, "min": -1e50, "max": 1e50})"));
  // A choice list: its entries, and in the table its selected entry by name.
  const Json& blendType = list.at("nodes").at(5).at("params").at(3);
  ASSERT_EQ(blendType.at("choices").size(), 21u);
  EXPECT_EQ(blendType.at("choices").at(2), "OverLay");
  const Outcome table = Nodehost({"list"});
  EXPECT_THAT(table.out, HasSubstr("Blend Type        string  0    8    Normal      one of 21 below\n"
                                   "       choices: Normal, Screen, OverLay,"));
}

// A module's Version() is a float, printed as its shortest text everywhere.
TEST(NodehostCommands, PrintsVersionsAsTheShortestTextOfTheFloat) {
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"}, {3.0f, "3"}, {-2.5f, "-2.5"}, {1e-45f, "1e-45"}, {3.4028235e38f, "3.4028235e+38"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"}, {-std::numeric_limits<float>::infinity(), "-inf"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(nodehost::FloatText(value), text);
    if (std::isfinite(value)) {
      EXPECT_EQ(nodehost::FloatJson(value).dump(), Json(std::stod(text)).dump()) << text;
    }
  }
  EXPECT_EQ(nodehost::FloatJson(0.1f).dump(), "0.1");

  const Outcome version = Nodehost({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("nodehost 3.0.0\nplug-in ") + VN_PLUGIN_PATH + ": v3.0.0 (3)\n");
  EXPECT_THAT(Nodehost({"list"}).out, HasSubstr("version v3.0.0 (3)\n"));
  EXPECT_THAT(Nodehost({"validate", "--strictness", "1"}).out, HasSubstr(" v3.0.0 (3)\n"));
  // Without a module the program still tells its own version.
  const Outcome alone = Nodehost({"--plugin", "/no/such/module.so", "--version"}, "", false);
  EXPECT_EQ(alone.status, 0);
  EXPECT_THAT(alone.out, HasSubstr("nodehost 3.0.0\nplug-in /no/such/module.so: not loaded, "));
  ExpectOneLineError(Nodehost({"--version", "list"}), 2, "--version");
}

TEST(NodehostCommands, GivesHelpForEveryCommand) {
  const std::pair<const char*, const char*> commands[] = {
      {"list", "--json"}, {"eval", "--min-area"}, {"batch", "FILE"}, {"render", "--threads"}, {"gallery", "--output"},
      {"validate", "only a sanitizer sees those"}};
  for (const auto& [command, option] : commands) {
    const Outcome run = Nodehost({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_THAT(run.out, HasSubstr(option)) << command;
  }
}

TEST(NodehostCommands, BadUsageExitsWith2) {
  const std::vector<std::string> usages[] = {
      {},
      {"frobnicate"},
      {"eval"},
      {"eval", "Real Power", "--output", "float"},
      {"eval", "Real Power", "--set", "Base"},
      {"eval", "Real Power", "--set", "Base=two"},
      {"eval", "Real Power", "--set", "Base=0x10"},
      {"eval", "Real Power", "--set", "Base=1e400"},
      {"eval", "Real Power", "--set", "Nope=1"},
      {"eval", "Color Blends", "--set", "Base Color=1,2,3,4,5"},
      {"eval", "Compass Vector", "--set", "Position=1,2,3,4"},
      {"eval", "Real Power", "--at", "1,2"},
      {"render", "--size", "12"},
      {"render", "--size", "0x10"},
      {"render", "--size", "100000x100000"},
      {"render", "--threads", "-3"},
      {"render", "--size", "65537x16"},
      {"render", "--type", "Vec3d"},
      {"render", "--type", "double", "--depth", "12"},
      {"render", "--type", "double", "--range", "1,1"},
      {"render", "--type", "double", "--range", "2,1"},
      {"render", "--type", "double", "--range", "0,inf"},
      {"render", "--type", "double", "--range", "0"},
      {"render", "--depth", "8"},  // a colour map has no grey levels
      {"list", "--colour"},
      {"--radius", "-1", "list"},
  };
  for (const auto& args : usages) {
    SCOPED_TRACE(testing::PrintToString(args));
    ExpectOneLineError(Nodehost(args), 2, "nodehost: ");
  }
}

TEST(NodehostCommands, FailuresExitWith1AndOneLine) {
  const std::string missing = (std::filesystem::temp_directory_path() / "no-such-plugin.so").string();
  ExpectOneLineError(Nodehost({"--plugin", missing, "list"}, "", false), 1, missing);
  // A module that lacks the five exports: the host's own utility library.
  const std::string utility = (std::filesystem::path(VN_PLUGIN_PATH).parent_path() / VN_UTIL_FILE).string();
  ExpectOneLineError(Nodehost({"--plugin", utility, "list"}, "", false), 1, "AboutString");
  ExpectOneLineError(Nodehost({"eval", "Nope"}), 1, "\"Nope\"");
  ExpectOneLineError(Nodehost({"render", "/no/such/graph.json"}), 1, "/no/such/graph.json");
}

class NodehostRender : public testing_nodehost::TempFiles {};

TEST_F(NodehostRender, WritesAPngOfTheDefaultGraphAndSaysWhere) {
  const std::string png = Temp("planet.png").string();
  const Outcome run = Nodehost({"render", "-o", png, "--size", "64x32", "--threads", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("wrote " + png + " (64x32, 3 threads) in "));
  std::ifstream file(png, std::ios::binary);
  char signature[8] = {};
  file.read(signature, 8);
  EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(NodehostRender, RefusesABadGraphFile) {
  const std::string notJson = Temp("bad.json").string();
  std::ofstream(notJson) << "{\"node\": ";
  ExpectOneLineError(Nodehost({"render", notJson, "-o", Temp("a.png").string()}), 1, "not JSON");
  const std::string unknown = Temp("unknown.json").string();
  std::ofstream(unknown) << R"({"node": "Color Blends", "set": {"Opacity": {"node": "Nope"}}})";
  ExpectOneLineError(Nodehost({"render", unknown, "-o", Temp("b.png").string()}), 1, "\"Nope\"");

  // Read strictly, but with comments, as recipes hold them; a syntax error
  // names its line and column.
  const struct {
    const char* what;
    std::string text;
    std::string error;  // empty: renders
  } files[] = {
      {"comments", "// a recipe\n{\"node\": \"Real Power\", /* the default */ \"output\": \"double\"}\n", ""},
      {"output twice", R"({"node": "Real Power", "output": "double", "output": "Color"})",
       R"(the key "output" is given twice in one object)"},
      {"junk after a NUL", std::string("{\"node\": \"Real Power\"}\n\0junk", 28), "not JSON: a NUL byte at line 2, column 1"},
      {"a syntax error", "{\"node\": \"Real Power\",\n  \"set\": {\"Base\" 2}}", "parse error at line 2, column 18"},
      {"an unclosed comment", "{\"node\": \"Real Power\"} /* ", "not JSON"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    const std::string path = Temp("strict.json").string();
    std::ofstream(path, std::ios::binary) << file.text;
    const Outcome run = Nodehost({"render", path, "--size", "8x4", "-q", "-o", Temp("c.png").string()});
    if (file.error.empty())
      EXPECT_EQ(run.status, 0) << run.err;
    else
      ExpectOneLineError(run, 1, file.error);
  }
}

// Every picture in docs/ comes from nodehost (scripts/pictures.sh): planet.png
// from render, docs/nodes from the gallery, which must write them all, and
// docs/graphs from render of the example graphs. The gallery's maps here are
// small; their full width is the gallery's default. A map has its colour bar
// and labels below it.
std::vector<std::string> PngsIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(NodehostRender, GalleryWritesEachPictureOfTheDocsAndTheyDecode) {
  constexpr int kMapWidth = 96;
  struct Picture {
    const char* name;
    int width, height;  // a height of 0: the map's half width and its legend below
  };
  const Picture kPictures[] = {{"blend_types.png", 1162, 696},  {"planet_slope.png", kMapWidth, 0},
                               {"slope_ratio.png", kMapWidth, 0}, {"smooth_ocean_depth.png", kMapWidth, 0},
                               {"dp.png", kMapWidth, 0},          {"real_power.png", kMapWidth, 0},
                               {"compass_vector.png", kMapWidth, 0}};
  const std::string folder = Temp("gallery").string();
  const nodehost::PluginModule& module = nodehost::PluginModule::Load(VN_PLUGIN_PATH);
  const nodehost::NoisePlanet planet({});
  const standin::PlanetScope scope(&planet, nullptr);
  const std::vector<std::string> written = nodehost::WriteGallery(module, planet, folder, 4, kMapWidth);
  std::vector<std::string> expected;
  std::vector<std::string> documented;
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const std::string path = (std::filesystem::path(folder) / picture.name).string();
    expected.push_back(path);
    documented.push_back(picture.name);
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, picture.width);
    if (picture.height == 0) {
      EXPECT_GT(height, kMapWidth / 2 + 40);
      EXPECT_LT(height, kMapWidth / 2 + 120);
    } else {
      EXPECT_EQ(height, picture.height);
    }
    EXPECT_EQ(channels, 3);
    // A picture, not a blank: its bytes take many values.
    std::vector<int> seen(256);
    for (int i = 0; i < width * height * channels; ++i) seen[pixels[i]] = 1;
    EXPECT_GT(std::count(seen.begin(), seen.end(), 1), 64);
    stbi_image_free(pixels);
  }
  EXPECT_EQ(written, expected);
  std::sort(documented.begin(), documented.end());
  const std::filesystem::path docs(VN_DOCS_DIR);
  // serve.png is the live viewer as the browser test shows it (scripts/pictures.sh).
  EXPECT_EQ(PngsIn(docs), (std::vector<std::string>{"planet.png", "serve.png"}));
  EXPECT_EQ(PngsIn(docs / "nodes"), documented);
  std::vector<std::string> graphs;
  for (const auto& entry : std::filesystem::directory_iterator(VN_EXAMPLE_GRAPHS))
    if (entry.path().extension() == ".json" && entry.path().stem() != "planet")
      graphs.push_back(entry.path().stem().string() + ".png");
  std::sort(graphs.begin(), graphs.end());
  EXPECT_EQ(PngsIn(docs / "graphs"), graphs);
}

TEST(NodehostRenderMap, GivesTheSameImageOnOneThreadAndOnMany) {
  const nodehost::PluginModule& module = nodehost::PluginModule::Load(VN_PLUGIN_PATH);
  const nodehost::NoisePlanet planet({2, kRadius, 0.0});
  nodehost::PlanetField field(planet, 1e9);
  const standin::PlanetScope scope(&planet, &field);
  nodehost::Graph graph;
  FunContext context;
  nodehost::GraphBuilder builder(module, graph, &context);
  Function* root = builder.Build(nodehost::DefaultGraph());
  EXPECT_GT(graph.Size(), 20u);  // all seven plug-in nodes, several times over
  const nodehost::Image one = nodehost::RenderColors(*root, kRadius, {96, 48, 1, {}, {}});
  const nodehost::Image many = nodehost::RenderColors(*root, kRadius, {96, 48, 8, {}, {}});
  ASSERT_EQ(one.pixels.size(), many.pixels.size());
  int differing = 0, land = 0;
  for (std::size_t i = 0; i < one.pixels.size(); ++i) {
    const nodehost::Rgb a = one.pixels[i], b = many.pixels[i];
    if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
    if (a.g > a.b) ++land;  // green or brown rather than blue
  }
  EXPECT_EQ(differing, 0);
  // A map of land and sea, not of one colour.
  EXPECT_GT(land, static_cast<int>(one.pixels.size()) / 10);
  EXPECT_LT(land, static_cast<int>(one.pixels.size()) * 9 / 10);
}

// ---------------------------------------------------------------------------
// Render: streamed PNGs

struct Png {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint16_t> samples;  // row by row, 8-bit samples widened
  std::string range;                   // the tEXt "Range", if any
};

// Decodes with stb_image, a decoder apart from the encoder; reads the tEXt
// chunk "Range" from the chunk list.
Png ReadPng(const std::string& path) {
  const std::string bytes = FileBytes(path);
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  Png png;
  if (stbi_is_16_bit_from_memory(data, length)) {
    stbi_us* pixels = stbi_load_16_from_memory(data, length, &png.width, &png.height, &png.channels, 0);
    if (pixels == nullptr) return png;
    png.samples.assign(pixels, pixels + static_cast<std::size_t>(png.width) * png.height * png.channels);
    stbi_image_free(pixels);
  } else {
    stbi_uc* pixels = stbi_load_from_memory(data, length, &png.width, &png.height, &png.channels, 0);
    if (pixels == nullptr) return png;
    png.samples.assign(pixels, pixels + static_cast<std::size_t>(png.width) * png.height * png.channels);
    stbi_image_free(pixels);
  }
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::size_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    const std::string type = bytes.substr(at + 4, 4);
    const std::string body = bytes.substr(at + 8, size);
    if (type == "tEXt" && body.rfind(std::string("Range\0", 6), 0) == 0) png.range = body.substr(6);
    at += 12 + size;
  }
  return png;
}

// The command's planet and field for a map of that size, installed on the core
// until a command installs its own, and a graph built in-process: the values and
// colours that a rendered map should hold.
struct MapWorld {
  MapWorld(int width, int height)
      : module(nodehost::PluginModule::Load(VN_PLUGIN_PATH)),
        planet(nodehost::PlanetSettings{}),
        field(planet, nodehost::MapContext(0, 0, width, height, kRadius).minimumArea),
        scope(&planet, &field),
        builder(module, graph, &context) {}

  // The graph's double output at every pixel, row by row.
  std::vector<double> Values(const Json& description, int width, int height) {
    return nodehost::RenderScalars(*builder.Build(description), kRadius, {width, height, 2, {}, {}});
  }

  const nodehost::PluginModule& module;
  nodehost::NoisePlanet planet;
  nodehost::PlanetField field;
  standin::PlanetScope scope;
  nodehost::Graph graph;
  FunContext context;
  nodehost::GraphBuilder builder;
};

TEST_F(NodehostRender, StreamsTheSamePixelsAsTheWholeImageRender) {
  // More rows than a band of 2 threads holds, so the band is reused.
  constexpr int kWidth = 96, kHeight = 40;
  MapWorld world(kWidth, kHeight);
  const nodehost::Image whole = nodehost::RenderColors(
      *world.builder.Build(nodehost::DefaultGraph()), kRadius, {kWidth, kHeight, 4, {}, {}});
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(threads);
    const std::string png = Temp(std::string("planet") + threads + ".png").string();
    const Outcome run = Nodehost({"render", "-o", png, "--size", "96x40", "--threads", threads});
    ASSERT_EQ(run.status, 0) << run.err;
    const Png streamed = ReadPng(png);
    ASSERT_EQ(streamed.width, kWidth);
    ASSERT_EQ(streamed.height, kHeight);
    ASSERT_EQ(streamed.channels, 3);
    int differing = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i) {
      const nodehost::Rgb p = whole.pixels[i];
      if (streamed.samples[3 * i] != p.r || streamed.samples[3 * i + 1] != p.g || streamed.samples[3 * i + 2] != p.b)
        ++differing;
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(NodehostRender, GreyMapsReadBackToTheNodesValues) {
  constexpr int kWidth = 48, kHeight = 24;
  const Json slope = Json::parse(R"({"node": "Planet Slope", "set": {"Position": {"source": "position"}}})");
  const std::vector<double> values = MapWorld(kWidth, kHeight).Values(slope, kWidth, kHeight);
  const double low = *std::min_element(values.begin(), values.end());
  const double high = *std::max_element(values.begin(), values.end());
  ASSERT_LT(low, high);
  const double middle = (low + high) / 2.0;
  const std::string middleRange = nodehost::NumberText(middle) + "," + nodehost::NumberText(high);

  // The graph file names the output; the command line may override it.
  const std::string graph = Temp("slope.json").string();
  Json named = slope;
  named["output"] = "double";
  std::ofstream(graph) << named.dump();
  const std::string colourGraph = Temp("slope_color.json").string();
  Json colour = slope;
  colour["output"] = "Color";
  std::ofstream(colourGraph) << colour.dump();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    unsigned top;
    double low, high;  // the range the levels span
  };
  const Case cases[] = {
      {"first pass, 16-bit", {graph}, 65535, low, high},
      {"first pass, 8-bit", {graph, "--depth", "8"}, 255, low, high},
      // The lower half of the values clamps to level 0.
      {"given range, 16-bit", {colourGraph, "--type", "double", "--range", middleRange}, 65535, middle, high},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = Temp("slope.png").string();
    std::vector<std::string> args{"render", "-o", png, "--size", "48x24"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Nodehost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(" span " + nodehost::NumberText(c.low) + " to " + nodehost::NumberText(c.high)));
    const Png map = ReadPng(png);
    ASSERT_EQ(map.channels, 1);
    ASSERT_EQ(map.samples.size(), static_cast<std::size_t>(kWidth * kHeight));
    EXPECT_EQ(map.range, nodehost::NumberText(c.low) + " " + nodehost::NumberText(c.high));
    const double step = (c.high - c.low) / c.top;
    int clamped = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const unsigned level = map.samples[i];
      if (values[i] <= c.low) {
        EXPECT_EQ(level, 0u) << "pixel " << i;
        ++clamped;
      } else {
        EXPECT_NEAR(c.low + level * step, values[i], step) << "pixel " << i;
      }
    }
    if (c.low == middle) {
      EXPECT_GT(clamped, 0);
    }
  }
}

TEST(NodehostRenderMap, GreyLevelsClampAndGiveNotANumberLevelZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const nodehost::GreyRange range{-1.0, 3.0};
  const std::pair<double, unsigned> levels[] = {
      {-1.0, 0},   {3.0, 65535},   {1.0, 32768},          {-5.0, 0}, {7.0, 65535},
      {inf, 65535}, {-inf, 0},     {std::nan(""), 0},
  };
  for (const auto& [value, level] : levels) EXPECT_EQ(nodehost::GreyLevel(value, range, 65535), level) << value;
  // The widest range keeps its span finite; a range of one value gives level 0.
  EXPECT_EQ(nodehost::GreyLevel(0.0, {-1.7976931348623157e308, 1.7976931348623157e308}, 65535), 32768u);
  EXPECT_EQ(nodehost::GreyLevel(2.0, {2.0, 2.0}, 255), 0u);
  // A map of not-a-number only: no range is found.
  const nodehost::PluginModule& module = nodehost::PluginModule::Load(VN_PLUGIN_PATH);
  nodehost::Graph graph;
  FunContext context;
  nodehost::GraphBuilder builder(module, graph, &context);
  Function* nan = builder.Build(Json::parse(R"({"node": "Real Power", "set": {"Base": "nan"}})"));
  EXPECT_FALSE(nodehost::FindRange(*nan, kRadius, {8, 4, 2, {}, {}}).has_value());
}

TEST_F(NodehostRender, WriteErrorsGiveTheSystemsReason) {
  const std::string folder = Temp("folder").string();
  std::filesystem::create_directory(folder);
  const std::string graph = Temp("graph.json").string();
  std::ofstream(graph) << R"({"node": "Real Power", "output": "double"})";
  const std::string longName = folder + "/" + std::string(1 << 20, 'n') + ".png";
  struct Case {
    std::string output;
    int status;
    std::string pattern;  // a regular expression the error line holds
  };
  std::vector<Case> cases = {
      {folder + "/no-such-folder/map.png", 1, "cannot write \"[^\"]*no-such-folder/map.png\": No such file or directory"},
      {folder, 1, "cannot write \"[^\"]*folder\": Is a directory"},
      {"", 1, "cannot write \"\": No such file or directory\n$"},
      // Cut to a readable length.
      {longName, 1, "cannot write \"[^\"]*nnn\\.\\.\\.\": "},
      // The output may not be an input, under any spelling.
      {graph, 2, "is the graph file"},
      {folder + "/../" + std::filesystem::path(graph).filename().string(), 2, "is the graph file"},
      {VN_PLUGIN_PATH, 2, "is the plug-in module"},
      // PNG bytes under another format's name.
      {folder + "/map.jpg", 2, "map.jpg\": render writes PNG only"},
      {folder + "/map.PNG.tiff", 2, "render writes PNG only"},
  };
#if !defined(_WIN32)
  // A place that even root cannot write, and a device that is always full.
  cases.push_back({"/sys/map.png", 1, "cannot write \"/sys/map.png\": (Permission denied|Read-only file system)\n$"});
  cases.push_back({"/dev/full", 1, "cannot write \"/dev/full\": No space left on device\n$"});
#endif
  const std::string before = FileBytes(graph);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.substr(0, 100));
    const Outcome run = Nodehost({"render", graph, "-o", c.output, "--size", "8x4", "--range", "0,1"});
    ExpectOneLineError(run, c.status, "nodehost: ");
    // std::regex, as GoogleTest's own on Windows has no classes or groups.
    EXPECT_TRUE(std::regex_search(run.err, std::regex(c.pattern))) << run.err;
    EXPECT_LT(run.err.size(), 400u);
  }
  EXPECT_EQ(FileBytes(graph), before);
  // Nothing is left beside the targets.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 0);
}

TEST_F(NodehostRender, RefusesAGraphFileOutputThatCannotBeDrawn) {
  const std::pair<const char*, const char*> graphs[] = {
      {R"({"node": "Real Power", "output": "Vec3d"})", "not \"Vec3d\" (\"output\" of the graph file)"},
      {R"({"node": "Real Power", "output": 5})", "\"output\" of the graph file is a type name"},
  };
  for (const auto& [text, mention] : graphs) {
    const std::string graph = Temp("graph.json").string();
    std::ofstream(graph) << text;
    ExpectOneLineError(Nodehost({"render", graph, "-o", Temp("x.png").string(), "--size", "8x4"}), 1, mention);
  }
}

}  // namespace
