#include "picture/gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "hostkit/errors.h"
#include "hostkit/graph.h"
#include "hostkit/platform.h"
#include "picture/image.h"
#include "picture/render.h"
#include "standin/function.h"
#include "standin/param.h"

namespace nodehost {

namespace {

// Colours along a gradient of five evenly spaced stops.
using Gradient = std::array<Color, 5>;

Color Along(const Gradient& stops, double t) {
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * (stops.size() - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(t), stops.size() - 2);
  const double f = t - static_cast<double>(i);
  const Color& a = stops[i];
  const Color& b = stops[i + 1];
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// The swatches' base colour runs across, the blend colour down.
constexpr Gradient kBase = {{{0.05, 0.12, 0.2}, {0.15, 0.5, 0.55}, {0.8, 0.25, 0.3}, {0.95, 0.75, 0.3}, {0.95, 0.95, 0.88}}};
constexpr Gradient kBlend = {{{0.0, 0.0, 0.0}, {0.15, 0.3, 0.9}, {0.2, 0.75, 0.3}, {1.0, 0.55, 0.1}, {1.0, 1.0, 1.0}}};
// Scalar maps run from dark violet through teal to yellow.
constexpr Gradient kMap = {{{0.27, 0.0, 0.33}, {0.23, 0.32, 0.55}, {0.13, 0.57, 0.55}, {0.37, 0.79, 0.38}, {0.99, 0.91, 0.14}}};

constexpr Rgb kPaper{250, 250, 247};
constexpr Rgb kInk{30, 30, 34};

std::string Output(const std::filesystem::path& directory, const char* name) { return Utf8(directory / name); }

std::string FileName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c == ' ' ? '_' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return name + ".png";
}

SParam<ColorA>& ColorParam(Function& node, const char* name) {
  Param* param = standin::ParamAt(node, standin::FindParam(node, name));
  if (param == nullptr || standin::TypeOf(*param) != standin::ParamType::ColorA)
    throw Failure(Quoted(node.GetName()) + " has no " + Quoted(name) + " colour parameter");
  return *static_cast<SParam<ColorA>*>(param);
}

std::string BlendSheet(const PluginModule& module, const std::filesystem::path& directory, int threads) {
  const Factory* factory = module.Find("Color Blends");
  if (factory == nullptr) throw Failure("the plug-in has no \"Color Blends\" node");
  Graph graph;
  FunContext context;
  GraphBuilder builder(module, graph, &context);
  Function* probe = builder.Create(factory->name);
  const Param* typeParam = standin::ParamAt(*probe, standin::FindParam(*probe, "Blend Type"));
  if (typeParam == nullptr || standin::TypeOf(*typeParam) != standin::ParamType::String)
    throw Failure("\"Color Blends\" has no \"Blend Type\" text parameter");
  const std::vector<std::string> types = ChoicesOf(standin::Value(*static_cast<const SParam<std::string>*>(typeParam)));
  if (types.empty()) throw Failure("\"Blend Type\" of \"Color Blends\" lists no choices");

  // One node per blend type, so that the swatches draw in parallel.
  struct Swatch {
    Function* node;
    SParam<ColorA>& base;
    SParam<ColorA>& blend;
  };
  std::vector<Swatch> swatches;
  for (const std::string& type : types) {
    Function* node = builder.Create(factory->name);
    builder.Set(*node, "Blend Type", Json(type));
    builder.Set(*node, "Opacity", Json(1.0));
    swatches.push_back({node, ColorParam(*node, "Base Color"), ColorParam(*node, "Blend Color")});
  }

  constexpr int kColumns = 7, kSwatch = 150, kGap = 14, kLabel = 24, kTitle = 44, kScale = 2;
  const int count = static_cast<int>(types.size());
  const int rows = (count + kColumns - 1) / kColumns;
  Image sheet(kGap + kColumns * (kSwatch + kGap), kTitle + rows * (kSwatch + kLabel + kGap));
  FillRect(sheet, 0, 0, sheet.width, sheet.height, kPaper);
  DrawText(sheet, kGap, 14, "Color Blends: base colour across, blend colour down, opacity 1", kScale, kInk);

  ParallelRows(count, threads, [&](int t) {
    const auto& [node, base, blend] = swatches[static_cast<std::size_t>(t)];
    FunContext local;
    const int left = kGap + (t % kColumns) * (kSwatch + kGap);
    const int top = kTitle + (t / kColumns) * (kSwatch + kLabel + kGap);
    for (int y = 0; y < kSwatch; ++y) {
      const Color b = Along(kBlend, (y + 0.5) / kSwatch);
      standin::SetValue(blend, {b.r, b.g, b.b, 1.0});
      for (int x = 0; x < kSwatch; ++x) {
        const Color a = Along(kBase, (x + 0.5) / kSwatch);
        standin::SetValue(base, {a.r, a.g, a.b, 1.0});
        Color out;
        node->Eval(&out, &local);
        sheet.at(left + x, top + y) = ToRgb(out);
      }
    }
    const std::string& label = types[static_cast<std::size_t>(t)];
    DrawText(sheet, left + (kSwatch - TextWidth(label, kScale)) / 2, top + kSwatch + 6, label, kScale, kInk);
  }, {});

  const std::string path = Output(directory, "blend_types.png");
  WritePng(path, sheet);
  return path;
}

// The value range that holds all but the extreme hundredths of the finite
// values, so that a few outliers do not flatten the map.
std::pair<double, double> Range(const std::vector<double>& values) {
  std::vector<double> finite;
  std::copy_if(values.begin(), values.end(), std::back_inserter(finite), [](double v) { return std::isfinite(v); });
  if (finite.empty()) return {0.0, 1.0};
  const auto at = [&](double share) {
    const auto k = static_cast<std::ptrdiff_t>(share * static_cast<double>(finite.size() - 1));
    std::nth_element(finite.begin(), finite.begin() + k, finite.end());
    return finite[static_cast<std::size_t>(k)];
  };
  return {at(0.01), at(0.99)};
}

// Four significant digits: enough for a label.
std::string Rounded(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

std::string ScalarMap(const PluginModule& module, const NoisePlanet& planet, const std::filesystem::path& directory,
                      const MapOptions& map, const std::string& name, const Json& description) {
  Graph graph;
  FunContext context;
  GraphBuilder builder(module, graph, &context);
  Function* root = builder.Build(description);
  constexpr int kScale = 2;
  const std::vector<double> values = RenderScalars(*root, planet.Radius(), map);
  const auto [low, high] = Range(values);
  Image image(map.width, map.height);
  for (std::size_t i = 0; i < values.size(); ++i)
    image.pixels[i] = ToRgb(Along(kMap, high > low ? (values[i] - low) / (high - low) : 0.5));
  const std::string label = name + ": " + Rounded(low) + " (dark) to " + Rounded(high) + " (light)";
  FillRect(image, 0, 0, TextWidth(label, kScale) + 16, TextHeight(kScale) + 14, kPaper);
  DrawText(image, 8, 7, label, kScale, kInk);
  const std::string path = Output(directory, FileName(name).c_str());
  WritePng(path, image);
  return path;
}

Json Position() { return Json{{"source", "position"}}; }
Json AtPosition(const char* node) { return Json{{"node", node}, {"set", {{"Position", Position()}}}}; }

}  // namespace

std::vector<std::string> WriteGallery(const PluginModule& module, const NoisePlanet& planet,
                                      const std::string& directory, int threads, int mapWidth) {
  const std::filesystem::path folder = PathFromUtf8(directory);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw Failure("cannot make the folder " + directory + ": " + error.message());

  // The planet object samples at the maps' pixel area, as the core's nodes do.
  const MapOptions map{mapWidth, mapWidth / 2, threads, {}};
  PlanetField field(planet, MapContext(0, 0, map.width, map.height, planet.Radius()).minimumArea);
  const PlanetObjectScope object(&field);

  std::vector<std::string> paths{BlendSheet(module, folder, threads)};
  const Json slope = AtPosition("Planet Slope");
  const std::pair<const char*, Json> maps[] = {
      {"Planet Slope", slope},
      {"Slope Ratio", Json{{"node", "Slope Ratio"}, {"set", {{"Slope", slope}}}}},
      {"Smooth Ocean Depth", AtPosition("Smooth Ocean Depth")},
      {"dP", AtPosition("dP")},
  };
  for (const auto& [name, description] : maps) paths.push_back(ScalarMap(module, planet, folder, map, name, description));
  return paths;
}

}  // namespace nodehost
