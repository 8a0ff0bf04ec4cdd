// Compass Vector: the unit direction at a position in planet space that a compass
// heading in degrees points to. The node steps a little away from the position,
// turns the step about the position's direction by the heading, and returns the
// direction of the turned step.
#pragma once

#include <cstdint>

#include "nodes/node_base.h"

class FCompassVector : public nodes::NativeNode<FCompassVector, Vec3d> {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000606;
  static constexpr const char* kName = "Compass Vector";
  static constexpr const char* kCategory = "Utilities";

  enum ParamIndex : int { kPosition = 0, kCompassHeading = 1 };

  FCompassVector();
  ~FCompassVector() override;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  using NativeNode::Eval;
  // The direction, of length 1; (0, 0, 0) where the step vanishes (the origin, the
  // z axis, and z = 0 with |x| = |y|) or is lost in rounding: inputs that are not
  // finite, a position whose squared length overflows or underflows, and one so
  // near those sets that the step's chord is no longer than the rounding of R:
  // from R = 10 000 on, P within about 3.6e-15 R² of the step axis (3.6 % of R at
  // R = 1e13). The direction is right to about 1e-15 R² / (the distance of P from
  // the step axis), a quarter radian at worst near that limit.
  // The other eight derive from it; the Quaternion output leaves its fourth
  // component as the caller passed it.
  void Eval(Vec3d* out, FunContext* context) override;
};
