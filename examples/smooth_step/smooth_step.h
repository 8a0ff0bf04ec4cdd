// Smooth Step: 0 up to Low Edge, 1 from High Edge on, and the cubic 3t² - 2t³ of
// t = (Value - Low Edge) / (High Edge - Low Edge) between them: a soft threshold
// for masks made from heights or slopes.
#pragma once

#include <cstdint>
#include <string>

#include "vorn/function.h"

class FSmoothStep final : public Function {
 public:
  // Type identifiers are the host's keys of saved nodes: one of its own for
  // every node type, never changed once released.
  static constexpr std::uint32_t kTypeId = 0x80000700;
  static constexpr const char* kName = "Smooth Step";
  static constexpr const char* kCategory = "Math Nodes";

  enum ParamIndex : int { kValue = 0, kLowEdge = 1, kHighEdge = 2, kParamCount = 3 };

  FSmoothStep();
  // The parameters belong to the framework, which frees them: nothing to do here.
  ~FSmoothStep() override = default;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  // The node computes a double; every other output derives from it.
  void Eval(double* out, FunContext* context) override;
  void Eval(std::string* out, FunContext* context) override;
  void Eval(ColorA* out, FunContext* context) override;
  void Eval(Color* out, FunContext* context) override;
  void Eval(Quaternion* out, FunContext* context) override;
  void Eval(Vec4d* out, FunContext* context) override;
  void Eval(Vec3d* out, FunContext* context) override;
  void Eval(Vec2d* out, FunContext* context) override;
  void Eval(int* out, FunContext* context) override;

 private:
  double Value(FunContext* context);
};
