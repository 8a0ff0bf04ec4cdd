// Real Power: sign(base) * |base|^exponent, component by component, so that a
// negative base gives a real result under any exponent (the cube root of -8 is -2)
// and keeps its sign (-2 squared is -4).
#pragma once

#include <cstdint>

#include "nodes/node_base.h"

class FRealPower final : public nodes::NodeBase {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000602;
  static constexpr const char* kName = "Real Power";
  static constexpr const char* kCategory = "Math Nodes";

  enum ParamIndex : int { kBase = 0, kExponent = 1 };

  FRealPower();
  ~FRealPower() override;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  void Eval(std::string* out, FunContext* context) override;
  void Eval(ColorA* out, FunContext* context) override;
  void Eval(Color* out, FunContext* context) override;
  void Eval(Quaternion* out, FunContext* context) override;
  void Eval(Vec4d* out, FunContext* context) override;
  void Eval(Vec3d* out, FunContext* context) override;
  void Eval(Vec2d* out, FunContext* context) override;
  void Eval(double* out, FunContext* context) override;
  void Eval(int* out, FunContext* context) override;

 private:
  template <class T>
  void Raise(T* out, FunContext* context);
};
