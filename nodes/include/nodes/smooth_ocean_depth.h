// Smooth Ocean Depth: how far the terrain height that the planet core gives at a
// position, over a smoothing area, lies below the sea surface (radius plus sea
// level). Negative above the sea surface; not clamped.
#pragma once

#include <cstdint>

#include "nodes/node_base.h"
#include "nodes/smoothed_core_query.h"

class FSmoothOceanDepth final : public nodes::ScalarNode<FSmoothOceanDepth> {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000601;
  static constexpr const char* kName = "Smooth Ocean Depth";
  static constexpr const char* kCategory = "Utilities";

  enum ParamIndex : int { kPosition = nodes::kQueryPosition, kSmoothingArea = nodes::kQuerySmoothingArea };

  FSmoothOceanDepth();
  ~FSmoothOceanDepth() override;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  using ScalarNode::Eval;
  void Eval(double* out, FunContext* context) override;
};
