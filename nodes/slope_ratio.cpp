#include "nodes/slope_ratio.h"

#include <cmath>

namespace {

using nodes::ParamSpec;
using nodes::ValueType;

// "Cieling" is the name users see and stored planets carry.
constexpr ParamSpec kParams[] = {
    {.index = FSlopeRatio::kSlope, .type = ValueType::kDouble, .name = "Slope", .value = {0.0}},
    {.index = FSlopeRatio::kFloor, .type = ValueType::kDouble, .name = "Floor", .value = {0.0001}, .flag = 0,
     .ranged = true, .minimum = 1e-8, .maximum = 1.0},
    {.index = FSlopeRatio::kCeiling, .type = ValueType::kDouble, .name = "Cieling", .value = {1000.0}, .flag = 0,
     .ranged = true, .minimum = 1.0, .maximum = 1e7},
};

}  // namespace

FSlopeRatio::FSlopeRatio() {
  instanceName = FSlopeRatio::GetName();
  MakeParams(kParams);
  nodeCode = nodes::kNodeCode;
}

FSlopeRatio::~FSlopeRatio() = default;

void FSlopeRatio::Eval(double* out, FunContext* context) {
  const double s = param(kSlope).GetDouble(context);
  // Exact comparisons keep the division away from zero; not-a-number counts as
  // flat.
  if (s == 1.0 || std::isnan(s)) {
    *out = param(kFloor).GetDouble(context);
    return;
  }
  if (s == 0.0) {
    *out = param(kCeiling).GetDouble(context);
    return;
  }
  double r = std::sqrt(1.0 - s * s) / s;
  const double floor = param(kFloor).GetDouble(context);
  if (floor > r) r = floor;
  // Written so that a ratio that is not a number (|s| > 1) also ends at the
  // ceiling.
  const double ceiling = param(kCeiling).GetDouble(context);
  if (!(ceiling >= r)) r = ceiling;
  *out = r;
}
