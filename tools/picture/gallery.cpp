/*
 * Draws the gallery's pictures by running the plug-in's nodes and writing the results as PNG
 * files. WriteGallery makes the folder, puts a planet object in scope for the nodes, then calls
 * BlendSheet once and ScalarMap for each entry of GalleryMaps, collecting the paths. BlendSheet
 * evaluates nodes directly, one swatch per blend type, while ScalarMap builds a graph from its
 * JSON description and lets RenderScalars evaluate it over the planet. Both colour through Along
 * and lay out their sheets with the same drawing calls. A Failure ends the run, and files written
 * before it stay.
 */
#include "picture/gallery.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "hostkit/errors.h"
#include "hostkit/graph.h"
#include "hostkit/json.h"
#include "hostkit/messages.h"
#include "hostkit/param_view.h"
#include "hostkit/platform.h"
#include "picture/image.h"
#include "picture/render.h"
#include "standin/core.h"
#include "standin/function.h"
#include "standin/param.h"

namespace nodehost {

namespace {

// Colours along a gradient of five evenly spaced stops.
using Gradient = std::array<Color, 5>;

// Scales t to 0 to 4 and blends the two stops around it: 0.6 becomes 2.4, so i = 2 and f = 0.4.
// Not-a-number counts as 0, because clamp would let it through and its conversion to an index is
// undefined.
Color Along(const Gradient& stops, double t) {
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * (stops.size() - 1);
  // Capped at the last pair, so that t = 1 gives i = 3 and f = 1 instead of reading past the last
  // stop.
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

// Changes ASCII capitals only, whatever the locale: "Planet Slope" becomes "planet_slope.png". The
// names must stay distinct after this, or one map overwrites another.
std::string FileName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c == ' ' ? '_' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return name + ".png";
}

// Checks the type here, once, because BlendSheet then writes four numbers through the view for
// each colour without looking again.
ParamView ColorParam(Function& node, const char* name) {
  Param* param = standin::ParamAt(node, standin::FindParam(node, name));
  if (param == nullptr || ParamView(*param).Type() != standin::ParamType::ColorA)
    throw Failure(Quoted(node.GetName()) + " has no " + Quoted(name) + " colour parameter");
  return ParamView(*param);
}

std::string BlendSheet(const PluginModule& module, const std::filesystem::path& directory, int threads) {
  const Factory* factory = module.Find("Color Blends");
  if (factory == nullptr) throw Failure("the plug-in has no \"Color Blends\" node");
  Graph graph;
  FunContext context;
  GraphBuilder builder(module, graph, &context);
  // This node is never evaluated. It only supplies the choices of "Blend Type", so that the sheet
  // follows the list the plug-in itself gives.
  Function* probe = builder.Create(factory->name);
  const Param* typeParam = standin::ParamAt(*probe, standin::FindParam(*probe, "Blend Type"));
  if (typeParam == nullptr || !ParamView(*typeParam).IsText())
    throw Failure("\"Color Blends\" has no \"Blend Type\" text parameter");
  const std::vector<std::string> types = ChoicesOf(*ParamView(*typeParam).Text());
  if (types.empty()) throw Failure("\"Blend Type\" of \"Color Blends\" lists no choices");

  // One node per blend type, so that the swatches draw in parallel.
  struct Swatch {
    Function* node;
    // The views are looked up once per node, which spares a search by name at every pixel.
    ParamView base;
    ParamView blend;
  };
  std::vector<Swatch> swatches;
  for (const std::string& type : types) {
    Function* node = builder.Create(factory->name);
    builder.Set(*node, "Blend Type", Json(type));
    builder.Set(*node, "Opacity", Json(1.0));
    swatches.push_back({node, ColorParam(*node, "Base Color"), ColorParam(*node, "Blend Color")});
  }

  constexpr int kColumns = 7, kSwatch = 150, kGap = 14, kLabel = 24, kTitle = 44, kScale = 2, kStrip = 20;
  const int count = static_cast<int>(types.size());
  // Rounds up, so that a part-filled last row gets its space: 15 types give (15 + 6) / 7 = 3 rows.
  const int rows = (count + kColumns - 1) / kColumns;
  // The two inputs above the swatches: the base gradient as it runs across a
  // swatch, the blend gradient as it runs down one (drawn across here).
  const int inputs = 2 * (kStrip + kLabel);
  // Each column takes a swatch and a gap, after one gap at the left: 14 + 7 · 164 = 1162 pixels.
  // The positions computed in the loops below rely on the same sums.
  Image sheet(kGap + kColumns * (kSwatch + kGap), kTitle + inputs + rows * (kSwatch + kLabel + kGap));
  FillRect(sheet, 0, 0, sheet.width, sheet.height, kPaper);
  DrawText(sheet, kGap, 14, "Color Blends: base colour across, blend colour down, opacity 1", kScale, kInk);
  const std::pair<const char*, const Gradient*> strips[] = {{"Base Color, left to right in each swatch", &kBase},
                                                            {"Blend Color, top to bottom in each swatch", &kBlend}};
  for (int s = 0; s < 2; ++s) {
    const int top = kTitle + s * (kStrip + kLabel);
    for (int x = 0; x < kSwatch; ++x)
      FillRect(sheet, kGap + x, top, 1, kStrip, ToRgb(Along(*strips[s].second, (x + 0.5) / kSwatch)));
    DrawText(sheet, 2 * kGap + kSwatch, top + (kStrip - TextHeight(kScale)) / 2, strips[s].first, kScale, kInk);
  }

  // A "row" here is a whole swatch, t its index. Each task sets parameters on its own node; with
  // one shared node, a thread could change the colours between another's Set and Eval.
  ParallelRows(count, threads, [&](int t) {
    const auto& [node, base, blend] = swatches[static_cast<std::size_t>(t)];
    // Eval gets a pointer to the context, so each task has its own rather than sharing the one
    // outside.
    FunContext local;
    const int left = kGap + (t % kColumns) * (kSwatch + kGap);
    const int top = kTitle + inputs + (t / kColumns) * (kSwatch + kLabel + kGap);
    for (int y = 0; y < kSwatch; ++y) {
      const Color b = Along(kBlend, (y + 0.5) / kSwatch);
      const double blendColor[] = {b.r, b.g, b.b, 1.0};
      // The blend colour is constant along a row, so it is set once per row; the base colour
      // changes with every pixel and must be set before each Eval.
      blend.SetNumbers(blendColor);
      for (int x = 0; x < kSwatch; ++x) {
        const Color a = Along(kBase, (x + 0.5) / kSwatch);
        const double baseColor[] = {a.r, a.g, a.b, 1.0};
        base.SetNumbers(baseColor);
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
  // Percentiles need at least one value; without any, 0 to 1 stands in and the map can still be
  // drawn.
  if (finite.empty()) return {0.0, 1.0};
  const auto at = [&](double share) {
    // The index is rounded down: for 1001 finite values, the shares 0.01 and 0.99 pick the values
    // at 10 and 990 in sorted order.
    const auto k = static_cast<std::ptrdiff_t>(share * static_cast<double>(finite.size() - 1));
    // Puts the k-th smallest value at k without a full sort. It reorders `finite`, which does no
    // harm to the second call, as that needs the same values but no particular order.
    std::nth_element(finite.begin(), finite.begin() + k, finite.end());
    return finite[static_cast<std::size_t>(k)];
  };
  return {at(0.01), at(0.99)};
}

// Four significant digits: enough for a label. As printf's %.4g in the C
// locale, whatever locale a module set.
std::string Rounded(double value) {
  // Ample for a sign, four digits, a point and an exponent, so the conversion cannot run out of
  // room. 12345.6 gives "1.235e+04".
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4).ptr;
  return {text, end};
}

// A map of one value over the planet with a colour bar below it: the bar spans
// the 1st to the 99th percentile, and the label gives every value's range too.
std::string ScalarMap(const PluginModule& module, const NoisePlanet& planet, const std::filesystem::path& directory,
                      const MapOptions& map, const std::string& name, const std::string& title,
                      const Json& description) {
  Graph graph;
  FunContext context;
  GraphBuilder builder(module, graph, &context);
  Function* root = builder.Build(description);
  constexpr int kScale = 2, kBar = 18, kMargin = 12;
  const std::vector<double> values = RenderScalars(*root, planet.Radius(), map);
  const auto [low, high] = Range(values);
  // The bounds start crossed and stay so when no value is finite, which the label's test `lowest
  // <= highest` detects.
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  for (double v : values)
    if (std::isfinite(v)) lowest = std::min(lowest, v), highest = std::max(highest, v);

  const int text = TextHeight(kScale);
  // Must equal the steps that y takes below plus the last line of text and its margin: 12 + 14 +
  // 12 + 18 + 6 + 14 + 12 = 88 pixels.
  const int legend = kMargin + text + kMargin + kBar + 6 + text + kMargin;
  Image image(map.width, map.height + legend);
  FillRect(image, 0, 0, image.width, image.height, kPaper);
  // The image is as wide as the map and both run row by row, so value i is pixel i and the
  // legend's rows stay paper. Values beyond the percentiles take the end colours, and not-a-number
  // the lowest. Where low equals high, 0.5 avoids a division by zero and the map is one colour.
  for (std::size_t i = 0; i < values.size(); ++i)
    image.pixels[i] = ToRgb(Along(kMap, high > low ? (values[i] - low) / (high - low) : 0.5));
  int y = map.height + kMargin;
  DrawText(image, kMargin, y, title, kScale, kInk);
  y += text + kMargin;
  const int barWidth = map.width - 2 * kMargin;
  for (int x = 0; x < barWidth; ++x) FillRect(image, kMargin + x, y, 1, kBar, ToRgb(Along(kMap, (x + 0.5) / barWidth)));
  y += kBar + 6;
  const std::string right = Rounded(high);
  DrawText(image, kMargin, y, Rounded(low), kScale, kInk);
  DrawText(image, kMargin + barWidth - TextWidth(right, kScale), y, right, kScale, kInk);
  const std::string all = lowest <= highest ? "all values " + Rounded(lowest) + " to " + Rounded(highest) : "no finite value";
  DrawText(image, (map.width - TextWidth(all, kScale)) / 2, y, all, kScale, kInk);
  const std::string path = Output(directory, FileName(name).c_str());
  WritePng(path, image);
  return path;
}

Json Position() { return Json{{"source", "position"}}; }
Json AtPosition(const char* node) { return Json{{"node", node}, {"set", {{"Position", Position()}}}}; }

}  // namespace

// Each description nests its inputs under "set", and `depth` and `slope` are reused as inputs of
// other maps. ScalarMap reads the result as one number per pixel, so the vector output goes
// through a dot product with (0, 0, 1), which leaves its z.
std::vector<GalleryMap> GalleryMaps() {
  const Json slope = AtPosition("Planet Slope");
  const Json depth = AtPosition("Smooth Ocean Depth");
  const Json relief = Json{{"source", "relief"}};
  return {
      {"Planet Slope", "Planet Slope at the position, the cosine of the inclination", slope},
      {"Slope Ratio", "Slope Ratio of Planet Slope, rise over run", Json{{"node", "Slope Ratio"}, {"set", {{"Slope", slope}}}}},
      {"Smooth Ocean Depth", "Smooth Ocean Depth at the position, in metres below the sea", depth},
      {"dP", "dP at the position, in metres above the sea", AtPosition("dP")},
      {"Real Power", "Real Power: the depth in reliefs to the power 0.5, sign kept",
       Json{{"node", "Real Power"},
            {"set", {{"Base", {{"source", "remap"}, {"set", {{"Value", depth}, {"Span", relief}, {"Clamp", 0}}}}},
                     {"Exponent", 0.5}}}}},
      // The z of the Vec3d output, the north component, as a double.
      {"Compass Vector", "Compass Vector, heading 0: its z, the north component",
       Json{{"source", "dot"},
            {"set", {{"A", {{"node", "Compass Vector"}, {"set", {{"Position", Position()}, {"Compass Heading", 0.0}}}}},
                     {"B", {0.0, 0.0, 1.0}}}}}},
  };
}

std::vector<std::string> WriteGallery(const PluginModule& module, const NoisePlanet& planet,
                                      const std::string& directory, int threads, int mapWidth) {
  const std::filesystem::path folder = PathFromUtf8(directory);
  std::error_code error;
  // With an error code this does not throw, and a folder that already exists is no error. A real
  // one becomes a Failure that names the folder.
  std::filesystem::create_directories(folder, error);
  if (error) throw Failure("cannot make the folder " + directory + ": " + error.message());

  // The planet object samples at the maps' pixel area, as the core's nodes do.
  const MapOptions map{mapWidth, mapWidth / 2, threads, {}, {}};
  PlanetField field(planet, MapContext(0, 0, map.width, map.height, planet.Radius()).minimumArea);
  // Declared after `field`, whose address it holds, so that it is destroyed first. It has to stay
  // alive until the last map is drawn.
  const standin::PlanetScope object(&field);

  // The pictures are made one after another; the threads work inside each. The sheet's path comes
  // first, then the maps' in the order of GalleryMaps.
  std::vector<std::string> paths{BlendSheet(module, folder, threads)};
  for (const GalleryMap& shown : GalleryMaps())
    paths.push_back(ScalarMap(module, planet, folder, map, shown.name, shown.title, shown.description));
  return paths;
}

}  // namespace nodehost
