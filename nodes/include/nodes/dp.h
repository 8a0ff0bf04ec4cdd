// dP: the value of the host's planet object at a position, passed on unchanged.
#pragma once

#include <cstdint>

#include "nodes/node_base.h"

class FdP final : public nodes::ScalarNode<FdP> {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000603;
  static constexpr const char* kName = "dP";
  static constexpr const char* kCategory = "Utilities";

  enum ParamIndex : int { kPosition = 0 };

  FdP();
  ~FdP() override;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  using ScalarNode::Eval;
  // Without a planet object the caller's double is left as it was; the derived
  // outputs then start from 0.0 (ScalarNode).
  void Eval(double* out, FunContext* context) override;
};
