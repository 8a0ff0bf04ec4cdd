#include "tinted_mask.h"

#include "vorn/core.h"
#include "vornutil/converter.h"

namespace {

constexpr const char* kFalloffNames[FTintedMask::kFalloffCount] = {"Linear", "Smooth", "Step"};
// The paramKind of a text parameter that holds a choice list, as this SDK's
// nodes give it and nodehost reads it; what the kind means is the host's.
constexpr std::int32_t kChoiceListKind = 8;

}  // namespace

FTintedMask::FTintedMask() {
  instanceName = kName;
  // Zeroed, so that the framework frees only what was made should a later `new`
  // throw; from here on the array and every parameter in it are the framework's.
  params = new Param*[kParamCount]();
  paramCount = kParamCount;

  auto* mask = new SParam<double>(this, 0.5);
  params[kMask] = mask;
  mask->paramName = "Mask";
  mask->SetRange(0.0, 1.0);

  auto* tint = new SParam<ColorA>(this, 1.0, 0.5, 0.1, 1.0);
  params[kTint] = tint;
  tint->paramName = "Tint";

  // A choice list: a text parameter whose default is the parser's text, with
  // the choice-list kind, and flag 0 as a choice list has in this SDK's nodes.
  for (const char* name : kFalloffNames) falloffs.Append(name);
  falloffs.SetSelection(kSmooth);
  auto* falloff = new SParam<std::string>(this, falloffs.GetEnumString());
  params[kFalloff] = falloff;
  falloff->paramFlag = 0;
  falloff->paramName = "Falloff";
  falloff->paramKind = kChoiceListKind;
}

// A text that names no entry selects the default, so that the selection follows
// from the text alone, as a node loaded from a file must.
void FTintedMask::SelectFalloff(FunContext* context) {
  if (!falloffs.SetSelection(params[kFalloff]->GetString(context))) falloffs.SetSelection(kSmooth);
}

int FTintedMask::PostLoad(TList<Plugged*>* list) {
  const int result = HookedFunction::PostLoad(list);
  // PostLoad has no context of its own: the core's default one.
  SelectFalloff(globalCore->defaultContext);
  return result;
}

void FTintedMask::Update(int index, FunContext* context) {
  if (index == kFalloff) SelectFalloff(context);
  HookedFunction::Update(index, context);
}

void FTintedMask::Eval(double* out, FunContext* context) {
  // The host evaluates whatever is connected to "Mask" here. Written so that a
  // not-a-number gives 0.
  double t = params[kMask]->GetDouble(context);
  if (!(t > 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  switch (falloffs.GetSelection()) {
    case kLinear: break;
    case kStep: t = t >= 0.5 ? 1.0 : 0.0; break;
    default: t = t * t * (3.0 - 2.0 * t); break;
  }
  *out = t;
}

void FTintedMask::Eval(ColorA* out, FunContext* context) {
  double m = 0.0;
  // Through the node interface, as a host would call it.
  Function& self = *this;
  self.Eval(&m, context);
  const ColorA tint = params[kTint]->GetColorA(context);
  *out = {tint.r * m, tint.g * m, tint.b * m, tint.a};
}

ColorA FTintedMask::Tinted(FunContext* context) {
  ColorA c;
  Function& self = *this;
  self.Eval(&c, context);
  return c;
}

void FTintedMask::Eval(std::string* out, FunContext* context) { Converter::convert(Tinted(context), *out); }
void FTintedMask::Eval(Color* out, FunContext* context) {
  const ColorA c = Tinted(context);
  *out = {c.r, c.g, c.b};
}
void FTintedMask::Eval(Quaternion* out, FunContext* context) {
  const ColorA c = Tinted(context);
  *out = {c.r, c.g, c.b, c.a};
}
void FTintedMask::Eval(Vec4d* out, FunContext* context) {
  const ColorA c = Tinted(context);
  *out = {c.r, c.g, c.b, c.a};
}
void FTintedMask::Eval(Vec3d* out, FunContext* context) {
  const ColorA c = Tinted(context);
  *out = {c.r, c.g, c.b};
}
void FTintedMask::Eval(Vec2d* out, FunContext* context) {
  const ColorA c = Tinted(context);
  *out = {c.r, c.g};
}
// The mask lies in [0, 1]: 1 where it is whole, else 0.
void FTintedMask::Eval(int* out, FunContext* context) {
  double m = 0.0;
  Function& self = *this;
  self.Eval(&m, context);
  *out = static_cast<int>(m);
}
