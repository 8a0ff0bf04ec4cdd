#include "nodes/color_blends.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "vorn/core.h"

namespace {

using nodes::ParamSpec;
using nodes::ValueType;

// In the order of making: "Blend Type", the last parameter, comes first. Its
// default text is the parser's, handed to MakeEachParam.
constexpr ParamSpec kParams[] = {
    {.index = FColorBlends::kBlendType, .type = ValueType::kString, .name = "Blend Type", .flag = 0, .kind = nodes::kChoiceParamKind},
    {.index = FColorBlends::kBaseColor, .type = ValueType::kColorA, .name = "Base Color", .value = {0.0, 0.0, 0.0, 0.0}},
    {.index = FColorBlends::kBlendColor, .type = ValueType::kColorA, .name = "Blend Color", .value = {0.0, 0.0, 0.0, 0.0}},
    {.index = FColorBlends::kOpacity, .type = ValueType::kDouble, .name = "Opacity", .value = {1.0},
     .ranged = true, .minimum = 0.0, .maximum = 1.0},
};

constexpr double kPi = 3.141592653589793;

// The separable blend types, one channel of base a and blend b each. Inputs may
// lie anywhere (connected nodes deliver any value). Every guard compares exactly:
// it exists only to keep a divisor from being 0, and x - y is 0 only where x equals
// y, so values next to a guarded one divide normally (steps 6 and 7 of the
// evaluation bound whatever that gives).
double Normal(double, double b) { return b; }
double Screen(double a, double b) { return 1.0 - (1.0 - a) * (1.0 - b); }
double Overlay(double a, double b) { return a < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b); }
double SoftLight(double a, double b) { return a * a + 2.0 * a * b - 2.0 * a * a * b; }
double HardLight(double a, double b) { return b < 0.5 ? 2.0 * a * b : 1.0 - 2.0 * (1.0 - a) * (1.0 - b); }
double ColorDodge(double a, double b) { return b == 1.0 ? 1.0 : a / (1.0 - b); }
double ColorBurn(double a, double b) { return b == 0.0 ? 0.0 : 1.0 - (1.0 - a) / b; }
double SoftDodge(double a, double b) {
  if (a + b < 1.0) return b == 1.0 ? 1.0 : 0.5 * a / (1.0 - b);
  return a == 0.0 ? 0.0 : 1.0 - 0.5 * (1.0 - b) / a;
}
double SoftBurn(double a, double b) {
  if (a + b < 1.0) return a == 1.0 ? 1.0 : 0.5 * b / (1.0 - a);
  return b == 0.0 ? 0.0 : 1.0 - 0.5 * (1.0 - a) / b;
}
// Ties give b, which equals a there (up to the sign of a zero).
double Darken(double a, double b) { return a >= b ? b : a; }
double Lighten(double a, double b) { return a <= b ? b : a; }
double Reflect(double a, double b) { return b == 1.0 ? 1.0 : a * a / (1.0 - b); }
double Freeze(double a, double b) { return b == 0.0 ? 0.0 : 1.0 - (1.0 - a) * (1.0 - a) / b; }
double Interpolation(double a, double b) { return 0.5 - 0.25 * std::cos(kPi * a) - 0.25 * std::cos(kPi * b); }

template <class F>
Color EachChannel(const Color& x, const Color& y, F f) {
  return {f(x.r, y.r), f(x.g, y.g), f(x.b, y.b)};
}

template <double (*F)(double, double)>
Color PerChannel(const Color& a, const Color& b) {
  return EachChannel(a, b, F);
}

// "Red", "Green", "Blue": that channel of b, the two others of a.
template <double Color::*Channel>
Color TakeChannel(const Color& a, const Color& b) {
  Color r = a;
  r.*Channel = b.*Channel;
  return r;
}

// The HSV types: hue, saturation and value each from the base or the blend.
enum class From { kBase, kBlend };

template <From Hue, From Saturation, From Value>
Color ExchangeHsv(const Color& a, const Color& b) {
  Color ha = a;
  ha.RGBtoHSV();
  Color hb = b;
  hb.RGBtoHSV();
  Color r{(Hue == From::kBase ? ha : hb).r, (Saturation == From::kBase ? ha : hb).g,
          (Value == From::kBase ? ha : hb).b};
  r.HSVtoRGB();
  return r;
}

using From::kBase;
using From::kBlend;

struct BlendType {
  const char* name;
  Color (*blend)(const Color& a, const Color& b);
  // Whether the blend calls the host (the HSV conversions): only such a blend has
  // to come before the opacity read, which a host sees.
  bool callsHost = false;
};

