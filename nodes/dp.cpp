#include "nodes/dp.h"

#include "vorn/core.h"

namespace {

using nodes::ValueType;

constexpr nodes::ParamSpec kParams[] = {
    {.index = FdP::kPosition, .type = ValueType::kVec3d, .name = "Position", .value = {0.0, 0.0, 0.0}},
};

}  // namespace

FdP::FdP() {
  instanceName = FdP::GetName();
  MakeParams(kParams);
  nodeCode = nodes::kNodeCode;
}

FdP::~FdP() = default;

void FdP::Eval(double* out, FunContext* context) {
  // The planet object is the only guard, and it comes before the parameter read:
  // a connected position source is not evaluated without one. coreBypass is not
  // consulted.
  auto* const object = globalCore->planetObject;
  if (object == nullptr) return;
  *out = object->SampleAt(param(kPosition).GetVec3d(context));
}
