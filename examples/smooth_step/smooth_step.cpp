#include "smooth_step.h"

#include <cmath>
#include <limits>

#include "vornutil/converter.h"

FSmoothStep::FSmoothStep() {
  instanceName = kName;
  // The table and the parameters in it are the framework's from here on: it
  // deletes every parameter stored in `params`, and the array, with the node.
  // Zeroed first, so that it frees only what was made should a later `new` throw.
  params = new Param*[kParamCount]();
  paramCount = kParamCount;
  const auto make = [this](int index, const char* name, double value) {
    auto* p = new SParam<double>(this, value);
    p->paramName = name;
    params[index] = p;
  };
  make(kValue, "Value", 0.5);
  make(kLowEdge, "Low Edge", 0.0);
  make(kHighEdge, "High Edge", 1.0);
}

void FSmoothStep::Eval(double* out, FunContext* context) {
  const double x = params[kValue]->GetDouble(context);
  const double low = params[kLowEdge]->GetDouble(context);
  const double high = params[kHighEdge]->GetDouble(context);
  // Edges in either order; equal edges make a hard step at the edge. Every
  // comparison is written so that a not-a-number input gives a defined 0.
  const double width = high - low;
  double t;
  if (!(width == width) || !(x == x)) t = 0.0;
  else if (width == 0.0) t = x >= low ? 1.0 : 0.0;
  else t = (x - low) / width;
  if (!(t > 0.0)) t = 0.0;  // also a not-a-number from inf / inf
  if (t > 1.0) t = 1.0;
  *out = t * t * (3.0 - 2.0 * t);
}

double FSmoothStep::Value(FunContext* context) {
  // Through the node interface, as a host would call it.
  double d = 0.0;
  Function& self = *this;
  self.Eval(&d, context);
  return d;
}

void FSmoothStep::Eval(std::string* out, FunContext* context) { Converter::convert(Value(context), *out); }
void FSmoothStep::Eval(ColorA* out, FunContext* context) {
  const double d = Value(context);
  *out = {d, d, d, 1.0};
}
void FSmoothStep::Eval(Color* out, FunContext* context) {
  const double d = Value(context);
  *out = {d, d, d};
}
void FSmoothStep::Eval(Quaternion* out, FunContext* context) { *out = {0.0, 0.0, 0.0, Value(context)}; }
void FSmoothStep::Eval(Vec4d* out, FunContext* context) {
  const double d = Value(context);
  *out = {d, d, d, d};
}
void FSmoothStep::Eval(Vec3d* out, FunContext* context) {
  const double d = Value(context);
  *out = {d, d, d};
}
void FSmoothStep::Eval(Vec2d* out, FunContext* context) {
  const double d = Value(context);
  *out = {d, d};
}
// The double lies in [0, 1]: 1 or 0.
void FSmoothStep::Eval(int* out, FunContext* context) { *out = static_cast<int>(Value(context)); }
