// Planet Slope: the terrain slope that the planet core gives at a position over a
// smoothing area, passed on unchanged.
#pragma once

#include <cstdint>

#include "nodes/node_base.h"
#include "nodes/smoothed_core_query.h"

class FPlanetSlope final : public nodes::ScalarNode<FPlanetSlope> {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000600;
  static constexpr const char* kName = "Planet Slope";
  static constexpr const char* kCategory = "Utilities";

  enum ParamIndex : int { kPosition = nodes::kQueryPosition, kSmoothingArea = nodes::kQuerySmoothingArea };

  FPlanetSlope();
  ~FPlanetSlope() override;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override;
};