// The one list of blend types: its order is the index that the "Blend Type"
// choice list and the dispatch share, and the names are matched letter for letter.
constexpr BlendType kBlendTypes[] = {
    {"Normal", PerChannel<Normal>},
    {"Screen", PerChannel<Screen>},
    {"OverLay", PerChannel<Overlay>},
    {"Soft Light", PerChannel<SoftLight>},
    {"Hard Light", PerChannel<HardLight>},
    {"Color Dodge", PerChannel<ColorDodge>},
    {"Color Burn", PerChannel<ColorBurn>},
    {"Soft Dodge", PerChannel<SoftDodge>},
    {"Soft Burn", PerChannel<SoftBurn>},
    {"Darken", PerChannel<Darken>},
    {"Lighten", PerChannel<Lighten>},
    {"Reflect", PerChannel<Reflect>},
    {"Freeze", PerChannel<Freeze>},
    {"Interpolation", PerChannel<Interpolation>},
    {"Red", TakeChannel<&Color::r>},
    {"Green", TakeChannel<&Color::g>},
    {"Blue", TakeChannel<&Color::b>},
    {"Hue", ExchangeHsv<kBlend, kBase, kBase>, true},
    {"Saturation", ExchangeHsv<kBase, kBlend, kBase>, true},
    {"Color", ExchangeHsv<kBlend, kBlend, kBase>, true},
    // Hue from the blend too, not from the base: stored planets rest on it.
    {"Luminosity", ExchangeHsv<kBlend, kBase, kBlend>, true},
};
static_assert(std::size(kBlendTypes) == FColorBlends::kBlendTypeCount);

bool InList(int type) { return type >= 0 && type < FColorBlends::kBlendTypeCount; }

// Calls `f` with std::integral_constant<std::size_t, type> if `type` indexes the
// list, and says whether it did: one test per index instead of a call through the
// table's function pointer, so that the compiler can make a jump table of the tests
// and inline the blend that `f` names.
template <class F, std::size_t... I>
bool ForBlendType(int type, F&& f, std::index_sequence<I...>) {
  return ((type == static_cast<int>(I) && (f(std::integral_constant<std::size_t, I>{}), true)) || ...);
}
template <class F>
bool ForBlendType(int type, F&& f) {
  return ForBlendType(type, f, std::make_index_sequence<std::size(kBlendTypes)>{});
}

// The steps after the blend, from base a, blend result r and opacity o, written
// straight into `out`, the HSV round trip included.
inline void MixAndRange(const Color& a, const Color& r, double o, Color* out) {
  // The opacity is not limited: outside [0, 1] it extrapolates. Opacity 0 gives
  // the base itself, also where R is infinite and (R - a) * 0 would be not a
  // number: a Color Burn or Freeze blend channel just above 0 (below about 6e-309)
  // turns an in-range base into R = -infinity.
  *out = EachChannel(a, r, [o](double base, double result) {
    const double mixed = o == 0.0 ? base : base + (result - base) * o;
    return mixed < 0.0 ? 0.0 : mixed;
  });
  // The only upper bound: an over-bright colour keeps its hue and saturation and
  // is darkened as a whole, instead of having each channel clipped.
  Color& m = *out;
  m.RGBtoHSV();
  m.r = std::clamp(m.r, 0.0, 1.0);
  m.g = std::clamp(m.g, 0.0, 1.0);
  m.b = std::clamp(m.b, 0.0, 1.0);
  m.HSVtoRGB();
}

}  // namespace

const char* FColorBlends::BlendTypeName(int index) {
  return InList(index) ? kBlendTypes[index].name : "None of the ABove";
}

Color FColorBlends::BlendResult(int type, const Color& a, const Color& b) {
  Color r = a;
  ForBlendType(type, [&](auto index) {
    constexpr auto blend = kBlendTypes[decltype(index)::value].blend;
    r = blend(a, b);
  });
  return r;
}

FColorBlends::FColorBlends() {
  instanceName = FColorBlends::GetName();
  // Room for the parameters first, then the choice list, whose text is the
  // default of "Blend Type".
  MakeRoomForParams(std::size(kParams));
  for (int i = 0; i < kBlendTypeCount; ++i) blendTypes.Append(BlendTypeName(i));
  blendTypes.SetSelection(0);
  MakeEachParam(kParams, blendTypes.GetEnumString());
  nodeCode = nodes::kNodeCode;
}

FColorBlends::~FColorBlends() { blendTypes.Clear(); }

// A text that names no entry leaves the selection as it was; the parser's answer
// says so and is not needed.
int FColorBlends::PostLoad(TList<Plugged*>* list) {
  const int result = ParamObj::PostLoad(list);
  // PostLoad has no context of its own: the core's default one.
  blendTypes.SetSelection(param(kBlendType).GetString(globalCore->defaultContext));
  return result;
}

void FColorBlends::Update(int index, FunContext* context) {
  if (index == kBlendType) blendTypes.SetSelection(param(kBlendType).GetString(context));
  Function::Update(index, context);
}

void FColorBlends::Eval(Color* out, FunContext* context) {
  const Color a = param(kBaseColor).GetColor(context);
  const Color b = param(kBlendColor).GetColor(context);
  const int type = blendTypes.GetSelection();
  // Each blend type gets its own copy of the steps after the blend, so that its
  // result stays in registers; a type outside the list blends to a. The opacity
  // is read after the blend's HSV conversions: a host sees the order, as whatever
  // is connected to "Opacity" is evaluated at that moment. A blend that calls no
  // host is computed after the read, which no host can tell, so that neither the
  // colours nor the result are kept across the call.
  Param& opacity = param(kOpacity);
  const bool listed = ForBlendType(type, [&](auto index) {
    constexpr BlendType blendType = kBlendTypes[decltype(index)::value];
    if constexpr (blendType.callsHost) {
      const Color r = blendType.blend(a, b);
      MixAndRange(a, r, opacity.GetDouble(context), out);
    } else {
      const double o = opacity.GetDouble(context);
      MixAndRange(a, blendType.blend(a, b), o, out);
    }
  });
  if (!listed) MixAndRange(a, a, opacity.GetDouble(context), out);
}
