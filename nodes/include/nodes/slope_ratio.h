// Slope Ratio: a slope value s, the cosine of an inclination, becomes the rise
// over the run sqrt(1 - s*s) / s, held between a floor and a ceiling. Flat
// (s = 1) gives the floor, vertical (s = 0) the ceiling.
#pragma once

#include <cstdint>

#include "nodes/node_base.h"

class FSlopeRatio final : public nodes::ScalarNode<FSlopeRatio> {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000604;
  static constexpr const char* kName = "Slope Ratio";
  static constexpr const char* kCategory = "Utilities";

  enum ParamIndex : int { kSlope = 0, kFloor = 1, kCeiling = 2 };

  FSlopeRatio();
  ~FSlopeRatio() override;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override;
};
