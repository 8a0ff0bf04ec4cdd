// The order in which each node calls its host during one evaluation: parameter
// getters (with the parameter's name), the Core's queries, the planet object's
// SampleAt, the HSV conversions, the Matrix operations and GetSelection. A host
// sees that order, since whatever is connected to a parameter is evaluated when
// the parameter is read. One table: node, output, inputs and connections, and the
// exact sequence of calls, read from the stand-in's call log.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/make_node.h"
#include "recording_planet.h"
#include "standin/call_log.h"
#include "standin/core.h"
#include "standin/function.h"
#include "standin/param.h"
#include "vorn/core.h"

namespace {

using Calls = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Out { kString, kColorA, kColor, kQuaternion, kVec4d, kVec3d, kVec2d, kDouble, kInt };

const char* Name(Out out) {
  constexpr const char* kNames[] = {"string", "ColorA", "Color", "Quaternion", "Vec4d",
                                    "Vec3d",  "Vec2d",  "double", "int"};
  return kNames[static_cast<int>(out)];
}

void EvalAs(Function& node, Out out, FunContext* context) {
  switch (out) {
    case Out::kString: { std::string v; node.Eval(&v, context); break; }
    case Out::kColorA: { ColorA v; node.Eval(&v, context); break; }
    case Out::kColor: { Color v; node.Eval(&v, context); break; }
    case Out::kQuaternion: { Quaternion v; node.Eval(&v, context); break; }
    case Out::kVec4d: { Vec4d v; node.Eval(&v, context); break; }
    case Out::kVec3d: { Vec3d v; node.Eval(&v, context); break; }
    case Out::kVec2d: { Vec2d v; node.Eval(&v, context); break; }
    case Out::kDouble: { double v = 0.0; node.Eval(&v, context); break; }
    case Out::kInt: { int v = 0; node.Eval(&v, context); break; }
  }
}

// A parameter's own value: one component for a double, three for a Vec3d, four
// for a ColorA; the text for a text parameter.
struct Own {
  const char* param;
  std::array<double, 4> value{};
  const char* text = nullptr;
};

struct Row {
  const char* node = nullptr;
  Out out = Out::kDouble;
  std::vector<Own> own{};
  // The parameter connected to a source node, if any, and what the source gives.
  const char* connected = nullptr;
  Vec3d sourceValue{0.5, 0.5, 0.5};
  int coreBypass = 0;
  bool planetObject = true;
  Calls calls{};
};

std::unique_ptr<Function> MakeNamed(const char* name) {
  for (int index = 0; index < plugin::kNodeCount; ++index) {
    auto node = testing_nodes::MakeNode(index);
    if (node && node->GetName() == name) return node;
  }
  return nullptr;
}

// Sets a parameter's own value; false where the parameter is missing or of
// another type than the value.
bool SetOwn(Function& node, const Own& own, FunContext* context) {
  const int index = standin::FindParam(node, own.param);
  Param* p = standin::ParamAt(node, index);
  if (p == nullptr) return false;
  const auto& v = own.value;
  if (own.text != nullptr) {
    auto* text = dynamic_cast<SParam<std::string>*>(p);
    if (text == nullptr) return false;
    standin::SetValue(*text, std::string(own.text));
    node.Update(index, context);  // Color Blends follows its text here
    return true;
  }
  if (auto* d = dynamic_cast<SParam<double>*>(p)) standin::SetValue(*d, v[0]);
  else if (auto* v3 = dynamic_cast<SParam<Vec3d>*>(p)) standin::SetValue(*v3, Vec3d{v[0], v[1], v[2]});
  else if (auto* c = dynamic_cast<SParam<ColorA>*>(p)) standin::SetValue(*c, ColorA{v[0], v[1], v[2], v[3]});
  else return false;
  return true;
}

const Calls kSlope = {"GetDouble(Smoothing Area)", "GetVec3d(Position)", "PlanetSlope"};
const Calls kDepth = {"GetVec3d(Position)", "GetDouble(Smoothing Area)", "PlanetRadius", "SeaLevel",
                      "PlanetHeight"};
const Calls kCompass = {"GetVec3d(Position)", "GetDouble(Compass Heading)", "SetAxisAngle", "operator*",
                        "SetAxisAngle", "operator*"};
// Color Blends: both colours, the selection, [the blend's HSV conversions], the
// opacity, then the range step's two conversions.
const Calls kChannelBlend = {"GetColor(Base Color)", "GetColor(Blend Color)", "GetSelection",
                             "GetDouble(Opacity)", "RGBtoHSV", "HSVtoRGB"};
const Calls kHsvBlend = {"GetColor(Base Color)", "GetColor(Blend Color)", "GetSelection", "RGBtoHSV", "RGBtoHSV",
                         "HSVtoRGB", "GetDouble(Opacity)", "RGBtoHSV", "HSVtoRGB"};

Calls Twice(const char* getter, const char* first, const char* second) {
  return {std::string(getter) + "(" + first + ")", std::string(getter) + "(" + second + ")"};
}

const Own kOffOrigin{"Position", {4e6, 3e6, 2e6}};

const Row kRows[] = {
    // Planet Slope: area before position; nothing at all under the bypass.
    {.node = "Planet Slope", .out = Out::kDouble, .calls = kSlope},
    {.node = "Planet Slope", .out = Out::kColorA, .calls = kSlope},
    {.node = "Planet Slope", .out = Out::kDouble, .connected = "Position",
     .calls = {"GetDouble(Smoothing Area)", "GetVec3d(Position)", "Eval(source)", "PlanetSlope"}},
    {.node = "Planet Slope", .out = Out::kDouble, .connected = "Smoothing Area",
     .calls = {"GetDouble(Smoothing Area)", "Eval(source)", "GetVec3d(Position)", "PlanetSlope"}},
    {.node = "Planet Slope", .out = Out::kDouble, .connected = "Position", .coreBypass = 1, .calls = {}},
    {.node = "Planet Slope", .out = Out::kInt, .coreBypass = 1, .calls = {}},
    {.node = "Planet Slope", .out = Out::kDouble, .coreBypass = -1, .calls = {}},  // any nonzero value

    // Smooth Ocean Depth: position before area, then radius, sea level, height.
    {.node = "Smooth Ocean Depth", .out = Out::kDouble, .calls = kDepth},
    {.node = "Smooth Ocean Depth", .out = Out::kString, .calls = kDepth},
    {.node = "Smooth Ocean Depth", .out = Out::kDouble, .connected = "Smoothing Area",
     .calls = {"GetVec3d(Position)", "GetDouble(Smoothing Area)", "Eval(source)", "PlanetRadius", "SeaLevel",
               "PlanetHeight"}},
    {.node = "Smooth Ocean Depth", .out = Out::kVec3d, .connected = "Smoothing Area", .coreBypass = 1, .calls = {}},
    {.node = "Smooth Ocean Depth", .out = Out::kDouble, .coreBypass = -7, .calls = {}},

    // Real Power: base then exponent, each read as the output's own type; text
    // through the double.
    {.node = "Real Power", .out = Out::kDouble, .calls = Twice("GetDouble", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kInt, .calls = Twice("GetInt", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kVec2d, .calls = Twice("GetVec2d", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kVec3d, .calls = Twice("GetVec3d", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kVec4d, .calls = Twice("GetVec4d", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kQuaternion, .calls = Twice("GetQuaternion", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kColor, .calls = Twice("GetColor", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kColorA, .calls = Twice("GetColorA", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kString, .calls = Twice("GetDouble", "Base", "Exponent")},
    {.node = "Real Power", .out = Out::kDouble, .connected = "Base",
     .calls = {"GetDouble(Base)", "Eval(source)", "GetDouble(Exponent)"}},

    // dP: the planet object is checked before the position is read.
    {.node = "dP", .out = Out::kDouble, .calls = {"GetVec3d(Position)", "SampleAt"}},
    {.node = "dP", .out = Out::kVec2d, .calls = {"GetVec3d(Position)", "SampleAt"}},
    {.node = "dP", .out = Out::kDouble, .connected = "Position",
     .calls = {"GetVec3d(Position)", "Eval(source)", "SampleAt"}},
    {.node = "dP", .out = Out::kDouble, .coreBypass = 1, .calls = {"GetVec3d(Position)", "SampleAt"}},
    {.node = "dP", .out = Out::kDouble, .planetObject = false, .calls = {}},
    {.node = "dP", .out = Out::kInt, .connected = "Position", .planetObject = false, .calls = {}},

    // Slope Ratio: the slope, then the floor and the ceiling, or only one of them
    // where the slope is 1 (or not a number) or 0.
    {.node = "Slope Ratio", .out = Out::kDouble, .own = {{"Slope", {0.5}}},
     .calls = {"GetDouble(Slope)", "GetDouble(Floor)", "GetDouble(Cieling)"}},
    {.node = "Slope Ratio", .out = Out::kQuaternion, .own = {{"Slope", {0.5}}},
     .calls = {"GetDouble(Slope)", "GetDouble(Floor)", "GetDouble(Cieling)"}},
    {.node = "Slope Ratio", .out = Out::kDouble, .own = {{"Slope", {1.0}}},
     .calls = {"GetDouble(Slope)", "GetDouble(Floor)"}},
    {.node = "Slope Ratio", .out = Out::kDouble, .own = {{"Slope", {kNaN}}},
     .calls = {"GetDouble(Slope)", "GetDouble(Floor)"}},
    {.node = "Slope Ratio", .out = Out::kInt, .own = {{"Slope", {0.0}}},
     .calls = {"GetDouble(Slope)", "GetDouble(Cieling)"}},
    {.node = "Slope Ratio", .out = Out::kDouble, .own = {{"Slope", {0.5}}}, .connected = "Cieling",
     .calls = {"GetDouble(Slope)", "GetDouble(Floor)", "GetDouble(Cieling)", "Eval(source)"}},

    // Color Blends: separable and HSV blend types, the native and derived outputs.
    {.node = "Color Blends", .out = Out::kColor, .calls = kChannelBlend},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Screen"}}, .calls = kChannelBlend},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Interpolation"}}, .calls = kChannelBlend},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Red"}}, .calls = kChannelBlend},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Hue"}}, .calls = kHsvBlend},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Saturation"}}, .calls = kHsvBlend},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Color"}}, .calls = kHsvBlend},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Luminosity"}}, .calls = kHsvBlend},
    {.node = "Color Blends", .out = Out::kColorA, .own = {{"Blend Type", {}, "Hue"}}, .calls = kHsvBlend},
    {.node = "Color Blends", .out = Out::kInt, .own = {{"Blend Type", {}, "Luminosity"}}, .calls = kHsvBlend},
    {.node = "Color Blends", .out = Out::kDouble, .own = {{"Blend Type", {}, "Soft Burn"}}, .calls = kChannelBlend},
    {.node = "Color Blends", .out = Out::kString, .calls = kChannelBlend},
    // Whatever is connected to "Opacity" is evaluated after the blend.
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Hue"}}, .connected = "Opacity",
     .calls = {"GetColor(Base Color)", "GetColor(Blend Color)", "GetSelection", "RGBtoHSV", "RGBtoHSV", "HSVtoRGB",
               "GetDouble(Opacity)", "Eval(source)", "RGBtoHSV", "HSVtoRGB"}},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Screen"}}, .connected = "Opacity",
     .calls = {"GetColor(Base Color)", "GetColor(Blend Color)", "GetSelection", "GetDouble(Opacity)", "Eval(source)",
               "RGBtoHSV", "HSVtoRGB"}},
    {.node = "Color Blends", .out = Out::kColor, .own = {{"Blend Type", {}, "Color"}}, .connected = "Blend Color",
     .calls = {"GetColor(Base Color)", "GetColor(Blend Color)", "Eval(source)", "GetSelection", "RGBtoHSV", "RGBtoHSV",
               "HSVtoRGB", "GetDouble(Opacity)", "RGBtoHSV", "HSVtoRGB"}},

    // Compass Vector: position, heading, then two rotations, each set and applied;
    // the same calls where the step vanishes.
    {.node = "Compass Vector", .out = Out::kVec3d, .own = {kOffOrigin}, .calls = kCompass},
    {.node = "Compass Vector", .out = Out::kDouble, .own = {kOffOrigin}, .calls = kCompass},
    {.node = "Compass Vector", .out = Out::kQuaternion, .calls = kCompass},
    {.node = "Compass Vector", .out = Out::kVec3d, .own = {kOffOrigin}, .connected = "Compass Heading",
     .calls = {"GetVec3d(Position)", "GetDouble(Compass Heading)", "Eval(source)", "SetAxisAngle", "operator*",
               "SetAxisAngle", "operator*"}},
};

// The core answers from a recording planet, and dP finds a planet object unless
// the row says otherwise.
class CallOrder : public ::testing::Test {
 protected:
  terrain_testing::Log log;
  terrain_testing::RecordingPlanet planet{log};
  terrain_testing::RecordingObject object{log};
  const standin::PlanetScope scope{&planet};
};

TEST_F(CallOrder, EachNodeCallsItsHostInTheOrderOfItsRules) {
  for (const Row& row : kRows) {
    std::string what = std::string(row.node) + " " + Name(row.out);
    for (const Own& own : row.own) {
      what += std::string(", ") + own.param;
      if (own.text != nullptr) what += std::string(" ") + own.text;
    }
    if (row.connected != nullptr) what += std::string(", source on ") + row.connected;
    if (row.coreBypass != 0) what += ", coreBypass " + std::to_string(row.coreBypass);
    if (!row.planetObject) what += ", no planet object";
    SCOPED_TRACE(what);

    auto node = MakeNamed(row.node);
    ASSERT_TRUE(node);
    FunContext context;
    context.coreBypass = row.coreBypass;
    for (const Own& own : row.own) {
      ASSERT_TRUE(SetOwn(*node, own, &context)) << own.param;
    }
    terrain_testing::RecordingSource source(log, "source", row.sourceValue);
    if (row.connected != nullptr) {
      ASSERT_EQ(node->SetSubPlug(standin::FindParam(*node, row.connected), &source), 1);
    }
    const standin::PlanetScope objectScope(row.planetObject ? &object : nullptr);

    standin::CallRecording recording;
    EvalAs(*node, row.out, &context);
    EXPECT_EQ(recording.Calls(), row.calls);
  }
}

// The log itself: off unless a thread records, kept per thread (another thread
// calling at the same time adds nothing), and a nested recording hands back to
// the outer one.
TEST(CallLog, RecordsOnlyTheRecordingThreadAndOnlyWhileItRecords) {
  SParam<double> p(nullptr, 1.0);
  p.paramName = std::string("P");
  FunContext context;
  EXPECT_FALSE(standin::Recording());
  p.GetDouble(&context);
  {
    standin::CallRecording outer;
    EXPECT_TRUE(standin::Recording());
    p.GetInt(&context);
    {
      standin::CallRecording inner;
      p.GetString(&context);
      EXPECT_EQ(inner.Calls(), Calls{"GetString(P)"});
    }
    Color c{0.25, 0.5, 1.0};
    c.RGBtoHSV();
    std::thread other([&] {
      FunContext its;
      p.GetVec3d(&its);
    });
    other.join();
    EXPECT_EQ(outer.Calls(), (Calls{"GetInt(P)", "RGBtoHSV"}));
  }
  EXPECT_FALSE(standin::Recording());
  standin::RecordCall("ignored");  // no recording: nothing to append to
}

}  // namespace
